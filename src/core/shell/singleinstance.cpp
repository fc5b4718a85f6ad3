#include "singleinstance.h"

#include <QDir>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

SingleInstance::SingleInstance(const QString &lockPath)
    : m_lock(lockPath)
{
    // Only a dead owner makes the lock stale, never its age: the program may run for weeks.
    m_lock.setStaleLockTime(0);
}

QString SingleInstance::defaultLockPath()
{
    const QString overridden = qEnvironmentVariable("LUMOCARD_LOCK");
    if (!overridden.isEmpty())
        return overridden;
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder + u"/LumoCreditCard_Pro.lock"_s;
}

bool SingleInstance::tryAcquire()
{
    if (m_lock.isLocked() || m_lock.tryLock(0))
        return true;
    // Only another running copy keeps this one out; a lock file that cannot be written at all
    // must not stop the program from starting.
    return m_lock.error() != QLockFile::LockFailedError;
}
