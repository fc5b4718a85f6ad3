#pragma once

#include "gridcolumns.h"

#include "store/apartreads.h"

#include <QAbstractTableModel>

#include <optional>
#include <unordered_map>
#include <vector>

// The rows of a list query. In key order it opens with the first page alone, and the first look
// beyond it (canFetchMore/fetchMore, or finding a key) reads the keys of every row. Ordered by another
// column, the keys come out of one pass over the rows (ListReader::keys). From then on each page is
// read by its keys when shown, so no page sorts the list again, and only a bounded number of pages
// stays in memory. Display text is formatted from the raw values; sorting re-runs the query ordered by
// the raw column.
class GridModel final : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GridModel)

public:
    enum Role {
        RawValueRole = Qt::UserRole + 1, // the value as stored ("序号": the position)
        KeyRole, // the row's key
    };
    static constexpr int PageSize = 256;
    static constexpr int CachedPages = 64; // pages kept in memory, the least recently shown go first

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
    enum class KeyLookup {
        ReadKeys, // reads the list's keys first when needed
        InMemory, // only among the rows and keys already read
    };
    // The row holding this key, -1 when the list does not hold it (or, looking in memory only, when
    // it is not read yet): a lookup among the keys, never a read of the rows before it.
    int rowOfKey(const QVariant &key, KeyLookup lookup = KeyLookup::ReadKeys);
    // Makes every row of the list countable and readable (reads the keys).
    void fetchAll();
    // Whether the keys of the whole list have been read.
    bool keysRead() const { return m_keysRead; }
    // Pages of rows held in memory (at most CachedPages once the keys are read).
    int pagesInMemory() const { return m_keysRead ? int(m_pages.size()) : 1; }

    // Footer texts per column (empty where the column has no footer), from one aggregate query.
    // Past the first page the sums are read on a connection of their own off this thread, and the
    // footers show "…" until they arrive; a list read whole on its first page sums at once.
    QString footerText(int column) const;
    // Blocks until the sums of the latest reset are in (tests, and callers reading them at once).
    void waitForFooters();
    bool footersPending() const { return m_footerReads.pending(); }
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
    struct CachedPage
    {
        std::vector<QVariantList> rows;
        quint64 lastUse = 0;
    };
    void resetRows();
    void readKeys();
    // The values of a row (the reader's fields); reads its page when it is not in memory.
    const QVariantList &rowValues(int row) const;
    struct FooterSums
    {
        std::vector<Money> sums;
        std::vector<bool> beyondRange; // shown as out of range instead of a sum
        qint64 count = 0;
    };
    // Fills the fields summed in footers; returns whether a footer counts the rows.
    bool footerFields(QStringList &sumFields) const;
    void refreshFooters();
    QStringList footerTexts(const FooterSums &sums) const;
    // Nothing: read the sums on this connection.
    void applyFooters(std::optional<FooterSums> sums);
    Database &m_db;
    GridDefinition m_definition;
    ListReader m_reader;
    std::vector<QVariantList> m_firstRows; // until the keys are read
    ListKeys m_keys;
    bool m_keysRead = false;
    int m_rowCount = 0;
    mutable std::unordered_map<int, CachedPage> m_pages;
    mutable quint64 m_useClock = 0;
    std::vector<int> m_fieldOfColumn; // index into a row, -1 for "序号"
    int m_keyIndex = -1;
    bool m_footersEnabled = true;
    bool m_readingKeys = false;
    QStringList m_footerTexts;
    ApartReads m_footerReads;
};
