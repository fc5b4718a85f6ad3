/*
 * Tests for DatabaseCopy. copyDatabase moves every table of a source into a target, either a file
 * or the test server. It reports each table to a progress callback, which can cancel the copy, and
 * returns per-table summaries of row counts and amount sums. copyToNewFile writes the same content
 * into a new keyed file. contentsOf reduces any book to comparable text, and fillSource seeds
 * awkward data. Together the tests check an exact round trip, that a copy reflects the source as
 * it was at its start while another connection saves, that a target holding data is refused unless
 * ReplacedContents is asked for, and that a failed check or a cancel leaves the target unchanged.
 */
#include "tools/databasecopy.h"

#include "testdatabase.h"

#include "store/dbkey.h"
#include "store/schema.h"
#include "store/upgrade.h"

#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Every row of every table, in key order, in a form both engines give alike: amounts in 1/10,000,
// bytes as they are, everything else as text.
QMap<QString, QList<QStringList>> contentsOf(Database &db)
{
    // Keyed by the lower-cased table name, so engines that report names in different case still
    // compare equal.
    QMap<QString, QList<QStringList>> contents;
    for (const QString &table : db.dialect().tableNames(db)) {
        const QStringList columns = db.columnNames(table);
        const QStringList amounts = db.dialect().amountColumns(db, table);
        // Ordering by every column gives a fixed row order that does not depend on insertion order
        // or on how an engine stores rows.
        Statement rows = db.prepare(u"SELECT "_s + columns.join(u", "_s) + u" FROM "_s + table + u" ORDER BY "_s
                                    + columns.join(u", "_s));
        QList<QStringList> &list = contents[table.toLower()];
        while (rows.step()) {
            QStringList row;
            for (int column = 0; column < columns.size(); ++column) {
                if (rows.isNull(column))
                    row << u"NULL"_s;
                else if (amounts.contains(columns.at(column)))
                    row << QString::number(rows.toMoney(column).units());
                else if (rows.storedType(column) == Statement::StoredType::Blob)
                    row << QString::fromLatin1(rows.toBytes(column).toHex());
                else
                    row << rows.toText(column);
            }
            list << row;
        }
    }
    return contents;
}

// A book with a gap in its keys, amounts that are not whole cents, a note's content with bytes that
// are no text, a report layout and a second login.
void fillSource(Database &db)
{
    // One transaction, so the fixture data is either all present or absent.
    Transaction transaction(db);
    // Card keys 3 and 8 leave a gap, and the balances need all four decimal places.
    db.exec(u"INSERT INTO CreditCardInfo (CardID, CardName, Owner, Overdraft, Balance, StatementDay, PayDay)"
            " VALUES (3, '招行卡', '张三', 50000, -1234.5678, 5, 23);"
            "INSERT INTO CreditCardInfo (CardID, CardName, Owner, Overdraft, Balance, StatementDay, PayDay)"
            " VALUES (8, '工行卡', '李四', 20000.01, 0.0001, 10, 28)"_s);
    Statement balance = db.prepare(
            u"INSERT INTO Balance (BalanceID, CardID, Type, BalanceDate, Title, Money, MoneyType, Rate, TotalRate)"
            " VALUES (?, ?, 2, ?, ?, ?, 1, ?, ?)"_s);
    // One Balance row per entry. The title holds quotes, a percent sign and an underscore, and the
    // amounts go down to 0.0001.
    const struct
    {
        qint64 key;
        qint64 card;
        const char16_t *date;
        const char16_t *title;
        double money;
        double rate;
        double fee;
    } rows[] = {
        {1, 3, u"2024-01-05 00:00:00", u"超市 'O''Neil' 100%_", 123.45, 0.6, 0.74},
        {2, 3, u"2024-01-06 00:00:00", u"加油", 0.0003, 0, 0},
        {7, 8, u"2024-02-29 00:00:00", u"还款", -99999.9999, 0.38, 0},
    };
    for (const auto &row : rows) {
        // The statement is reset before each new set of bindings.
        balance.reset();
        balance.bindAll(row.key, row.card, QString::fromUtf16(row.date), QString::fromUtf16(row.title), row.money,
                        row.rate, row.fee)
                .run();
    }
    // The explicit length of 22 bytes is needed because the literal starts with a NUL byte, which
    // would otherwise end the QByteArray at once.
    db.prepare(u"INSERT INTO NoteMain (NoteID, NoteTypeID, Subject, Content) VALUES (4, 1, '备忘', ?)"_s)
            .bindAll(QByteArray("\x00\xff\xfe<html>笔记</html>", 22))
            .run();
    db.prepare(u"INSERT INTO ReportList (ReportID, ReportTypeID, ReportName, ReportContent) VALUES (2, 1, '对账单', ?)"_s)
            .bindAll(QByteArray("<layout title=\"对帐单\"/>"))
            .run();
    // A second login, plus a deleted bank that leaves a gap in BankInfo's keys.
    db.exec(u"INSERT INTO UserInfo (UserID, UserName, LoginName, IsValid, UserType) VALUES (5, '出纳', 'cashier', 1, 1);"
            "DELETE FROM BankInfo WHERE BankID = 2"_s);
    transaction.commit();
}

