#include "store/datamodule.h"
#include "store/dbkey.h"

#include "testdatabase.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

QByteArray fileHash(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Runs SQL through the engine without any key, as a plain SQLite program would.
int runWithoutKey(const QString &path, const char *sql)
{
    sqlite3 *handle = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                             nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(handle, sql, nullptr, nullptr, nullptr);
    sqlite3_close(handle);
    return rc;
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

} // namespace

TEST(Connection, OpensAndReopensTheProgramsDatabase)
{
    TestDatabase store;
    DataModule data;
    EXPECT_FALSE(data.IsConnected());
    auto result = data.ConnectDatabase(store.databasePath());
    EXPECT_TRUE(result.connected) << result.detail.toStdString();
    EXPECT_TRUE(data.IsConnected());
    EXPECT_TRUE(result.message.isEmpty());
    result = data.ConnectDatabase(store.databasePath());
    EXPECT_TRUE(result.connected);
    EXPECT_EQ(data.db().scalarInt(u"SELECT count(*) FROM POS_Trade"_s), 269);
}

TEST(Connection, MissingFileIsReported)
{
    QTemporaryDir dir;
    DataModule data;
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
    TestDatabase::writeTemplate(good);
    const QByteArray goodBytes = readBytes(good);

    const QString otherKey = dir.filePath(u"otherkey.mdb"_s);
    {
        Database db;
        db.open(otherKey, "another key", true);
        db.exec(u"CREATE TABLE CreditCardInfo (CardID INTEGER PRIMARY KEY)"_s);
    }
    const QString plain = dir.filePath(u"plain.mdb"_s);
    ASSERT_EQ(runWithoutKey(plain, "PRAGMA page_size = 4096; CREATE TABLE CreditCardInfo (CardID INTEGER);"), SQLITE_OK);
    const QString keyedButForeign = dir.filePath(u"foreign.mdb"_s);
    {
        Database db;
        db.open(keyedButForeign, databaseKey(), true);
        db.exec(u"CREATE TABLE Unrelated (ID INTEGER)"_s);
    }
    const QString empty = dir.filePath(u"empty.mdb"_s);
    writeBytes(empty, {});
    const QString truncatedMidPage = dir.filePath(u"truncated1.mdb"_s);
    writeBytes(truncatedMidPage, goodBytes.left(goodBytes.size() / 2 + 100));
    const QString truncatedAtPage = dir.filePath(u"truncated2.mdb"_s);
    writeBytes(truncatedAtPage, goodBytes.left(4096 * 3));
    // A flipped byte deep inside fails the page's authentication, which only a full read notices.
    const QString damaged = dir.filePath(u"damaged.mdb"_s);
    {
        TestDatabase upgraded;
        upgraded.data().close();
        QByteArray bytes = readBytes(upgraded.databasePath());
        bytes[bytes.size() - 4096 * 2 + 100] = char(bytes[bytes.size() - 4096 * 2 + 100] ^ 0x5A);
        writeBytes(damaged, bytes);
    }
    const QString noise = dir.filePath(u"noise.mdb"_s);
    QByteArray noiseBytes(8192, '\0');
    for (int i = 0; i < noiseBytes.size(); ++i)
        noiseBytes[i] = char((i * 7919) % 251);
    writeBytes(noise, noiseBytes);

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
    TestDatabase store;
    store.data().close();
    EXPECT_EQ(runWithoutKey(store.databasePath(), "SELECT count(*) FROM sqlite_master"), SQLITE_NOTADB);
    const QByteArray bytes = readBytes(store.databasePath());
    EXPECT_FALSE(bytes.startsWith("SQLite format 3"));
    EXPECT_FALSE(bytes.contains("CreditCardInfo"));
    EXPECT_FALSE(bytes.contains(QStringLiteral("人民币").toUtf8()));
}
