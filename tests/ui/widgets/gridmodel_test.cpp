/*
 * Tests GridModel against a shared SQLite table of 100000 generated rows: it checks lazy paging,
 * counting, sorting, filtering, footer aggregates and key lookup against plain SQL queries over
 * the same data. initTestCase builds the Big table once, and every test function then opens its
 * own GridModel on it with the bigGrid definition. Most assertions also check how much work the
 * model has done, through rowsCounted, pagesInMemory and footersPending, as well as what it shows.
 * Tests that change the table either restore it, as the name update does, or use CREATE/INSERT
 * guarded with IF NOT EXISTS / OR IGNORE, because data-driven functions run once per row.
 */
#include "widgets/gridmodel.h"

#include "store/textorder.h"
#include "testdatabase.h"

#include <QAbstractItemModelTester>
#include <QCollator>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <numeric>

using namespace Qt::StringLiterals;

namespace {

// Equal to the modulus in the amount formula, and 37 shares no factor with 100000, so the amounts
// cover every cent value from 0 to 99999 exactly once; the footer sum 49999500.00 and the single
// zero amount at ID 100000 rely on this.
constexpr int BigRowCount = 100000;

// Row i of the big table: an amount of ((i * 37) % 100000) cents, a flag, a date.
GridDefinition bigGrid()
{
    // Tests address columns by index: 0 record id, 1 Name, 2 Amount, 3 Amount again with grouped
    // formatting, 4 hidden Flag, 5 Day, 6 ID with a Count footer. Only columns 2, 3 and 6 have
    // footers.
    return {
        .screenName = u"Fm_Big"_s,
        .query = {u"SELECT * FROM Big"_s, {}, u"ID"_s},
        .columns = {
            GridColumn::recId(),
            {.field = u"Name"_s, .caption = u"姓名"_s},
            {.field = u"Amount"_s, .caption = u"金额"_s, .kind = ColumnKind::Amount, .footer = FooterKind::Sum},
            {.field = u"Amount"_s, .caption = u"金额(千分位)"_s, .kind = ColumnKind::Amount,
             .format = DisplayFormat::GroupedAmount, .footer = FooterKind::Sum},
            {.field = u"Flag"_s, .caption = u"标记"_s, .kind = ColumnKind::Flag, .visible = false},
            {.field = u"Day"_s, .caption = u"日期"_s, .kind = ColumnKind::Date},
            {.field = u"ID"_s, .caption = u"笔数"_s, .kind = ColumnKind::Integer, .footer = FooterKind::Count},
        },
    };
}

} // namespace

class GridModelTest : public QObject
{
    Q_OBJECT

private:
    // Created in initTestCase, which QtTest runs before every other slot; db() dereferences it, so
    // nothing may call db() earlier.
    std::unique_ptr<TestDatabase> store;

    Database &db() { return store->db(); }

private Q_SLOTS:
    void initTestCase()
    {
        store = std::make_unique<TestDatabase>();
        // Created before the models exist; no index is placed on Day here, and one is added only
        // by the last test.
        db().exec(u"CREATE TABLE Big (ID INTEGER PRIMARY KEY, Name TEXT, Amount REAL, Flag INTEGER, Day TEXT)"_s);
        // The recursive CTE generates i = 1..N in a single INSERT, with N bound to the
        // placeholder. Names are '持卡人' followed by i, Amount is in currency units, Flag is i's
        // parity, and Day cycles through months by i % 12 and days by i % 28.
        db().prepare(u"INSERT INTO Big (ID, Name, Amount, Flag, Day)"
                     " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?)"
                     " SELECT i, '持卡人' || i, ((i * 37) % 100000) / 100.0, i % 2,"
                     " printf('2024-%02d-%02d 00:00:00', i % 12 + 1, i % 28 + 1) FROM n"_s)
            .bindAll(BigRowCount)
            .run();
        QCOMPARE(db().scalarInt(u"SELECT COUNT(*) FROM Big"_s), qint64(BigRowCount));
    }

