/*
 * Checks how the book is protected on disk: password keys, re-keying that survives a kill, backups
 * moved between keys, owner-only file modes, busy writers, read-only media and building a new
 * database on a full disk. Several tests fork a child that does the risky work and leaves by
 * std::_Exit. The parent watches files, then kills or waits, and finally inspects what the child
 * left. ReadOnlyFolder makes a folder read-only with permission bits for ordinary users and with a
 * read-only bind mount for root, and it undoes both in TearDown.
 */
#include "store/datamodule.h"
#include "store/dbkey.h"
#include "store/firstrun.h"
#include "store/keyedfile.h"
#include "store/privatefiles.h"
#include "store/settings.h"
#include "tools/backup.h"

#include "testdatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

int modeOf(const QString &path)
{
    // Returns only the permission bits, such as 0600, or -1 when the path cannot be stat'ed.
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    return int(status.st_mode & 0777);
}

qint64 bankCount(Database &db)
{
    return db.scalarInt(u"SELECT COUNT(*) FROM BankInfo"_s);
}

// Whether the file opens under the key and passes the full integrity check.
bool intactUnder(const QString &path, const QByteArray &key)
{
    // Any DatabaseError while opening or checking counts as not intact, so a wrong key simply
    // gives false.
    try {
        Database db;
        db.open(path, key);
        Statement check = db.prepare(u"PRAGMA integrity_check"_s);
        return check.step() && check.toText(0) == u"ok";
    } catch (const DatabaseError &) {
        return false;
    }
}

} // namespace

TEST(DatabasePassword, SetChangeAndRemoveKeepTheDataAndLockOutOtherKeys)
{
    LUMO_FILE_ONLY("the file's key");
    TestDatabase test;
    const qint64 banks = bankCount(test.db());
    test.data().setDatabasePassword(u"秘密 one"_s);
    EXPECT_TRUE(test.data().hasDatabasePassword());

    struct Attempt
    {
        QString password;
        bool opens;
    };
    // Each attempt reconnects the same DataModule. A refused password must also report that a
    // password is required, and an accepted one must show the bank count unchanged.
    const auto check = [&](const QList<Attempt> &attempts) {
        for (const Attempt &attempt : attempts) {
            const auto result = test.data().ConnectDatabase(test.databasePath(), attempt.password);
            EXPECT_EQ(result.connected, attempt.opens) << attempt.password.toStdString();
            EXPECT_EQ(result.passwordRequired, !attempt.opens) << attempt.password.toStdString();
            if (result.connected) {
                EXPECT_EQ(bankCount(test.db()), banks);
            }
        }
    };
    // Neither an empty password nor a prefix of the real one opens the file.
    check({{{}, false}, {u"秘密"_s, false}, {u"秘密 one"_s, true}});

    test.data().setDatabasePassword(u"two"_s);
    check({{u"秘密 one"_s, false}, {{}, false}, {u"two"_s, true}});

    test.data().setDatabasePassword({});
    EXPECT_FALSE(test.data().hasDatabasePassword());
    // After the password is removed, the old one fails and the empty one opens.
    check({{u"two"_s, false}, {{}, true}});
}

// A crash in the middle of re-encrypting must leave a file that is wholly under one of the keys.
TEST(DatabasePassword, KillDuringRekeyLeavesTheFileUnderExactlyOneKey)
{
    LUMO_FILE_ONLY("the file's key");
    TestDatabase test;
    // Enough pages that the rewrite takes a while: the child is killed while its journal exists.
    test.db().exec(u"CREATE TABLE Filler (Data BLOB)"_s);
    // 4000 rows of 3000 random bytes make about 12 MB, so the re-encryption takes long enough to
    // be caught midway.
    test.db().exec(u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 4000)"
                   " INSERT INTO Filler SELECT randomblob(3000) FROM n"_s);
    const QString path = test.databasePath();
    // The copy under the new key while it is written.
    const QString journal = path + u".newkey.part.part"_s;
    const QByteArray oldKey = keyForPassword({});
    const QByteArray newKey = keyForPassword(u"neu"_s);
    test.data().close();

    // The child re-keys from a fresh DataModule and leaves with std::_Exit, which skips
    // destructors and exit handlers, so the child never runs the test runner's exit work.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        DataModule data;
        data.ConnectDatabase(path);
        data.setDatabasePassword(u"neu"_s);
        std::_Exit(0);
    }
    bool sawJournal = false;
    int status = 0;
    // Polls until the child ends; the moment the new-key copy has any bytes, the child is killed.
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (QFileInfo(journal).size() > 0) {
            ::kill(child, SIGKILL);
            sawJournal = true;
            ::waitpid(child, &status, 0);
            break;
        }
        ::sched_yield();
    }
    // The child may also finish before the copy is seen, so whether the kill landed midway is only
    // recorded, and the checks below must hold either way.
    RecordProperty("killedMidway", sawJournal ? "yes" : "no");
    // The wrong key is tried first, as the program tries the built-in key before asking.
    const bool underNew = intactUnder(path, newKey);
    const bool underOld = intactUnder(path, oldKey);
    // Exactly one key must open an intact file: never both and never neither.
    EXPECT_NE(underNew, underOld) << "killed mid-way: " << sawJournal;
    EXPECT_TRUE(underNew || underOld);
}

