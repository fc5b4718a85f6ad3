#pragma once

#include "ledger/ledger.h"

#include <QDate>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class Settings;

namespace StartupTasks {

// Several seats on one database server start at once, but the start-up run (recount, postings,
// statements) is done by one of them: this one holds the run until the result goes out of scope;
// nothing when another seat is running it, and this one then skips it and reloads as that seat's
// commits are announced. On the file every start runs it.
std::optional<SettingRestore> holdStartupRun(Database &db);

// The first start in a new calendar year runs `recount` (ThisYearTimes of every card). The start
// date is kept for the next start only when the recount succeeded, so a failed recount is tried
// again next time. Returns true when the recount ran; its failures are thrown on.
bool recountYearIfNeeded(const Settings &settings, const QDate &today, const std::function<void()> &recount);

// Recounts ThisYearTimes of every card on a connection of its own, for another thread. The cards
// whose figures changed are added to `changed`.
void recountYearApart(const DatabaseLocation &where, QList<qint64> &changed);

// The start of the statement run on a connection of its own, for another thread: takes back the
// temporary limits that have ended and posts the due installments (so the window never waits for
// another program's write), then lists the statements still missing. The cards whose figures changed are added to
// `changed` (also when a DatabaseError is thrown).
QList<PendingBill> postInstallmentsApart(const DatabaseLocation &where, QList<qint64> &changed);

// Builds the listed statements on a connection of its own, so that another thread may run it while
// the window keeps answering. Each statement is whole or absent; `progress` returning false stops
// after the statement in hand, and what was built stays built. Returns the cards whose figures
// changed (also when a DatabaseError is thrown: they are in `changed` then), and gives back the
// messages of the cards it had to skip.
QStringList buildPendingBillsApart(const DatabaseLocation &where, const QList<PendingBill> &bills,
                                   const ProgressCallback &progress, QList<qint64> &changed);

} // namespace StartupTasks
