/*
 * Checks the Dialect, which turns engine-neutral constructs into one engine's SQL text: date
 * arithmetic, name quoting, exact money sums, upserts and temporary tables. A fixed table pins
 * each text SqlCipherDialect gives. DialectOnFile then runs those texts on the file engine to show
 * they mean what they say, and the DialectOnBoth tests run whatever engine the TestDatabase gives.
 * The ServicesSql tests scan the program's sources outside the store for engine-specific words,
 * and check that each pattern catches a sample line.
 */
#include "store/database.h"
#include "store/upgrade.h"

#include "testdatabase.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// One construct: a label printed on failure, the call that makes its text from a Dialect, and the
// SQLite text it must give.
struct Rule
{
    const char *construct;
    std::function<QString(const Dialect &)> text;
    QString sqlite;
};

} // namespace

TEST(DialectRules, EachConstructHasItsSqliteText)
{
    using Part = Dialect::DatePart;
    using Format = Dialect::DateFormat;
    // Worked rules: daysBetween(a, b) subtracts a's julian day from b's and rounds, so a is the
    // earlier date. moneyUnits scales an amount by 10000 into whole ten-thousandths, and exactSum
    // turns NULL into 0 before scaling. A reserved name is put in double quotes, with inner quotes
    // doubled. returningKey gives no text, since the key comes from insertedKey.
    const std::vector<Rule> rules = {
        {"placeholders", [](const Dialect &d) { return d.placeholders(u"a = ? AND b = ?"_s); }, u"a = ? AND b = ?"_s},
        {"plain name", [](const Dialect &d) { return d.name(u"CardName"_s); }, u"CardName"_s},
        {"reserved name", [](const Dialect &d) { return d.name(u"Order"_s); }, u"\"Order\""_s},
        {"name with a quote", [](const Dialect &d) { return d.name(u"a\"b c"_s); }, u"\"a\"\"b c\""_s},
        {"days between", [](const Dialect &d) { return d.daysBetween(u"?"_s, u"x.PayDate"_s); },
         u"CAST(ROUND(julianday(x.PayDate) - julianday(?)) AS INTEGER)"_s},
        {"add days", [](const Dialect &d) { return d.addDays(u"BalanceDate"_s, u"?"_s); },
         u"datetime(BalanceDate, (?) || ' days')"_s},
        {"year", [](const Dialect &d) { return d.datePart(Part::Year, u"BillDate"_s); },
         u"CAST(strftime('%Y', BillDate) AS INTEGER)"_s},
        {"month", [](const Dialect &d) { return d.datePart(Part::Month, u"BillDate"_s); },
         u"CAST(strftime('%m', BillDate) AS INTEGER)"_s},
        {"day", [](const Dialect &d) { return d.datePart(Part::Day, u"BillDate"_s); },
         u"CAST(strftime('%d', BillDate) AS INTEGER)"_s},
        {"day text", [](const Dialect &d) { return d.formatDate(u"BillDate"_s, Format::Day); },
         u"strftime('%Y-%m-%d', BillDate)"_s},
        {"month text", [](const Dialect &d) { return d.formatDate(u"BillDate"_s, Format::Month); },
         u"strftime('%Y-%m', BillDate)"_s},
        {"empty date", [](const Dialect &d) { return d.dateIsEmpty(u"LastDate"_s); },
         u"(LastDate IS NULL OR LastDate = '')"_s},
        {"set date", [](const Dialect &d) { return d.dateIsSet(u"LastDate"_s); }, u"LastDate > ''"_s},
        {"money units", [](const Dialect &d) { return d.moneyUnits(u"A.Money"_s); },
         u"CAST(ROUND((A.Money) * 10000) AS INTEGER)"_s},
        {"exact sum", [](const Dialect &d) { return d.exactSum(u"Money"_s); },
         u"SUM(CAST(ROUND((COALESCE(Money, 0)) * 10000) AS INTEGER))"_s},
        {"sort ascending", [](const Dialect &d) { return d.sortTerm(u"Title"_s, true); }, u"Title ASC"_s},
        {"sort descending", [](const Dialect &d) { return d.sortTerm(u"Title"_s, false); }, u"Title DESC"_s},
        {"pinyin order", [](const Dialect &d) { return d.pinyinOrder(); }, u" COLLATE PINYIN"_s},
        {"temporary table", [](const Dialect &d) { return d.temporaryTable(u"StatX"_s); }, u"temp.StatX"_s},
        {"create temporary table",
         [](const Dialect &d) {
             // The two statements are joined only to compare them as one text: the first drops any
             // earlier table, the second creates it.
             return d.createTemporaryTable(u"StatX"_s, u"RowNo INTEGER PRIMARY KEY, Name"_s).join(u"; "_s);
         },
         u"DROP TABLE IF EXISTS temp.StatX; CREATE TEMP TABLE StatX (RowNo INTEGER PRIMARY KEY, Name)"_s},
        {"upsert", [](const Dialect &d) { return d.upsert(u"T"_s, {u"ID"_s, u"Name"_s}, {u"ID"_s}); },
         u"INSERT OR REPLACE INTO T (ID, Name) VALUES (?, ?)"_s},
        {"returning key", [](const Dialect &d) { return d.returningKey(u"NoteID"_s); }, QString()},
        {"unmerged subquery", [](const Dialect &d) { return d.unmergedSubquery(u"SELECT a FROM t"_s); },
         u"SELECT a FROM t LIMIT -1"_s},
    };
    const SqlCipherDialect dialect;
    for (const Rule &rule : rules)
        EXPECT_EQ(rule.text(dialect), rule.sqlite) << rule.construct;
    EXPECT_TRUE(dialect.sortsKeysInMemory());
}

