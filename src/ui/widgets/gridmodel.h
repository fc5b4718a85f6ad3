#pragma once

#include "gridcolumns.h"

#include <QAbstractTableModel>

#include <vector>

// The rows of a list query, read a page at a time as the view scrolls (canFetchMore/fetchMore), so
// a list of a million rows opens at once. Display text is formatted from the raw values; sorting
// re-runs the query ordered by the raw column.
class GridModel final : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GridModel)

public:
    enum Role {
        RawValueRole = Qt::UserRole + 1, // the value as stored ("序号": the position)
        KeyRole, // the row's key
    };
    static constexpr int PageSize = 256; // the first page; see fetchMore() for the next ones

    GridModel(Database &db, GridDefinition definition, QObject *parent = nullptr);
    ~GridModel() override;

    const GridDefinition &definition() const { return m_definition; }
    const GridColumn &column(int column) const { return m_definition.columns.at(column); }
    int columnOf(const QString &field) const; // -1 when absent; case-insensitive

    // Each of these re-runs the query from the first row (a model reset).
    // Query and filter in one reset, so the list and its sums are read once.
    void setQuery(ListQuery query, ListFilter filter);
    void setFilter(ListFilter filter);
    void setSort(ListSort sort);
    void reload();

    const ListReader &reader() const { return m_reader; }
    const ListFilter &filter() const { return m_reader.filter(); }
    ListSort currentSort() const { return m_reader.sort(); }

    QVariant key(int row) const;
    QVariant rawValue(int row, const QString &field) const;
    // The row holding this key, reading further pages as needed; -1 when the list does not hold it,
    // or when it lies at or beyond `readLimit` rows (-1: no limit) and is not read yet.
    int rowOfKey(const QVariant &key, int readLimit = -1);
    // Reads every remaining page.
    void fetchAll();

    // Footer texts per column (empty where the column has no footer), from one aggregate query.
    QString footerText(int column) const;
    bool hasFooters() const;
    void setFootersEnabled(bool enabled);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;
    // A column of -1, or the "序号" column, returns to the definition's order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // The text a cell shows for a raw value.
    static QString displayText(const GridColumn &column, const QVariant &raw);

Q_SIGNALS:
    void footersChanged();

private:
    void resetRows();
    void appendRows(int count);
    void refreshFooters();
    GridDefinition m_definition;
    ListReader m_reader;
    std::vector<QVariantList> m_rows; // values of the reader's fields, per row
    std::vector<int> m_fieldOfColumn; // index into a row, -1 for "序号"
    int m_keyIndex = -1;
    bool m_footersEnabled = true;
    bool m_appending = false;
    int m_sortedPages = 0; // pages read since the last reset, when not in key order
    QStringList m_footerTexts;
};
