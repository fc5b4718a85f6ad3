/*
 * Exercises backup, restore and compaction of the database file. A fixture seeds three tables,
 * then compares ordered row snapshots before and after each operation. Restore is checked on
 * several paths: a good backup, where the replaced file is kept under a numbered name; files that
 * are not backups; a copy that cannot be written; a missing database; and a backup taken under an
 * earlier password. Compaction is checked for shrinking the file, leaving a same-named work file
 * alone, and keeping another open connection pointed at the new file.
 */
#include "tools/backup.h"
#include "tools/maintenance.h"

#include "testdatabase.h"

#include "store/dbkey.h"
#include "store/keyedfile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
namespace Maintenance = DatabaseMaintenance;

namespace {

// Yields an empty array when the file cannot be opened, so comparing the hashes of two missing
// files gives equality.
QByteArray fileHash(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// A fatal assertion here only returns from this helper, so a failed open does not stop the calling
// test.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

class MaintenanceTest : public ::testing::Test
{
protected:
    // Two card holders, one note category and one note give every snapshot table at least one row.
    // The note body is stored as a blob literal, so the snapshot's hex() has bytes to compare.
    void SetUp() override
    {
        LUMO_FILE_ONLY("backs up, restores and compacts the file");
        db().exec(u"INSERT INTO SwingCardMan (ManName) VALUES ('张三'), ('李四')"_s);
        db().exec(u"INSERT INTO NoteType (ParentTypeID, TypeName, UserNum, PassWord) VALUES (0, '日记', 1, '')"_s);
        db().exec(u"INSERT INTO NoteMain (NoteTypeID, Subject, Content) VALUES (1, '主题', X'3C623EE4B8AD3C2F623E')"_s);
    }
    Database &db() { return m_database.db(); }
    QString folder() const { return m_database.folder(); }
    QString databasePath() const { return m_database.databasePath(); }

    // Every row of the tables the fixture writes, in key order.
    QStringList snapshot()
    {
        QStringList rows;
        // Each query folds a row into one text with '|' separators, so one list comparison covers
        // ids, names and note bodies together.
        for (const QString &sql : {u"SELECT ManID || '|' || ManName FROM SwingCardMan ORDER BY ManID"_s,
                                   u"SELECT TypeID || '|' || TypeName FROM NoteType ORDER BY TypeID"_s,
                                   u"SELECT NoteID || '|' || Subject || '|' || hex(Content) FROM NoteMain ORDER BY NoteID"_s}) {
            Statement statement = db().prepare(sql);
            while (statement.step())
                rows << statement.toText(0);
        }
        return rows;
    }

    // The fixed date makes the backup name predictable. EXPECT rather than ASSERT lets the path
    // come back even when the backup failed.
    QString makeBackup()
    {
        const QString target = Maintenance::defaultBackupPath(folder(), QDate(2024, 5, 3));
        const auto outcome = Maintenance::backup(m_database.data(), target);
        EXPECT_TRUE(outcome.done) << outcome.message.toStdString();
        return target;
    }

    TestDatabase m_database;
};

TEST_F(MaintenanceTest, NamesFollowTheDateAndThePattern)
{
    // The backup goes under a Backup subfolder with the date as yyyyMMdd and an upper-case
    // extension, so 3 May 2024 becomes 20240503.
    EXPECT_EQ(Maintenance::defaultBackupPath(u"/p/"_s, QDate(2024, 5, 3)), u"/p/Backup/LumoCreditCard20240503.MDB"_s);
    // The set-aside name is lower-cased, takes the drawn number after an underscore, and switches
    // the extension to upper case.
    EXPECT_EQ(Maintenance::setAsideName(u"/p/LumoCreditCard.mdb"_s, 517), u"/p/lumocreditcard_517.MDB"_s);
    // The work path keeps the base name's case, appends the date and uses the mixed-case
    // extension, so the Backup test's name never collides with it.
    EXPECT_EQ(Maintenance::compactWorkPath(u"/p/LumoCreditCard.mdb"_s, QDate(2024, 5, 3)),
              u"/p/LumoCreditCard20240503.Mdb"_s);
    EXPECT_EQ(Maintenance::overwriteQuestion(u"/p/a.MDB"_s),
              u"文件名为\""_s + QDir::toNativeSeparators(u"/p/a.MDB"_s) + u"\"的备份文件已经存在,是否覆盖?"_s);
}

TEST_F(MaintenanceTest, RestoreListShowsMdbFilesInAnyCaseNewestFirst)
{
    const QString backups = folder() + u"Backup/"_s;
    // A directory named like a backup must not be listed; the list admits files only.
    ASSERT_TRUE(QDir().mkpath(backups + u"sub.mdb"_s));
    const QDateTime base(QDate(2024, 5, 1), QTime(8, 0));
    const QStringList names{u"old.MDB"_s, u"newest.mdb"_s, u"middle.Mdb"_s, u"notes.txt"_s};
    // Ages are days before the base time. notes.txt is the newest entry but must be left out for
    // its extension, so the expected order comes from the three .mdb files alone.
    const QList<int> ages{3, 1, 2, 0};
    for (int i = 0; i < names.size(); ++i) {
        QFile file(backups + names.at(i));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.setFileTime(base.addDays(-ages.at(i)), QFileDevice::FileModificationTime);
    }
    QStringList listed;
    for (const QFileInfo &file : Maintenance::backupFiles(backups))
        listed << file.fileName();
    EXPECT_EQ(listed, (QStringList{u"newest.mdb"_s, u"middle.Mdb"_s, u"old.MDB"_s}));
}

TEST_F(MaintenanceTest, BackupThenRestoreBringsBackEveryRowAndKeepsTheReplacedFile)
{
    const QStringList before = snapshot();
    const QString backup = makeBackup();
    EXPECT_TRUE(QFileInfo::exists(backup)); // the Backup folder was created

    // Emptying one table and adding a category guarantees that the snapshot differs, so the
    // restore has something to undo.
    db().exec(u"DELETE FROM SwingCardMan; INSERT INTO NoteType (ParentTypeID, TypeName) VALUES (0, '后加')"_s);
    const QStringList changed = snapshot();
    ASSERT_NE(changed, before);

    bool closedFirst = false;
    // The first callback records whether the database was still open when it ran. The second
    // supplies the number used in the set-aside name.
    const auto outcome = Maintenance::restore(
            m_database.data(), databasePath(), backup, [&] { closedFirst = db().isOpen(); }, [] { return 517; });
    ASSERT_TRUE(outcome.done) << outcome.message.toStdString();
    EXPECT_EQ(outcome.message, Maintenance::RestoreDoneMessage);
    EXPECT_TRUE(closedFirst) << "the window logs out while the old database is still open";
    EXPECT_TRUE(db().isOpen());
    EXPECT_EQ(snapshot(), before);

    EXPECT_EQ(outcome.path, folder() + u"lumocreditcard_517.MDB"_s);
    // The replaced file is opened on its own, and its empty SwingCardMan shows that it holds the
    // state from just before the restore.
    DataModule setAside;
    ASSERT_TRUE(setAside.ConnectDatabase(outcome.path).connected);
    EXPECT_EQ(setAside.db().scalarInt(u"SELECT COUNT(*) FROM SwingCardMan"_s), 0);

    // A second restore never overwrites the first set-aside file, even when the same number comes up.
    int draws = 0;
    // The generator returns 517 first, which already names a file, and then 42. Restore must draw
    // again until it finds a free name.
    const auto again = Maintenance::restore(m_database.data(), databasePath(), backup, {},
                                            [&] { return draws++ == 0 ? 517 : 42; });
    ASSERT_TRUE(again.done);
    EXPECT_EQ(again.path, folder() + u"lumocreditcard_42.MDB"_s);
    EXPECT_TRUE(QFileInfo::exists(outcome.path));
}

TEST_F(MaintenanceTest, RestoreRefusesFilesThatAreNoGoodBackupAndChangesNothing)
{
    const QString backup = makeBackup();
    const QString dir = folder();

    const QString text = dir + u"text.MDB"_s;
    // A file of 8192 'x' bytes has the right extension but is neither a database nor encrypted.
    writeBytes(text, QByteArray(8192, 'x'));

    const QString plain = dir + u"plain.MDB"_s;
    writeBytes(plain, {}); // the connection does not create attached files
    // An empty file is attached, and the next statement exports the current contents into it,
    // giving the plain database the check below tells apart.
    db().prepare(u"ATTACH DATABASE ? AS plain KEY ''"_s).bindAll(plain).run();
    db().exec(u"SELECT sqlcipher_export('plain'); DETACH DATABASE plain"_s);

    const QString otherKey = dir + u"otherkey.MDB"_s;
    {
        // This is a real database with a CreditCardInfo table, written under a different key. Only
        // its key keeps it from being accepted.
        Database other;
        other.open(otherKey, QByteArray("another key"), true);
        other.exec(u"CREATE TABLE CreditCardInfo (CardID INTEGER)"_s);
    }

    const QString truncated = dir + u"truncated.MDB"_s;
    {
        QFile source(backup);
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        const QByteArray bytes = source.readAll();
        ASSERT_GT(bytes.size(), 4 * 4096);
        // Keeps the first half of the backup's pages, rounded down to whole 4096-byte pages. A
        // 20-page file (81920 bytes) becomes 10 pages (40960 bytes). The size check above ensures
        // at least two pages are kept.
        writeBytes(truncated, bytes.left((bytes.size() / 4096 / 2) * 4096));
    }

    const QByteArray original = fileHash(databasePath());
    // For each rejected file, nothing may change: no logout, the connection stays open, the
    // database bytes are the same, and no set-aside file appears.
    for (const QString &file : {text, plain, otherKey, truncated}) {
        SCOPED_TRACE(file.toStdString());
        bool loggedOut = false;
        const auto outcome = Maintenance::restore(m_database.data(), databasePath(), file, [&] { loggedOut = true; });
        EXPECT_FALSE(outcome.done);
        EXPECT_TRUE(outcome.message.startsWith(Maintenance::NotABackupMessage)) << outcome.message.toStdString();
        // A text or a plain database is told apart before any password is asked for; an encrypted
        // file that does not open may be a backup under another password.
        EXPECT_EQ(outcome.passwordRequired, file == otherKey || file == truncated);
        EXPECT_FALSE(loggedOut);
        EXPECT_TRUE(db().isOpen());
        EXPECT_EQ(fileHash(databasePath()), original);
    }
    EXPECT_TRUE(QDir(dir).entryList({u"lumocreditcard_*"_s}).isEmpty());

    // A path of only blanks counts as no choice. The other two checks cover a path that does not
    // exist and the database itself given as the backup.
    EXPECT_EQ(Maintenance::restore(m_database.data(), databasePath(), u"  "_s).message, Maintenance::ChooseBackupMessage);
    EXPECT_EQ(Maintenance::restore(m_database.data(), databasePath(), dir + u"gone.MDB"_s).message,
              Maintenance::BackupMissingMessage);
    EXPECT_EQ(Maintenance::restore(m_database.data(), databasePath(), databasePath()).message,
              Maintenance::SameFileMessage);
    EXPECT_EQ(fileHash(databasePath()), original);
}

TEST_F(MaintenanceTest, FailingCopyPutsTheOldDatabaseBack)
{
    const QString backup = makeBackup();
    db().exec(u"INSERT INTO SwingCardMan (ManName) VALUES ('王五')"_s);
    const QStringList current = snapshot();
    // The copy's temporary name is taken by a folder, so the copy cannot be written.
    ASSERT_TRUE(QDir().mkpath(databasePath() + u".restore/x"_s));

    const auto outcome = Maintenance::restore(m_database.data(), databasePath(), backup);
    EXPECT_FALSE(outcome.done);
    EXPECT_TRUE(outcome.message.startsWith(Maintenance::RestoreFailedMessage)) << outcome.message.toStdString();
    ASSERT_TRUE(db().isOpen());
    EXPECT_EQ(db().path(), databasePath());
    EXPECT_EQ(snapshot(), current);
    // With no set-aside file left, the old file went back under its own name instead of staying
    // renamed.
    EXPECT_TRUE(QDir(folder()).entryList({u"lumocreditcard_*"_s}).isEmpty());
}

TEST_F(MaintenanceTest, RestoreWorksWhenTheDatabaseIsGone)
{
    const QStringList before = snapshot();
    const QString backup = makeBackup();
    // The connection is closed before the file is removed, so restore starts with no open database
    // and no file to set aside.
    m_database.data().close();
    ASSERT_TRUE(QFile::remove(databasePath()));
    const auto outcome = Maintenance::restore(m_database.data(), databasePath(), backup);
    ASSERT_TRUE(outcome.done) << outcome.message.toStdString();
    EXPECT_EQ(snapshot(), before);
}

TEST_F(MaintenanceTest, CompactionShrinksTheFileAndKeepsEveryRemainingRow)
{
    {
        // 3000 rows, each padded with 200 'x' characters, inside one transaction build a file
        // large enough that deleting 90% of the rows leaves many free pages.
        Transaction transaction(db());
        Statement insert = db().prepare(u"INSERT INTO SwingCardMan (ManName) VALUES (?)"_s);
        for (int i = 0; i < 3000; ++i) {
            insert.reset();
            insert.bindAll(u"刷卡人"_s + QString::number(i) + QString(200, u'x')).run();
        }
        transaction.commit();
    }
    // Only ids divisible by 10 remain, about 300 of the 3000 inserted rows.
    db().exec(u"DELETE FROM SwingCardMan WHERE ManID % 10 <> 0"_s);
    const QStringList kept = snapshot();
    // While the book is open its latest pages may still be in the write-ahead log.
    const qint64 before = QFileInfo(databasePath()).size() + QFileInfo(databasePath() + u"-wal"_s).size();

    // A file under the work name (an automatic backup written there the same day) is no obstacle and
    // stays as it was.
    writeBytes(Maintenance::compactWorkPath(databasePath(), QDate(2024, 5, 3)), "a backup");
    // The same date as the pre-written work file is passed, so compaction meets its own work name
    // already taken.
    const auto outcome = Maintenance::compact(m_database.data(), databasePath(), QDate(2024, 5, 3));
    ASSERT_TRUE(outcome.done) << outcome.message.toStdString();
    EXPECT_EQ(outcome.message, Maintenance::CompactDoneMessage);
    EXPECT_TRUE(db().isOpen());
    // The compacted file alone must be smaller than half of the earlier main file plus log.
    EXPECT_LT(QFileInfo(databasePath()).size(), before / 2);
    EXPECT_EQ(snapshot(), kept);
    EXPECT_EQ(fileHash(Maintenance::compactWorkPath(databasePath(), QDate(2024, 5, 3))),
              QCryptographicHash::hash("a backup", QCryptographicHash::Sha256));
    // The result must still open under the database key; verifyFile is expected to throw
    // otherwise.
    EXPECT_NO_THROW(DatabaseBackup::verifyFile(databasePath(), databaseKey()));
}

// Another program that has the file open moves over to the compacted file instead of writing the old
// one; a statement of it caught half-way fails whole.
TEST_F(MaintenanceTest, AConnectionOpenDuringCompactionWritesTheNewFile)
{
    // A second connection on the same file and key, opened before compaction, stands in for
    // another program.
    Database other;
    other.open(databasePath(), db().key());
    EXPECT_EQ(other.scalarInt(u"SELECT COUNT(*) FROM SwingCardMan"_s), 2);
    ASSERT_TRUE(Maintenance::compact(m_database.data(), databasePath(), QDate(2024, 5, 3)).done);
    // This insert, made after the first compaction, must land in the new file, as the count of 3
    // through the main connection shows.
    other.exec(u"INSERT INTO SwingCardMan (ManName) VALUES ('王五')"_s);
    EXPECT_EQ(db().scalarInt(u"SELECT COUNT(*) FROM SwingCardMan"_s), 3);

    // This statement is prepared before the second compaction and run after it. It must fail with
    // DatabaseReplacedMessage rather than write into the replaced file.
    Statement stale = other.prepare(u"INSERT INTO SwingCardMan (ManName) VALUES ('赵六')"_s);
    ASSERT_TRUE(Maintenance::compact(m_database.data(), databasePath(), QDate(2024, 5, 3)).done);
    try {
        stale.run();
        FAIL() << "wrote into the replaced file";
    } catch (const DatabaseError &error) {
        EXPECT_EQ(error.message(), DatabaseReplacedMessage);
    }
    EXPECT_EQ(db().scalarInt(u"SELECT COUNT(*) FROM SwingCardMan"_s), 3);
    // A fresh transaction on the same connection works again, and its insert is seen by the main
    // connection.
    Transaction transaction(other);
    other.exec(u"INSERT INTO SwingCardMan (ManName) VALUES ('赵六')"_s);
    transaction.commit();
    EXPECT_EQ(db().scalarInt(u"SELECT COUNT(*) FROM SwingCardMan"_s), 4);
}

TEST_F(MaintenanceTest, FailedCompactionLeavesTheDatabaseAsItWas)
{
    const QByteArray original = fileHash(databasePath());
    const QString work = Maintenance::compactWorkPath(databasePath(), QDate(2024, 5, 3));
    // A directory blocks the work file's partial name, so compaction fails before anything is
    // swapped in.
    ASSERT_TRUE(QDir().mkpath(work + u".part/x"_s));
    const auto outcome = Maintenance::compact(m_database.data(), databasePath(), QDate(2024, 5, 3));
    EXPECT_FALSE(outcome.done);
    EXPECT_TRUE(outcome.message.startsWith(Maintenance::CompactFailedMessage));
    EXPECT_TRUE(db().isOpen());
    EXPECT_EQ(fileHash(databasePath()), original);
    // Both the file hash and a live query on the still-open connection show the data as it was.
    EXPECT_EQ(db().scalarInt(u"SELECT COUNT(*) FROM SwingCardMan"_s), 2);
}

} // namespace

// A backup made while the database had another password is restored with that password and comes
// back under the database's own key; without it nothing changes.
TEST_F(MaintenanceTest, BackupUnderAnotherPasswordIsRestoredWithIt)
{
    // The backup is taken while the old password is in force. The password is then changed and a
    // table emptied, so a restore under the new key alone cannot read it.
    m_database.data().setDatabasePassword(u"旧密码"_s);
    const QString backup = makeBackup();
    const QStringList before = snapshot();
    m_database.data().setDatabasePassword(u"new secret"_s);
    db().exec(u"DELETE FROM SwingCardMan"_s);

    const QByteArray original = fileHash(databasePath());
    const auto refused = Maintenance::restore(m_database.data(), databasePath(), backup);
    EXPECT_FALSE(refused.done);
    EXPECT_TRUE(refused.passwordRequired);
    EXPECT_EQ(fileHash(databasePath()), original);
    // A wrong password is treated like none: the restore still asks for one.
    EXPECT_TRUE(Maintenance::restore(m_database.data(), databasePath(), backup, {}, {}, u"错的"_s).passwordRequired);

    const auto outcome = Maintenance::restore(m_database.data(), databasePath(), backup, {}, {}, u"旧密码"_s);
    ASSERT_TRUE(outcome.done) << outcome.message.toStdString();
    EXPECT_EQ(snapshot(), before);
    // After restoring with the old password, the file must open under the current password's key
    // and no longer under the old one.
    EXPECT_TRUE(KeyedFile::opensWith(databasePath(), keyForPassword(u"new secret"_s)));
    EXPECT_FALSE(KeyedFile::opensWith(databasePath(), keyForPassword(u"旧密码"_s)));
}
