/*
 * Swipe fee: the amount times the rate, replaced by the cap once it reaches a nonzero cap.
 */
#include "posfee.h"

Money posFee(Money amount, double rate, std::optional<Money> topCost)
{
    const Money fee = amount.multipliedBy(rate);
    if (topCost && !topCost->isZero() && fee >= *topCost)
        return *topCost;
    return fee;
}