    void opensWithTheFirstPageOnly()
    {
        GridModel model(db(), bigGrid());
        // A fresh model reads one page only, and rowCount reports just that page until the count
        // is known.
        QCOMPARE(model.rowCount(), GridModel::IndexPageSize);
        QVERIFY(model.canFetchMore({}));
        QVERIFY(model.pagedByIndex());
        QVERIFY(!model.rowsCounted());
        // fetchMore is expected to start a count that completes later, which is why QTRY polls for
        // it instead of checking immediately.
        model.fetchMore({}); // the count comes apart
        QTRY_VERIFY(model.rowsCounted());
        // After the count, rowCount is the full table size while pagesInMemory stays 1, so the
        // count did not load rows.
        QCOMPARE(model.rowCount(), BigRowCount); // counted, not read
        QVERIFY(!model.canFetchMore({}));
        QCOMPARE(model.pagesInMemory(), 1);
        QCOMPARE(model.data(model.index(0, 0)).toString(), u"1"_s);
        // Column 0 shows the 1-based position, so row 300 shows "301"; in ID order this is also
        // the key, as key(1) = 2 shows.
        QCOMPARE(model.data(model.index(300, 0)).toString(), u"301"_s);
        QCOMPARE(model.data(model.index(0, 1)).toString(), u"持卡人1"_s);
        QCOMPARE(model.key(1), QVariant(qlonglong(2)));
    }

    void passesTheModelTesterThroughFetchSortAndFilter()
    {
        GridModel model(db(), bigGrid());
        // QtTest reporting turns any model-contract violation the tester finds into a failure of
        // this test.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The tester would fetch from inside its own reset handler and then flag its own insert as
        // overlapping the reset; the test reads the pages itself.
        tester.setUseFetchMore(false);
        model.fetchAll();
        model.sort(2, Qt::DescendingOrder);
        QVERIFY(model.isSorting());
        model.fetchAll();
        // Only ID 99999 has a name containing "99999"; 100000 does not, so exactly one row
        // remains.
        model.setFilter(ListFilter::containing({ u"Name"_s }, u"99999"_s));
        model.fetchAll();
        QCOMPARE(model.rowCount(), 1);
        QVERIFY(!model.canFetchMore({}));
        model.setFilter({});
        // Filter cleared and reloaded while still sorted by amount, so the final fetch must
        // produce every row in that order.
        model.reload();
        model.fetchAll();
        QCOMPARE(model.rowCount(), BigRowCount); // sorted by amount: every key comes out of the sort
    }