class DatabaseCopyTest : public ::testing::Test
{
protected:
    void SetUp() override { fillSource(source()); }

    Database &source() { return m_source.db(); }
    QString targetPath(const QString &name = u"copy.mdb"_s) const { return m_source.folder() + name; }
    Database &newTarget()
    {
        // The target is a separate file beside the source, under the program's key.
        m_target.open(targetPath(), databaseKey(), true);
        return m_target;
    }

    TestDatabase m_source;
    Database m_target;
};

TEST_F(DatabaseCopyTest, EveryRowKeyBlobAndSumArrivesAndKeysContinue)
{
    Database &target = newTarget();
    QStringList tablesTold;
    // The callback receives a table name and a count. Returning true continues the copy, and the
    // first mention of each table is recorded.
    const auto summaries = DatabaseCopy::copyDatabase(source(), target, [&](const QString &table, qint64) {
        if (!tablesTold.contains(table))
            tablesTold << table;
        return true;
    });
    EXPECT_EQ(contentsOf(target), contentsOf(source()));

    QStringList tables;
    for (const auto &summary : summaries) {
        tables << summary.table;
        if (summary.table.compare(u"Balance"_s, Qt::CaseInsensitive) == 0) {
            EXPECT_EQ(summary.rows, 3);
            // Money, Rate and TotalRate together.
            EXPECT_EQ(summary.amountSum, Money::fromUnits(1234500 + 3 - 999999999 + 6000 + 3800 + 7400));
        }
    }
    // Progress names the tables in the same order as the summaries list them.
    EXPECT_EQ(tablesTold, tables);
    EXPECT_TRUE(tables.contains(u"NoteMain"_s, Qt::CaseInsensitive) && tables.contains(u"UpgradeMark"_s, Qt::CaseInsensitive))
            << tables.join(u' ').toStdString();

    // A default insert must take the copied highest key plus one (8 and 5). This shows the
    // target's key sequences continue after the copied keys.
    for (const auto &[table, key, highest] : {std::tuple{u"Balance"_s, u"BalanceID"_s, 7}, {u"NoteMain"_s, u"NoteID"_s, 4}}) {
        target.exec(u"INSERT INTO "_s + table + u" DEFAULT VALUES"_s);
        EXPECT_EQ(target.lastInsertId(), highest + 1) << table.toStdString();
    }
    target.close();
    // Opening through DataModule checks that the copy connects the way the program's own files do.
    DataModule reopened;
    ASSERT_TRUE(reopened.ConnectDatabase(targetPath()).connected);
}