namespace {

class DialectOnFile : public ::testing::Test
{
protected:
    void SetUp() override { LUMO_FILE_ONLY("the local engine's own texts"); }

    TestDatabase store;
    // db and dialect bind in declaration order, each to the member before it, before SetUp runs.
    Database &db = store.db();
    const Dialect &dialect = db.dialect();

    // Runs a SELECT of one expression and returns its first column as text. The argument is bound
    // only when given: the default is a null QString, while an empty one would still be bound.
    QString text(const QString &expression, const QString &argument = {})
    {
        Statement statement = db.prepare(u"SELECT "_s + expression);
        if (!argument.isNull())
            statement.bindAll(argument);
        EXPECT_TRUE(statement.step());
        return statement.toText(0);
    }
};

} // namespace

TEST_F(DialectOnFile, DateArithmeticAndPartsMeanWhatTheySay)
{
    using Part = Dialect::DatePart;
    // Worked: from 2024-02-28 to 2024-03-01 is 2 days, because leap-year 2024 has February 29.
    // With the arguments swapped the count is −2.
    EXPECT_EQ(text(dialect.daysBetween(u"?"_s, u"'2024-03-01 00:00:00'"_s), u"2024-02-28 00:00:00"_s), u"2"_s);
    EXPECT_EQ(text(dialect.daysBetween(u"'2024-03-01'"_s, u"?"_s), u"2024-02-28 00:00:00"_s), u"-2"_s);
    // Adding days keeps the time of day, and −1 from March 1 lands on February 29.
    EXPECT_EQ(text(dialect.addDays(u"?"_s, u"2"_s), u"2024-02-28 10:30:00"_s), u"2024-03-01 10:30:00"_s);
    EXPECT_EQ(text(dialect.addDays(u"?"_s, u"-1"_s), u"2024-03-01 00:00:00"_s), u"2024-02-29 00:00:00"_s);
    EXPECT_EQ(text(dialect.datePart(Part::Year, u"?"_s), u"2024-02-09 00:00:00"_s), u"2024"_s);
    // Parts come back as integers, so February reads 2, not 02.
    EXPECT_EQ(text(dialect.datePart(Part::Month, u"?"_s), u"2024-02-09 00:00:00"_s), u"2"_s);
    EXPECT_EQ(text(dialect.datePart(Part::Day, u"?"_s), u"2024-02-09 00:00:00"_s), u"9"_s);
    // formatDate drops the time of day.
    EXPECT_EQ(text(dialect.formatDate(u"?"_s, Dialect::DateFormat::Day), u"2024-02-09 13:00:00"_s), u"2024-02-09"_s);
    EXPECT_EQ(text(dialect.formatDate(u"?"_s, Dialect::DateFormat::Month), u"2024-02-09 13:00:00"_s), u"2024-02"_s);
}

