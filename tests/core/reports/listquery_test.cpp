/*
 * Tests ListReader, which reads a base query's rows page by page under a filter and a sort,
 * against an order computed independently in C++. The fixture fills an Items table with 14 rows
 * keyed 93 down to 2 in steps of 7, with repeated names and amounts, NULLs, and characters that
 * matter to LIKE and to SQL quoting. expectedKeys rebuilds SQLite's ordering so that every page
 * size, positionOf, readPage and keys() result can be compared with one list. Further tests cover
 * literal substring search, the binding order of query and filter parameters, exact Money sums,
 * amounts beyond the range, readAll's RecID column, pinyin order, and keys() agreeing with a plain
 * ORDER BY over values of mixed types.
 */
#include "reports/listquery.h"

#include "store/textorder.h"
#include "testdatabase.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Copy of one inserted row, kept so that expected orders and sums can be computed without querying
// the database.
struct Item
{
    qint64 id;
    QVariant name; // NULL for some rows
    QVariant amount; // NULL for some rows
};

// Each test gets its own fixture instance, so the table and the items vector are rebuilt from
// scratch before every test.
class ListReaderTest : public ::testing::Test
{
protected:
    TestDatabase store;
    // Initialised from store, so it must stay declared after store, because members are
    // initialised in declaration order.
    Database &db = store.db();
    std::vector<Item> items;

    void SetUp() override
    {
        // The portable column list goes through the dialect, so the same table can be created
        // whether or not the database is a server.
        db.exec(u"CREATE TABLE Items ("_s + db.dialect().columnDefinitions(u"ItemID KEY, Name TEXT, Amount REAL"_s) + u")"_s);
        // Ties, NULLs and look-alike characters, in no particular key order.
        const QVariant null;
        // Four rows share the amount 0.1, three share the name "b", and two have both fields NULL,
        // so every sort has tie groups that must be broken by key.
        const std::vector<std::pair<QVariant, QVariant>> rows = {
            { u"b"_s, 0.1 },
            { null, 2.5 },
            { u"a"_s, 0.1 },
            { u"b"_s, null },
            { u"100%"_s, 33.3 },
            { u"1000"_s, -7.25 },
            { u"O'Brien"_s, 0.1 },
            { null, null },
            { u"a_b"_s, 1e6 },
            { u"axb"_s, 0.2 },
            { u"back\\slash"_s, 3 },
            { u"b"_s, 0.1 },
            { u"工商银行"_s, 5 },
            { u"a"_s, -0.1 },
        };
        // Keys go 93, 86, …, 2, so rows are inserted in descending key order and an ascending
        // result can't come from insertion order by chance.
        qint64 id = 100;
        for (const auto &[name, amount] : rows) {
            id -= 7; // keys out of insertion order
            db.prepare(u"INSERT INTO Items (ItemID, Name, Amount) VALUES (?, ?, ?)"_s).bindAll(id, name, amount).run();
            items.push_back({ id, name, amount });
        }
    }

    // The fetched columns are only ItemID, so row.at(0) in pagedKeys is the key.
    ListReader reader(ListFilter filter = {}, ListSort sort = {})
    {
        ListReader r(db, { u"SELECT * FROM Items"_s, {}, u"ItemID"_s }, { u"ItemID"_s });
        r.setFilter(std::move(filter));
        r.setSort(std::move(sort));
        return r;
    }

    // restart rewinds the reader, which is what lets one reader be read again for each page size;
    // fetch is called until atEnd, so a short last page is collected as well.
    static std::vector<qint64> pagedKeys(ListReader &r, int pageSize)
    {
        std::vector<qint64> keys;
        r.restart();
        while (!r.atEnd()) {
            for (const QVariantList &row : r.fetch(pageSize))
                keys.push_back(row.at(0).toLongLong());
        }
        return keys;
    }