    void displaysEachKindFromItsRawValue()
    {
        GridModel model(db(), bigGrid());
        // Row 1 (key 2): 74 cents, flag 0, 2024-03-03.
        const int row = 1;
        QCOMPARE(model.data(model.index(row, 2)).toString(), u"0.74"_s);
        QCOMPARE(model.data(model.index(row, 2), GridModel::RawValueRole).toDouble(), 0.74);
        QCOMPARE(model.data(model.index(row, 4), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        // Key 1 has Flag 1 and so is checked; the flag column gives a check state with empty
        // display text and is not editable.
        QCOMPARE(model.data(model.index(0, 4), Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QVERIFY(model.data(model.index(0, 4)).toString().isEmpty());
        QVERIFY(!(model.flags(model.index(0, 4)) & Qt::ItemIsEditable));
        QCOMPARE(model.data(model.index(row, 5)).toString(), u"2024-03-03"_s);
        // In ID order the raw value of the position column and the key coincide at 2 for row 1.
        QCOMPARE(model.data(model.index(row, 0), GridModel::RawValueRole).toInt(), 2);
        QCOMPARE(model.data(model.index(row, 0), GridModel::KeyRole).toLongLong(), 2);
        QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), u"金额"_s);
        // Amount columns are right-aligned and vertically centred.
        QCOMPARE(Qt::Alignment(model.data(model.index(row, 2), Qt::TextAlignmentRole).value<Qt::Alignment>()),
            Qt::AlignRight | Qt::AlignVCenter);
    }

    void sortsOnRawValues_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("order");
        QTest::addColumn<QString>("firstName");
        QTest::addColumn<QString>("firstAmount");
        // Amount 999.99 belongs to i with i*37 % 100000 == 99999: i = 27027 (and i + 100000k).
        QTest::newRow("amount descending") << 2 << int(Qt::DescendingOrder) << u"持卡人27027"_s << u"999.99"_s;
        // Amount 0 belongs to i = 100000 only.
        QTest::newRow("amount ascending") << 2 << int(Qt::AscendingOrder) << u"持卡人100000"_s << u"0.00"_s;
        // Text in the order people read it: "持卡人1" < "持卡人2" < "持卡人10".
        QTest::newRow("name ascending") << 1 << int(Qt::AscendingOrder) << u"持卡人1"_s << u"0.37"_s;
        // Descending on the position column reverses the key order, so ID 100000, whose amount is
        // 0, comes first.
        QTest::newRow("序号 descending is the key reversed")
            << 0 << int(Qt::DescendingOrder) << u"持卡人100000"_s << u"0.00"_s;
    }

    void sortsOnRawValues()
    {
        QFETCH(int, column);
        QFETCH(int, order);
        QFETCH(QString, firstName);
        QFETCH(QString, firstAmount);
        GridModel model(db(), bigGrid());
        // The spy confirms that one sort causes exactly one model reset, and that fetchAll adds no
        // further reset.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        model.sort(column, Qt::SortOrder(order));
        model.fetchAll();
        QCOMPARE(resets.size(), 1);
        QCOMPARE(model.data(model.index(0, 1)).toString(), firstName);
        QCOMPARE(model.data(model.index(0, 2)).toString(), firstAmount);
        // Sorting does not renumber column 0, so the row check below uses column 6 (the ID field)
        // when the sort column is 0.
        QCOMPARE(model.data(model.index(0, 0)).toString(), u"1"_s); // 序号 stays the position
        // Pages continue the same order.
        model.fetchAll();
        // Numeric mode makes the collator compare digit runs as numbers, giving the reading order
        // that the data row comments assume for names.
        QCollator pinyin(QLocale(QLocale::Chinese, QLocale::China));
        pinyin.setNumericMode(true);
        for (int row = 1; row < model.rowCount(); ++row) {
            // Raw values are compared instead of display text, so "10.00" and "9.00" compare as
            // numbers.
            const QVariant a = model.data(model.index(row - 1, column == 0 ? 6 : column), GridModel::RawValueRole);
            const QVariant b = model.data(model.index(row, column == 0 ? 6 : column), GridModel::RawValueRole);
            // Equal neighbours are allowed in either direction, because the sort keys can tie.
            const bool ordered = column == 1
                ? (order == Qt::AscendingOrder ? pinyin.compare(a.toString(), b.toString()) <= 0
                                               : pinyin.compare(a.toString(), b.toString()) >= 0)
                : (order == Qt::AscendingOrder ? a.toDouble() <= b.toDouble() : a.toDouble() >= b.toDouble());
            QVERIFY2(ordered, qPrintable(u"row %1"_s.arg(row)));
        }
    }

    void footerSumsComeFromOneAggregateOverEveryRow()
    {
        GridModel model(db(), bigGrid());
        // The loop sums the cents here, without the model, so the footers are checked against a
        // figure the model did not compute.
        qint64 cents = 0;
        for (qint64 i = 1; i <= BigRowCount; ++i)
            cents += (i * 37) % 100000;
        const Money total = Money::fromUnits(cents * 100);
        QCOMPARE(model.rowCount(), GridModel::IndexPageSize); // the sum did not read the rows
        // Footer sums over the long list arrive later; waitForFooters blocks until they are in,
        // and rowCount above shows that no extra pages were read.
        model.waitForFooters();
        QCOMPARE(model.footerText(2), total.toString(2));
        // Column 3 sums the same field as column 2 but formats it with digit grouping.
        QCOMPARE(model.footerText(3), total.toString(2, true));
        QCOMPARE(model.footerText(2), u"49999500.00"_s);
        QCOMPARE(model.footerText(3), u"49,999,500.00"_s);
        // The Count footer counts all 100000 rows, not just the loaded page.
        QCOMPARE(model.footerText(6), u"100000"_s);
        QVERIFY(model.footerText(1).isEmpty());

        QSignalSpy changed(&model, &GridModel::footersChanged);
        // A three-row filter is summed immediately: footersChanged fires once before setFilter
        // returns, with no waiting.
        model.setFilter({ u"ID <= ?"_s, { 3 } }); // 0.37 + 0.74 + 1.11
        QCOMPARE(changed.size(), 1);
        QCOMPARE(model.footerText(2), u"2.22"_s);
        QCOMPARE(model.footerText(6), u"3"_s);
    }

    void longListSumsArriveAfterTheResetReturns()
    {
        GridModel model(db(), bigGrid());
        // The reset returned with the first page while the sums are still owed.
        QCOMPARE(model.rowCount(), GridModel::IndexPageSize);
        QVERIFY(model.footersPending());
        // While sums are owed, footer columns show an ellipsis, and columns without a footer stay
        // empty.
        QCOMPARE(model.footerText(2), u"…"_s);
        QVERIFY(model.footerText(1).isEmpty());
        QSignalSpy changed(&model, &GridModel::footersChanged);
        QTRY_COMPARE(model.footerText(2), u"49999500.00"_s);
        QVERIFY(!model.footersPending());
        QCOMPARE(model.footerText(6), u"100000"_s);
        // The late sums arrive as a single footersChanged, covering both footer columns.
        QCOMPARE(changed.size(), 1);
    }

    void staleSumsAreDropped()
    {
        GridModel model(db(), bigGrid());
        // IDs 99998, 99999 and 100000 pass, so the count is 3 at once.
        model.setFilter({ u"ID > ?"_s, { 99997 } }); // short: summed at once
        QCOMPARE(model.footerText(6), u"3"_s);
        // Two long filters in a row leave two outstanding answers; only the one for the latest
        // filter may set the footers.
        model.setFilter({ u"ID <= ?"_s, { 1000 } }); // long again: owed
        model.setFilter({ u"ID <= ?"_s, { 2000 } });
        model.waitForFooters();
        // Delivers any queued answers, including those for superseded filters, before the count is
        // checked.
        QCoreApplication::processEvents();
        QCOMPARE(model.footerText(6), u"2000"_s);
        // Late answers to the whole list or the earlier filters never overwrite the latest.
        QTRY_COMPARE_WITH_TIMEOUT(model.footerText(6), u"2000"_s, 200);
        model.setFilter({ u"ID <= ?"_s, { 2 } });
        QCoreApplication::processEvents();
        // A two-row filter is short again, so its count replaces the earlier value as soon as
        // events are processed.
        QCOMPARE(model.footerText(6), u"2"_s);
    }

    void findsAFarKeyWithoutReadingTheRowsBeforeIt()
    {
        GridModel model(db(), bigGrid());
        // InMemory looks only at loaded pages: key 60 is row 59 of the first page, while key 99000
        // is not loaded and returns -1 without starting a count.
        QCOMPARE(model.rowOfKey(qlonglong(60), GridModel::KeyLookup::InMemory), 59);
        QCOMPARE(model.rowOfKey(qlonglong(99000), GridModel::KeyLookup::InMemory), -1);
        QVERIFY(!model.rowsCounted());
        // The default lookup finds the row, and also leaves the model counted to the full table,
        // yet loads no page for it.
        QCOMPARE(model.rowOfKey(qlonglong(99000)), 98999);
        QCOMPARE(model.rowCount(), BigRowCount);
        QCOMPARE(model.pagesInMemory(), 1); // only the first page was read
        QCOMPARE(model.data(model.index(98999, 1)).toString(), u"持卡人99000"_s);
        // Reading row 98999 loads the page that holds it, so two pages are now resident.
        QCOMPARE(model.pagesInMemory(), 2);
        QCOMPARE(model.rowOfKey(qlonglong(BigRowCount + 1)), -1);
        model.setFilter({ u"Flag = 1"_s, {} });
        // With Flag = 1 only odd IDs remain; 1000 is even, and 1001 is the 501st odd number, so it
        // sits at row 500.
        QCOMPARE(model.rowOfKey(qlonglong(1000)), -1); // filtered out
        QCOMPARE(model.rowOfKey(qlonglong(1001)), 500);

        // Sorted by amount, the one row of amount 0 comes last; finding it reads no rows.
        model.setFilter({});
        model.sort(2, Qt::DescendingOrder);
        model.fetchAll();
        // After the sort no page is held even though the rows are counted, so the lookup below is
        // answered without loading a page.
        QCOMPARE(model.pagesInMemory(), 0);
        QCOMPARE(model.rowOfKey(qlonglong(BigRowCount)), BigRowCount - 1);
        QCOMPARE(model.pagesInMemory(), 0);
        // Reading that last row loads exactly one page.
        QCOMPARE(model.data(model.index(BigRowCount - 1, 1)).toString(), u"持卡人100000"_s);
        QCOMPARE(model.pagesInMemory(), 1);
    }

    // Page by page, the model's rows are those of one ordered query, also after a reload and a
    // filter; pinyin order included.
    void pagesInTheChosenOrderEqualOneOrderedQuery_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("order");
        QTest::addColumn<QString>("orderBy");
        QTest::newRow("amount descending") << 2 << int(Qt::DescendingOrder) << u"Amount DESC, ID DESC"_s;
        QTest::newRow("date ascending") << 5 << int(Qt::AscendingOrder) << u"Day ASC, ID ASC"_s;
        QTest::newRow("name in pinyin") << 1 << int(Qt::AscendingOrder)
                                        << u"Name"_s + TextOrder::collateClause() + u" ASC, ID ASC"_s;
    }