TEST_F(DialectOnFile, AnEmptyTextOrNullIsNoDate)
{
    db.exec(u"INSERT INTO InstallmentPlan (PlanID, LastDate) VALUES (1, NULL), (3, '2024-02-09 00:00:00')"_s);
    // Older files hold an empty text for no date; a server column cannot.
    const bool emptyText = !db.isServer();
    if (emptyText)
        db.exec(u"INSERT INTO InstallmentPlan (PlanID, LastDate) VALUES (2, '')"_s);
    const auto keys = [&](const QString &condition) {
        Statement rows = db.prepare(u"SELECT PlanID FROM InstallmentPlan WHERE "_s + condition + u" ORDER BY PlanID"_s);
        QList<qint64> found;
        while (rows.step())
            found << rows.toInt(0);
        return found;
    };
    // NULL and '' both count as empty. For NULL the empty test is true, not unknown, so its NOT is
    // false and row 1 stays out of the third query.
    EXPECT_EQ(keys(dialect.dateIsEmpty(u"LastDate"_s)), (emptyText ? QList<qint64>{1, 2} : QList<qint64>{1}));
    EXPECT_EQ(keys(dialect.dateIsSet(u"LastDate"_s)), QList<qint64>{3});
    EXPECT_EQ(keys(u"NOT "_s + dialect.dateIsEmpty(u"LastDate"_s)), QList<qint64>{3});
}

TEST_F(DialectOnFile, MoneyUnitsSumExactlyAndKeepNull)
{
    // Worked: each amount is scaled and rounded before summing, 1000 + 2000 + 3000 + 12345678 −
    // 3000 = 12348678, so the binary error of 0.1 + 0.2 never reaches the sum. The NULL row adds
    // nothing.
    for (const double amount : {0.1, 0.2, 0.3, 1234.5678, -0.3})
        db.prepare(u"INSERT INTO Balance (Money) VALUES (?)"_s).bindAll(amount).run();
    db.prepare(u"INSERT INTO Balance (Money) VALUES (NULL)"_s).run();
    EXPECT_EQ(db.scalarInt(u"SELECT "_s + dialect.exactSum(u"Money"_s) + u" FROM Balance"_s), 12348678);
    const QString units = dialect.moneyUnits(u"Money"_s);
    // moneyUnits keeps NULL as NULL, not 0.
    EXPECT_EQ(db.scalarInt(u"SELECT COUNT(*) FROM Balance WHERE "_s + units + u" IS NULL"_s), 1);
    // 123456789012.3456 scales to 1234567890123456, which is below 2^53, so the double still
    // rounds to the exact unit.
    EXPECT_EQ(db.scalarInt(u"SELECT "_s + dialect.moneyUnits(u"?"_s), 123456789012.3456), 1234567890123456);
}

