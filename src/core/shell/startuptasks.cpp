#include "startuptasks.h"

#include "store/database.h"
#include "store/dbkey.h"
#include "store/firstrun.h"
#include "store/settings.h"

#include <sqlite3.h>

namespace StartupTasks {

bool recountYearIfNeeded(const Settings &settings, const QDate &today, const std::function<void()> &recount)
{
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

QStringList buildPendingBillsApart(const QString &databasePath, const QByteArray &key, const QList<PendingBill> &bills,
                                   const ProgressCallback &progress, QList<qint64> &changed)
{
    Database db;
    db.open(databasePath, key);
    // The window's connection may be reading for a moment when a batch commits.
    sqlite3_busy_timeout(db.handle(), 10000);
    Ledger ledger(db);
    QObject::connect(&ledger, &Ledger::cardFiguresChanged, &ledger, [&changed](qint64 cardId) { changed << cardId; },
                     Qt::DirectConnection);
    return ledger.buildPendingBills(bills, progress);
}

} // namespace StartupTasks