    void pagesInTheChosenOrderEqualOneOrderedQuery()
    {
        QFETCH(int, column);
        QFETCH(int, order);
        QFETCH(QString, orderBy);
        // The reference list comes straight from SQL with the same ORDER BY, including the ID
        // tiebreak, that the model is expected to use.
        const auto expected = [this, &orderBy](const QString &where) {
            std::vector<std::pair<qint64, QString>> rows;
            Statement query = db().prepare(u"SELECT ID, Name FROM Big "_s + where + u" ORDER BY "_s + orderBy);
            while (query.step())
                rows.emplace_back(query.toInt(0), query.toText(1));
            return rows;
        };
        const auto shown = [](GridModel &model) {
            model.fetchAll();
            std::vector<std::pair<qint64, QString>> rows;
            for (int row = 0; row < model.rowCount(); ++row)
                rows.emplace_back(model.key(row).toLongLong(), model.data(model.index(row, 1)).toString());
            return rows;
        };
        GridModel model(db(), bigGrid());
        model.sort(column, Qt::SortOrder(order));
        QVERIFY(shown(model) == expected({}));
        // Walking every row must still leave no more than CachedPages pages resident.
        QVERIFY(model.pagesInMemory() <= GridModel::CachedPages);

        // A reload finds a far row again by its key, and shows the rows in the order of that moment.
        const QVariant far = model.key(70000);
        db().exec(u"UPDATE Big SET Name = '持卡人' || ID || '改' WHERE ID % 1000 = 7"_s);
        model.reload();
        model.fetchAll();
        QCOMPARE(model.rowOfKey(far) >= 0, true);
        QCOMPARE(model.key(model.rowOfKey(far)), far);
        QVERIFY(shown(model) == expected({}));
        // Restores the names so the next data rows of this test, and later tests, see the original
        // data.
        db().exec(u"UPDATE Big SET Name = '持卡人' || ID WHERE ID % 1000 = 7"_s);

        model.setFilter({ u"Flag = 1 AND ID > ?"_s, { 5000 } });
        QVERIFY(shown(model) == expected(u"WHERE Flag = 1 AND ID > 5000"_s));
    }