// From the local file to the tests' backend (the file, or the test server) and back into a new file.
TEST_F(DatabaseCopyTest, ARoundTripThroughTheBackendKeepsEveryRowExactly)
{
    Database original;
    original.open(targetPath(u"original.mdb"_s), databaseKey(), true);
    // The original is built the way the program builds a new file, from the template and then the
    // upgrade, so its schema matches the program's files.
    TemplateSchema::create(original);
    UpgradeSchema(original);
    fillSource(original);

    TestDatabase middle;
    // The middle database is a file or the server, depending on how the tests run, so the trip can
    // cross engines.
    DatabaseCopy::copyDatabase(original, middle.db());
    EXPECT_EQ(contentsOf(middle.db()), contentsOf(original));
    DatabaseCopy::copyToNewFile(middle.db(), targetPath(u"back.mdb"_s), databaseKey());
    Database back;
    back.open(targetPath(u"back.mdb"_s), databaseKey());
    EXPECT_EQ(contentsOf(back), contentsOf(original));
}

// Another seat saves while the copy runs: the copy is the source as it was when the copy began, and
// its check passes. Into a database, and into a new file as a server's backup is written.
TEST_F(DatabaseCopyTest, ASeatSavingDuringTheCopyLeavesItTheSourceAtItsStart)
{
    using Contents = QMap<QString, QList<QStringList>>;
    TestDatabase targetDatabase;
    // Two routes, into an open database and into a new file. Each returns what the target ends up
    // holding.
    const std::function<Contents(const DatabaseCopy::Progress &)> copies[] = {
        [&](const DatabaseCopy::Progress &progress) {
            DatabaseCopy::copyDatabase(source(), targetDatabase.db(), progress);
            return contentsOf(targetDatabase.db());
        },
        [&](const DatabaseCopy::Progress &progress) {
            DatabaseCopy::copyToNewFile(source(), targetPath(u"backup.mdb"_s), databaseKey(), progress);
            Database backup;
            backup.open(targetPath(u"backup.mdb"_s), databaseKey());
            return contentsOf(backup);
        },
    };
    Database otherSeat;
    // A second connection to the same source, standing in for another seat whose commits the copy
    // must not see.
    otherSeat.open(source().location());
    qint64 newKey = 100;
    for (const auto &copy : copies) {
        const Contents atStart = contentsOf(source());
        bool saved = false;
        // On the first progress report, the other seat inserts, updates and deletes in one
        // committed transaction, while the copy is already under way.
        const Contents copied = copy([&](const QString &, qint64) {
            if (!saved) {
                Transaction transaction(otherSeat);
                otherSeat.prepare(u"INSERT INTO Balance (BalanceID, CardID, Type, BalanceDate, Title, Money, MoneyType)"
                                  " VALUES (?, 3, 2, '2024-03-01 00:00:00', '刷卡', 500.25, 1)"_s)
                        .bindAll(++newKey)
                        .run();
                otherSeat.prepare(u"INSERT INTO SwingCardMan (ManID, ManName) VALUES (?, '王五')"_s).bindAll(newKey).run();
                otherSeat.exec(u"UPDATE CreditCardInfo SET Balance = Balance - 500.25 WHERE CardID = 3;"
                               "DELETE FROM NoteMain"_s);
                transaction.commit();
                saved = true;
            }
            return true;
        });
        EXPECT_EQ(copied, atStart);
        // Confirms that the concurrent save really reached the source.
        EXPECT_NE(contentsOf(source()), atStart);
    }
}

