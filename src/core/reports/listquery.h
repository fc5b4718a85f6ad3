#pragma once

#include "store/database.h"
#include "store/money.h"

#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <optional>
#include <vector>

// The query behind a list: a SELECT the list wraps to filter, sort and page it, so that it may hold
// joins and computed columns. Its result columns are addressed by name.
struct ListQuery
{
    QString select = {}; // "SELECT ... FROM ..." without ORDER BY or LIMIT
    QVariantList parameters = {}; // bound to the ?s of `select`, in order
    QString keyField = {}; // a unique column of the result: paging and "keep the current row" use it
    // A column the query's first table reads in order from an index (the other tables joined to it
    // row by row): ordered by it, pages come straight off that index, no sort of every row.
    QString indexedOrder = {};
    // A computed key finds no index. This names a result column an index serves and gives its
    // value for a key, so that rows are found by key through it.
    QString keyLookupField = {};
    std::function<QVariant(const QVariant &key)> keyLookupValue = {};
};

// A condition over the result columns of a list query, values bound as parameters.
struct ListFilter
{
    QString condition = {}; // empty: every row
    QVariantList parameters = {};

    bool isEmpty() const { return condition.isEmpty(); }
    // Rows where any of `fields` contains `text` literally (quotes, % and _ included); empty text
    // gives an empty filter.
    static ListFilter containing(const QStringList &fields, const QString &text);
    // Both conditions; an empty side is left out.
    ListFilter operator&&(const ListFilter &other) const;
};

// The LIKE pattern that finds `text` anywhere, for `LIKE ? ESCAPE '\'`.
QString likeContainsPattern(const QString &text);

// The order of a list: by one result column, ties broken by the key. An empty field is the
// natural order, the key ascending.
struct ListSort
{
    QString field = {};
    bool ascending = true;
    bool textOrder = false; // the field holds text, compared in pinyin order

    bool operator==(const ListSort &) const = default;
};

// The rows of a list for printing and exporting: fields by name, "RecID" answered by position.
struct ListTable
{
    QStringList fields;
    std::vector<QVariantList> rows;

    int fieldIndex(const QString &field) const; // -1 when absent; case-insensitive
    // The raw value; "RecID" gives the 1-based position when the query has no such column.
    QVariant value(int row, const QString &field) const;
};

// The keys of a list in its order. Whole-number keys take 8 bytes each, so a million of them fit in
// 8 MB; any other kind of key is kept as it comes.
class ListKeys
{
public:
    void clear();
    void reserve(size_t count);
    void append(const QVariant &key);
    void append(qint64 key);
    size_t size() const { return m_numeric ? m_numbers.size() : m_others.size(); }
    bool isEmpty() const { return size() == 0; }
    QVariant at(size_t index) const;
    // The position of `key`; nothing when absent.
    std::optional<size_t> indexOf(const QVariant &key) const;

private:
    bool m_numeric = true;
    std::vector<qint64> m_numbers;
    std::vector<QVariant> m_others;
};

// Reads a list query page by page: each page continues after the last row read by its sort value
// and key, so the first rows of a long list come at once; a page far from any row read is found by its
// place from either end. Every statement is finished before a call returns; no cursor stays open
// between pages.
class ListReader
{
public:
    static inline const QString RecIdField = QStringLiteral("RecID");

    ListReader(Database &db, ListQuery query, QStringList fields);

    const ListQuery &query() const { return m_query; }
    void setQuery(ListQuery query);
    const QStringList &fields() const { return m_fields; }
    const ListFilter &filter() const { return m_filter; }
    void setFilter(ListFilter filter);
    const ListSort &sort() const { return m_sort; }
    void setSort(ListSort sort);

    // A row's place in the current order.
    struct RowPosition
    {
        QVariant sortValue; // null when ordered by the key alone
        QVariant key;
    };
    // Rows in the list's order with the places of the first and the last.
    struct Page
    {
        std::vector<QVariantList> rows;
        RowPosition first;
        RowPosition last;
    };