    // Along a date index every page is read from the start, the end or a page nearby, never by
    // the keys; whichever way the pages are walked, each holds the rows one ordered query gives
    // there, ascending and descending, ties and empty dates included.
    void pagesAlongAnIndexEqualOneOrderedQueryPageByPage_data()
    {
        QTest::addColumn<int>("order");
        QTest::newRow("ascending") << int(Qt::AscendingOrder);
        QTest::newRow("descending") << int(Qt::DescendingOrder);
    }

    void pagesAlongAnIndexEqualOneOrderedQueryPageByPage()
    {
        QFETCH(int, order);
        constexpr int Rows = 5000;
        // IF NOT EXISTS and INSERT OR IGNORE let the second data row reuse the table made by the
        // first.
        db().exec(u"CREATE TABLE IF NOT EXISTS Dated (ID INTEGER PRIMARY KEY, Day TEXT);"
                  "CREATE INDEX IF NOT EXISTS IX_Dated_Day ON Dated (Day)"_s);
        db().prepare(u"INSERT OR IGNORE INTO Dated (ID, Day)"
                     " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?)"
                     " SELECT i, CASE WHEN i % 97 = 0 THEN NULL"
                     " ELSE printf('2024-%02d-%02d 00:00:00', i % 12 + 1, i % 5 + 1) END FROM n"_s)
            .bindAll(Rows)
            .run();
        const GridDefinition definition {
            .screenName = u"Fm_Dated"_s,
            .query = { .select = u"SELECT * FROM Dated"_s, .keyField = u"ID"_s, .indexedOrder = u"Day"_s },
            .columns = { GridColumn::recId(), { .field = u"Day"_s, .caption = u"日期"_s, .kind = ColumnKind::Date } },
            .defaultSort = { u"Day"_s, true },
        };
        const QString direction = order == Qt::AscendingOrder ? u" ASC"_s : u" DESC"_s;
        std::vector<qint64> expected;
        Statement query = db().prepare(u"SELECT ID FROM Dated ORDER BY Day"_s + direction + u", ID"_s + direction);
        while (query.step())
            expected.push_back(query.toInt(0));
        QCOMPARE(int(expected.size()), Rows);

        GridModel model(db(), definition);
        model.sort(1, Qt::SortOrder(order));
        QVERIFY(model.pagedByIndex());
        // Ceiling division, so a partial last page is counted.
        const int pages = (Rows + GridModel::IndexPageSize - 1) / GridModel::IndexPageSize;
        std::vector<int> forward(pages);
        std::iota(forward.begin(), forward.end(), 0);
        std::vector<int> backward(forward.rbegin(), forward.rend());
        std::vector<int> jumps;
        // Visits pages in strides of 7 modulo the page count, so consecutive reads are not
        // neighbours.
        for (int i = 0; i < pages; ++i)
            jumps.push_back(i * 7 % pages);
        for (const std::vector<int> &walk : { forward, backward, jumps }) {
            // Reloading before each walk makes each walk start from only the first page instead of
            // pages left over from the previous walk.
            model.reload(); // no page in memory but the first
            model.fetchAll();
            QCOMPARE(model.rowCount(), Rows);
            for (const int page : walk) {
                const int first = page * GridModel::IndexPageSize;
                for (int row = first; row < std::min(first + GridModel::IndexPageSize, Rows); ++row)
                    QCOMPARE(model.key(row).toLongLong(), expected[size_t(row)]);
            }
            QVERIFY(model.pagesInMemory() <= GridModel::CachedPages);
        }
        // A key's row is counted along the index, for an empty date and a tie alike.
        for (const qint64 key : { qint64(97), qint64(4850), qint64(12), qint64(Rows) }) {
            model.reload();
            const auto at = std::find(expected.begin(), expected.end(), key);
            QCOMPARE(model.rowOfKey(qlonglong(key)), int(at - expected.begin()));
        }
    }

