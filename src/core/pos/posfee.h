#pragma once

#include "store/money.h"

#include <optional>

// The fee of one swipe on a terminal: the amount times the terminal's rate (a fraction), capped at
// the terminal's fee cap when it has one. An empty cap or a cap of 0 means no cap.
Money posFee(Money amount, double rate, std::optional<Money> topCost);
