/*
 * Checks the Database, Statement and Transaction wrappers against a TestDatabase. It covers how
 * empty columns and bound values read back, how nested transactions commit or roll back, which SQL
 * prepare refuses, and how engine errors are typed as DatabaseError, Damaged or MoneyRangeError.
 * Two tests follow KeyDerivation, which derives a file's raw key before opening and keeps keys of
 * the built-in passphrase in a cache file, matched by the salt at the start of the database. The
 * last tests cover lookupEntries, which returns key and text pairs from a table, and the range
 * limit on stored money.
 */
#include "store/database.h"
#include "store/dbkey.h"
#include "store/keyderivation.h"

#include "testdatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class DatabaseTest : public ::testing::Test
{
protected:
    // store is declared before db, so it is built first. db binds to its Database and must not
    // outlive it.
    TestDatabase store;
    Database &db = store.db();

    // The number of cards is the measure these tests use for whether a change was kept.
    qint64 cardCount() { return db.scalarInt(u"SELECT count(*) FROM CreditCardInfo"_s); }
    void addCard(const QString &name)
    {
        // Only the name is given, so the row's other columns stay empty, as the next test relies
        // on.
        db.prepare(u"INSERT INTO CreditCardInfo (CardName) VALUES (?)"_s).bindAll(name).run();
    }
};

} // namespace

TEST_F(DatabaseTest, EmptyValuesReadAsZeroEmptyTextAndNoDate)
{
    addCard(u"空卡"_s);
    // Every selected column of the new row is empty, so each typed read shows its empty value.
    Statement row = db.prepare(u"SELECT Overdraft, StatementDay, Remark, SendDate, Balance FROM CreditCardInfo"_s);
    ASSERT_TRUE(row.step());
    // Column 0 is Overdraft, still NULL, and toMoney reads that NULL as the default Money.
    EXPECT_TRUE(row.isNull(0));
    EXPECT_EQ(row.toMoney(u"Overdraft"_s), Money());
    EXPECT_EQ(row.toInt(u"statementday"_s), 0); // names match without regard to case
    // An empty column reads as an empty QString, never a null one.
    EXPECT_EQ(row.toText(u"Remark"_s), u""_s);
    EXPECT_FALSE(row.toText(u"Remark"_s).isNull());
    EXPECT_FALSE(row.toDate(u"SendDate"_s).isValid());
    EXPECT_EQ(row.toDouble(4), 0.0);
    // An unknown column name is an error, not an empty value.
    EXPECT_THROW(row.toInt(u"NoSuchColumn"_s), DatabaseError);
}

TEST_F(DatabaseTest, BoundValuesRoundTrip)
{
    // The name holds a single quote, percent signs, a double quote and an underscore. The round
    // trip shows that binding stores and matches them as plain characters.
    const QString name = u"O'Brien 100% \"卡\"_%"_s;
    db.prepare(u"INSERT INTO CreditCardInfo (CardName, Overdraft, SendDate, UsefulLife, StatementDay)"
               " VALUES (?, ?, ?, ?, ?)"_s)
            .bindAll(name, Money::fromDouble(33.3), QDate(2024, 2, 29), QDateTime({2024, 5, 31}, {23, 59, 59}), 15)
            .run();
    Statement row = db.prepare(u"SELECT CardName, Overdraft, SendDate, UsefulLife, StatementDay FROM CreditCardInfo"
                               " WHERE CardName = ?"_s);
    row.bindAll(name);
    ASSERT_TRUE(row.step());
    EXPECT_EQ(row.toText(0), name);
    EXPECT_EQ(row.toMoney(1), Money::fromDouble(33.3));
    // Dates are stored as text in the yyyy-MM-dd HH:mm:ss form, and a plain date gets midnight.
    // February 29 checks a leap day.
    EXPECT_EQ(row.toText(2), u"2024-02-29 00:00:00"_s);
    EXPECT_EQ(row.toDate(2), QDate(2024, 2, 29));
    EXPECT_EQ(row.toDateTime(3), QDateTime({2024, 5, 31}, {23, 59, 59}));
    EXPECT_EQ(row.toInt(4), 15);
    // Exactly one row matches.
    EXPECT_FALSE(row.step());
}