TEST_F(DialectOnFile, NamesTablesKeysAndUpsertsWork)
{
    // Order is a reserved word and the other column name holds a space, so both need
    // Dialect::name.
    db.exec(u"CREATE TABLE Words (ID INTEGER PRIMARY KEY, \"Order\" INTEGER, \"带 空格\" TEXT)"_s);
    Statement insert = db.prepare(u"INSERT INTO Words (%1, %2) VALUES (?, ?)%3"_s.arg(
            dialect.name(u"Order"_s), dialect.name(u"带 空格"_s), dialect.returningKey(u"ID"_s)));
    insert.bindAll(7, u"甲"_s);
    // insertedKey runs the insert and gives its new key, the same value as lastInsertId.
    const qint64 key = db.insertedKey(insert);
    EXPECT_GT(key, 0);
    EXPECT_EQ(db.lastInsertId(), key);

    // The upsert, keyed on ID, replaces the row with key and adds one with key + 1. That leaves
    // two rows, the first with Order now 8.
    const QString upsert = dialect.upsert(u"Words"_s, {u"ID"_s, u"Order"_s}, {u"ID"_s});
    db.prepare(upsert).bindAll(key, 8).run();
    db.prepare(upsert).bindAll(key + 1, 9).run();
    EXPECT_EQ(db.scalarInt(u"SELECT COUNT(*) FROM Words"_s), 2);
    EXPECT_EQ(db.scalarInt(u"SELECT %1 FROM Words WHERE ID = ?"_s.arg(dialect.name(u"Order"_s)), key), 8);

    // Made again, a temporary table starts empty.
    for (int round = 0; round < 2; ++round) {
        const QString columns = u"RowNo INTEGER PRIMARY KEY, Name TEXT"_s;
        // createTemporaryTable drops any table of that name before creating it, so the row added
        // in the first round is gone in the second.
        for (const QString &statement : dialect.createTemporaryTable(u"Staged"_s, columns))
            db.exec(statement);
        EXPECT_EQ(db.scalarInt(u"SELECT COUNT(*) FROM "_s + dialect.temporaryTable(u"Staged"_s)), 0);
        db.prepare(insertSql(dialect.temporaryTable(u"Staged"_s), {u"Name"_s})).bindAll(u"李娜"_s).run();
    }
    EXPECT_FALSE(db.tableExists(u"Staged"_s)); // not in the file

    // The unmerged subquery still returns every row, here both words.
    const QString kept = dialect.unmergedSubquery(u"SELECT ID FROM Words"_s);
    EXPECT_EQ(db.scalarInt(u"SELECT COUNT(*) FROM ("_s + kept + u") AS kept"_s), 2);
}

TEST_F(DialectOnFile, PinyinOrderSortsChineseNames)
{
    db.exec(u"CREATE TABLE Names (Name TEXT)"_s);
    for (const QString &name : {u"张三"_s, u"卡10"_s, u"李娜"_s, u"卡2"_s})
        db.prepare(u"INSERT INTO Names (Name) VALUES (?)"_s).bindAll(name).run();
    // Numbers inside names compare by value, so 卡2 comes before 卡10. The names then follow pinyin
    // order: ka, li, zhang.
    Statement sorted = db.prepare(u"SELECT Name FROM Names ORDER BY Name"_s + dialect.pinyinOrder());
    QStringList names;
    while (sorted.step())
        names << sorted.toText(0);
    EXPECT_EQ(names, (QStringList{u"卡2"_s, u"卡10"_s, u"李娜"_s, u"张三"_s}));
}

TEST_F(DialectOnFile, SortTermPutsNullAtTheLowEnd)
{
    db.exec(u"CREATE TABLE Titles (ID INTEGER PRIMARY KEY, Title TEXT)"_s);
    db.exec(u"INSERT INTO Titles (Title) VALUES ('b'), (NULL), ('a')"_s);
    for (const bool ascending : {true, false}) {
        Statement sorted = db.prepare(u"SELECT COALESCE(Title, '-') FROM Titles ORDER BY "_s
                                      + dialect.sortTerm(u"Title"_s, ascending));
        QString order;
        while (sorted.step())
            order += sorted.toText(0);
        // Ascending puts the NULL, shown as -, first; descending puts it last.
        EXPECT_EQ(order, ascending ? u"-ab"_s : u"ba-"_s);
    }
}