    // SQLite's order: NULL before numbers before text; ties by key in the same direction.
    std::vector<qint64> expectedKeys(const ListSort &sort) const
    {
        std::vector<Item> sorted = items;
        // Rank 0 for NULL, 1 for numbers and 2 for text reproduces SQLite's ordering of storage
        // classes; any field other than Name is read as Amount.
        auto rank = [&sort](const Item &item) -> std::pair<int, QVariant> {
            const QVariant value = sort.field == u"Name"_s ? item.name : item.amount;
            if (value.isNull())
                return { 0, {} };
            return { value.typeId() == QMetaType::QString ? 2 : 1, value };
        };
        // With no sort field, only the key decides. Otherwise rank, then value, then key, all in
        // the sort's direction: ascending by Name, the three "b" rows (keys 93, 72, 16) come out
        // 16, 72, 93, and descending 93, 72, 16.
        std::sort(sorted.begin(), sorted.end(), [&](const Item &a, const Item &b) {
            if (!sort.field.isEmpty()) {
                const auto [ra, va] = rank(a);
                const auto [rb, vb] = rank(b);
                if (ra != rb)
                    return sort.ascending ? ra < rb : ra > rb;
                if (ra != 0 && va != vb) {
                    // QString's < compares UTF-16 code units, which for these texts, all within
                    // the Basic Multilingual Plane, gives the same order as SQLite's byte
                    // comparison of UTF-8.
                    const bool less = ra == 1 ? va.toDouble() < vb.toDouble() : va.toString() < vb.toString();
                    return sort.ascending ? less : !less;
                }
            }
            return sort.ascending ? a.id < b.id : a.id > b.id;
        });
        std::vector<qint64> keys;
        for (const Item &item : sorted)
            keys.push_back(item.id);
        return keys;
    }
};

} // namespace

TEST_F(ListReaderTest, PagesFollowEveryOrderWithTiesAndNulls)
{
    // An empty field with false means key order descending.
    const ListSort sorts[] = {
        {},
        { {}, false },
        { u"Name"_s, true },
        { u"Name"_s, false },
        { u"Amount"_s, true },
        { u"Amount"_s, false },
    };
    for (const ListSort &sort : sorts) {
        SCOPED_TRACE(sort.field.toStdString() + (sort.ascending ? " asc" : " desc"));
        ListReader r = reader({}, sort);
        const std::vector<qint64> expected = expectedKeys(sort);
        // Page sizes of 1, 2, 3 and 5 put page boundaries inside tie groups and NULL runs; 100
        // reads all 14 rows in one page.
        for (const int pageSize : { 1, 2, 3, 5, 100 })
            EXPECT_EQ(pagedKeys(r, pageSize), expected) << "page size " << pageSize;
        // Every row's position in the order, as "keep the current row" finds it.
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(r.positionOf(expected[i]), std::optional<qint64>(qint64(i)));
        // A key that is in no row has no position.
        EXPECT_EQ(r.positionOf(qlonglong(4242)), std::nullopt);
    }
}

