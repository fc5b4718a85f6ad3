/*
 * Presents a screen's list query as a read-only Qt table model that does not hold the whole list
 * in memory. Rows arrive in one of two ways: in pages read along the sort's index, which keep
 * their end positions so that a neighbouring page can go on from them, or as the full sorted key
 * list with rows read by key a page at a time. Either way, pages sit in a small cache that drops
 * the least recently used. Long sorts, row counts, footer sums and key lookups can run on another
 * connection through the four reads members, and their results come back to apply methods that
 * reset or extend the model. Read failures during painting become a queued readErrorChanged
 * message, not exceptions.
 */
#include "gridmodel.h"

#include "store/dates.h"

#include <algorithm>

using namespace Qt::StringLiterals;

ListSort GridColumn::sortBy(bool ascending) const
{
    // Only the column's own field passes the third ListSort argument, true for text columns; a
    // sortField gets the default.
    if (!sortField.isEmpty())
        return {sortField, ascending};
    return {field, ascending, kind == ColumnKind::Text};
}

// An explicit format wins; otherwise the kind's DisplayFormat default applies, and there is none
// for Text, Integer and RecId.
QString GridColumn::effectiveFormat() const
{
    if (!format.isEmpty())
        return format;
    switch (kind) {
    case ColumnKind::Amount:
        return DisplayFormat::Amount;
    case ColumnKind::Date:
        return DisplayFormat::Date;
    case ColumnKind::DateTime:
        return DisplayFormat::DateTime;
    case ColumnKind::Flag:
        return DisplayFormat::Tick;
    default:
        return {};
    }
}

// For Sum footers the column's own format is reused when it is a number pattern: a ratePercent
// column sums with 0.00##, while a column with a non-number format falls back to the Amount
// pattern.
QString GridColumn::effectiveFooterFormat() const
{
    if (!footerFormat.isEmpty())
        return footerFormat;
    // Counts and sums of whole numbers (points) are whole numbers.
    if (footer == FooterKind::Count || kind == ColumnKind::Integer)
        return u"0"_s;
    const QString own = effectiveFormat();
    return DisplayFormat::isNumberPattern(own) ? own : DisplayFormat::Amount;
}