// Above 2^53 ten-thousandths a sum read through a double loses its last unit, and beyond 64 bits it
// is gone altogether; the two parts keep both exact.
TEST(DialectOnBoth, ExactSumPartsKeepEveryUnitAndShowATotalBeyond64Bits)
{
    TestDatabase store;
    Database &db = store.db();
    // exactSumParts yields two integer columns, which joinSumParts combines into an optional
    // total.
    const QString parts = u"SELECT "_s + db.dialect().exactSumParts(u"Money"_s) + u" FROM Balance WHERE CardID = ?"_s;
    const auto total = [&](qint64 card) {
        Statement sum = db.prepare(parts);
        sum.bindAll(card);
        EXPECT_TRUE(sum.step());
        return Dialect::joinSumParts(sum.toInt(0), sum.toInt(1));
    };
    Statement insert = db.prepare(u"INSERT INTO Balance (CardID, Money) VALUES (?, ?)"_s);
    const auto add = [&](qint64 card, double amount) {
        insert.reset();
        insert.bindAll(card, amount);
        insert.run();
    };
    // Worked: 450000000000.0001 twice plus 1000000000.0001 is 9010000000000003 ten-thousandths.
    // That is above 2^53 = 9007199254740992, where a double would lose the last unit.
    add(1, 450000000000.0001);
    add(1, 450000000000.0001);
    add(1, 1000000000.0001);
    add(2, -0.0003);
    add(2, -1.5);
    Transaction rows(db);
    for (int row = 0; row < 100; ++row)
        add(3, 1e13); // beyond the range, as another program may have written
    rows.commit();
    EXPECT_EQ(total(1), 9010000000000003);
    EXPECT_EQ(total(2), -15003);
    // 100 rows of 1e13 are 1e17 units each and 1e19 together. That is past the 64-bit limit near
    // 9.22e18, so the total has no value.
    EXPECT_EQ(total(3), std::nullopt);
    // A card with no rows sums to 0, not to no value.
    EXPECT_EQ(total(4), 0); // nothing summed
}

// A row's period among consecutive ones: a start belongs to its own period, the moment before it to
// the one before, and a date or a date with a time alike.
TEST(DialectOnBoth, DatesOnOrBeforeNumberARowsPeriod)
{
    TestDatabase store;
    Database &db = store.db();
    const Dialect &dialect = db.dialect();
    // Each date paired with the period number that the listed starts give it.
    const std::vector<std::pair<QString, qint64>> cases = {
            {u"2024-01-09 23:59:59"_s, 0}, {u"2024-01-10 00:00:00"_s, 1}, {u"2024-02-09 23:59:59"_s, 1},
            {u"2024-02-10 00:00:00"_s, 2}, {u"2024-02-29 12:00:00"_s, 2}, {u"2024-03-10 08:30:00"_s, 3},
    };
    Statement insert = db.prepare(u"INSERT INTO Balance (CardID, BalanceDate) VALUES (1, ?)"_s);
    for (const auto &[date, period] : cases) {
        insert.reset();
        insert.bindAll(QDateTime::fromString(date, u"yyyy-MM-dd HH:mm:ss"_s));
        insert.run();
    }
    Statement periods = db.prepare(u"SELECT "_s + dialect.datesOnOrBefore(u"BalanceDate"_s)
                                   + u" FROM Balance WHERE CardID = 1 ORDER BY BalanceDate"_s);
    // The starts go in as one bound value from dateListValue, and each row's number counts the
    // starts on or before its date. Worked: 2024-02-09 23:59:59 follows only 01-10, giving 1,
    // while 2024-03-10 08:30 counts the 03-10 start, giving 3.
    periods.bindAll(dialect.dateListValue({u"2024-01-10"_s, u"2024-02-10"_s, u"2024-03-10"_s}));
    for (const auto &[date, period] : cases) {
        ASSERT_TRUE(periods.step()) << date.toStdString();
        EXPECT_EQ(periods.toInt(0), period) << date.toStdString();
    }
}