TEST_F(DatabaseTest, TransactionRollsBackWhenAnExceptionLeavesIt)
{
    const qint64 before = cardCount();
    try {
        // The failing insert throws before commit, so the transaction's destructor also takes back
        // card A.
        Transaction transaction(db);
        addCard(u"A"_s);
        db.exec(u"INSERT INTO NoSuchTable VALUES (1)"_s);
        transaction.commit();
    } catch (const DatabaseError &error) {
        // The engine's message names the missing table.
        EXPECT_TRUE(error.message().contains(u"NoSuchTable"_s, Qt::CaseInsensitive)) << error.message().toStdString();
    }
    EXPECT_EQ(cardCount(), before);
}

TEST_F(DatabaseTest, NestedTransactionsJoinTheOuterOne)
{
    const qint64 before = cardCount();
    {
        Transaction outer(db);
        addCard(u"A"_s);
        {
            // An inner commit does not commit on its own; its row waits for the outer transaction.
            Transaction inner(db);
            addCard(u"B"_s);
            inner.commit();
        }
        {
            // Left without commit, this inner transaction takes back only its own row C, so A and
            // B remain, as the count of before + 2 shows.
            Transaction abandoned(db);
            addCard(u"C"_s);
        }
        EXPECT_EQ(cardCount(), before + 2);
        // The outer transaction is left without commit: A and B go too.
    }
    EXPECT_EQ(cardCount(), before);

    {
        // A fresh outer transaction that commits keeps its row, one more than before.
        Transaction outer(db);
        addCard(u"D"_s);
        outer.commit();
    }
    EXPECT_EQ(cardCount(), before + 1);
}

TEST_F(DatabaseTest, ErrorsCarryTheEnginesMessage)
{
    try {
        db.prepare(u"SELEC 1"_s);
        FAIL() << "no error";
    } catch (const DatabaseError &error) {
        // The engine's own text reaches the message.
        EXPECT_TRUE(error.message().contains(u"syntax error"_s)) << error.message().toStdString();
    }
    // One statement at a time: a second one would not run, an empty text runs nothing.
    for (const QString &sql : {u"UPDATE MoneyType SET MoneyTypeName = 'x'; DELETE FROM MoneyType"_s, u"  "_s,
                               u"-- nothing"_s})
        EXPECT_THROW(db.prepare(sql), DatabaseError) << sql.toStdString();
    // A trailing comment after a single statement is allowed.
    EXPECT_NO_THROW(db.prepare(u"SELECT 1; -- a comment after it"_s));
    // Table and column lookups ignore case.
    EXPECT_TRUE(db.tableExists(u"creditcardinfo"_s));
    EXPECT_TRUE(db.columnExists(u"Balance"_s, u"posid"_s));
    EXPECT_FALSE(db.columnExists(u"Balance"_s, u"NoSuchColumn"_s));
}

// A file that is no database of this key reads as damaged; an engine failure of another kind stays
// a plain DatabaseError.
TEST(DatabaseErrors, EngineFailuresAreTypedByTheirCause)
{
    LUMO_FILE_ONLY("a damaged file and the engine's own result codes");
    QTemporaryDir dir;
    const QString path = dir.filePath(u"garbage.db"_s);
    QFile garbage(path);
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    // One page of 'x' bytes is no database under any key.
    garbage.write(QByteArray(4096, 'x'));
    garbage.close();
    Database damaged;
    // Opening raises nothing here; the first query is what throws Damaged.
    damaged.open(path, "key");
    EXPECT_THROW(damaged.tableExists(u"Balance"_s), Damaged);

    TestDatabase store;
    try {
        store.db().prepare(u"SELEC 1"_s);
        FAIL() << "no error";
    } catch (const DatabaseError &error) {
        // typeid of the reference gives the dynamic type, so a syntax error must be a plain
        // DatabaseError and not a type derived from it.
        EXPECT_EQ(typeid(error), typeid(DatabaseError));
    }
}