TEST(DatabasePassword, BackupUnderOnePasswordIsRestoredUnderAnother)
{
    LUMO_FILE_ONLY("the file's key");
    TestDatabase test;
    test.db().exec(u"INSERT INTO BankInfo (BankName) VALUES ('备份银行')"_s);
    test.data().setDatabasePassword(u"alt"_s);
    const QString backup = test.folder() + u"copy.MDB"_s;
    // The backup is written under the current key, so it opens with "alt" and not with
    // keyForPassword({}).
    DatabaseBackup::writeCopy(test.db(), backup);
    EXPECT_TRUE(KeyedFile::opensWith(backup, keyForPassword(u"alt"_s)));
    EXPECT_FALSE(KeyedFile::opensWith(backup, keyForPassword({})));

    // The current database has meanwhile another password: the backup is brought under it.
    const QString restored = test.folder() + u"restored.mdb"_s;
    // writeCopy reads the backup under its old key and writes it under the new one; a wrong source
    // key throws DatabaseError, as checked below.
    KeyedFile::writeCopy(backup, keyForPassword(u"alt"_s), restored, keyForPassword(u"neu"_s));
    EXPECT_FALSE(KeyedFile::opensWith(restored, keyForPassword(u"alt"_s)));
    DataModule data;
    ASSERT_TRUE(data.ConnectDatabase(restored, u"neu"_s).connected);
    EXPECT_EQ(data.db().scalarInt(u"SELECT COUNT(*) FROM BankInfo WHERE BankName = '备份银行'"_s), 1);
    EXPECT_THROW(KeyedFile::writeCopy(backup, keyForPassword(u"wrong"_s), restored, keyForPassword({})),
                 DatabaseError);
}

TEST(PrivateFiles, NewFilesAreTheOwnersOnlyAndOldOnesAreTightened)
{
    // Called before anything is created, so the files and folders made below get owner-only modes.
    PrivateFiles::restrictNewFiles();
    QTemporaryDir dir;
    const AppPaths paths = AppPaths::forFolder(dir.path() + u"/data"_s, dir.path());
    TestDatabase::writeTemplate(paths.executableFolder() + AppPaths::TemplateFileName);
    ASSERT_EQ(FirstRun::prepareFolder(paths), FirstRun::DatabaseFile::Created);
    Settings settings(paths.settingsPath());
    settings.setAutoBack(true);
    DataModule data;
    ASSERT_TRUE(data.ConnectDatabase(paths.databasePath()).connected);
    // autoBackup returns where it wrote the copy, and that path is checked along with the database
    // and settings.
    const auto backup = DatabaseBackup::autoBackup(data.db(), paths.defaultBackupFolder(), QDate(2024, 5, 3));

    for (const QString &file : {paths.databasePath(), paths.settingsPath(), backup.path})
        EXPECT_EQ(modeOf(file), 0600) << file.toStdString();
    for (const QString &folder : {paths.layoutFolder(), paths.defaultBackupFolder()})
        EXPECT_EQ(modeOf(folder), 0700) << folder.toStdString();

    // What an earlier version left open to all.
    const QString layout = paths.layoutFolder() + u"Fm_AccountManageMainCfg.Ini"_s;
    // The chmods to 0644 and 0755 recreate files open to all, which tightenExisting must bring
    // back to 0600 and 0700.
    QFile(layout).open(QIODevice::WriteOnly);
    for (const QString &path : {paths.databasePath(), paths.settingsPath(), layout, backup.path})
        ::chmod(QFile::encodeName(path).constData(), 0644);
    ::chmod(QFile::encodeName(paths.layoutFolder()).constData(), 0755);
    PrivateFiles::tightenExisting(paths);
    for (const QString &file : {paths.databasePath(), paths.settingsPath(), layout, backup.path})
        EXPECT_EQ(modeOf(file), 0600) << file.toStdString();
    EXPECT_EQ(modeOf(paths.layoutFolder()), 0700);
}