// Read straight off an index instead of sorted, pages keep the same order, ties and NULLs included.
TEST_F(ListReaderTest, PagesOffAnIndexFollowTheSameOrder)
{
    // Each index gives the sort field a matching index, and the fourth element of the query
    // description names that field, which is what sortFollowsIndex checks against.
    db.exec(u"CREATE INDEX IX_Items_Name ON Items (Name); CREATE INDEX IX_Items_Amount ON Items (Amount)"_s);
    for (const QString &field : {u"Name"_s, u"Amount"_s}) {
        for (const bool ascending : {true, false}) {
            const ListSort sort{field, ascending};
            SCOPED_TRACE(field.toStdString() + (ascending ? " asc" : " desc"));
            ListReader r(db, {u"SELECT * FROM Items"_s, {}, u"ItemID"_s, field}, {u"ItemID"_s});
            r.setSort(sort);
            EXPECT_TRUE(r.sortFollowsIndex());
            const std::vector<qint64> expected = expectedKeys(sort);
            for (const int pageSize : {1, 2, 5, 100})
                EXPECT_EQ(pagedKeys(r, pageSize), expected) << "page size " << pageSize;
            // A page found by its place from either end, or by a step from a row read before, in
            // either direction: the same rows, and the places of its first and last.
            const auto keysOf = [](const ListReader::Page &page) {
                std::vector<qint64> keys;
                for (const QVariantList &row : page.rows)
                    keys.push_back(row.at(0).toLongLong());
                return keys;
            };
            // Pages of up to three rows start at every place, so the last two pages are short (2
            // rows from place 12, 1 from place 13).
            const int total = int(expected.size());
            for (int first = 0; first < total; ++first) {
                const int count = std::min(3, total - first);
                const std::vector<qint64> wanted(expected.begin() + first, expected.begin() + first + count);
                // From the start, the offset counts rows from the first; with the last argument
                // true it counts back from the end, yet the rows still come in forward order. For
                // 14 rows, first 4 and count 3, skipping 14 − 4 − 3 = 7 rows from the end yields
                // places 4 to 6.
                const ListReader::Page fromStart = r.readPage({}, first, count);
                EXPECT_EQ(keysOf(fromStart), wanted) << "from the start, row " << first;
                EXPECT_EQ(fromStart.first.key.toLongLong(), wanted.front());
                EXPECT_EQ(fromStart.last.key.toLongLong(), wanted.back());
                EXPECT_EQ(keysOf(r.readPage({}, total - first - count, count, true)), wanted) << "from the end";
                const ListReader::Page head = r.readPage({}, 0, 1);
                // The anchor is place 0 and the offset counts rows after it, so a page starting at
                // place 0 can't be reached this way.
                if (first > 0) {
                    EXPECT_EQ(keysOf(r.readPage(head.last, first - 1, count)), wanted) << "from the first row";
                }
                const ListReader::Page tail = r.readPage({}, 0, 1, true);
                // Stepping back from the last row (place 13) for first 4 and count 3 skips 14 − 1
                // − 4 − 3 = 6 rows, landing on places 4 to 6; a page that ends on the last row
                // can't be reached by stepping back from it.
                if (first + count < total) {
                    EXPECT_EQ(keysOf(r.readPage(tail.first, total - 1 - first - count, count, true)), wanted)
                        << "back from the last row";
                }
            }
            // keys() gives the whole ordered key list in one call, and it must match the paged
            // order.
            const ListKeys keys = r.keys();
            ASSERT_EQ(keys.size(), expected.size());
            for (size_t i = 0; i < expected.size(); ++i)
                EXPECT_EQ(keys.at(i).toLongLong(), expected[i]);
        }
    }
    // The index field is Name, so a sort by Amount doesn't follow it, nor does Name sorted in
    // pinyin order (third ListSort member true).
    ListReader r(db, {u"SELECT * FROM Items"_s, {}, u"ItemID"_s, u"Name"_s}, {u"ItemID"_s});
    r.setSort({u"Amount"_s, true});
    EXPECT_FALSE(r.sortFollowsIndex());
    r.setSort({u"Name"_s, true, true});
    EXPECT_FALSE(r.sortFollowsIndex()); // pinyin order is no index's order
}

// Every match must be literal: "_" finds only "a_b" and not "axb", and "%" finds only "100%". "B"
// also finds lowercase names, and "O'Brien" sorts first because uppercase letters come before
// lowercase in byte order.
TEST_F(ListReaderTest, SearchTextMatchesLiterally)
{
    struct Case
    {
        QString text;
        QStringList names;
    };
    const Case cases[] = {
        { u"%"_s, { u"100%"_s } },
        { u"_"_s, { u"a_b"_s } },
        { u"a_b"_s, { u"a_b"_s } },
        { u"'"_s, { u"O'Brien"_s } },
        { u"\\"_s, { u"back\\slash"_s } },
        { u"银行"_s, { u"工商银行"_s } },
        { u"B"_s, { u"O'Brien"_s, u"a_b"_s, u"axb"_s, u"b"_s, u"b"_s, u"b"_s, u"back\\slash"_s } },
    };
    for (const Case &c : cases) {
        // The one fetched column is Name, so row.at(0) is the name.
        ListReader r(db, { u"SELECT * FROM Items"_s, {}, u"ItemID"_s }, { u"Name"_s });
        r.setFilter(ListFilter::containing({ u"Name"_s }, c.text));
        r.setSort({ u"Name"_s, true });
        QStringList names;
        for (const QVariantList &row : r.fetch(100))
            names << row.at(0).toString();
        EXPECT_EQ(names, c.names) << c.text.toStdString();
        EXPECT_EQ(r.count(), c.names.size());
    }
    // An empty search text gives an empty filter rather than one matching every name.
    EXPECT_TRUE(ListFilter::containing({ u"Name"_s }, {}).isEmpty());
}