TEST(DialectOnBoth, ListsSortedByDatePageAlongTheDateIndexesEitherWay)
{
    TestDatabase store;
    Database &db = store.db();
    const Dialect &dialect = db.dialect();
    // As a database made before kept them; the upgrade makes them again where the order differs.
    db.exec(u"DROP INDEX IX_Balance_Date"_s);
    db.exec(u"DROP INDEX IX_Balance_Date_Title"_s);
    db.exec(u"CREATE INDEX IX_Balance_Date ON Balance (BalanceDate)"_s);
    db.exec(u"CREATE INDEX IX_Balance_Date_Title ON Balance (BalanceDate, BalanceID, Title)"_s);
    UpgradeSchema(db);
    // After the upgrade, both indexes sort the way sortTerm does.
    EXPECT_TRUE(dialect.sortsLikeSortTerm(db, u"IX_Balance_Date_Title"_s));
    EXPECT_TRUE(dialect.sortsLikeSortTerm(db, u"IX_Balance_Date"_s));
    // Enough rows that reading a page off an index beats sorting them all.
    db.prepare(u"INSERT INTO Balance (CardID, BalanceDate, Title) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL"
               " SELECT i + 1 FROM n WHERE i < 20000) SELECT 1 + i % 7, ?, 'x' FROM n"_s)
            .bindAll(QDateTime(QDate(2024, 5, 1), QTime(9, 0)))
            .run();
    for (const bool ascending : {true, false}) {
        const QString page = u"SELECT BalanceID FROM Balance ORDER BY "_s + dialect.sortTerm(u"BalanceDate"_s, ascending)
                + u" LIMIT 40"_s;
        // sortsForOrderBy is false because the page is read off an index, in either direction.
        EXPECT_FALSE(dialect.sortsForOrderBy(db, page)) << page.toStdString();
    }
}

TEST_F(DialectOnFile, PlannerProbeCacheAndCheck)
{
    // Ordering by BalanceID needs no sort step; ordering by Title does.
    EXPECT_FALSE(dialect.sortsForOrderBy(db, u"SELECT BalanceID FROM Balance ORDER BY BalanceID"_s));
    EXPECT_TRUE(dialect.sortsForOrderBy(db, u"SELECT BalanceID FROM Balance ORDER BY Title"_s));

    const qint64 before = db.scalarInt(u"PRAGMA cache_size"_s);
    {
        // Worked: 24 * 1024 becomes a cache_size of −24576, where a negative value means
        // kibibytes, so 24 MiB. The SettingRestore puts the earlier size back when it leaves
        // scope.
        const SettingRestore cache = dialect.enlargeSortCache(db, 24 * 1024);
        EXPECT_EQ(db.scalarInt(u"PRAGMA cache_size"_s), -24 * 1024);
    }
    EXPECT_EQ(db.scalarInt(u"PRAGMA cache_size"_s), before);

    // A sound test file gives an empty finding.
    EXPECT_EQ(dialect.quickCheckFinding(db), QString());
}

namespace {

// Words of one engine that services, screens and commands leave to the store's Dialect.
struct ForbiddenWord
{
    // A regular expression tried on each single source line, and the call to use instead, printed
    // with each hit.
    QString pattern;
    QString reason;
};

// Order matters: the samples in TheCheckFindsEachWord pair with these entries by position, and
// entry 11, the quoted-name pattern, is tested alone as well. Worked: the C++ text \\\\\" becomes
// the regex \\", which matches a backslash and a quote, the way a quote is escaped inside a string
// in source text.
const QList<ForbiddenWord> ForbiddenWords = {
    {u"\\bIFNULL\\s*\\("_s, u"COALESCE is standard"_s},
    {u"\\bjulianday\\s*\\("_s, u"Dialect::daysBetween"_s},
    {u"\\bstrftime\\s*\\("_s, u"Dialect::datePart / formatDate / addDays"_s},
    {u"\\bPRAGMA\\b"_s, u"engine settings belong to the Dialect"_s},
    {u"LIMIT -1"_s, u"Dialect::unmergedSubquery"_s},
    {u"\\btemp\\."_s, u"Dialect::temporaryTable"_s},
    {u"AS INTEGER\\)"_s, u"Dialect::moneyUnits / exactSum"_s},
    {u"EXPLAIN QUERY PLAN"_s, u"Dialect::sortsForOrderBy"_s},
    {u"\\bsqlite3_\\w+|<sqlite3\\.h>|\\bSQLITE_[A-Z]"_s, u"the engine's own API stays in the store"_s},
    {u"sqlite_master"_s, u"Database::tableExists / columnNames"_s},
    {u"\\?[0-9]"_s, u"services write a plain ? (Dialect::placeholders)"_s},
    {u"\\\\\"[A-Z][a-z]+[A-Z]\\w*\\\\\""_s, u"names are unquoted (Dialect::name quotes where needed)"_s},
    {u"\\\\\"\\\\\""_s, u"quoting a name is Dialect::name"_s},
    {u"INSERT OR "_s, u"Dialect::upsert"_s},
    {u"COLLATE PINYIN"_s, u"Dialect::pinyinOrder"_s},
    {u"AUTOINCREMENT"_s, u"tables are made by the store"_s},
};

} // namespace

