#include "figures.h"

#include <cmath>
#include <cstdlib>

namespace Figures {

Money posFee(Money amount, double rate, std::optional<Money> cap)
{
    // A rate is a binary fraction (0.0078 is 0.00779999…): the product is settled to a millionth of a
    // yuan first, so that noise never tips a half cent either way.
    constexpr long double UnitsPerCent = Money::Scale / 100;
    const long double units = std::roundl(static_cast<long double>(amount.units()) * rate * 100) / 100;
    if (cap && !cap->isZero() && units >= static_cast<long double>(cap->units()))
        return cap->rounded(2);
    return Money::fromUnits(std::llroundl(units / UnitsPerCent) * static_cast<qint64>(UnitsPerCent));
}

qint64 rewardPoints(Money amount, int multiple)
{
    const qint64 units = amount.units() * multiple;
    const qint64 whole = units / Money::Scale;
    const qint64 rest = std::llabs(units % Money::Scale);
    const qint64 away = units < 0 ? -1 : 1;
    if (2 * rest > Money::Scale || (2 * rest == Money::Scale && whole % 2 != 0))
        return whole + away;
    return whole;
}

} // namespace Figures