// The base query's 0.15 is bound before the filter's values. Of the names containing "a", both "a"
// rows fail Amount > 0.15 and "a_b" (1e6) fails Amount < 100, leaving "axb" and "back\slash".
TEST_F(ListReaderTest, QueryAndFilterParametersBindInOrder)
{
    ListReader r(db, { u"SELECT * FROM Items WHERE Amount > ?"_s, { 0.15 }, u"ItemID"_s }, { u"Name"_s });
    r.setFilter(ListFilter::containing({ u"Name"_s }, u"a"_s) && ListFilter { u"Amount < ?"_s, { 100 } });
    r.setSort({ u"Name"_s, true });
    EXPECT_EQ(r.count(), 2); // a_b (1e6) and the rows at or below 0.15 are out
    const std::vector<QVariantList> rows = r.fetch(10);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows.at(0).at(0).toString(), u"axb"_s);
    EXPECT_EQ(rows.at(1).at(0).toString(), u"back\\slash"_s);
    // Found by their place, the rows bind the values for the kept rows and again for the keys.
    EXPECT_EQ(r.readPage({}, 1, 1).rows.at(0).at(0).toString(), u"back\\slash"_s);
    EXPECT_EQ(r.readPage({}, 1, 1, true).rows.at(0).at(0).toString(), u"axb"_s);
}

TEST_F(ListReaderTest, SumsAreExactToTheCent)
{
    ListReader r = reader();
    // The rows' amounts add to 1000037.05 (0.4 from the four 0.1 rows, then -0.1, 0.2, 2.5, 33.3,
    // -7.25, 3, 5 and 1e6), and the keys add to 14 × (93 + 2) / 2 = 665.
    const std::vector<Money> sums = r.sums({ u"Amount"_s, u"ItemID"_s });
    Money expected;
    qint64 keys = 0;
    for (const Item &item : items) {
        expected += Money::fromDouble(item.amount.toDouble());
        keys += item.id;
    }
    EXPECT_EQ(sums.at(0), expected);
    EXPECT_EQ(sums.at(0).toString(2), u"1000037.05"_s);
    EXPECT_EQ(sums.at(1), Money::fromYuan(keys));
    EXPECT_EQ(r.count(), qint64(items.size()));

    // 0.1 ten thousand times is 1000 exactly, where a sum of doubles drifts.
    db.exec(u"DELETE FROM Items"_s);
    // The 10000 inserts are grouped into one commit.
    Transaction transaction(db);
    for (int i = 0; i < 10000; ++i)
        db.prepare(u"INSERT INTO Items (Amount) VALUES (0.1)"_s).run();
    transaction.commit();
    EXPECT_EQ(r.sums({ u"Amount"_s }).at(0), Money::fromYuan(1000));

    r.setFilter({ u"Amount > 1"_s, {} });
    // Every remaining amount is 0.1, so this filter keeps no rows.
    EXPECT_EQ(r.sums({ u"Amount"_s }).at(0), Money()); // no rows: zero, not an error
}

// An amount beyond the range (written by another program) is named, never summed into a wrapped
// or saturated figure; the other fields keep their sums.
TEST_F(ListReaderTest, SumsLeaveOutAmountsBeyondTheRange)
{
    // Only three rows: 12.5 + (-7.25) gives 5.25 once 1e20 is left out, and the flags come one per
    // requested field.
    db.exec(u"DELETE FROM Items"_s);
    db.exec(u"INSERT INTO Items (Amount) VALUES (12.5), (1e20), (-7.25)"_s);
    ListReader r = reader();
    std::vector<bool> beyondRange;
    const std::vector<Money> sums = r.sums({ u"Amount"_s, u"ItemID"_s }, &beyondRange);
    EXPECT_EQ(beyondRange, (std::vector<bool>{ true, false }));
    EXPECT_EQ(sums.at(0).toString(2), u"5.25"_s);

    db.exec(u"DELETE FROM Items WHERE Amount > 1e12"_s);
    // After the large row is gone, the same vector is refilled with a single entry for the single
    // field, now false.
    r.sums({ u"Amount"_s }, &beyondRange);
    EXPECT_EQ(beyondRange, std::vector<bool>{ false });
}

TEST_F(ListReaderTest, ReadAllAnswersRecIdByPosition)
{
    // Sorted by Amount descending, "a_b" with 1e6 comes first; RecID is the 1-based place in that
    // order, so row 0 has 1 and row 13 has 14.
    ListReader r = reader({}, { u"Amount"_s, false });
    const ListTable table = r.readAll({ u"RecID"_s, u"Name"_s, u"Amount"_s });
    ASSERT_EQ(table.rows.size(), items.size());
    EXPECT_EQ(table.value(0, u"RecID"_s).toInt(), 1);
    // The column is named with a different case than the table's, so lookup by name ignores case.
    EXPECT_EQ(table.value(0, u"name"_s).toString(), u"a_b"_s);
    EXPECT_EQ(table.value(13, u"RecID"_s).toInt(), 14);
    // An unknown column gives an invalid QVariant rather than failing.
    EXPECT_FALSE(table.value(0, u"Missing"_s).isValid());
}

