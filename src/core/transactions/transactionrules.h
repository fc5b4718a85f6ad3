#pragma once

#include <QDate>
#include <QString>

#include <utility>

// The transaction dialog's points menu (the points themselves: Figures::rewardPoints).
namespace TransactionRules {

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