Qt::Alignment GridColumn::effectiveAlignment() const
{
    // An empty alignment means no alignment was given, so the kind decides.
    if (alignment)
        return alignment;
    switch (kind) {
    case ColumnKind::Integer:
    case ColumnKind::Amount:
        return Qt::AlignRight | Qt::AlignVCenter;
    case ColumnKind::Flag:
    case ColumnKind::RecId:
        return Qt::AlignCenter;
    default:
        return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

namespace {

// Each field is read once, with names matched case-insensitively. RecId is skipped because its
// value is the row's position. The key field is always added so that key() and rowOfKey work even
// when no column shows it.
QStringList fieldsToRead(const GridDefinition &definition)
{
    QStringList fields;
    for (const GridColumn &column : definition.columns) {
        if (column.kind != ColumnKind::RecId && !fields.contains(column.field, Qt::CaseInsensitive))
            fields << column.field;
    }
    if (!fields.contains(definition.query.keyField, Qt::CaseInsensitive))
        fields << definition.query.keyField;
    return fields;
}

} // namespace

GridModel::GridModel(Database &db, GridDefinition definition, QObject *parent)
    : QAbstractTableModel(parent)
    , m_db(db)
    , m_definition(std::move(definition))
    , m_reader(db, m_definition.query, fieldsToRead(m_definition))
    , m_footerReads(db, this)
    , m_keyReads(db, this)
    , m_countReads(db, this)
    , m_positionReads(db, this)
{
    const QStringList fields = m_reader.fields();
    for (const GridColumn &column : m_definition.columns) {
        // Maps each column to its slot in a row's values; -1 marks RecId, whose value data()
        // computes from the row.
        m_fieldOfColumn.push_back(column.kind == ColumnKind::RecId ? -1 : int(fields.indexOf(column.field, 0)));
    }
    // m_keyIndex is the key's slot in the row values, used when rows are paged by index and keys
    // come from the rows themselves.
    for (int i = 0; i < fields.size(); ++i) {
        if (fields.at(i).compare(m_definition.query.keyField, Qt::CaseInsensitive) == 0)
            m_keyIndex = i;
    }
    m_reader.setSort(m_definition.defaultSort);
    m_footerTexts.resize(m_definition.columns.size());
    // The first rows are read synchronously, and a failure leaves the constructor, so no model is
    // built over a query that failed to read.
    if (const std::exception_ptr failure = resetRows())
        std::rethrow_exception(failure);
}

GridModel::~GridModel() = default;

int GridModel::columnOf(const QString &field) const
{
    for (int i = 0; i < m_definition.columns.size(); ++i) {
        if (m_definition.columns.at(i).field.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

GridModel::ListState GridModel::wantedState() const
{
    // While a background sort is pending, its target is what the next change builds on, so a
    // filter set mid-sort keeps the new sort. orderOnly is cleared here, and only setSort sets it
    // again.
    ListState state = m_sortingTo ? *m_sortingTo : ListState { m_reader.query(), m_reader.filter(), m_reader.sort() };
    state.orderOnly = false;
    return state;
}

void GridModel::setQuery(ListQuery query, ListFilter filter)
{
    ListState state = wantedState();
    state.query = std::move(query);
    state.filter = std::move(filter);
    resetTo(std::move(state));
}

void GridModel::setFilter(ListFilter filter)
{
    ListState state = wantedState();
    state.filter = std::move(filter);
    resetTo(std::move(state));
}

void GridModel::setSort(ListSort sort)
{
    // The rows shown, or those of another order still being sorted, stay the same rows.
    const bool sameRows = !m_sortingTo || m_sortingTo->orderOnly;
    ListState state = wantedState();
    state.sort = std::move(sort);
    // Example: two header clicks with no filter change keep orderOnly true, so a count or sums
    // still running go on for the same rows.
    state.orderOnly = sameRows;
    resetTo(std::move(state));
}

void GridModel::reload()
{
    resetTo(wantedState());
}

void GridModel::applyState(ListState state)
{
    // Keeps m_definition.query in step with the reader's query.
    m_definition.query = state.query;
    m_reader.setQuery(std::move(state.query));
    m_reader.setFilter(std::move(state.filter));
    m_reader.setSort(std::move(state.sort));
}

// A long list in an order no index gives is sorted on the other connection: a million keys take
// half a second, and the window goes on answering meanwhile with the rows of the order before.
void GridModel::resetTo(ListState state)
{
    // A separate reader tells whether the new order follows an index, without touching the current
    // reader.
    ListReader next(m_db, state.query, m_reader.fields());
    next.setSort(state.sort);
    // A list counted to at most PageSize rows is sorted here at once; an uncounted list never
    // counts as short.
    const bool shortList = m_rowsCounted && m_rowCount <= PageSize;
    // Synchronous path: an index order, a short list, or no other connection to sort on.
    if (next.pagesFollowIndex() || shortList || !m_keyReads.available()) {
        const bool wasSorting = isSorting();
        const bool orderOnly = state.orderOnly;
        // A background sort under way is cancelled and its target forgotten before the reset.
        m_keyReads.cancel();
        m_sortingTo.reset();
        beginResetModel();
        applyState(std::move(state));
        const std::exception_ptr failure = resetRows(std::nullopt, orderOnly);
        endResetModel();
        // sortingChanged(false) is sent only if a background sort was pending, and only after the
        // model reset.
        if (wasSorting)
            Q_EMIT sortingChanged(false);
        // The list shows it too; the command that asked for the rows reports it.
        if (failure)
            std::rethrow_exception(failure);
        return;
    }
    // Until applySortedKeys runs, the model keeps the old rows in the old order, while m_sortingTo
    // holds the target.
    m_sortingTo = state;
    m_keyReads.start<ListKeys>(
        [state = std::move(state), fields = m_reader.fields()](Database &db) {
            ListReader reader(db, state.query, fields);
            reader.setFilter(state.filter);
            reader.setSort(state.sort);
            return reader.keys();
        },
        [this](std::optional<ListKeys> keys) { applySortedKeys(std::move(keys)); });
    Q_EMIT sortingChanged(true);
}

void GridModel::applySortedKeys(std::optional<ListKeys> keys)
{
    beginResetModel();
    // Takes the target that resetTo saved and clears it.
    ListState state = *std::exchange(m_sortingTo, std::nullopt);
    const bool orderOnly = state.orderOnly;
    applyState(std::move(state));
    // Nothing: the other connection could not read them, and this one does. No command waits for
    // the rows now: a failure is the list's message alone.
    resetRows(std::move(keys), orderOnly);
    endResetModel();
    Q_EMIT sortingChanged(false);
}

std::exception_ptr GridModel::resetRows(std::optional<ListKeys> keys, bool orderOnly)
{
    std::exception_ptr failure;
    // Position lookups under way refer to the old rows and are cancelled.
    m_positionReads.cancel();
    const bool hadError = !m_readError.isEmpty();
    // A count or sums under way for the same rows still hold.
    orderOnly = orderOnly && !hadError;
    // A count is kept only when a counted list is reordered and no error is pending: a 50,000-row
    // list sorted anew keeps its 50,000 rows without counting again.
    const int knownCount = orderOnly && m_rowsCounted ? m_rowCount : -1;
    m_keys.clear();
    m_pages.clear();
    m_rowCount = 0;
    // Key lists are complete, so they count as counted; the index branch may clear this.
    m_rowsCounted = true;
    m_pagedByIndex = m_reader.pagesFollowIndex();
    m_readError.clear();
    try {
        if (m_pagedByIndex) {
            ListReader::Page first = m_reader.readPage({}, 0, IndexPageSize);
            m_rowCount = int(first.rows.size());
            // A first page shorter than IndexPageSize is the whole list; a full page leaves the
            // count open until countRows finishes, unless knownCount supplies it.
            m_rowsCounted = m_rowCount < IndexPageSize;
            if (!m_rowsCounted && knownCount >= 0) {
                m_rowCount = knownCount;
                m_rowsCounted = true;
            }
            if (!first.rows.empty())
                m_pages[0] = CachedPage { std::move(first.rows), first.first, first.last, ++m_useClock };
        } else {
            // Keys from a background sort are used as given; otherwise they are read here in the
            // reader's order.
            m_keys = keys ? std::move(*keys) : m_reader.keys();
            m_rowCount = int(m_keys.size());
        }
    } catch (const std::exception &error) {
        m_keys.clear();
        m_pages.clear();
        m_rowCount = 0;
        m_rowsCounted = true;
        setReadError(QString::fromUtf8(error.what()));
        failure = std::current_exception();
    }
    // Clears the list's message once the earlier error is gone.
    if (hadError && m_readError.isEmpty())
        Q_EMIT readErrorChanged({});
    // A background count survives only when an uncounted list is reordered, since it counts the
    // same rows.
    if (m_rowsCounted || !orderOnly)
        m_countReads.cancel();
    if (!m_rowsCounted)
        countRows();
    // Footers depend on which rows there are, not on their order, so a reorder keeps them.
    if (!orderOnly)
        refreshFooters();
    return failure;
}

// Counted apart, so that a long list shows its first page at once; the rows come with the count.
void GridModel::countRows()
{
    // Only one count runs at a time; without another connection the count is read here,
    // synchronously.
    if (m_rowsCounted || m_countReads.pending())
        return;
    if (!m_countReads.available()) {
        applyCount(std::nullopt);
        return;
    }
    m_countReads.start<qint64>(
        [query = m_reader.query(), fields = m_reader.fields(), filter = m_reader.filter()](Database &db) {
            ListReader reader(db, query, fields);
            reader.setFilter(filter);
            return reader.count();
        },
        [this](std::optional<qint64> count) { applyCount(count); });
}

void GridModel::applyCount(std::optional<qint64> count)
{
    if (!count) {
        try {
            count = m_reader.count();
        } catch (const std::exception &failure) {
            setReadError(QString::fromUtf8(failure.what()));
            return;
        }
    }
    // The first page is listed whatever the count read on the other connection says.
    const int total = std::max(int(*count), m_rowCount);
    m_rowsCounted = true;
    // Only growth is signalled, as inserted rows; rowsCountedChanged is sent either way.
    if (total > m_rowCount) {
        beginInsertRows({}, m_rowCount, total - 1);
        m_rowCount = total;
        endInsertRows();
    }
    Q_EMIT rowsCountedChanged();
}

void GridModel::setReadError(const QString &message) const
{
    // The same message is not queued twice; this is const because it is called from reads inside
    // const methods.
    if (message == m_readError)
        return;
    m_readError = message;
    // Reads happen while painting: the message goes out once the paint is done.
    QMetaObject::invokeMethod(
        const_cast<GridModel *>(this), [this, message] { Q_EMIT const_cast<GridModel *>(this)->readErrorChanged(message); },
        Qt::QueuedConnection);
}

const QVariantList &GridModel::rowValues(int row) const
{
    // Rows out of range and failed reads get a shared empty list, so value(i) on the result gives
    // an invalid QVariant.
    static const QVariantList none;
    if (row < 0 || row >= m_rowCount)
        return none;
    auto page = pageHolding(row);
    if (page == m_pages.end()) {
        // The cache holds at most CachedPages pages; the one with the oldest use stamp is dropped
        // before a new page is read.
        if (int(m_pages.size()) >= CachedPages) {
            auto oldest = std::min_element(m_pages.begin(), m_pages.end(), [](const auto &a, const auto &b) {
                return a.second.lastUse < b.second.lastUse;
            });
            m_pages.erase(oldest);
        }
        try {
            page = m_pagedByIndex ? readPageAlongIndex(row) : readPageByKeys(row);
        } catch (const std::exception &failure) {
            // Painting cannot report it: the list shows the message, and the rows are tried again
            // when shown next.
            setReadError(QString::fromUtf8(failure.what()));
            return none;
        }
    }
    // Each access stamps the page again, so pages in use stay cached.
    page->second.lastUse = ++m_useClock;
    // The offset is within the page: pageHolding, and both page readers, return a page whose rows
    // cover row.
    return page->second.rows[size_t(row - page->first)];
}

GridModel::Pages::iterator GridModel::pageHolding(int row) const
{
    // Pages are keyed by their first row, so upper_bound and one step back give the last page
    // starting at or before the row. Example: with pages at 0 (100 rows) and 300, row 150 lands on
    // page 0, lies past its end, and gets end().
    auto page = m_pages.upper_bound(row);
    if (page == m_pages.begin())
        return m_pages.end();
    --page;
    return row < page->first + int(page->second.rows.size()) ? page : m_pages.end();
}

// A page goes on from the page in memory before the row, or back from the one after it, when the row
// is within a page of it; the rows between pages are never read twice. Else the page starts at the
// row (a jump): its rows are found by their place from either end of the list, or by a step from a
// page nearby when that leaves far fewer rows to pass.
GridModel::Pages::iterator GridModel::readPageAlongIndex(int row) const
{
    // The ends of the list are the bounds where no page is; read from them, no row is to go on from.
    const auto next = m_pages.upper_bound(row);
    const auto previous = next == m_pages.begin() ? m_pages.end() : std::prev(next);
    const int previousEnd = previous == m_pages.end() ? 0 : previous->first + int(previous->second.rows.size());
    const int nextStart = next == m_pages.end() ? m_rowCount : next->first;
    std::optional<ListReader::RowPosition> afterPrevious;
    if (previous != m_pages.end())
        afterPrevious = previous->second.last;
    std::optional<ListReader::RowPosition> beforeNext;
    if (next != m_pages.end())
        beforeNext = next->second.first;
    // Uncounted, the list's end is not known yet.
    const bool nextKnown = next != m_pages.end() || m_rowsCounted;
    // Example with an IndexPageSize of 100: a page covers rows 0–99 and rows 150 through 400 are
    // not read. For row 150, rowsBefore is 50, so the read goes on from row 100 for 100 rows and
    // passes rows 100–149 only once.
    const int rowsBefore = row - previousEnd;
    const int rowsAfter = nextStart - 1 - row;

    int first = row;
    int count = std::min(IndexPageSize, nextStart - row);
    std::optional<ListReader::RowPosition> from;
    qint64 skip = 0;
    bool backward = false;
    // Going on forward is preferred when it is as close as going back; while the end is unknown,
    // forward is the only choice.
    if (rowsBefore < IndexPageSize && (!nextKnown || rowsBefore <= rowsAfter)) {
        first = previousEnd;
        count = std::min(IndexPageSize, nextStart - first);
        from = afterPrevious;
    } else if (nextKnown && rowsAfter < IndexPageSize) {
        // A backward read ends right before the next page and never reaches back past the previous
        // one.
        first = std::max(previousEnd, nextStart - IndexPageSize);
        count = nextStart - first;
        from = beforeNext;
        backward = true;
    } else {
        // Passing a row by its place costs the index one step; a step from a row in memory compares
        // each row it passes (about twice that) and takes two statements more (about 2,500 rows).
        constexpr qint64 StepFromRowCost = 2;
        constexpr qint64 StepFromRowStatements = 2500;
        // A jump defaults to skipping row rows from the start with no position. Example: for row
        // 100,000 of a counted 120,000 rows, with a page ending at 90,000, the start costs 100,000
        // and the page costs 10,000 × 2 + 2,500 = 22,500. The end costs under 20,000, so the read
        // goes backward from the end.
        skip = row;
        qint64 cost = skip;
        const auto consider = [&](const std::optional<ListReader::RowPosition> &start, qint64 rows, bool fromBehind) {
            const qint64 rowsCost = start ? rows * StepFromRowCost + StepFromRowStatements : rows;
            if (rowsCost < cost) {
                from = start;
                skip = rows;
                cost = rowsCost;
                backward = fromBehind;
            }
        };
        // Reading back from the end is only possible once the end is known.
        if (m_rowsCounted)
            consider(std::nullopt, m_rowCount - (row + count), true);
        if (afterPrevious)
            consider(afterPrevious, rowsBefore, false);
        if (beforeNext)
            consider(beforeNext, nextStart - (row + count), true);
    }
    ListReader::Page page = m_reader.readPage(from, skip, count, backward);
    // Fewer rows than counted (the list changed meanwhile): the missing ones show empty until a reload.
    if (int(page.rows.size()) < count) {
        // A backward read lacks rows at the front and a forward read at the back, so the padding
        // goes there and the rows that were read keep their places.
        const auto missingAt = backward ? page.rows.begin() : page.rows.end();
        page.rows.insert(missingAt, size_t(count) - page.rows.size(), QVariantList());
    }
    // The caller stamps the page's use right after it is stored.
    return m_pages.emplace(first, CachedPage { std::move(page.rows), page.first, page.last }).first;
}

GridModel::Pages::iterator GridModel::readPageByKeys(int row) const
{
    // Key pages are aligned to PageSize: with a PageSize of 100, row 250 reads the keys for rows
    // 200–299, and fewer at the list's end.
    const int first = row / PageSize * PageSize;
    const int last = qMin(first + PageSize, int(m_keys.size()));
    QVariantList keys;
    keys.reserve(last - first);
    for (int i = first; i < last; ++i)
        keys << m_keys.at(size_t(i));
    return m_pages.emplace(first, CachedPage { m_reader.rowsWithKeys(keys) }).first;
}

// Shared with the thread summing; cancelling interrupts its statement so a reset or a closing
// window never waits for a sum nobody wants.
QStringList GridModel::footerTexts(const FooterSums &sums) const
{
    QStringList texts(m_definition.columns.size());
    // sums.sums and beyondRange follow summedFields, the Sum columns in column order, so a running
    // index pairs them with their columns.
    size_t next = 0;
    for (int i = 0; i < m_definition.columns.size(); ++i) {
        const GridColumn &column = m_definition.columns.at(i);
        if (column.footer == FooterKind::Sum) {
            const size_t field = next++;
            // A sum beyond Money's range shows the OutOfRange text instead of a number.
            texts[i] = sums.beyondRange.at(field)
                    ? DisplayFormat::OutOfRange
                    : DisplayFormat::formatNumber(sums.sums.at(field), column.effectiveFooterFormat());
        } else if (column.footer == FooterKind::Count) {
            // Counts go through Money to share the number formatting; their footer format is 0
            // unless one is given.
            texts[i] = DisplayFormat::formatNumber(Money::fromYuan(sums.count), column.effectiveFooterFormat());
        }
    }
    return texts;
}

bool GridModel::footerFields(QStringList &sumFields) const
{
    // Appends the summed fields and tells whether any column wants a count.
    sumFields << m_definition.summedFields();
    return std::any_of(m_definition.columns.begin(), m_definition.columns.end(),
                       [](const GridColumn &column) { return column.footer == FooterKind::Count; });
}

void GridModel::refreshFooters()
{
    m_footerReads.cancel();
    QStringList sumFields;
    const bool wantsCount = footerFields(sumFields);
    // Footers that are switched off, or that no column wants, leave every footer text empty.
    if (!m_footersEnabled || (sumFields.isEmpty() && !wantsCount)) {
        m_footerTexts = QStringList(m_definition.columns.size());
        Q_EMIT footersChanged();
        return;
    }
    // A counted list of at most PageSize rows is summed here at once; longer ones show … while the
    // other connection sums them.
    const bool smallList = m_rowsCounted && m_rowCount <= PageSize;
    if (smallList || !m_footerReads.available()) {
        applyFooters(std::nullopt);
        return;
    }

    QStringList waiting(m_definition.columns.size());
    for (int i = 0; i < m_definition.columns.size(); ++i) {
        if (m_definition.columns.at(i).footer != FooterKind::None)
            waiting[i] = u"…"_s;
    }
    m_footerTexts = waiting;
    Q_EMIT footersChanged();

    m_footerReads.start<FooterSums>(
        [query = m_reader.query(), fields = m_reader.fields(), filter = m_reader.filter(), sumFields,
         wantsCount](Database &db) {
            ListReader reader(db, query, fields);
            reader.setFilter(filter);
            FooterSums sums;
            sums.sums = reader.sums(sumFields, &sums.beyondRange);
            sums.count = wantsCount ? reader.count() : 0;
            return sums;
        },
        [this](std::optional<FooterSums> sums) { applyFooters(std::move(sums)); });
}

void GridModel::applyFooters(std::optional<FooterSums> sums)
{
    // Empty sums mean the footers are read here on the model's own connection.
    if (!sums) {
        // Read on this connection: a short list, or one the other connection could not read (e.g.
        // a table attached to this one only).
        QStringList sumFields;
        const bool wantsCount = footerFields(sumFields);
        try {
            sums = FooterSums {};
            sums->sums = m_reader.sums(sumFields, &sums->beyondRange);
            sums->count = wantsCount ? m_reader.count() : 0;
        } catch (const std::exception &failure) {
            setReadError(QString::fromUtf8(failure.what()));
            // After a failure the footers go blank, and the error becomes the list's message.
            m_footerTexts = QStringList(m_definition.columns.size());
            Q_EMIT footersChanged();
            return;
        }
    }
    m_footerTexts = footerTexts(*sums);
    Q_EMIT footersChanged();
}

void GridModel::waitForFooters()
{
    m_footerReads.waitForDone();
}

bool GridModel::hasFooters() const
{
    for (const GridColumn &column : m_definition.columns) {
        if (column.footer != FooterKind::None)
            return true;
    }
    return false;
}

void GridModel::setFootersEnabled(bool enabled)
{
    if (m_footersEnabled == enabled)
        return;
    m_footersEnabled = enabled;
    refreshFooters();
}

QString GridModel::footerText(int column) const
{
    // value() gives an empty text for a column out of range.
    return m_footerTexts.value(column);
}

QVariant GridModel::key(int row) const
{
    if (row < 0 || row >= m_rowCount)
        return {};
    // With index paging the key comes from the row, which may read a page; a key list answers
    // without reading.
    return m_pagedByIndex ? rowValues(row).value(m_keyIndex) : m_keys.at(size_t(row));
}

QVariant GridModel::rawValue(int row, const QString &field) const
{
    if (row < 0 || row >= m_rowCount)
        return {};
    const QStringList &fields = m_reader.fields();
    for (int i = 0; i < fields.size(); ++i) {
        if (fields.at(i).compare(field, Qt::CaseInsensitive) == 0)
            return rowValues(row).value(i);
    }
    // RecId is answered from the row's position only when no read field has that name.
    if (field.compare(ListReader::RecIdField, Qt::CaseInsensitive) == 0)
        return row + 1;
    return {};
}

int GridModel::rowOfKey(const QVariant &key, KeyLookup lookup)
{
    if (key.isNull() || !key.isValid())
        return -1;
    if (!m_pagedByIndex) {
        const std::optional<size_t> row = m_keys.indexOf(key);
        return row ? int(*row) : -1;
    }
    // Index paging searches the cached pages first; KeyLookup::InMemory stops there.
    for (const auto &[first, page] : m_pages) {
        for (size_t i = 0; i < page.rows.size(); ++i) {
            if (page.rows[i].value(m_keyIndex) == key)
                return first + int(i);
        }
    }
    if (lookup == KeyLookup::InMemory)
        return -1;
    std::optional<qint64> position;
    try {
        // Otherwise the reader finds the key's position in the current order; a failure becomes
        // the list's message and gives -1.
        position = m_reader.positionOf(key);
    } catch (const std::exception &failure) {
        setReadError(QString::fromUtf8(failure.what()));
    }
    if (!position)
        return -1;
    // A position beyond the rows known so far makes the model count the whole list first, so that
    // the row exists.
    if (*position >= m_rowCount)
        fetchAll();
    return *position < m_rowCount ? int(*position) : -1;
}

// Returns a row at once when it can; nullopt means found is called later, with the result read on
// the other connection.
std::optional<int> GridModel::findRowOfKey(const QVariant &key, std::function<void(int row)> found)
{
    // Key lists are searched in memory, synchronously.
    if (!m_pagedByIndex)
        return rowOfKey(key);
    if (const int inMemory = rowOfKey(key, KeyLookup::InMemory); inMemory >= 0)
        return inMemory;
    if (!m_positionReads.available())
        return rowOfKey(key);
    m_positionReads.start<std::optional<qint64>>(
        [query = m_reader.query(), fields = m_reader.fields(), filter = m_reader.filter(), sort = m_reader.sort(),
            key](Database &db) {
            ListReader reader(db, query, fields);
            reader.setFilter(filter);
            reader.setSort(sort);
            return reader.positionOf(key);
        },
        [this, key, found = std::move(found)](std::optional<std::optional<qint64>> position) {
            if (!position) {
                found(rowOfKey(key)); // this connection reads it, and reports what fails
                return;
            }
            // As in rowOfKey, a position past the known rows makes the whole list count before the
            // row is reported.
            if (*position && **position >= m_rowCount)
                fetchAll();
            found(*position && **position < m_rowCount ? int(**position) : -1);
        });
    return std::nullopt;
}

void GridModel::fetchAll()
{
    // Waits for a pending sort and a pending count; if the list is still uncounted after that, it
    // is counted here.
    if (isSorting())
        m_keyReads.waitForDone();
    if (m_countReads.pending())
        m_countReads.waitForDone();
    if (!m_rowsCounted)
        applyCount(std::nullopt);
}

int GridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rowCount;
}

int GridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_definition.columns.size());
}

QString GridModel::displayText(const GridColumn &column, const QVariant &raw)
{
    // A column's text function receives every raw value, null ones included; Flag columns show no
    // text, since their check state shows the value.
    if (column.text)
        return column.text(raw);
    if (raw.isNull() || !raw.isValid())
        return {};
    switch (column.kind) {
    case ColumnKind::Flag:
        return {};
    case ColumnKind::Amount: {
        bool isNumber = false;
        const double number = raw.toDouble(&isNumber);
        return isNumber ? DisplayFormat::formatStoredNumber(number, column.effectiveFormat())
                        : raw.toString();
    }
    case ColumnKind::Date:
    case ColumnKind::DateTime:
        return DisplayFormat::formatValue(raw, column.effectiveFormat());
    default:
        // Integer and Text columns show the raw text unless they are given a format.
        return column.format.isEmpty() ? raw.toString() : DisplayFormat::formatValue(raw, column.format);
    }
}

QVariant GridModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const GridColumn &col = m_definition.columns.at(index.column());
    const int field = m_fieldOfColumn.at(index.column());
    // RecId has no field slot; its value is the row number counting from 1.
    const QVariant raw = field < 0 ? QVariant(index.row() + 1) : rowValues(index.row()).value(field);
    switch (role) {
    case Qt::DisplayRole:
        return col.kind == ColumnKind::RecId ? QString::number(index.row() + 1) : displayText(col, raw);
    case Qt::ToolTipRole: {
        const QString text = displayText(col, raw);
        // Tooltips appear only for texts longer than 20 characters.
        return text.size() > 20 ? QVariant(text) : QVariant();
    }
    case Qt::CheckStateRole:
        if (col.kind == ColumnKind::Flag)
            return raw.toLongLong() != 0 ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(col.effectiveAlignment());
    case RawValueRole:
        return raw;
    case KeyRole:
        return key(index.row());
    default:
        return {};
    }
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_definition.columns.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return m_definition.columns.at(section).caption;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    return {};
}

Qt::ItemFlags GridModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Read-only: tick boxes show their flag and are not toggled.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

bool GridModel::canFetchMore(const QModelIndex &parent) const
{
    // An uncounted list asks the view to fetch more; fetchMore then starts the count, which
    // inserts the remaining rows in one step.
    return !parent.isValid() && !m_rowsCounted;
}

void GridModel::fetchMore(const QModelIndex &parent)
{
    if (canFetchMore(parent))
        countRows();
}

void GridModel::sort(int column, Qt::SortOrder order)
{
    ListSort sort = m_definition.defaultSort;
    // Clicking 序号 keeps the default sort, reversed for a descending click and restored for an
    // ascending one; a column index past the end does the same.
    if (column >= 0 && column < m_definition.columns.size()
        && m_definition.columns.at(column).kind != ColumnKind::RecId)
        sort = m_definition.columns.at(column).sortBy(order == Qt::AscendingOrder);
    else if (column >= 0 && order == Qt::DescendingOrder)
        sort.ascending = !sort.ascending;
    // A sort equal to the wanted one changes nothing, so no reset follows.
    if (sort == wantedState().sort)
        return;
    setSort(sort);
}
