/*
 * Exercises DataModule::ConnectDatabase on the program's own file and on foreign, truncated,
 * damaged and unreadable ones, and uses a SHA-256 of each file to show that a refused or checked
 * file is never written. Helpers in the anonymous namespace build those files: runWithoutKey talks
 * to the engine with no key, flipByteNearEnd damages a page that opening does not read, and
 * leaveOpenMark leaves the in-use mark that a crashed run would leave. The crash tests then follow
 * the whole-file check. By default it runs before connecting. With setCheckAfterCrashLater it runs
 * later, and writes are held with Conflict until wholeFileCheckEnded reports a finding.
 */
#include "store/datamodule.h"
#include "store/dbkey.h"

#include "testdatabase.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Hashes the whole file so that a test can compare the hash before and after and prove that no
// byte changed.
QByteArray fileHash(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Runs SQL through the engine without any key, as a plain SQLite program would.
int runWithoutKey(const QString &path, const char *sql)
{
    // SQLITE_OPEN_CREATE makes the file when it is missing, which is how the unkeyed database is
    // made. The returned code is the open's failure or else the statement's, for example
    // SQLITE_NOTADB for the encrypted file.
    sqlite3 *handle = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                             nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(handle, sql, nullptr, nullptr, nullptr);
    // Closed whether or not opening succeeded, because sqlite3_open_v2 can return a handle even on
    // failure, and closing a null handle does nothing.
    sqlite3_close(handle);
    return rc;
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // ASSERT_TRUE can only stop a function that returns void, so this helper returns nothing.
    // Truncate lets shorter content, even none, replace a longer file.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

QByteArray flipByteNearEnd(QByteArray bytes)
{
    // Worked: the index is two 4096-byte pages back from the end plus 100. In a 40960-byte file it
    // is 32868, inside the second-to-last page. The file must hold at least 8092 bytes for the
    // index to be in range.
    const qsizetype at = bytes.size() - 4096 * 2 + 100;
    // An XOR with a nonzero value always changes the byte.
    bytes[at] = char(bytes[at] ^ 0x5A);
    return bytes;
}

// A damaged copy of a database already at the program's schema.
QString damagedUpgradedFile(const QTemporaryDir &dir)
{
    // A fresh TestDatabase is already at the program's schema, so opening the damaged copy needs
    // no upgrade that would write to it.
    TestDatabase upgraded;
    // Closed before its bytes are read, so the copy is taken of a file that no connection holds
    // open.
    upgraded.data().close();
    const QString path = dir.filePath(u"damaged-current.mdb"_s);
    writeBytes(path, flipByteNearEnd(readBytes(upgraded.databasePath())));
    return path;
}

// Leaves the mark of a program that ended without closing the file.
void leaveOpenMark(const QString &path)
{
    // The child takes the mark and leaves through _exit, which never returns, so the mark's
    // destructor never runs and the mark stays behind as it would after a crash. The parent waits
    // so that the mark exists before the test goes on.
    const pid_t child = fork();
    if (child == 0) {
        OpenMark mark;
        mark.take(path);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
}

} // namespace

TEST(Connection, OpensAndReopensTheProgramsDatabase)
{
    LUMO_FILE_ONLY("opens, checks and reopens the file");
    TestDatabase store;
    DataModule data;
    EXPECT_FALSE(data.IsConnected());
    // A failed connect carries its reason in result.detail, which is printed with the failure.
    auto result = data.ConnectDatabase(store.databasePath());
    EXPECT_TRUE(result.connected) << result.detail.toStdString();
    EXPECT_TRUE(data.IsConnected());
    EXPECT_TRUE(result.message.isEmpty());
    // Connecting the same module to the same file a second time also succeeds, and the module
    // still reads the test database's 269 POS_Trade rows.
    result = data.ConnectDatabase(store.databasePath());
    EXPECT_TRUE(result.connected);
    EXPECT_EQ(data.db().scalarInt(u"SELECT count(*) FROM POS_Trade"_s), 269);
}

TEST(Connection, MissingFileIsReported)
{
    QTemporaryDir dir;
    DataModule data;
    // A missing file gets its own message, distinct from the one for files that cannot be opened,
    // and connecting must not create the file.
    const auto result = data.ConnectDatabase(dir.filePath(u"LumoCreditCard.mdb"_s));
    EXPECT_FALSE(result.connected);
    EXPECT_EQ(result.message, u"数据库文件不存在！"_s);
    EXPECT_FALSE(data.IsConnected());
    EXPECT_FALSE(QFile::exists(dir.filePath(u"LumoCreditCard.mdb"_s)));
}

TEST(Connection, ForeignAndDamagedFilesAreRefusedAndLeftUntouched)
{
    QTemporaryDir dir;
    const QString good = dir.filePath(u"good.mdb"_s);
    // The template's bytes are the source for the truncated and damaged copies below.
    TestDatabase::writeTemplate(good);
    const QByteArray goodBytes = readBytes(good);

    const QString otherKey = dir.filePath(u"otherkey.mdb"_s);
    {
        // Encrypted under a different key. The scope closes it before the file is tested.
        Database db;
        db.open(otherKey, "another key", true);
        db.exec(u"CREATE TABLE CreditCardInfo (CardID INTEGER PRIMARY KEY)"_s);
    }
    const QString plain = dir.filePath(u"plain.mdb"_s);
    // An unencrypted file with the program's table name, made with no key at all.
    ASSERT_EQ(runWithoutKey(plain, "PRAGMA page_size = 4096; CREATE TABLE CreditCardInfo (CardID INTEGER);"), SQLITE_OK);
    const QString keyedButForeign = dir.filePath(u"foreign.mdb"_s);
    {
        Database db;
        // The right key, but none of the program's tables.
        db.open(keyedButForeign, databaseKey(), true);
        db.exec(u"CREATE TABLE Unrelated (ID INTEGER)"_s);
    }
    const QString empty = dir.filePath(u"empty.mdb"_s);
    writeBytes(empty, {});
    const QString truncatedMidPage = dir.filePath(u"truncated1.mdb"_s);
    // Worked: half the template plus 100 bytes ends inside a page, while 4096 * 3 = 12288 bytes
    // ends exactly on a page boundary, so both kinds of cut are covered.
    writeBytes(truncatedMidPage, goodBytes.left(goodBytes.size() / 2 + 100));
    const QString truncatedAtPage = dir.filePath(u"truncated2.mdb"_s);
    writeBytes(truncatedAtPage, goodBytes.left(4096 * 3));
    // A flipped byte deep inside fails the page's authentication, which only a full read notices.
    // The template is older than the program: the upgrade would write to it.
    const QString damaged = dir.filePath(u"damaged.mdb"_s);
    writeBytes(damaged, flipByteNearEnd(goodBytes));
    const QString noise = dir.filePath(u"noise.mdb"_s);
    // Two pages' worth of a repeating byte pattern that no engine wrote.
    QByteArray noiseBytes(8192, '\0');
    for (int i = 0; i < noiseBytes.size(); ++i)
        noiseBytes[i] = char((i * 7919) % 251);
    writeBytes(noise, noiseBytes);

    // Each file must be refused with the one general message and leave the module unconnected. Its
    // hash must also be unchanged, so a refused open writes nothing, not even an upgrade.
    for (const QString &path :
         {otherKey, plain, keyedButForeign, empty, truncatedMidPage, truncatedAtPage, damaged, noise}) {
        const QByteArray before = fileHash(path);
        DataModule data;
        const auto result = data.ConnectDatabase(path);
        EXPECT_FALSE(result.connected) << path.toStdString();
        EXPECT_EQ(result.message, u"数据库无法连接!"_s) << path.toStdString();
        EXPECT_FALSE(data.IsConnected());
        EXPECT_EQ(fileHash(path), before) << path.toStdString();
    }
}

TEST(Connection, DatabaseIsNotReadableWithoutTheKey)
{
    LUMO_FILE_ONLY("opens, checks and reopens the file");
    TestDatabase store;
    store.data().close();
    // A plain engine sees no database in the file. The raw bytes hold neither SQLite's usual
    // header text nor a known table name or stored value in the clear.
    EXPECT_EQ(runWithoutKey(store.databasePath(), "SELECT count(*) FROM sqlite_master"), SQLITE_NOTADB);
    const QByteArray bytes = readBytes(store.databasePath());
    EXPECT_FALSE(bytes.startsWith("SQLite format 3"));
    EXPECT_FALSE(bytes.contains("CreditCardInfo"));
    EXPECT_FALSE(bytes.contains(QStringLiteral("人民币").toUtf8()));
}

TEST(Connection, CurrentFileOpensWithoutTheWholeFileCheckWhichThenRunsInTheBackground)
{
    LUMO_FILE_ONLY("opens, checks and reopens the file");
    QTemporaryDir dir;
    const QString damaged = damagedUpgradedFile(dir);
    const QByteArray before = fileHash(damaged);
    {
        DataModule data;
        // With no crash mark, the whole-file check does not run before connecting, so damage in an
        // unread page does not stop the open. wholeFileFinding, run on its own, still finds it.
        const auto result = data.ConnectDatabase(damaged);
        EXPECT_TRUE(result.connected) << "the key and the schema are fine; the damage lies in a page not read";
        EXPECT_FALSE(data.wholeFileChecked());
        EXPECT_FALSE(FileCheck::wholeFileFinding(damaged, databaseKey()).isEmpty()) << "the background check finds it";
    }
    EXPECT_EQ(fileHash(damaged), before) << "nothing written";

    TestDatabase sound;
    // For a sound file the finding is an empty string, which is how "nothing found" is told apart.
    EXPECT_EQ(FileCheck::wholeFileFinding(sound.databasePath(), databaseKey()), QString());
}

// The window's way after a crash: the file opens at once, reads go on, and every write, on any
// connection of the program, waits for the background check; a damaged file then says so.
TEST(Connection, AfterACrashTheWindowOpensAtOnceAndWritesWaitForTheCheck)
{
    LUMO_FILE_ONLY("opens, checks and reopens the file");
    const QString bank = u"INSERT INTO BankInfo (BankName) VALUES ('甲')"_s;
    TestDatabase sound;
    sound.data().close();
    // The sound file now carries a crash mark, so connecting would call for the whole-file check.
    leaveOpenMark(sound.databasePath());
    DataModule data;
    // Defers that check: the connect returns at once, and writes wait until wholeFileCheckEnded is
    // called.
    data.setCheckAfterCrashLater(true);
    ASSERT_TRUE(data.ConnectDatabase(sound.databasePath()).connected);
    EXPECT_FALSE(data.wholeFileChecked());
    EXPECT_GT(data.db().scalarInt(u"SELECT COUNT(*) FROM MoneyType"_s), 0);
    // A temporary table lives outside the file, so writing to it is allowed while the check is
    // pending.
    EXPECT_NO_THROW(data.db().exec(u"CREATE TEMP TABLE Scratch (N INTEGER); INSERT INTO Scratch VALUES (1)"_s));
    // A write to a real table is held with a Conflict that carries CheckingMessage.
    try {
        data.db().exec(bank);
        FAIL() << "a write went through before the check";
    } catch (const Conflict &held) {
        EXPECT_EQ(held.message(), FileCheck::CheckingMessage);
    }
    Database apart;
    // A second connection, opened separately with the same key, is held as well, already at
    // prepare.
    apart.open(sound.databasePath(), data.currentKey());
    EXPECT_THROW(apart.prepare(bank), Conflict);

    // An empty finding ends the hold on both connections.
    data.wholeFileCheckEnded(FileCheck::wholeFileFinding(sound.databasePath(), data.currentKey()));
    EXPECT_NO_THROW(data.db().exec(bank));
    EXPECT_NO_THROW(apart.exec(bank));
    // The module is reused. The deferring setting still applies to the next connect, since the
    // damaged file below opens at once despite its mark.
    data.close();

    QTemporaryDir dir;
    const QString damaged = damagedUpgradedFile(dir);
    leaveOpenMark(damaged);
    ASSERT_TRUE(data.ConnectDatabase(damaged).connected) << "the damage lies in a page not read";
    const QString finding = FileCheck::wholeFileFinding(damaged, data.currentKey());
    ASSERT_FALSE(finding.isEmpty());
    // A non-empty finding turns the hold into refusal: writes throw Damaged, whose message begins
    // with DamagedMessage.
    data.wholeFileCheckEnded(finding);
    try {
        data.db().exec(bank);
        FAIL() << "a damaged file was written";
    } catch (const Damaged &refused) {
        EXPECT_TRUE(refused.message().startsWith(FileCheck::DamagedMessage)) << refused.message().toStdString();
    }
    data.close();
}

TEST(Connection, AfterARunThatDidNotEndCleanlyTheWholeFileIsCheckedFirst)
{
    LUMO_FILE_ONLY("opens, checks and reopens the file");
    QTemporaryDir dir;
    const QString damaged = damagedUpgradedFile(dir);
    leaveOpenMark(damaged);
    const QByteArray before = fileHash(damaged);
    // Without setCheckAfterCrashLater, the mark makes the check run before connecting, so the
    // damaged file is refused and left unchanged.
    DataModule data;
    EXPECT_FALSE(data.ConnectDatabase(damaged).connected);
    EXPECT_EQ(fileHash(damaged), before);

    // A sound file is checked once and opens; closed properly, the next open skips the check.
    TestDatabase sound;
    sound.data().close();
    leaveOpenMark(sound.databasePath());
    ASSERT_TRUE(data.ConnectDatabase(sound.databasePath()).connected);
    // wholeFileChecked reports that the check ran during this connect.
    EXPECT_TRUE(data.wholeFileChecked());
    // After a proper close, the next connect skips the check.
    data.close();
    ASSERT_TRUE(data.ConnectDatabase(sound.databasePath()).connected);
    EXPECT_FALSE(data.wholeFileChecked());

    // A second program on the same file, as lumocard beside the window, is no sign of trouble.
    DataModule beside;
    // data still holds the file, and a second module connecting beside it does not run the check.
    ASSERT_TRUE(beside.ConnectDatabase(sound.databasePath()).connected);
    EXPECT_FALSE(beside.wholeFileChecked());
    beside.close();
    data.close();

    // A program killed before it wrote its name into the mark left an empty one.
    writeBytes(sound.databasePath() + u".inuse"_s, {});
    ASSERT_TRUE(data.ConnectDatabase(sound.databasePath()).connected);
    EXPECT_TRUE(data.wholeFileChecked());
    data.close();
    ASSERT_TRUE(data.ConnectDatabase(sound.databasePath()).connected);
    EXPECT_FALSE(data.wholeFileChecked());
}