// The key derived ahead is the one SQLCipher derives itself: the file opens under it alone.
TEST(KeyDerivation, TheKeyDerivedAheadOpensTheFile)
{
    LUMO_FILE_ONLY("the file's key");
    QStandardPaths::setTestModeEnabled(true); // keeps the key it derives out of the user's cache folder
    TestDatabase store;
    store.data().close();
    const QString path = store.databasePath();
    // No key is ready before startFor is called for this path and passphrase.
    EXPECT_FALSE(KeyDerivation::rawKeyFor(path, databaseKey()));
    KeyDerivation::startFor(path, databaseKey());
    // After startFor the raw key is available. The file opens under it and under the passphrase
    // itself.
    const std::optional<QByteArray> raw = KeyDerivation::rawKeyFor(path, databaseKey());
    ASSERT_TRUE(raw);
    Database underRawKey;
    underRawKey.open(path, *raw);
    EXPECT_GT(underRawKey.scalarInt(u"SELECT COUNT(*) FROM MoneyType"_s), 0);
    Database underPassphrase;
    underPassphrase.open(path, databaseKey());
    EXPECT_GT(underPassphrase.scalarInt(u"SELECT COUNT(*) FROM MoneyType"_s), 0);
    // forget drops the derived key for this path and passphrase.
    KeyDerivation::forget(path, databaseKey());
}

// Keys of the built-in passphrase outlive the process: a later start takes the kept key instead of
// deriving it; a kept key the file refuses neither stops the open nor stays kept; a key of the file's
// own password is never kept.
TEST(KeyDerivation, KeysOfTheBuiltInPassphraseAreKeptAndAWrongOneIsMended)
{
    LUMO_FILE_ONLY("the file's key");
    QStandardPaths::setTestModeEnabled(true);
    // The kept keys live in a pagekeys file under the cache location, which test mode moves aside.
    // The file is removed first, so the test starts with no key kept.
    const QString keptPath = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
            + u"/LumoCreditCard/pagekeys"_s;
    QFile::remove(keptPath);
    TestDatabase store;
    store.data().close();
    const QString path = store.databasePath();
    const auto keptFile = [&keptPath] {
        QFile file(keptPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    QFile database(path);
    ASSERT_TRUE(database.open(QIODevice::ReadOnly));
    // The first 16 bytes of an SQLCipher file are its salt, and their hex form is how a kept line
    // is matched to its file.
    const QByteArray saltHex = database.read(16).toHex();
    database.close();

    // A key from the file's own password is derived, but it is never written to the kept file.
    KeyDerivation::startFor(path, keyForPassword(u"自己的密码"_s));
    ASSERT_TRUE(KeyDerivation::rawKeyFor(path, keyForPassword(u"自己的密码"_s)));
    EXPECT_EQ(keptFile(), QByteArray());
    KeyDerivation::forget(path, keyForPassword(u"自己的密码"_s));

    // This key is planted as the kept key for this salt, in the file's line form: salt hex, a
    // space, the key and a newline.
    const QByteArray wrongKey = "x'" + QByteArray(64, '0') + '\'';
    QDir().mkpath(QFileInfo(keptPath).absolutePath());
    QFile kept(keptPath);
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.write(saltHex + ' ' + wrongKey + '\n');
    kept.close();
    KeyDerivation::startFor(path, databaseKey());
    // startFor takes the kept key without deriving, so rawKeyFor returns the planted one.
    EXPECT_EQ(KeyDerivation::rawKeyFor(path, databaseKey()), wrongKey);
    Database opened;
    // The file refuses that key, yet opening with the passphrase still succeeds, and the refused
    // key is dropped from the kept file.
    opened.open(path, databaseKey());
    EXPECT_GT(opened.scalarInt(u"SELECT COUNT(*) FROM MoneyType"_s), 0);
    opened.close();
    EXPECT_EQ(keptFile(), QByteArray());

    // With nothing kept, startFor derives the key and writes it down for a later start.
    KeyDerivation::startFor(path, databaseKey());
    const std::optional<QByteArray> derived = KeyDerivation::rawKeyFor(path, databaseKey());
    ASSERT_TRUE(derived);
    EXPECT_EQ(keptFile(), saltHex + ' ' + *derived + '\n');
    Database underKeptKey;
    underKeptKey.open(path, *derived);
    EXPECT_GT(underKeptKey.scalarInt(u"SELECT COUNT(*) FROM MoneyType"_s), 0);
    underKeptKey.close();
    KeyDerivation::forget(path, databaseKey());
    // forget also removes the kept entry.
    EXPECT_EQ(keptFile(), QByteArray());
}

TEST_F(DatabaseTest, LookupEntriesLeadWithTheAllEntry)
{
    // true asks for a leading all entry, whose text is three spaces. The condition MoneyTypeID <=
    // 2 leaves two rows, so there are three entries in all, each key read as text.
    const QList<LookupEntry> entries
            = lookupEntries(db, u"MoneyType"_s, true, u"MoneyTypeID <= 2"_s, u"MoneyTypeName"_s, u"MoneyTypeID"_s);
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].key, LookupAllKey);
    EXPECT_EQ(entries[0].text, u"   "_s);
    EXPECT_EQ(entries[1].key, u"1"_s);
    EXPECT_EQ(entries[1].text, u"人民币"_s);
    // A blank condition selects every row: eight in the test database's MoneyType.
    EXPECT_EQ(lookupEntries(db, u"MoneyType"_s, false, u"  "_s, u"MoneyTypeName"_s, u"MoneyTypeID"_s).size(), 8);
    // A table name that carries a second statement is refused with DatabaseError.
    EXPECT_THROW(lookupEntries(db, u"MoneyType; DROP TABLE x"_s, false, {}, u"a"_s, u"b"_s), DatabaseError);
}