TEST(Writers, AWriterThatWaitedPastTheLimitSaysTheFileIsBusy)
{
    LUMO_FILE_ONLY("another process waiting on the file's lock");
    TestDatabase test;
    Transaction holding(test.db());
    test.db().exec(u"INSERT INTO BankInfo (BankName) VALUES ('甲')"_s);

    Database other;
    other.open(test.databasePath(), test.db().key());
    // A 50 ms busy timeout makes the second writer give up quickly while the first transaction is
    // still open.
    other.setBusyTimeout(50);
    try {
        Transaction waiting(other);
        FAIL() << "the second writer got the lock";
    } catch (const Conflict &error) {
        // The conflict's message starts with the busy text, and fileBusy() is set.
        EXPECT_TRUE(error.message().startsWith(DatabaseBusyMessage)) << error.message().toStdString();
        EXPECT_TRUE(error.fileBusy());
    }
    // Once the first writer commits, the same second connection can write.
    holding.commit();
    Transaction after(other);
    other.exec(u"INSERT INTO BankInfo (BankName) VALUES ('乙')"_s);
    after.commit();
}

// Read-only media: as root the permission bits do not stop writes, so a read-only bind mount does.
class ReadOnlyFolder : public ::testing::Test
{
protected:
    // Members, so they are removed only after TearDown has undone the mounts.
    QTemporaryDir current;
    QTemporaryDir old;

