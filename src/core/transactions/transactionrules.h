#pragma once

#include "store/money.h"

#include <QDate>
#include <QString>

#include <optional>
#include <utility>

// The figures the transaction dialog works out from its fields.
namespace TransactionRules {

// The fee of a POS swipe: rate × amount, at most the cap (a cap of 0 or none means no cap), in
// whole cents rounded half away from zero, so the register's sums equal the sums it shows.
Money posFee(Money amount, double rate, std::optional<Money> topCost);

// Reward points of an amount at a multiple: amount × multiple to the nearest whole point, a half
// to the even neighbour.
qint64 points(Money amount, int multiple);

// The entries of the points menu ("0倍积分" … "10倍积分"), index = multiple.
QString pointsMultipleText(int multiple);
constexpr int MaxPointsMultiple = 10;

} // namespace TransactionRules

// The date presets of the register's quick search.
enum class DatePreset { All, LastWeek, LastMonth, LastYear, ThisWeek, ThisMonth, ThisYear };

namespace DatePresets {

// The caption of a preset's menu entry.
QString caption(DatePreset preset);
// The from and to days of a preset on `today`; both invalid (no bound) for DatePreset::All.
std::pair<QDate, QDate> range(DatePreset preset, const QDate &today);

} // namespace DatePresets