// Text in pinyin order as Chinese sorts it (digits, Chinese, then Latin), numbers inside a text by value; the
// pages continue in that order and positions agree with it.
TEST(ListReaderTextOrder, ChineseTextInPinyinOrderPageByPage)
{
    TestDatabase store;
    Database &db = store.db();
    // Names are inserted without keys, so PersonID is assigned by the database; the second fetched
    // column is that key.
    db.exec(u"CREATE TABLE People ("_s + db.dialect().columnDefinitions(u"PersonID KEY, Name TEXT"_s) + u")"_s);
    const QStringList inserted = {u"张三"_s, u"李娜"_s, u"卡10"_s, u"Alice"_s, u"王五"_s, u"卡2"_s, u"2号"_s,
                                  u"阿明"_s, u"李娜"_s};
    for (const QString &name : inserted)
        db.prepare(u"INSERT INTO People (Name) VALUES (?)"_s).bindAll(name).run();
    const QStringList expected = {u"2号"_s, u"阿明"_s, u"卡2"_s, u"卡10"_s, u"李娜"_s, u"李娜"_s, u"王五"_s,
                                  u"张三"_s, u"Alice"_s};

    ListReader r(db, {u"SELECT * FROM People"_s, {}, u"PersonID"_s}, {u"Name"_s, u"PersonID"_s});
    for (const bool ascending : {true, false}) {
        // Descending must be the exact reverse of ascending, including the two equal names, whose
        // tie by key turns around with the direction.
        r.setSort({u"Name"_s, ascending, true});
        for (const int pageSize : {1, 2, 4}) {
            QStringList names;
            std::vector<qint64> keys;
            r.restart();
            while (!r.atEnd()) {
                for (const QVariantList &row : r.fetch(pageSize)) {
                    names << row.at(0).toString();
                    keys.push_back(row.at(1).toLongLong());
                }
            }
            QStringList wanted = expected;
            if (!ascending)
                std::reverse(wanted.begin(), wanted.end());
            EXPECT_EQ(names, wanted) << "page size " << pageSize << (ascending ? " asc" : " desc");
            // Positions are checked against the keys in the order they were read, so positionOf
            // must agree with the pinyin paging.
            for (size_t i = 0; i < keys.size(); ++i)
                EXPECT_EQ(r.positionOf(qlonglong(keys[i])), std::optional<qint64>(qint64(i)));
        }
    }
}