    // An order the query reads off an index shows its first page without reading every key, in
    // both directions; any other order reads them at once as before. The same rows in another order
    // keep their count and their sums.
    void anOrderOffAnIndexOpensWithTheFirstPageOnly()
    {
        db().exec(u"CREATE INDEX IF NOT EXISTS IX_Big_Day ON Big (Day)"_s);
        GridDefinition definition = bigGrid();
        // Declaring Day as an indexed order lets the model page along IX_Big_Day without reading
        // all the keys first.
        definition.query.indexedOrder = u"Day"_s;
        definition.defaultSort = {u"Day"_s, true};
        const auto expected = [this](const QString &orderBy) {
            std::vector<qint64> keys;
            Statement query = db().prepare(u"SELECT ID FROM Big ORDER BY "_s + orderBy);
            while (query.step())
                keys.push_back(query.toInt(0));
            return keys;
        };
        const auto shown = [](GridModel &model) {
            std::vector<qint64> keys;
            for (int row = 0; row < model.rowCount(); ++row)
                keys.push_back(model.key(row).toLongLong());
            return keys;
        };
        GridModel model(db(), definition);
        for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            const QString direction = order == Qt::AscendingOrder ? u" ASC"_s : u" DESC"_s;
            model.sort(5, order);
            QVERIFY(model.pagedByIndex());
            QCOMPARE(model.pagesInMemory(), 1);
            std::vector<qint64> all = expected(u"Day"_s + direction + u", ID"_s + direction);
            if (order == Qt::AscendingOrder) {
                // Ascending is the model's starting order, so at first only one page is loaded and
                // not yet counted; fetchAll and waitForFooters then complete it.
                QCOMPARE(model.rowCount(), GridModel::IndexPageSize);
                QVERIFY(shown(model) == std::vector<qint64>(all.begin(), all.begin() + GridModel::IndexPageSize));
                model.fetchAll();
                model.waitForFooters();
            } else {
                // Switching to descending over the same rows keeps the count and sums from the
                // ascending pass, so nothing is pending.
                QVERIFY(model.rowsCounted()); // counted in the order before
                QVERIFY(!model.footersPending());
                QCOMPARE(model.footerText(2), u"49999500.00"_s);
            }
            QVERIFY(shown(model) == all);
        }
        model.sort(2, Qt::AscendingOrder);
        model.fetchAll();
        // Amount has no declared index, so this sort reads all keys at once, with footers already
        // available after fetchAll.
        QVERIFY(!model.pagedByIndex());
        QVERIFY(!model.footersPending());
        QVERIFY(shown(model) == expected(u"Amount ASC, ID ASC"_s));
        // Other rows are counted and summed anew, in any order.
        model.setFilter({ u"ID <= ?"_s, { 1000 } });
        model.sort(5, Qt::AscendingOrder);
        model.fetchAll();
        // A new filter changes the rows, so the count and the Count footer are computed again,
        // here 1000 of them.
        QCOMPARE(model.rowCount(), 1000);
        model.waitForFooters();
        QCOMPARE(model.footerText(6), u"1000"_s);
    }
};

// QTEST_MAIN supplies main and runs the slots in order; the moc include is needed because this
// Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(GridModelTest)
#include "gridmodel_test.moc"
