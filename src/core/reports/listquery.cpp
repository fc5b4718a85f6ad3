#include "listquery.h"

#include "store/textorder.h"

#include <QCollator>
#include <QHash>

#include <algorithm>
#include <bit>
#include <numeric>
#include <string>
#include <string_view>
#include <unordered_map>

using namespace Qt::StringLiterals;

QString likeContainsPattern(const QString &text)
{
    QString escaped = text;
    escaped.replace(u'\\', u"\\\\"_s).replace(u'%', u"\\%"_s).replace(u'_', u"\\_"_s);
    return u'%' + escaped + u'%';
}

ListFilter ListFilter::containing(const QStringList &fields, const QString &text)
{
    ListFilter filter;
    if (text.isEmpty() || fields.isEmpty())
        return filter;
    QStringList conditions;
    const QString pattern = likeContainsPattern(text);
    for (const QString &field : fields) {
        conditions << field + u" LIKE ? ESCAPE '\\'"_s;
        filter.parameters << pattern;
    }
    filter.condition = conditions.join(u" OR "_s);
    return filter;
}

ListFilter ListFilter::operator&&(const ListFilter &other) const
{
    if (isEmpty())
        return other;
    if (other.isEmpty())
        return *this;
    return { u'(' + condition + u") AND ("_s + other.condition + u')', parameters + other.parameters };
}

