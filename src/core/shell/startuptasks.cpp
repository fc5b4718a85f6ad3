/*
 * Holds the start-up jobs. A server-wide lock picks the one seat that runs the recount, postings
 * and statements. The Apart functions run those jobs on a fresh connection and ledger of their
 * own, so another thread can do them, and gather the cards the ledger announces as changed.
 */
#include "startuptasks.h"

#include "store/database.h"
#include "store/dbkey.h"
#include "store/firstrun.h"
#include "store/settings.h"

namespace StartupTasks {

std::optional<SettingRestore> holdStartupRun(Database &db)
{
    constexpr qint64 StartupRunLock = 0x4C756D6F52756E; // "LumoRun"
    return db.dialect().trySessionLock(db, StartupRunLock);
}

bool recountYearIfNeeded(const Settings &settings, const QDate &today, const std::function<void()> &recount)
{
    // Read before the check, so that a failed recount can write it back and the next start sees
    // the new year again.
    const QDate previous = settings.lastStartDate();
    if (!FirstRun::yearChangedSinceLastStart(settings, today))
        return false;
    try {
        recount();
    } catch (...) {
        settings.setLastStartDate(previous);
        throw;
    }
    return true;
}

namespace {

// Runs `work` on an engine over a connection of its own, collecting the cards whose figures change.
template<typename Work>
auto withLedgerApart(const DatabaseLocation &where, QList<qint64> &changed, Work work)
{
    Database db;
    db.open(where);
    // The window's connection may be reading for a moment when a batch commits.
    db.setBusyTimeout(10000);
    Ledger ledger(db);
    // DirectConnection appends each card as it is announced, on the working thread, so cards
    // changed before a thrown error are already in `changed`.
    QObject::connect(&ledger, &Ledger::cardFiguresChanged, &ledger, [&changed](qint64 cardId) { changed << cardId; },
                     Qt::DirectConnection);
    // The result type follows `work`: nothing for the recount, the pending bills or the skip
    // messages for the others.
    return work(ledger);
}

} // namespace

void recountYearApart(const DatabaseLocation &where, QList<qint64> &changed)
{
    withLedgerApart(where, changed, [](Ledger &ledger) { ledger.recountYear(); });
}

QList<PendingBill> postInstallmentsApart(const DatabaseLocation &where, QList<qint64> &changed)
{
    return withLedgerApart(where, changed, [](Ledger &ledger) {
        ledger.refreshEndedTemporaryLimits();
        ledger.PostInstallments();
        return ledger.scanPendingBills();
    });
}

QStringList buildPendingBillsApart(const DatabaseLocation &where, const QList<PendingBill> &bills,
                                   const ProgressCallback &progress, QList<qint64> &changed)
{
    return withLedgerApart(where, changed,
                           [&](Ledger &ledger) { return ledger.buildPendingBills(bills, progress); });
}

} // namespace StartupTasks
