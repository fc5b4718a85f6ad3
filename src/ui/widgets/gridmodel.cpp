#include "gridmodel.h"

#include "store/dates.h"

#include <algorithm>

using namespace Qt::StringLiterals;

ListSort GridColumn::sortBy(bool ascending) const
{
    if (!sortField.isEmpty())
        return {sortField, ascending};
    return {field, ascending, kind == ColumnKind::Text};
}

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
{
    const QStringList fields = m_reader.fields();
    for (const GridColumn &column : m_definition.columns) {
        m_fieldOfColumn.push_back(column.kind == ColumnKind::RecId ? -1 : int(fields.indexOf(column.field, 0)));
    }
    for (int i = 0; i < fields.size(); ++i) {
        if (fields.at(i).compare(m_definition.query.keyField, Qt::CaseInsensitive) == 0)
            m_keyIndex = i;
    }
    m_reader.setSort(m_definition.defaultSort);
    m_footerTexts.resize(m_definition.columns.size());
    resetRows();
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

void GridModel::setQuery(ListQuery query, ListFilter filter)
{
    beginResetModel();
    m_definition.query = query;
    m_reader.setQuery(std::move(query));
    m_reader.setFilter(std::move(filter));
    resetRows();
    endResetModel();
}

void GridModel::setFilter(ListFilter filter)
{
    beginResetModel();
    m_reader.setFilter(std::move(filter));
    resetRows();
    endResetModel();
}

void GridModel::setSort(ListSort sort)
{
    beginResetModel();
    m_reader.setSort(std::move(sort));
    resetRows();
    endResetModel();
}

void GridModel::reload()
{
    beginResetModel();
    m_reader.restart();
    resetRows();
    endResetModel();
}

// Reads the first page and the footers; the caller brackets it in a model reset.
void GridModel::resetRows()
{
    m_keys.clear();
    m_pages.clear();
    m_firstRows = {};
    if (!m_reader.sort().field.isEmpty() && !m_reader.sortFollowsIndex()) {
        // Ordered by a column other than the key, any read goes through every row: the keys come
        // out of that one pass, and the first page is then read by its keys.
        m_keys = m_reader.keys();
        m_keysRead = true;
        m_rowCount = int(m_keys.size());
        refreshFooters();
        return;
    }
    m_firstRows = m_reader.fetch(PageSize);
    m_rowCount = int(m_firstRows.size());
    m_keysRead = m_reader.atEnd();
    if (m_keysRead) {
        // A short list is whole already.
        for (const QVariantList &row : m_firstRows)
            m_keys.append(row.at(m_keyIndex));
        m_pages[0] = CachedPage{std::move(m_firstRows), ++m_useClock};
        m_firstRows = {};
    }
    refreshFooters();
}

// The rows read so far stay when they are still the first rows of the list; otherwise they are read
// again by key when shown.
void GridModel::readKeys()
{
    if (m_keysRead || m_readingKeys)
        return;
    m_readingKeys = true;
    ListKeys keys = m_reader.keys();
    bool firstRowsHold = keys.size() >= m_firstRows.size();
    for (size_t i = 0; firstRowsHold && i < m_firstRows.size(); ++i)
        firstRowsHold = keys.at(i) == m_firstRows[i].at(m_keyIndex);
    m_keys = std::move(keys);
    m_keysRead = true;
    m_pages.clear();
    if (firstRowsHold && !m_firstRows.empty())
        m_pages[0] = CachedPage{std::move(m_firstRows), ++m_useClock};
    m_firstRows = {};

    const int total = int(m_keys.size());
    const int shown = m_rowCount;
    if (total > shown) {
        beginInsertRows({}, shown, total - 1);
        m_rowCount = total;
        endInsertRows();
    } else if (total < shown) {
        beginRemoveRows({}, total, shown - 1);
        m_rowCount = total;
        endRemoveRows();
    }
    if (!firstRowsHold && qMin(shown, total) > 0)
        Q_EMIT dataChanged(index(0, 0), index(qMin(shown, total) - 1, columnCount() - 1));
    m_readingKeys = false;
}

const QVariantList &GridModel::rowValues(int row) const
{
    static const QVariantList none;
    if (!m_keysRead)
        return row >= 0 && row < int(m_firstRows.size()) ? m_firstRows[size_t(row)] : none;
    const int pageNumber = row / PageSize;
    auto page = m_pages.find(pageNumber);
    if (page == m_pages.end()) {
        if (int(m_pages.size()) >= CachedPages) {
            auto oldest = std::min_element(m_pages.begin(), m_pages.end(), [](const auto &a, const auto &b) {
                return a.second.lastUse < b.second.lastUse;
            });
            m_pages.erase(oldest);
        }
        const int first = pageNumber * PageSize;
        const int last = qMin(first + PageSize, int(m_keys.size()));
        QVariantList keys;
        keys.reserve(last - first);
        for (int i = first; i < last; ++i)
            keys << m_keys.at(size_t(i));
        std::vector<QVariantList> rows;
        try {
            rows = m_reader.rowsWithKeys(keys);
        } catch (const DatabaseError &) {
            // Painting cannot report it; the rows show empty and are tried again when shown next.
            return none;
        }
        page = m_pages.emplace(pageNumber, CachedPage{std::move(rows), 0}).first;
    }
    page->second.lastUse = ++m_useClock;
    const size_t offset = size_t(row - pageNumber * PageSize);
    return offset < page->second.rows.size() ? page->second.rows[offset] : none;
}

// Shared with the thread summing; cancelling interrupts its statement so a reset or a closing
// window never waits for a sum nobody wants.
QStringList GridModel::footerTexts(const FooterSums &sums) const
{
    QStringList texts(m_definition.columns.size());
    size_t next = 0;
    for (int i = 0; i < m_definition.columns.size(); ++i) {
        const GridColumn &column = m_definition.columns.at(i);
        if (column.footer == FooterKind::Sum) {
            const size_t field = next++;
            texts[i] = sums.beyondRange.at(field)
                    ? DisplayFormat::OutOfRange
                    : DisplayFormat::formatNumber(sums.sums.at(field), column.effectiveFooterFormat());
        } else if (column.footer == FooterKind::Count) {
            texts[i] = DisplayFormat::formatNumber(Money::fromYuan(sums.count), column.effectiveFooterFormat());
        }
    }
    return texts;
}

bool GridModel::footerFields(QStringList &sumFields) const
{
    bool wantsCount = false;
    for (const GridColumn &column : m_definition.columns) {
        if (column.footer == FooterKind::Sum)
            sumFields << column.field;
        wantsCount = wantsCount || column.footer == FooterKind::Count;
    }
    return wantsCount;
}

void GridModel::refreshFooters()
{
    m_footerReads.cancel();
    QStringList sumFields;
    const bool wantsCount = footerFields(sumFields);
    if (!m_footersEnabled || (sumFields.isEmpty() && !wantsCount)) {
        m_footerTexts = QStringList(m_definition.columns.size());
        Q_EMIT footersChanged();
        return;
    }
    const bool smallList = m_keysRead && m_rowCount <= PageSize;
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
    if (!sums) {
        // Read on this connection: a short list, or one the other connection could not read (e.g.
        // a table attached to this one only).
        QStringList sumFields;
        const bool wantsCount = footerFields(sumFields);
        try {
            sums = FooterSums {};
            sums->sums = m_reader.sums(sumFields, &sums->beyondRange);
            sums->count = wantsCount ? m_reader.count() : 0;
        } catch (const DatabaseError &) {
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
    return m_footerTexts.value(column);
}

QVariant GridModel::key(int row) const
{
    if (row < 0 || row >= m_rowCount)
        return {};
    return m_keysRead ? m_keys.at(size_t(row)) : m_firstRows[size_t(row)].at(m_keyIndex);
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
    if (field.compare(ListReader::RecIdField, Qt::CaseInsensitive) == 0)
        return row + 1;
    return {};
}

int GridModel::rowOfKey(const QVariant &key, KeyLookup lookup)
{
    if (key.isNull() || !key.isValid())
        return -1;
    if (!m_keysRead) {
        for (int row = 0; row < int(m_firstRows.size()); ++row) {
            if (m_firstRows[size_t(row)].at(m_keyIndex) == key)
                return row;
        }
        if (lookup == KeyLookup::InMemory)
            return -1;
        readKeys();
    }
    const std::optional<size_t> row = m_keys.indexOf(key);
    if (!row)
        return -1;
    return int(*row);
}

void GridModel::fetchAll()
{
    readKeys();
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
        return column.format.isEmpty() ? raw.toString() : DisplayFormat::formatValue(raw, column.format);
    }
}

QVariant GridModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const GridColumn &col = m_definition.columns.at(index.column());
    const int field = m_fieldOfColumn.at(index.column());
    const QVariant raw = field < 0 ? QVariant(index.row() + 1) : rowValues(index.row()).value(field);
    switch (role) {
    case Qt::DisplayRole:
        return col.kind == ColumnKind::RecId ? QString::number(index.row() + 1) : displayText(col, raw);
    case Qt::ToolTipRole: {
        const QString text = displayText(col, raw);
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
    return !parent.isValid() && !m_keysRead && !m_readingKeys;
}

void GridModel::fetchMore(const QModelIndex &parent)
{
    if (canFetchMore(parent))
        readKeys();
}

void GridModel::sort(int column, Qt::SortOrder order)
{
    ListSort sort = m_definition.defaultSort;
    if (column >= 0 && column < m_definition.columns.size()
        && m_definition.columns.at(column).kind != ColumnKind::RecId)
        sort = m_definition.columns.at(column).sortBy(order == Qt::AscendingOrder);
    else if (column >= 0 && order == Qt::DescendingOrder)
        sort.ascending = !sort.ascending;
    if (sort == m_reader.sort())
        return;
    setSort(sort);
}