int ListTable::fieldIndex(const QString &field) const
{
    for (int i = 0; i < fields.size(); ++i) {
        if (fields.at(i).compare(field, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QVariant ListTable::value(int row, const QString &field) const
{
    const int index = fieldIndex(field);
    if (index < 0) {
        if (field.compare(ListReader::RecIdField, Qt::CaseInsensitive) == 0)
            return qlonglong(row + 1);
        return {};
    }
    return rows.at(row).at(index);
}

void ListKeys::clear()
{
    m_numeric = true;
    m_numbers = {};
    m_others = {};
}

void ListKeys::reserve(size_t count)
{
    if (m_numeric)
        m_numbers.reserve(count);
    else
        m_others.reserve(count);
}

namespace {

bool isWholeNumber(const QVariant &value)
{
    const auto type = value.typeId();
    return type == QMetaType::LongLong || type == QMetaType::Int || type == QMetaType::ULongLong
            || type == QMetaType::UInt;
}

} // namespace

void ListKeys::append(const QVariant &key)
{
    if (m_numeric && isWholeNumber(key)) {
        m_numbers.push_back(key.toLongLong());
        return;
    }
    if (m_numeric) {
        m_numeric = false;
        m_others.reserve(m_numbers.capacity());
        for (const qint64 number : m_numbers)
            m_others.emplace_back(qlonglong(number));
        m_numbers = {};
    }
    m_others.push_back(key);
}

void ListKeys::append(qint64 key)
{
    if (m_numeric)
        m_numbers.push_back(key);
    else
        m_others.emplace_back(qlonglong(key));
}

QVariant ListKeys::at(size_t index) const
{
    return m_numeric ? QVariant(qlonglong(m_numbers.at(index))) : m_others.at(index);
}

std::optional<size_t> ListKeys::indexOf(const QVariant &key) const
{
    if (m_numeric) {
        if (!isWholeNumber(key))
            return std::nullopt;
        const qint64 wanted = key.toLongLong();
        const auto found = std::find(m_numbers.begin(), m_numbers.end(), wanted);
        return found == m_numbers.end() ? std::nullopt : std::optional<size_t>(size_t(found - m_numbers.begin()));
    }
    const auto found = std::find(m_others.begin(), m_others.end(), key);
    return found == m_others.end() ? std::nullopt : std::optional<size_t>(size_t(found - m_others.begin()));
}

ListReader::ListReader(Database &db, ListQuery query, QStringList fields)
    : m_db(db)
    , m_query(std::move(query))
    , m_fields(std::move(fields))
{
}

void ListReader::setQuery(ListQuery query)
{
    m_query = std::move(query);
    restart();
}

void ListReader::setFilter(ListFilter filter)
{
    m_filter = std::move(filter);
    restart();
}

void ListReader::setSort(ListSort sort)
{
    m_sort = std::move(sort);
    restart();
}

void ListReader::restart()
{
    m_cursor.reset();
    m_atEnd = false;
}

QString ListReader::column(const QString &field) const
{
    return m_db.dialect().name(field);
}

QString ListReader::sortExpression() const
{
    // Also the cursor's comparisons go through it, so pages continue in the same order.
    return m_sort.textOrder ? column(m_sort.field) + m_db.dialect().pinyinOrder() : column(m_sort.field);
}

bool ListReader::sortFollowsIndex() const
{
    return !m_sort.field.isEmpty() && !m_sort.textOrder
            && m_sort.field.compare(m_query.indexedOrder, Qt::CaseInsensitive) == 0;
}

bool ListReader::sortsByKey() const
{
    return m_sort.field.isEmpty()
            || (!m_sort.textOrder && m_sort.field.compare(m_query.keyField, Qt::CaseInsensitive) == 0);
}

bool ListReader::pagesFollowIndex() const
{
    // A computed key (one found through a lookup column) is no index's order.
    return sortFollowsIndex() || (sortsByKey() && m_query.keyLookupField.isEmpty());
}

QString ListReader::fromClause(const QString &columns, const QString &extraCondition, bool ordered) const
{
    // Ordered by a column other than the key, every read scans and sorts the whole list anyway. Its
    // Kept apart, the list's query is not merged into this one: merged, the SQLite of SQLCipher 3
    // walks a joined table through an index row by row, several times slower. Unless that index
    // gives the order: then merged is what reads only the rows asked for.
    const bool keepSubquery = ordered && !sortsByKey() && !sortFollowsIndex();
    QString sql = u"SELECT "_s + columns + u" FROM ("_s
            + (keepSubquery ? m_db.dialect().unmergedSubquery(m_query.select) : m_query.select) + u") AS list_rows"_s;
    QStringList conditions;
    if (!m_filter.isEmpty())
        conditions << u'(' + m_filter.condition + u')';
    if (!extraCondition.isEmpty())
        conditions << u'(' + extraCondition + u')';
    if (!conditions.isEmpty())
        sql += u" WHERE "_s + conditions.join(u" AND "_s);
    return sql;
}

QString ListReader::orderClause(bool reversed) const
{
    const QString direction = m_sort.ascending != reversed ? u" ASC"_s : u" DESC"_s;
    const QString key = column(m_query.keyField) + direction;
    if (sortsByKey())
        return u" ORDER BY "_s + key;
    return u" ORDER BY "_s + m_db.dialect().sortTerm(sortExpression(), m_sort.ascending != reversed) + u", "_s + key;
}

std::vector<ListReader::Segment> ListReader::segmentsAfter(
    const std::optional<Cursor> &after, bool ascending, bool tiesApart) const
{
    if (!after)
        return { Segment {} };
    const QString key = column(m_query.keyField);
    const QString keyOp = ascending ? u" > ?"_s : u" < ?"_s;
    if (sortsByKey())
        return { Segment { key + keyOp, { after->key } } };
    const QString sort = sortExpression();
    const QVariant &value = after->sortValue;
    if (value.isNull() || !value.isValid()) {
        Segment ties { sort + u" IS NULL AND "_s + key + keyOp, { after->key } };
        if (!ascending)
            return { ties };
        return { ties, Segment { sort + u" IS NOT NULL"_s, {} } };
    }
    const QString beyond = ascending ? u" > ?"_s : u" < ?"_s;
    std::vector<Segment> segments;
    if (tiesApart) {
        // Settling the ties on each row stepped over took as long again as the step itself.
        segments = { Segment { sort + u" = ? AND "_s + key + keyOp, { value, after->key } },
            Segment { sort + beyond, { value } } };
    } else {
        // The leading bound gives the index its range; the rest only settles the ties.
        const QString bound = ascending ? u" >= ?"_s : u" <= ?"_s;
        segments = { Segment { sort + bound + u" AND ("_s + sort + beyond + u" OR "_s + key + keyOp + u')',
            { value, value, after->key } } };
    }
    if (!ascending)
        segments.push_back(Segment { sort + u" IS NULL"_s, {} });
    return segments;
}

Statement ListReader::prepare(const QString &sql, const QVariantList &extra) const
{
    Statement statement = m_db.prepare(sql);
    int index = 0;
    for (const QVariant &value : m_query.parameters)
        statement.bind(++index, value);
    for (const QVariant &value : m_filter.parameters)
        statement.bind(++index, value);
    for (const QVariant &value : extra)
        statement.bind(++index, value);
    return statement;
}

std::vector<QVariantList> ListReader::fetch(int count)
{
    if (m_atEnd || count <= 0)
        return {};
    Page page = readPage(m_cursor, 0, count);
    if (!page.rows.empty())
        m_cursor = page.last;
    m_atEnd = int(page.rows.size()) < count;
    return std::move(page.rows);
}

int ListReader::walk(const std::optional<Cursor> &after, qint64 skip, int count, bool backward,
    const QStringList &fields, const std::function<void(const Statement &)> &visit) const
{
    const QString columnList = rowColumns(fields);
    int visited = 0;
    for (const Segment &segment : segmentsAfter(after, m_sort.ascending != backward, skip > 0)) {
        QVariantList extra = segment.parameters;
        extra << count - visited << skip;
        Statement statement = prepare(
            fromClause(columnList, segment.condition, true) + orderClause(backward) + u" LIMIT ? OFFSET ?"_s, extra);
        qint64 read = 0;
        while (statement.step()) {
            visit(statement);
            ++read;
        }
        visited += int(read);
        if (visited == count)
            break;
        // The next part goes on from the end of this one, less the rows this one skipped.
        if (skip > 0 && read == 0) {
            Statement rowsInSegment = prepare(fromClause(u"COUNT(*)"_s, segment.condition), segment.parameters);
            skip = std::max<qint64>(0, skip - (rowsInSegment.step() ? rowsInSegment.toInt(0) : 0));
        } else {
            skip = 0;
        }
    }
    return visited;
}

ListReader::Page ListReader::readPage(const std::optional<RowPosition> &after, qint64 skip, int count, bool backward) const
{
    Page page;
    if (count <= 0)
        return page;
    // A computed key finds no index to look the kept rows up by.
    if (!after && skip > 0 && m_query.keyLookupField.isEmpty())
        return readPageByOffset(skip, count, backward);
    std::optional<RowPosition> start = after;
    if (skip > 0) {
        // Rows are stepped over with their sort value and key alone, which the index holds: with the
        // whole row, SQLite reads each one and what is joined to it before dropping it (a page
        // 20,000 rows into a joined register took a hundred times longer).
        std::optional<RowPosition> before;
        walk(start, skip - 1, 1, backward, {}, [&before](const Statement &row) {
            before = RowPosition { row.toVariant(0), row.toVariant(1) };
        });
        if (!before)
            return page;
        start = before;
    }
    walk(start, 0, count, backward, m_fields, [&](const Statement &statement) { appendRow(statement, page); });
    if (backward) {
        std::reverse(page.rows.begin(), page.rows.end());
        std::swap(page.first, page.last);
    }
    return page;
}

ListReader::Page ListReader::readPageByOffset(qint64 skip, int count, bool backward) const
{
    // Shaped as the cheapest plain query for the page: the keys stepped over by OFFSET along the
    // index, which holds them (no comparison per row, unlike a step from a known row), and only the
    // rows kept read and joined.
    const QString key = column(m_query.keyField);
    const QString keys = fromClause(key, {}, true) + orderClause(backward) + u" LIMIT ? OFFSET ?"_s;
    QVariantList extra = m_query.parameters + m_filter.parameters;
    extra << count << skip;
    const QString kept = key + u" IN ("_s + keys + u')';
    Statement statement = prepare(fromClause(rowColumns(m_fields), kept, true) + orderClause(), extra);
    Page page;
    while (statement.step())
        appendRow(statement, page);
    return page;
}

QString ListReader::rowColumns(const QStringList &fields) const
{
    QStringList columns;
    for (const QString &field : fields)
        columns << column(field);
    // The row's place rides along at the end of each row.
    columns << (sortsByKey() ? u"NULL"_s : sortExpression()) << column(m_query.keyField);
    return columns.join(u", "_s);
}

void ListReader::appendRow(const Statement &statement, Page &page) const
{
    const int fieldCount = int(m_fields.size());
    QVariantList row;
    row.reserve(fieldCount);
    for (int i = 0; i < fieldCount; ++i)
        row << statement.toVariant(i);
    page.rows.push_back(std::move(row));
    page.last = { statement.toVariant(fieldCount), statement.toVariant(fieldCount + 1) };
    if (page.rows.size() == 1)
        page.first = page.last;
}

ListKeys ListReader::keys() const
{
    // Where no index gives the order, SQLite's sorter compares whole records: a million amounts took
    // 2.4 s, three times the query for the first 20,000 rows. Read unordered and sorted here as
    // 16-byte entries, the same keys take a sixth of that. A search walking the date index instead
    // looked up every row to test it (1.3–1.7 s, against 0.7 s read unordered).
    if (m_db.dialect().sortsKeysInMemory() && !sortsByKey()
        && (!m_filter.isEmpty() || m_db.dialect().sortsForOrderBy(m_db, keysSql()))) {
        if (std::optional<ListKeys> keys = keysSortedHere())
            return std::move(*keys);
    }
    return keysSortedBySql();
}

QString ListReader::keysSql() const
{
    return fromClause(column(m_query.keyField), {}, true) + orderClause();
}

namespace {

// A row's place in the order: its sort value as an unsigned number that orders as SQLite orders
// values (NULL, then numbers, then texts by their rank), and its key for ties.
struct OrderEntry
{
    quint64 order;
    qint64 key;

    bool operator<(const OrderEntry &other) const
    {
        return order != other.order ? order < other.order : key < other.key;
    }
};

// Below the image of -inf and above that of +inf lie only NaN patterns, and SQLite stores no NaN.
constexpr quint64 NullOrder = 0;
constexpr quint64 FirstTextOrder = 0xFFF0000000000001ULL;
// Whole numbers up to 2^53 compare as doubles without loss, as SQLite compares them with REALs.
constexpr qint64 LargestExactWhole = qint64(1) << 53;
// Beyond these the texts are left to SQLite's sorter, to keep the memory bounded.
constexpr size_t MostPinyinTextsSortedHere = 100000; // distinct ones, each with its collator sort key
constexpr size_t MostTextBytesSortedHere = 64 * 1024 * 1024;

// The texts of the sorted column, each with an index. Pinyin order needs a collator sort key per
// text, so distinct texts are kept once each; byte order keeps every row's text in one buffer, as
// dates and other texts that seldom repeat would make a table of distinct ones larger than the texts.
class SortTexts
{
public:
    explicit SortTexts(bool distinctOnly)
        : m_distinctOnly(distinctOnly)
    {
    }

    // The index of this text; nothing when the texts outgrow the memory allowed.
    std::optional<size_t> add(std::string_view text)
    {
        if (!m_distinctOnly) {
            if (m_bytes.size() + text.size() > MostTextBytesSortedHere)
                return std::nullopt;
            m_starts.push_back(quint32(m_bytes.size()));
            m_bytes.append(text);
            return m_starts.size() - 1;
        }
        auto found = m_index.find(text);
        if (found == m_index.end()) {
            if (m_distinct.size() >= MostPinyinTextsSortedHere)
                return std::nullopt;
            found = m_index.emplace(std::string(text), m_distinct.size()).first;
            m_distinct.emplace_back(text);
        }
        return found->second;
    }

    size_t size() const { return m_distinctOnly ? m_distinct.size() : m_starts.size(); }
    std::string_view at(size_t index) const
    {
        if (m_distinctOnly)
            return m_distinct[index];
        const size_t end = index + 1 < m_starts.size() ? size_t(m_starts[index + 1]) : m_bytes.size();
        return std::string_view(m_bytes).substr(m_starts[index], end - m_starts[index]);
    }
    // Done adding: the table of distinct texts goes.
    void finishAdding() { m_index = {}; }

private:
    struct TextHash
    {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view> {}(text); }
    };
    bool m_distinctOnly;
    std::string m_bytes;
    std::vector<quint32> m_starts; // within the byte limit
    std::unordered_map<std::string, size_t, TextHash, std::equal_to<>> m_index;
    std::vector<std::string> m_distinct;
};

quint64 numberOrder(double value)
{
    if (value == 0)
        value = 0; // -0 equals 0
    const auto bits = std::bit_cast<quint64>(value);
    return (bits & 0x8000000000000000ULL) ? ~bits : bits | 0x8000000000000000ULL;
}

// The rank of each text (by its index) in the order `compare` gives; texts it holds equal share one.
std::vector<quint64> textRanks(size_t count, const std::function<int(size_t, size_t)> &compare)
{
    std::vector<size_t> sorted(count);
    std::iota(sorted.begin(), sorted.end(), size_t(0));
    std::sort(sorted.begin(), sorted.end(), [&compare](size_t a, size_t b) { return compare(a, b) < 0; });
    std::vector<quint64> ranks(count);
    quint64 rank = 0;
    for (size_t i = 0; i < sorted.size(); ++i) {
        if (i > 0 && compare(sorted[i - 1], sorted[i]) != 0)
            ++rank;
        ranks[sorted[i]] = rank;
    }
    return ranks;
}

} // namespace

std::optional<ListKeys> ListReader::keysSortedHere() const
{
    // A collation spelt in the list's query would order its texts otherwise than compared here.
    if (m_query.select.contains(u"COLLATE"_s, Qt::CaseInsensitive))
        return std::nullopt;
    std::vector<OrderEntry> entries;
    // Texts are kept as the UTF-8 bytes SQLite holds: decoding each row's text took a fifth of the
    // time of sorting a million rows by a joined name.
    SortTexts texts(m_sort.textOrder);
    {
        // Unordered and unlimited, the list's query merges into this one.
        Statement statement
            = prepare(fromClause(column(m_sort.field) + u", "_s + column(m_query.keyField), {}), {});
        using enum Statement::StoredType;
        while (statement.step()) {
            if (statement.storedType(1) != Integer)
                return std::nullopt;
            quint64 order = NullOrder;
            switch (statement.storedType(0)) {
            case Null:
                break;
            case Integer: {
                const qint64 number = statement.toInt(0);
                if (number > LargestExactWhole || number < -LargestExactWhole)
                    return std::nullopt;
                order = numberOrder(double(number));
                break;
            }
            case Real:
                order = numberOrder(statement.toDouble(0));
                break;
            case Text: {
                const QByteArrayView bytes = statement.textBytes(0);
                const std::optional<size_t> text = texts.add(std::string_view(bytes.data(), size_t(bytes.size())));
                if (!text)
                    return std::nullopt;
                order = FirstTextOrder + *text;
                break;
            }
            case Blob:
                return std::nullopt;
            }
            entries.push_back({ order, statement.toInt(1) });
        }
    }
    texts.finishAdding();

    if (texts.size() > 0) {
        std::vector<quint64> ranks;
        if (m_sort.textOrder) {
            const QCollator pinyin = TextOrder::collator();
            std::vector<QCollatorSortKey> sortKeys;
            sortKeys.reserve(texts.size());
            for (size_t i = 0; i < texts.size(); ++i) {
                const std::string_view text = texts.at(i);
                sortKeys.push_back(pinyin.sortKey(QString::fromUtf8(text.data(), qsizetype(text.size()))));
            }
            ranks = textRanks(
                sortKeys.size(), [&sortKeys](size_t a, size_t b) { return sortKeys[a].compare(sortKeys[b]); });
        } else {
            // SQLite compares texts byte by byte in UTF-8, as std::string_view does.
            ranks = textRanks(texts.size(), [&texts](size_t a, size_t b) { return texts.at(a).compare(texts.at(b)); });
        }
        for (OrderEntry &entry : entries) {
            if (entry.order >= FirstTextOrder)
                entry.order = FirstTextOrder + ranks[entry.order - FirstTextOrder];
        }
        texts = SortTexts(m_sort.textOrder);
    }
    std::sort(entries.begin(), entries.end());
    if (!m_sort.ascending)
        std::reverse(entries.begin(), entries.end()); // the key breaks ties descending too
    ListKeys keys;
    keys.reserve(entries.size());
    for (const OrderEntry &entry : entries)
        keys.append(entry.key);
    return keys;
}

ListKeys ListReader::keysSortedBySql() const
{
    // With the default 2 MB the sort of a long list spills to temporary files and merges them, ten
    // times slower on a busy disk; 24 MB keeps a million keys in memory. Set back afterwards.
    constexpr qint64 SortCacheKiB = 24 * 1024;
    const SettingRestore sortCache = m_db.dialect().enlargeSortCache(m_db, SortCacheKiB);
    ListKeys keys;
    Statement statement = prepare(keysSql(), {});
    while (statement.step())
        keys.append(statement.toVariant(0));
    return keys;
}

QString ListReader::keysCondition(const QVariantList &keys, QVariantList &parameters) const
{
    const QString placeholders = u" IN ("_s + QStringList(keys.size(), u"?"_s).join(u", "_s) + u')';
    parameters = keys;
    QString condition = column(m_query.keyField) + placeholders;
    if (!m_query.keyLookupField.isEmpty()) {
        for (const QVariant &key : keys)
            parameters << m_query.keyLookupValue(key);
        condition += u" AND "_s + column(m_query.keyLookupField) + placeholders;
    }
    return condition;
}

std::vector<QVariantList> ListReader::rowsWithKeys(const QVariantList &keys) const
{
    std::vector<QVariantList> rows(keys.size());
    if (keys.isEmpty())
        return rows;
    QHash<QString, qsizetype> positions; // by the key's text: an integer and its REAL twin meet
    positions.reserve(keys.size());
    for (qsizetype i = 0; i < keys.size(); ++i)
        positions.insert(keys.at(i).toString(), i);
    QStringList columns;
    for (const QString &field : m_fields)
        columns << column(field);
    columns << column(m_query.keyField);
    // Unordered and unlimited, the list's query merges into this one and the keys are looked up in
    // their table's index.
    QVariantList parameters;
    const QString condition = keysCondition(keys, parameters);
    Statement statement = prepare(fromClause(columns.join(u", "_s), condition), parameters);
    const int fieldCount = int(m_fields.size());
    while (statement.step()) {
        const auto position = positions.constFind(statement.toVariant(fieldCount).toString());
        if (position == positions.cend())
            continue;
        QVariantList &row = rows[size_t(*position)];
        row.reserve(fieldCount);
        for (int i = 0; i < fieldCount; ++i)
            row << statement.toVariant(i);
    }
    return rows;
}

qint64 ListReader::count() const
{
    Statement statement = prepare(fromClause(u"COUNT(*)"_s, {}), {});
    return statement.step() ? statement.toInt(0) : 0;
}

std::vector<Money> ListReader::sums(const QStringList &fields, std::vector<bool> *beyondRange) const
{
    std::vector<Money> result(fields.size());
    if (beyondRange)
        beyondRange->assign(fields.size(), false);
    if (fields.isEmpty())
        return result;
    // A value beyond the range would saturate its units or overflow the sum.
    const QString limit = QString::number(Money::LimitYuan);
    QStringList columns;
    for (const QString &field : fields) {
        const QString amount = u"COALESCE("_s + column(field) + u", 0)"_s;
        const QString inRange = u"ABS("_s + amount + u") <= "_s + limit;
        columns << u"SUM(CASE WHEN "_s + inRange + u" THEN "_s + m_db.dialect().moneyUnits(amount) + u" END)"_s
                << u"MAX(CASE WHEN "_s + inRange + u" THEN 0 ELSE 1 END)"_s;
    }
    Statement statement = prepare(fromClause(columns.join(u", "_s), {}), {});
    if (statement.step()) {
        for (int i = 0; i < fields.size(); ++i) {
            result[i] = Money::fromUnits(statement.toInt(2 * i));
            if (beyondRange)
                (*beyondRange)[i] = statement.toInt(2 * i + 1) != 0;
        }
    }
    return result;
}

std::optional<qint64> ListReader::positionOf(const QVariant &key) const
{
    if (key.isNull() || !key.isValid())
        return std::nullopt;
    const QString sortColumn = sortsByKey() ? u"NULL"_s : sortExpression();
    Cursor cursor;
    {
        QVariantList parameters;
        const QString condition = keysCondition({key}, parameters);
        Statement statement = prepare(fromClause(sortColumn, condition), parameters);
        if (!statement.step())
            return std::nullopt;
        cursor = Cursor { statement.toVariant(0), key };
    }
    // The rows before it are those after it walking the order the other way.
    qint64 before = 0;
    for (const Segment &segment : segmentsAfter(cursor, !m_sort.ascending, true)) {
        Statement statement = prepare(fromClause(u"COUNT(*)"_s, segment.condition), segment.parameters);
        before += statement.step() ? statement.toInt(0) : 0;
    }
    return before;
}

void ListReader::forEach(const QStringList &fields, const std::function<bool(const QVariantList &)> &visit) const
{
    QStringList columns;
    QList<int> sources; // index of each field in the statement, -1 for the position
    for (const QString &field : fields) {
        if (field.compare(RecIdField, Qt::CaseInsensitive) == 0) {
            sources << -1;
        } else {
            sources << int(columns.size());
            columns << column(field);
        }
    }
    if (columns.isEmpty())
        columns << u"NULL"_s;
    Statement statement = prepare(fromClause(columns.join(u", "_s), {}, true) + orderClause(), {});
    qint64 position = 0;
    QVariantList row;
    while (statement.step()) {
        ++position;
        row.clear();
        for (const int source : sources)
            row << (source < 0 ? QVariant(qlonglong(position)) : statement.toVariant(source));
        if (!visit(row))
            break;
    }
}

ListTable ListReader::readAll(const QStringList &fields) const
{
    // A query without a RecID column still answers it, by position.
    ListTable table;
    table.fields = fields;
    forEach(fields, [&table](const QVariantList &row) {
        table.rows.push_back(row);
        return true;
    });
    return table;
}
