#pragma once

#include <QDate>

#include <functional>

class Settings;

namespace StartupTasks {

// The first start in a new calendar year runs `recount` (ThisYearTimes of every card). The start
// date is kept for the next start only when the recount succeeded, so a failed recount is tried
// again next time. Returns true when the recount ran; its failures are thrown on.
bool recountYearIfNeeded(const Settings &settings, const QDate &today, const std::function<void()> &recount);

} // namespace StartupTasks
