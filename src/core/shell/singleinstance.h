#pragma once

#include <QLockFile>
#include <QString>

// Keeps a second copy of the program from running for the same user. A lock left behind by a copy
// that crashed names a process that no longer runs and is taken over.
class SingleInstance
{
public:
    static inline const QString AlreadyRunningText = QStringLiteral("已在本机运行。");

    explicit SingleInstance(const QString &lockPath = defaultLockPath());
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    // The per-user lock "LumoCreditCard_Pro"; LUMOCARD_LOCK overrides it (tests, side-by-side setups).
    static QString defaultLockPath();

    // False only when another running copy holds the lock; true when this copy now holds it, or
    // when the lock file cannot be made at all.
    bool tryAcquire();

private:
    QLockFile m_lock;
};