TEST_F(DatabaseCopyTest, ATargetWithDataIsRefusedAndANewDatabaseTaken)
{
    TestDatabase fresh;
    // A newly created test database counts as holding no data, so it is taken as a target.
    EXPECT_FALSE(DatabaseCopy::holdsData(fresh.db()));
    EXPECT_NO_THROW(DatabaseCopy::copyDatabase(source(), fresh.db()));
    EXPECT_EQ(contentsOf(fresh.db()), contentsOf(source()));

    // Now it holds a book, as the source does.
    for (Database *target : {&fresh.db(), &source()}) {
        const auto before = contentsOf(*target);
        try {
            // Both the now-filled fresh database and the source itself must be refused with
            // Invalid and left unchanged.
            DatabaseCopy::copyDatabase(source(), *target);
            ADD_FAILURE() << "a database with data taken as the target";
        } catch (const Invalid &error) {
            EXPECT_EQ(error.message(), DatabaseCopy::TargetNotEmptyMessage);
        }
        EXPECT_EQ(contentsOf(*target), before);
    }

    // A restore takes it all the same, and leaves none of its rows.
    fresh.db().exec(u"INSERT INTO SwingCardMan (ManID, ManName) VALUES (77, '王五')"_s);
    // ReplacedContents accepts the filled target, and row 77 must be gone afterwards.
    DatabaseCopy::copyDatabase(source(), fresh.db(), {}, DatabaseCopy::Into::ReplacedContents);
    EXPECT_EQ(contentsOf(fresh.db()), contentsOf(source()));
}

TEST_F(DatabaseCopyTest, AFailedCheckOrACancelLeavesTheTargetAsItWas)
{
    // Triggers on the target that change what arrives, in each engine's words.
    const bool server = TestDatabase::onServer();
    // Adds 0.0001 to each Balance row as it arrives, so the amount check fails and names Money.
    const QString shift = server
            ? u"CREATE FUNCTION shift() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
              " UPDATE Balance SET Money = Money + 0.0001 WHERE BalanceID = NEW.BalanceID; RETURN NULL; END $$;"
              "CREATE TRIGGER shift AFTER INSERT ON Balance FOR EACH ROW EXECUTE FUNCTION shift()"_s
            : u"CREATE TRIGGER shift AFTER INSERT ON Balance BEGIN"
              " UPDATE Balance SET Money = Money + 0.0001 WHERE BalanceID = NEW.BalanceID; END"_s;
    // Deletes the notes as they arrive, so the row check fails and names NoteMain.
    const QString lose = server
            ? u"CREATE FUNCTION lose() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN DELETE FROM NoteMain; RETURN NULL; END $$;"
              "CREATE TRIGGER lose AFTER INSERT ON NoteMain FOR EACH ROW EXECUTE FUNCTION lose()"_s
            : u"CREATE TRIGGER lose AFTER INSERT ON NoteMain BEGIN DELETE FROM NoteMain; END"_s;
    const struct
    {
        QString trigger; // empty for none
        bool cancel;
        QString expected;
    } cases[] = {
        {shift, false, u"Money"_s},
        {lose, false, u"NoteMain"_s},
        {{}, true, u"已取消"_s},
    };
    for (const auto &testCase : cases) {
        TestDatabase target;
        if (!testCase.trigger.isEmpty())
            target.db().exec(testCase.trigger);
        const auto before = contentsOf(target.db());
        try {
            DatabaseCopy::copyDatabase(source(), target.db(),
                                       [&](const QString &table, qint64) {
                                           // Returning false at Balance cancels the copy, and only
                                           // in the cancel case.
                                           return !testCase.cancel || table.compare(u"Balance"_s, Qt::CaseInsensitive) != 0;
                                       });
            ADD_FAILURE() << "copied despite " << testCase.expected.toStdString();
        } catch (const DatabaseError &error) {
            EXPECT_TRUE(error.message().contains(testCase.expected, Qt::CaseInsensitive)) << error.message().toStdString();
        }
        // The copy is all or nothing: after the error, the target holds exactly what it held
        // before.
        EXPECT_EQ(contentsOf(target.db()), before);
    }
    // The source is read, never written.
    EXPECT_EQ(source().scalarInt(u"SELECT COUNT(*) FROM Balance"_s), 3);
}

} // namespace
