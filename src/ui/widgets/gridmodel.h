#pragma once

#include "gridcolumns.h"

#include "store/apartreads.h"

#include <QAbstractTableModel>

#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <vector>

// The rows of a list query. In an order an index gives (ListReader::pagesFollowIndex) every page
// comes straight off the index, read on from a page in memory next to it, or else from the row asked
// for by its place from either end (or a step from a page nearby), and the rows are counted apart; no
// key is read. Ordered by another column, the keys come out of one pass over the rows
// (ListReader::keys), on a connection of their own for a list longer than a page, while the rows of
// the order before stay shown; each page is then read by its keys when shown. Only a bounded number of
// pages stays in memory. A new order of the same rows keeps their count and sums. Display text is
// formatted from the raw values; sorting re-runs the query ordered by the raw column.
class GridModel final : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GridModel)

public:
    enum Role {
        RawValueRole = Qt::UserRole + 1, // the value as stored ("序号": the position)
        KeyRole, // the row's key
    };
    static constexpr int PageSize = 256; // rows of a page read by its keys
    // Rows of a page read along an index: about a screenful, as a page is read whole and the row
    // a jump lands on should not cost the rows around it. Such a page starts at the row a jump asks
    // for, or where the page next to it ends.
    static constexpr int IndexPageSize = 64;
    static constexpr int CachedPages = 64; // pages kept in memory, the least recently shown go first

    GridModel(Database &db, GridDefinition definition, QObject *parent = nullptr);
    ~GridModel() override;

    const GridDefinition &definition() const { return m_definition; }
    const GridColumn &column(int column) const { return m_definition.columns.at(column); }
    int columnOf(const QString &field) const; // -1 when absent; case-insensitive

    // Each of these re-runs the query from the first row (a model reset; for a long list in an order
    // no index gives, once its keys are in: see isSorting()).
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
        ReadKeys, // finds the row's position in the list when needed
        InMemory, // only among the rows and keys already read
    };
    // The row holding this key, -1 when the list does not hold it (or, looking in memory only, when
    // it is not read yet): a lookup among the keys or a count along the index, never a read of the
    // rows before it.
    int rowOfKey(const QVariant &key, KeyLookup lookup = KeyLookup::ReadKeys);
    // As rowOfKey(), with the rows before a far key counted on a connection of their own (that
    // count passes every row before it): the row at once where no such count is needed, else
    // `found` gets it later on this thread, or never when the list is read anew meanwhile.
    std::optional<int> findRowOfKey(const QVariant &key, std::function<void(int row)> found);
    // Makes every row of the list countable and readable, waiting for a sort or a count under way.
    void fetchAll();
    // Whether rowCount() is the whole list.
    bool rowsCounted() const { return m_rowsCounted; }
    // Whether the pages come straight off an index (no keys are read).
    bool pagedByIndex() const { return m_pagedByIndex; }
    // The keys of a new order are read apart; the rows of the order before stay until they are in.
    bool isSorting() const { return m_keyReads.pending(); }
    int pageSize() const { return m_pagedByIndex ? IndexPageSize : PageSize; }
    // Pages of rows held in memory (at most CachedPages).
    int pagesInMemory() const { return int(m_pages.size()); }
    // Why the latest read of rows failed; empty while the reads go well.
    QString readError() const { return m_readError; }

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
    // Counts the rows (apart where it can); the rows beyond the first page come with the count.
    void fetchMore(const QModelIndex &parent) override;
    // A column of -1, or the "序号" column, returns to the definition's order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // The text a cell shows for a raw value.
    static QString displayText(const GridColumn &column, const QVariant &raw);

Q_SIGNALS:
    void footersChanged();
    void sortingChanged(bool sorting);
    // The rows are counted: rowCount() is the whole list.
    void rowsCountedChanged();
    void readErrorChanged(const QString &message);

private:
    struct CachedPage
    {
        std::vector<QVariantList> rows;
        ListReader::RowPosition first = {}; // read along an index: the places of its first and last rows
        ListReader::RowPosition last = {};
        quint64 lastUse = 0;
    };
    using Pages = std::map<int, CachedPage>; // by their first row
    // What a reset reads.
    struct ListState
    {
        ListQuery query;
        ListFilter filter;
        ListSort sort;
        bool orderOnly = false; // the same rows in another order: their count and sums stay
    };
    // The state the latest change asked for (still being sorted, or shown), as one whose rows are read anew.
    ListState wantedState() const;
    void resetTo(ListState state);
    void applyState(ListState state);
    void applySortedKeys(std::optional<ListKeys> keys);
    // Reads the first page, or takes the keys; the caller brackets it in a model reset. A read that
    // fails leaves the list empty with its message, and is returned for the caller to report.
    std::exception_ptr resetRows(std::optional<ListKeys> keys = std::nullopt, bool orderOnly = false);
    void countRows();
    void applyCount(std::optional<qint64> count);
    // The values of a row (the reader's fields); reads its page when it is not in memory.
    const QVariantList &rowValues(int row) const;
    // The page holding the row in memory; m_pages.end() when none does.
    Pages::iterator pageHolding(int row) const;
    Pages::iterator readPageAlongIndex(int row) const;
    Pages::iterator readPageByKeys(int row) const;
    void setReadError(const QString &message) const;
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
    std::optional<ListState> m_sortingTo; // while the keys of that state are read apart
    bool m_pagedByIndex = false;
    ListKeys m_keys; // in an order no index gives
    bool m_rowsCounted = false;
    int m_rowCount = 0;
    mutable Pages m_pages;
    mutable quint64 m_useClock = 0;
    mutable QString m_readError;
    std::vector<int> m_fieldOfColumn; // index into a row, -1 for "序号"
    int m_keyIndex = -1;
    bool m_footersEnabled = true;
    QStringList m_footerTexts;
    ApartReads m_footerReads;
    ApartReads m_keyReads;
    ApartReads m_countReads;
    ApartReads m_positionReads;
};