    void makeReadOnly(const QString &folder)
    {
        // Without root, permission bits are enough: 0500 on the folder and 0400 on the database.
        // The folder is remembered so that TearDown can restore 0700 and the temporary folder can
        // be removed.
        if (::geteuid() != 0) {
            ::chmod(QFile::encodeName(folder).constData(), 0500);
            ::chmod(QFile::encodeName(folder + u"/"_s + AppPaths::DatabaseFileName).constData(), 0400);
            m_chmodded << folder;
            return;
        }
        const QByteArray name = QFile::encodeName(folder);
        // As root, the folder is bind-mounted onto itself and then remounted read-only. GTEST_SKIP
        // here leaves only this helper, which is why the tests check IsSkipped afterwards.
        if (::mount(name.constData(), name.constData(), nullptr, MS_BIND, nullptr) != 0)
            GTEST_SKIP() << "no bind mount here";
        m_mounted << name;
        if (::mount(nullptr, name.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            GTEST_SKIP() << "no read-only remount here";
    }
    void TearDown() override
    {
        // MNT_DETACH lets each mount go even if something still uses it.
        for (const QByteArray &mounted : std::as_const(m_mounted))
            ::umount2(mounted.constData(), MNT_DETACH);
        for (const QString &folder : std::as_const(m_chmodded))
            ::chmod(QFile::encodeName(folder).constData(), 0700);
    }

private:
    QList<QByteArray> m_mounted;
    QStringList m_chmodded;
};

TEST_F(ReadOnlyFolder, ACurrentDatabaseOpensReadOnlyAndAnOldOneIsNotUpgraded)
{
    {
        // Only current is opened through ConnectDatabase before it turns read-only, and that
        // DataModule closes at the end of this block. Old keeps the template's form as written, so
        // opening it read-only is refused with the upgrade message.
        DataModule data;
        TestDatabase::writeTemplate(current.path() + u"/"_s + AppPaths::DatabaseFileName);
        ASSERT_TRUE(data.ConnectDatabase(current.path() + u"/"_s + AppPaths::DatabaseFileName).connected);
        TestDatabase::writeTemplate(old.path() + u"/"_s + AppPaths::DatabaseFileName);
    }
    makeReadOnly(current.path());
    makeReadOnly(old.path());
    if (IsSkipped())
        return;

    DataModule data;
    const auto opened = data.ConnectDatabase(current.path() + u"/"_s + AppPaths::DatabaseFileName);
    ASSERT_TRUE(opened.connected) << opened.detail.toStdString();
    EXPECT_TRUE(opened.readOnly);
    EXPECT_GT(data.db().scalarInt(u"SELECT COUNT(*) FROM BankInfo"_s), 0);
    // Writes through a read-only connection throw DatabaseError.
    EXPECT_THROW(data.db().exec(u"INSERT INTO BankInfo (BankName) VALUES ('x')"_s), DatabaseError);

    const auto refused = data.ConnectDatabase(old.path() + u"/"_s + AppPaths::DatabaseFileName);
    EXPECT_FALSE(refused.connected);
    EXPECT_EQ(refused.message, DataModule::ReadOnlyUpgradeMessage);
}

// The copy is written elsewhere; the database on read-only media is only read.
TEST_F(ReadOnlyFolder, ABackupIsMadeFromReadOnlyMedia)
{
    const QString path = current.path() + u"/"_s + AppPaths::DatabaseFileName;
    {
        DataModule data;
        TestDatabase::writeTemplate(path);
        ASSERT_TRUE(data.ConnectDatabase(path).connected);
        data.db().exec(u"INSERT INTO BankInfo (BankName) VALUES ('只读')"_s);
    }
    makeReadOnly(current.path());
    if (IsSkipped())
        return;

    DataModule data;
    ASSERT_TRUE(data.ConnectDatabase(path).readOnly);
    // The copy goes to the other folder, which stays writable, and must get the owner-only mode
    // 0600.
    const QString backup = old.path() + u"/copy.MDB"_s;
    DatabaseBackup::writeCopy(data.db(), backup);
    DataModule copy;
    ASSERT_TRUE(copy.ConnectDatabase(backup).connected);
    EXPECT_EQ(copy.db().scalarInt(u"SELECT COUNT(*) FROM BankInfo WHERE BankName = '只读'"_s), 1);
    EXPECT_EQ(modeOf(backup), 0600);
}

TEST_F(ReadOnlyFolder, AFileFromBeforeTheSearchIndexesStillOpensReadOnly)
{
    const QString path = current.path() + u"/"_s + AppPaths::DatabaseFileName;
    {
        DataModule data;
        TestDatabase::writeTemplate(path);
        ASSERT_TRUE(data.ConnectDatabase(path).connected);
        // The title index is dropped and the card/date index is replaced by one on CardID and
        // BalanceDate, which leaves the book as it was before the search indexes.
        data.db().exec(u"DROP INDEX IX_Balance_Key_Title; DROP INDEX IX_Balance_Card_Date;"
                       " CREATE INDEX IX_Balance_Card_Date ON Balance (CardID, BalanceDate)"_s);
    }
    makeReadOnly(current.path());
    if (IsSkipped())
        return;

    DataModule data;
    const auto opened = data.ConnectDatabase(path);
    ASSERT_TRUE(opened.connected) << opened.detail.toStdString();
    EXPECT_TRUE(opened.readOnly);
    // The title search still runs on the read-only file, just without its index.
    EXPECT_EQ(data.db().scalarInt(u"SELECT COUNT(*) FROM Balance WHERE Title LIKE '%x%'"_s), 0);
}

// A full disk while the new database is built: nothing is left behind, and the user reads why.
TEST(AtomicInit, AFullDiskLeavesNothingBehind)
{
    QTemporaryDir dir;
    const QString templatePath = dir.path() + u"/"_s + AppPaths::TemplateFileName;
    TestDatabase::writeTemplate(templatePath);
    const QString small = dir.path() + u"/small"_s;
    QDir().mkpath(small);
    const QByteArray mountPoint = QFile::encodeName(small);
    // mounted records whether the 128 KiB tmpfs is in place, which decides both the child's setup
    // and the later unmount.
    const bool mounted = ::geteuid() == 0 && ::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=128k") == 0;
    const QString target = small + u"/"_s + AppPaths::DatabaseFileName;

    // Without a small filesystem the child's file size limit stands in for it.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!mounted) {
            // SIGXFSZ is ignored so that writing past the limit fails with an error instead of
            // killing the child.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit {128 * 1024, 128 * 1024};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        // The message names the full disk once; no detail repeats it.
        QString detail;
        const auto result = FirstRun::createDatabase(templatePath, target, &detail);
        // The exit codes mean: 0 for a full disk reported with an empty detail, 3 when a detail
        // was also filled, 1 for a failed copy and 2 for anything else.
        if (result == FirstRun::DatabaseFile::DiskFull && !detail.isEmpty())
            std::_Exit(3);
        std::_Exit(result == FirstRun::DatabaseFile::DiskFull ? 0 : result == FirstRun::DatabaseFile::CopyFailed ? 1 : 2);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // The folder is listed, hidden files included, before the unmount, because the tmpfs contents
    // vanish from view afterwards; after the unmount, target lies on the ordinary disk, and the
    // parent has no size limit, so the retry below can succeed.
    const QStringList left = QDir(small).entryList(QDir::Files | QDir::Hidden);
    if (mounted)
        ::umount2(mountPoint.constData(), MNT_DETACH);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "not reported as a full disk";
    EXPECT_TRUE(left.isEmpty()) << left.join(u", "_s).toStdString();

    // The retry on a disk with room succeeds.
    EXPECT_EQ(FirstRun::createDatabase(templatePath, target), FirstRun::DatabaseFile::Created);
    EXPECT_EQ(FirstRun::messageFor(FirstRun::DatabaseFile::DiskFull), FirstRun::DiskFullMessage);
}
