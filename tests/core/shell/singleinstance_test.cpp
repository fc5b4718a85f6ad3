/*
 * Checks the lock file behind SingleInstance. A second holder is refused while the first exists,
 * and the lock is free again once the first is destroyed. A lock left behind by an ended process
 * is taken over, and a lock path that cannot be written does not stop the program.
 */
#include "shell/singleinstance.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(SingleInstance, SecondCopyIsRefusedUntilTheFirstEnds)
{
    QTemporaryDir dir;
    const QString lockPath = dir.filePath(u"LumoCreditCard_Pro.lock"_s);
    {
        SingleInstance first(lockPath);
        ASSERT_TRUE(first.tryAcquire());
        // A holder asking again is not refused by its own lock.
        EXPECT_TRUE(first.tryAcquire()) << "asking again keeps the lock";
        SingleInstance second(lockPath);
        EXPECT_FALSE(second.tryAcquire());
    }
    SingleInstance later(lockPath);
    EXPECT_TRUE(later.tryAcquire());
}

TEST(SingleInstance, LockOfACrashedCopyDoesNotBlock)
{
    QTemporaryDir dir;
    const QString lockPath = dir.filePath(u"LumoCreditCard_Pro.lock"_s);
    // A process that has ended stands for the crashed copy that left its lock behind.
    QProcess ended;
    ended.start(u"true"_s, {});
    ASSERT_TRUE(ended.waitForFinished());
    // If processId reports 0 after the process has finished, 999999 is written instead.
    const qint64 deadPid = ended.processId() ? ended.processId() : 999999;
    {
        QFile stale(lockPath);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        // The stale file holds a process id, a program name and the host name, one per line.
        stale.write(QByteArray::number(deadPid) + "\nLumoCreditCard\n" + QSysInfo::machineHostName().toUtf8() + '\n');
    }
    SingleInstance next(lockPath);
    EXPECT_TRUE(next.tryAcquire());
}

TEST(SingleInstance, LockThatCannotBeWrittenDoesNotBlock)
{
    QTemporaryDir dir;
    SingleInstance nowhere(dir.filePath(u"no/such/folder/LumoCreditCard_Pro.lock"_s));
    EXPECT_TRUE(nowhere.tryAcquire());
}
