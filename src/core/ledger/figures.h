#pragma once

#include "store/money.h"

#include <optional>

// The business figures stored with a transaction. Every path that stores or shows one (entry, import,
// upgrade, terminals, statistics through the stored value) calls these, so a swipe costs the same
// cents wherever it was entered.
namespace Figures {

// The fee of a POS swipe: rate × amount (the rate a fraction), at most the cap (a cap of 0 or none
// means no cap), rounded once to the cent, half away from zero: the figure users see and print.
Money posFee(Money amount, double rate, std::optional<Money> cap);

// Reward points of an amount at a multiple: amount × multiple to the nearest whole point, a half to
// the even neighbour.
qint64 rewardPoints(Money amount, int multiple);

} // namespace Figures