// The keys of a whole list, however they are sorted (by an index, here after one unordered read, or
// by SQLite's sorter when the values are of a kind only it orders), come in the order of one ORDER BY
// over the same rows: NULLs, whole numbers beside equal REALs, -0, texts by UTF-8 bytes or in pinyin.
TEST(ListReaderKeys, EqualOneOrderedQueryForEveryKindOfValue)
{
    TestDatabase store;
    Database &db = store.db();
    // A server's column holds one type: there the values go in as texts.
    if (db.isServer())
        db.exec(u"CREATE TABLE Mixed ("_s + db.dialect().columnDefinitions(u"ID KEY, Value TEXT, Name TEXT, Part INTEGER"_s)
                + u")"_s);
    else
        db.exec(u"CREATE TABLE Mixed (ID INTEGER PRIMARY KEY, Value, Name TEXT, Part INTEGER)"_s);
    const QVariant null;
    // Integers beside equal REALs (2 and 2.0; 0, 0.0 and -0.0), extremes, an empty text and a
    // character outside the Basic Multilingual Plane are included. That character's UTF-16
    // surrogate sorts before U+FF5E, but its UTF-8 bytes sort after, so only a byte-order
    // comparison matches SQLite.
    const QVariantList values = { 2, 2.0, null, -0.0, 0, 0.0, 1e300, -1e300, -3, 2.5, u""_s, u"b"_s, u"B"_s, u"a"_s,
        u"\U0001F600"_s, u"\uFF5E"_s, u"卡10"_s, u"卡2"_s, u"李娜"_s, u"阿明"_s, u"李娜"_s, 7, null };
    const QStringList names = { u"张三"_s, u"李娜"_s, u"卡10"_s, u"Alice"_s, u"王五"_s, u"卡2"_s, u"2号"_s, u"阿明"_s };
    qint64 id = 1000;
    // Each value goes in three times, 69 rows in all, so every value forms a tie group; names
    // cycle through the eight entries with the name NULL where i % 9 == 4, and Part cycles 0 to 3.
    for (qsizetype i = 0; i < values.size() * 3; ++i) {
        id = (id * 7919) % 10007; // keys out of insertion order
        db.prepare(u"INSERT INTO Mixed (ID, Value, Name, Part) VALUES (?, ?, ?, ?)"_s)
            .bindAll(id, values.at(i % values.size()), i % 9 == 4 ? null : QVariant(names.at(i % names.size())), i % 4)
            .run();
    }
    // The reference order: one SELECT with ORDER BY and an optional WHERE.
    const auto orderedKeys = [&db](const QString &orderBy, const QString &where) {
        std::vector<qint64> keys;
        Statement query = db.prepare(u"SELECT ID FROM Mixed "_s + where + u" ORDER BY "_s + orderBy);
        while (query.step())
            keys.push_back(query.toInt(0));
        return keys;
    };
    const auto listedKeys = [&db](const ListSort &sort, const ListFilter &filter) {
        ListReader r(db, { u"SELECT * FROM Mixed"_s, {}, u"ID"_s }, { u"ID"_s });
        r.setSort(sort);
        r.setFilter(filter);
        const ListKeys keys = r.keys();
        std::vector<qint64> result;
        for (size_t i = 0; i < keys.size(); ++i)
            result.push_back(keys.at(i).toLongLong());
        return result;
    };
    // 9007199254740993 is 2^53 + 1, which as a double rounds to 2^53, so only an integer
    // comparison places it beside its neighbours correctly.
    const struct
    {
        const char *what;
        QString createIndex;
        QString extraValue; // a value only SQLite's sorter orders exactly
    } setups[] = {
        { "sorted here", {}, {} },
        { "by an index", u"CREATE INDEX MixedValue ON Mixed (Value)"_s, {} },
        { "with a blob", {}, u"x'00ff'"_s },
        { "with a whole number beyond 2^53", {}, u"9007199254740993"_s },
    };
    for (const auto &setup : setups) {
        // On a server the Value column is TEXT, so the blob and big-integer setups don't apply
        // there.
        if (!setup.extraValue.isEmpty() && db.isServer())
            continue; // blobs and integers in an untyped column are the file's own
        if (!setup.createIndex.isEmpty())
            db.exec(setup.createIndex);
        if (!setup.extraValue.isEmpty())
            db.exec(
                u"INSERT INTO Mixed (ID, Value, Name, Part) VALUES (20000, "_s + setup.extraValue + u", NULL, 1)"_s);
        for (const bool ascending : { true, false }) {
            const QString direction = ascending ? u" ASC"_s : u" DESC"_s;
            for (const bool pinyin : { false, true }) {
                SCOPED_TRACE(std::string(setup.what) + (ascending ? " asc" : " desc") + (pinyin ? " pinyin" : ""));
                const QString collate = pinyin ? db.dialect().pinyinOrder() : QString();
                for (const QString &field : { u"Value"_s, u"Name"_s }) {
                    // Ties are broken by ID in the same direction as the value, matching how
                    // ListReader breaks ties.
                    EXPECT_EQ(listedKeys({ field, ascending, pinyin }, {}),
                        orderedKeys(db.dialect().sortTerm(field + collate, ascending) + u", ID"_s + direction, {}))
                        << field.toStdString();
                }
                // With a bound filter parameter the same order must hold over the rows that
                // remain.
                EXPECT_EQ(listedKeys({ u"Value"_s, ascending, pinyin }, { u"Part <> ?"_s, { 2 } }),
                    orderedKeys(db.dialect().sortTerm(u"Value"_s + collate, ascending) + u", ID"_s + direction,
                        u"WHERE Part <> 2"_s));
            }
        }
        // The extra row and the index are removed, so every setup starts from the same rows with
        // no index on Value.
        db.exec(u"DELETE FROM Mixed WHERE ID = 20000"_s);
        db.exec(u"DROP INDEX IF EXISTS MixedValue"_s);
    }
}
