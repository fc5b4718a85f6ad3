/*
 * Tests for encrypted backups of the book. autoBackup gives each copy a free dated name in the
 * backup folder. writeCopy puts a copy at a given path, and verifyFile checks that a file is a
 * whole book under a key. Each fixture test starts from a TestDatabase holding one marker row. The
 * copies are then inspected as raw bytes, opened through DataModule with the right key, and opened
 * through Database with a wrong key.
 */
#include "tools/backup.h"

#include "testdatabase.h"

#include "store/dbkey.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A fixed day keeps the expected names exact: 2024-05-03 gives the stem LumoCreditCard20240503.
const QDate BackupDay(2024, 5, 3);

class BackupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LUMO_FILE_ONLY("copies of the encrypted file");
        // A marker whose UTF-8 bytes must not appear in the encrypted copy, and which the opened
        // copy must hold exactly once.
        db().exec(u"INSERT INTO SwingCardMan (ManName) VALUES ('张三')"_s);
    }
    Database &db() { return m_database.db(); }
    // Two levels below the test folder, so the backup folder does not exist before the first
    // autoBackup.
    QString backupFolder() const { return m_database.folder() + u"a/b/Backup/"_s; }

    TestDatabase m_database;
};

TEST_F(BackupTest, AutomaticNamesCountUpWithinADay)
{
    // The first copy of a day has no suffix, and later ones append 1, 2 and so on. For example,
    // the third call finds 20240503 and 202405031 taken and writes 202405032.
    const QStringList expected{u"LumoCreditCard20240503.MDB"_s, u"LumoCreditCard202405031.MDB"_s,
                               u"LumoCreditCard202405032.MDB"_s};
    for (const QString &name : expected) {
        const auto result = DatabaseBackup::autoBackup(db(), backupFolder(), BackupDay);
        ASSERT_EQ(result.outcome, DatabaseBackup::AutoBackupResult::Outcome::Written);
        EXPECT_EQ(result.path, backupFolder() + name);
        EXPECT_TRUE(QFileInfo::exists(result.path));
    }
    // A day with no copy yet gets the plain dated name, even though three copies exist for another
    // day.
    EXPECT_EQ(DatabaseBackup::freeAutoBackupName(backupFolder(), QDate(2024, 12, 25)),
              backupFolder() + u"LumoCreditCard20241225.MDB"_s);
    // A folder given without its final separator names the same files.
    EXPECT_EQ(DatabaseBackup::freeAutoBackupName(backupFolder().chopped(1), BackupDay),
              backupFolder() + u"LumoCreditCard202405033.MDB"_s);
    // Writing leaves no temporary .part file behind in the folder.
    EXPECT_TRUE(QDir(backupFolder()).entryList({u"*.part"_s}, QDir::Files).isEmpty());
}

TEST_F(BackupTest, CopyIsEncryptedCompleteAndOpensWithTheKey)
{
    const auto result = DatabaseBackup::autoBackup(db(), backupFolder(), BackupDay);
    ASSERT_EQ(result.outcome, DatabaseBackup::AutoBackupResult::Outcome::Written);

    QFile file(result.path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    // A plain SQLite file would begin with this header, so its absence shows the bytes are
    // encrypted.
    EXPECT_FALSE(content.startsWith("SQLite format 3"));
    EXPECT_FALSE(content.contains(QString(u"张三"_s).toUtf8()));
    // A size that is a whole number of 4096-byte pages means no page was cut short.
    EXPECT_EQ(content.size() % 4096, 0) << "the program's page size";

    DataModule copy;
    const auto connection = copy.ConnectDatabase(result.path);
    ASSERT_TRUE(connection.connected) << connection.detail.toStdString();
    EXPECT_EQ(copy.db().scalarInt(u"SELECT COUNT(*) FROM SwingCardMan WHERE ManName = '张三'"_s), 1);
    // The schema version stored in user_version must travel with the copy.
    EXPECT_EQ(copy.db().scalarInt(u"PRAGMA user_version"_s), db().scalarInt(u"PRAGMA user_version"_s));

    // The wrong key may be accepted at open and only fail at the first read, so both calls sit
    // inside the expected throw.
    Database wrongKey;
    EXPECT_THROW(
            {
                wrongKey.open(result.path, QByteArray("not the key"));
                wrongKey.scalarInt(u"SELECT COUNT(*) FROM sqlite_master"_s);
            },
            DatabaseError);
}

TEST_F(BackupTest, CopyReplacesAnExistingFileOnlyWhenComplete)
{
    const QString target = m_database.folder() + u"manual.MDB"_s;
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // Content that is no database, which the copy must replace.
        old.write("an older backup");
    }
    DatabaseBackup::writeCopy(db(), target);
    DataModule copy;
    EXPECT_TRUE(copy.ConnectDatabase(target).connected);

    // A copy that cannot be written leaves the old file and no partial file.
    const QString blocked = m_database.folder() + u"blocked.MDB"_s;
    // A directory at the .part path makes writing the partial file fail.
    ASSERT_TRUE(QDir().mkpath(blocked + u".part/x"_s));
    EXPECT_THROW(DatabaseBackup::writeCopy(db(), blocked), DatabaseError);
    EXPECT_FALSE(QFileInfo::exists(blocked));
}

TEST_F(BackupTest, TheDatabaseItselfIsRefusedAndATruncatedCopyIsDamaged)
{
    // Copying onto the book's own path is refused with Invalid, and the book must still be
    // readable afterwards.
    EXPECT_THROW(DatabaseBackup::writeCopy(db(), m_database.databasePath()), Invalid);
    EXPECT_TRUE(db().tableExists(u"CreditCardInfo"_s));

    const QString truncated = m_database.folder() + u"truncated.MDB"_s;
    {
        QFile file(truncated);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // One hundred bytes is less than a single 4096-byte page.
        file.write(QByteArray(100, 'x'));
    }
    EXPECT_THROW(DatabaseBackup::verifyFile(truncated, db().key()), Damaged);
}

TEST_F(BackupTest, UnusableFolderGivesTheFolderMessage)
{
    const QString fileInTheWay = m_database.folder() + u"file"_s;
    {
        QFile file(fileInTheWay);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Each case must be rejected: an empty path, a blank path, an existing file, and a path that
    // runs through a file.
    for (const QString &folder : QStringList{QString(), u"  "_s, fileInTheWay, fileInTheWay + u"/Backup/"_s}) {
        const auto result = DatabaseBackup::autoBackup(db(), folder, BackupDay);
        EXPECT_EQ(result.outcome, DatabaseBackup::AutoBackupResult::Outcome::FolderInvalid) << folder.toStdString();
        EXPECT_EQ(result.message, DatabaseBackup::AutoBackFolderMessage);
    }
}

TEST(Backup, NothingIsWrittenWithoutAConnection)
{
    // A Database that was never opened.
    Database closed;
    QTemporaryDir dir;
    const auto result = DatabaseBackup::autoBackup(closed, dir.path(), BackupDay);
    EXPECT_EQ(result.outcome, DatabaseBackup::AutoBackupResult::Outcome::NotConnected);
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

} // namespace
