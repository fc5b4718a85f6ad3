#include "gridmodel.h"

#include "store/dates.h"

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
    default:
        return {};
    }
}

QString GridColumn::effectiveFooterFormat() const
{
    if (!footerFormat.isEmpty())
        return footerFormat;
    if (footer == FooterKind::Count)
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
    , m_definition(std::move(definition))
    , m_reader(db, m_definition.query, fieldsToRead(m_definition))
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
    m_sortedPages = 0;
    m_rows = m_reader.fetch(PageSize);
    refreshFooters();
}

void GridModel::refreshFooters()
{
    QStringList sumFields;
    bool wantsCount = false;
    for (const GridColumn &column : m_definition.columns) {
        if (column.footer == FooterKind::Sum)
            sumFields << column.field;
        wantsCount = wantsCount || column.footer == FooterKind::Count;
    }
    QStringList texts(m_definition.columns.size());
    if (m_footersEnabled && (!sumFields.isEmpty() || wantsCount)) {
        const std::vector<Money> sums = m_reader.sums(sumFields);
        const qint64 count = wantsCount ? m_reader.count() : 0;
        int next = 0;
        for (int i = 0; i < m_definition.columns.size(); ++i) {
            const GridColumn &column = m_definition.columns.at(i);
            if (column.footer == FooterKind::Sum)
                texts[i] = DisplayFormat::formatNumber(sums.at(next++), column.effectiveFooterFormat());
            else if (column.footer == FooterKind::Count)
                texts[i] = DisplayFormat::formatNumber(Money::fromYuan(count), column.effectiveFooterFormat());
        }
    }
    m_footerTexts = texts;
    Q_EMIT footersChanged();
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
    if (row < 0 || row >= int(m_rows.size()))
        return {};
    return m_rows[row].at(m_keyIndex);
}

QVariant GridModel::rawValue(int row, const QString &field) const
{
    if (row < 0 || row >= int(m_rows.size()))
        return {};
    const QStringList &fields = m_reader.fields();
    for (int i = 0; i < fields.size(); ++i) {
        if (fields.at(i).compare(field, Qt::CaseInsensitive) == 0)
            return m_rows[row].at(i);
    }
    if (field.compare(ListReader::RecIdField, Qt::CaseInsensitive) == 0)
        return row + 1;
    return {};
}

int GridModel::rowOfKey(const QVariant &key, int readLimit)
{
    if (key.isNull() || !key.isValid())
        return -1;
    auto find = [this, &key]() {
        for (int row = 0; row < int(m_rows.size()); ++row) {
            if (m_rows[row].at(m_keyIndex) == key)
                return row;
        }
        return -1;
    };
    if (const int row = find(); row >= 0)
        return row;
    if (m_reader.atEnd())
        return -1;
    const std::optional<qint64> position = m_reader.positionOf(key);
    if (!position)
        return -1;
    const int wanted = int(*position);
    if (readLimit >= 0 && wanted >= readLimit && wanted >= int(m_rows.size()))
        return -1;
    if (wanted >= int(m_rows.size()))
        appendRows(wanted - int(m_rows.size()) + 1);
    return wanted < int(m_rows.size()) && m_rows[wanted].at(m_keyIndex) == key ? wanted : find();
}

void GridModel::fetchAll()
{
    while (canFetchMore({}))
        fetchMore({});
}

int GridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int GridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_definition.columns.size());
}

QString GridModel::displayText(const GridColumn &column, const QVariant &raw)
{
    if (raw.isNull() || !raw.isValid())
        return {};
    switch (column.kind) {
    case ColumnKind::Flag:
        return {};
    case ColumnKind::Amount: {
        bool isNumber = false;
        const double number = raw.toDouble(&isNumber);
        return isNumber ? DisplayFormat::formatNumber(Money::fromDouble(number), column.effectiveFormat())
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
    const QVariant raw = field < 0 ? QVariant(index.row() + 1) : m_rows[index.row()].at(field);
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
        return m_rows[index.row()].at(m_keyIndex);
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
    return !parent.isValid() && !m_reader.atEnd() && !m_appending;
}

void GridModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    // In key order a page costs only its rows. Ordered by another column, every page sorts the
    // whole list again, so each next page is larger and a long list needs few of them.
    int count = PageSize;
    if (!m_reader.sort().field.isEmpty()) {
        count = PageSize << qMin(2 * m_sortedPages, 6);
        ++m_sortedPages;
    }
    appendRows(count);
}

// Listeners of the insert signals may ask for more rows again; a page is appended whole first.
void GridModel::appendRows(int count)
{
    if (m_appending || count <= 0)
        return;
    std::vector<QVariantList> more = m_reader.fetch(count);
    if (more.empty())
        return;
    m_appending = true;
    beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + more.size()) - 1);
    for (QVariantList &row : more)
        m_rows.push_back(std::move(row));
    endInsertRows();
    m_appending = false;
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
