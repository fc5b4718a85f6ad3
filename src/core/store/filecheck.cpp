#include "filecheck.h"

#include "database.h"
#include "dbkey.h"
#include "upgrade.h"

#include <QFileInfo>
#include <QLockFile>
#include <QThread>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace FileCheck {

QString wholeFileFinding(Database &db)
{
    return db.dialect().quickCheckFinding(db);
}

QString wholeFileFinding(const QString &path, const QByteArray &key, const std::atomic_bool *stop)
{
    try {
        Database db;
        db.open(path, key);
        if (stop) {
            sqlite3_progress_handler(
                    db.handle(), 1000,
                    [](void *flag) { return static_cast<const std::atomic_bool *>(flag)->load() ? 1 : 0; },
                    const_cast<std::atomic_bool *>(stop));
        }
        return wholeFileFinding(db);
    } catch (const DatabaseError &error) {
        return stop && stop->load() ? QString() : error.message();
    }
}

void upgradeWhenSound(Database &db)
{
    // Without spilling, no page reaches the file before the commit, even when the upgrade is large.
    db.exec(u"PRAGMA cache_spill = 0"_s);
    struct RestoreSpill
    {
        Database &db;
        ~RestoreSpill()
        {
            try {
                db.exec(u"PRAGMA cache_spill = 1"_s);
            } catch (const DatabaseError &) {
                // The connection is being closed after a failure; nothing to restore.
            }
        }
    } restore{db};

    const auto upgrade = [&db](Transaction::Lock lock) {
        const qint64 schemaBefore = db.scalarInt(u"PRAGMA schema_version"_s);
        const int changesBefore = sqlite3_total_changes(db.handle());
        Transaction transaction(db, lock);
        UpgradeSchema(db);
        if (sqlite3_total_changes(db.handle()) != changesBefore
            || db.scalarInt(u"PRAGMA schema_version"_s) != schemaBefore) {
            if (const QString finding = wholeFileFinding(db); !finding.isEmpty())
                throw DatabaseError(finding);
        }
        transaction.commit();
    };
    // A file that needs no upgrade opens without the write lock, so it opens while another program
    // writes; one that does waits for the writer like any other command.
    try {
        upgrade(Transaction::Lock::AtFirstWrite);
    } catch (const DatabaseError &error) {
        if (!error.fileBusy())
            throw;
        upgrade(Transaction::Lock::AtStart);
    }
}

} // namespace FileCheck

OpenMark::OpenMark() = default;

OpenMark::~OpenMark() = default;

namespace {

// A program killed between creating its mark and writing its owner into it leaves a mark nobody can
// be told to hold, which Qt never takes for stale. A live owner writes right after creating it.
bool ownerUnreadable(const QLockFile &lock)
{
    qint64 pid = 0;
    QString host;
    QString application;
    if (lock.getLockInfo(&pid, &host, &application))
        return false;
    QThread::msleep(100);
    return !lock.getLockInfo(&pid, &host, &application);
}

} // namespace

bool OpenMark::take(const QString &databasePath)
{
    release();
    const QString markPath = databasePath + u".inuse"_s;
    const bool leftBehind = QFileInfo::exists(markPath);
    auto lock = std::make_unique<QLockFile>(markPath);
    // Stale only when its program is gone, however long a session lasts.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        m_lock = std::move(lock);
        return leftBehind;
    }
    if (lock->error() == QLockFile::LockFailedError && ownerUnreadable(*lock) && lock->removeStaleLockFile()
        && lock->tryLock(0)) {
        m_lock = std::move(lock);
        return true;
    }
    // Held by a running copy (the program beside the command line) is no sign of trouble; a mark
    // that cannot be written is.
    return lock->error() != QLockFile::LockFailedError;
}

void OpenMark::release()
{
    if (m_lock)
        m_lock->unlock();
    m_lock.reset();
}