    // Ordered by the query's indexed column: the first page costs no more than the page.
    bool sortFollowsIndex() const;
    // Ordered by the key alone (no sort field, or the key's own column).
    bool sortsByKey() const;
    // Any page comes straight off an index in this order, read from a known row or from either end
    // without reading the keys of the rows before it: the indexed column, or a key a table holds.
    bool pagesFollowIndex() const;
    // `count` rows after the first `skip` rows that follow `after` in the current order (from the
    // first row when there is none). `backward` walks the order the other way (the rows before
    // `after`, or from the last row); the rows still come in the list's order. From either end the
    // rows skipped are passed by their place along the order, in the same statement as the page.
    Page readPage(const std::optional<RowPosition> &after, qint64 skip, int count, bool backward = false) const;

    // Starts reading again from the first row.
    void restart();
    // The next `count` rows, each holding the values of fields() in order.
    std::vector<QVariantList> fetch(int count);
    bool atEnd() const { return m_atEnd; }

    // The keys of every row in the current order, in one pass over the rows: along an index that
    // gives the order, or read unordered and sorted in memory.
    ListKeys keys() const;
    // The rows with these keys, in the order given, with one statement; a key no longer in the list
    // gives an empty row.
    std::vector<QVariantList> rowsWithKeys(const QVariantList &keys) const;

    // Over every row of the filtered list, with one aggregate statement.
    qint64 count() const;
    // Exact sums (to the 4 decimals the columns hold) of `fields`, in order, with one statement.
    // Values beyond the range of Money (written by other programs) are left out of a sum, and
    // `beyondRange` tells for each field whether it held one.
    std::vector<Money> sums(const QStringList &fields, std::vector<bool> *beyondRange = nullptr) const;
    // The 0-based position of the row with this key in the current order; nothing when the filtered
    // list does not hold it.
    std::optional<qint64> positionOf(const QVariant &key) const;
    // Visits every row in order with one statement; the visitor returns false to stop.
    void forEach(const QStringList &fields, const std::function<bool(const QVariantList &)> &visit) const;
    // Every row in order, in the given fields ("RecID" may be asked for).
    ListTable readAll(const QStringList &fields) const;

private:
    using Cursor = RowPosition;
    // A condition and its values, for the parts of a list that follow a row in one direction.
    struct Segment
    {
        QString condition;
        QVariantList parameters;
    };
    QString column(const QString &field) const;
    QString sortExpression() const;
    QString keysSql() const;
    // The keys sorted here after one unordered read; nothing when the values are of a kind this
    // cannot order exactly as SQLite does (the statement then sorts them).
    std::optional<ListKeys> keysSortedHere() const;
    ListKeys keysSortedBySql() const;
    // `ordered`: the caller adds orderClause().
    QString fromClause(const QString &columns, const QString &extraCondition, bool ordered = false) const;
    QString orderClause(bool reversed = false) const;
    // The rows after `after` walking the order ascending or descending, as conditions that each read
    // along an index range, in the order they follow one another (NULLs are the low end). With
    // `tiesApart` the rows tied with `after` are a part of their own, so that no condition is tested
    // on each row of a long range: for stepping over rows and counting them.
    std::vector<Segment> segmentsAfter(const std::optional<Cursor> &after, bool ascending, bool tiesApart) const;
    // Visits up to `count` rows after the first `skip` that follow `after`, walking the order one way
    // or the other; each row holds `fields`, then its sort value and key. Returns the rows visited.
    int walk(const std::optional<Cursor> &after, qint64 skip, int count, bool backward, const QStringList &fields,
        const std::function<void(const Statement &)> &visit) const;
    // `count` rows after the first `skip` from either end, in one statement.
    Page readPageByOffset(qint64 skip, int count, bool backward) const;
    // The columns of `fields`, then each row's sort value and key.
    QString rowColumns(const QStringList &fields) const;
    // Takes the current row of a statement over rowColumns(fields()) into the page.
    void appendRow(const Statement &statement, Page &page) const;
    // The rows holding these keys, through the key's lookup column where the query names one.
    QString keysCondition(const QVariantList &keys, QVariantList &parameters) const;
    Statement prepare(const QString &sql, const QVariantList &extra) const;

    Database &m_db;
    ListQuery m_query;
    QStringList m_fields;
    ListFilter m_filter;
    ListSort m_sort;
    std::optional<Cursor> m_cursor;
    bool m_atEnd = false;
};