// A stored amount beyond the range (another tool, an older version) is refused on reading, naming
// the column, instead of being summed as a wrapped-around figure.
TEST(StoredMoney, AmountsBeyondTheRangeAreRefusedOnReading)
{
    TestDatabase test;
    // Each case is a single-column query with the alias Money, and whether toMoney should accept
    // it.
    const struct {
        const char16_t *sql;
        bool accepted;
    } cases[] = {
        {u"SELECT 1e12 AS Money", true}, {u"SELECT 1000000000000 AS Money", true},
        {u"SELECT 1e18 AS Money", false}, {u"SELECT -1e18 AS Money", false},
        {u"SELECT 1000000000001 AS Money", false}, {u"SELECT 1e999 AS Money", false},
    };
    // Worked: 10^12 is accepted both as the real 1e12 and as an integer. One unit more, ±1e18, and
    // 1e999, which SQLite reads as infinity, are refused.
    for (const auto &c : cases) {
        Statement row = test.db().prepare(QString::fromUtf16(c.sql));
        ASSERT_TRUE(row.step());
        if (c.accepted) {
            EXPECT_NO_THROW(row.toMoney(0)) << QString::fromUtf16(c.sql).toStdString();
        } else {
            try {
                row.toMoney(0);
                // ADD_FAILURE lets the loop go on to the other cases, whereas FAIL would return
                // from the test.
                ADD_FAILURE() << QString::fromUtf16(c.sql).toStdString();
            } catch (const MoneyRangeError &error) {
                // A server folds the unquoted alias to lower case.
                EXPECT_TRUE(error.message().contains(u"Money"_s, Qt::CaseInsensitive)) << error.message().toStdString();
            }
        }
    }
}