TEST(ServicesSql, HasNoWordOfOneEngineOutsideTheStore)
{
    const QString sources = QStringLiteral(LUMO_SOURCE_DIR) + u"/src"_s;
    const QString store = sources + u"/core/store/"_s;
    QStringList hits;
    int filesRead = 0;
    QDirIterator files(sources, {u"*.cpp"_s, u"*.h"_s}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        // The store may use every one of these words, so its own files are skipped.
        if (path.startsWith(store))
            continue;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        ++filesRead;
        // Each line is matched separately, so a hit reports its one-based line number, its trimmed
        // text and the reason.
        const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
        for (const ForbiddenWord &word : ForbiddenWords) {
            const QRegularExpression pattern(word.pattern);
            EXPECT_TRUE(pattern.isValid()) << word.pattern.toStdString();
            for (qsizetype i = 0; i < lines.size(); ++i) {
                if (pattern.match(lines.at(i)).hasMatch())
                    hits << u"%1:%2: %3 — %4"_s.arg(path.mid(sources.size() + 1)).arg(i + 1).arg(
                            lines.at(i).trimmed(), word.reason);
            }
        }
    }
    // Guards against a wrong root: with no sources found, the scan would report no hits and pass.
    EXPECT_GT(filesRead, 100); // the sources were found
    EXPECT_TRUE(hits.isEmpty()) << hits.join(u'\n').toStdString();
}

TEST(ServicesSql, TheCheckFindsEachWord)
{
    // One line of each kind the check must catch, as it would stand in a source file.
    const QStringList samples = {
        uR"x(u"SELECT IFNULL(Owner, '')"_s)x"_s,
        uR"x(u"julianday(x.PayDate)"_s)x"_s,
        uR"x(u"strftime('%Y', d)"_s)x"_s,
        uR"x(m_db.exec(u"PRAGMA cache_size = 1"_s);)x"_s,
        uR"x(u" LIMIT -1"_s)x"_s,
        uR"x(u"SELECT * FROM temp.X"_s)x"_s,
        uR"x(u"CAST(x AS INTEGER)"_s)x"_s,
        uR"x(u"EXPLAIN QUERY PLAN "_s)x"_s,
        uR"x(sqlite3_busy_timeout(db.handle(), 10);)x"_s,
        uR"x(u"SELECT 1 FROM sqlite_master"_s)x"_s,
        uR"x(u"WHERE a = ?1"_s)x"_s,
        uR"x(u"SELECT \"CardName\" FROM CreditCardInfo"_s)x"_s,
        uR"x(field.replace(u'"', u"\"\""_s))x"_s,
        uR"x(u"INSERT OR REPLACE INTO t"_s)x"_s,
        uR"x(u" COLLATE PINYIN"_s)x"_s,
        uR"x(u"ID INTEGER PRIMARY KEY AUTOINCREMENT"_s)x"_s,
    };
    // The counts must match for the pairing by position to hold.
    ASSERT_EQ(samples.size(), ForbiddenWords.size());
    for (qsizetype i = 0; i < samples.size(); ++i)
        EXPECT_TRUE(QRegularExpression(ForbiddenWords.at(i).pattern).match(samples.at(i)).hasMatch())
                << samples.at(i).toStdString();
    // The quoted-name pattern needs a capital, then lower-case letters, then another capital, so
    // an all-capital quoted word such as STATEMENT is not caught.
    EXPECT_FALSE(QRegularExpression(ForbiddenWords.at(11).pattern).match(uR"x(u"\"STATEMENT\""_s)x"_s).hasMatch());
}
