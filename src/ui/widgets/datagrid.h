#pragma once

#include "gridcolumns.h"
#include "gridmodel.h"
#include "store/paths.h"
#include "store/settings.h"

#include <QTableView>
#include <QWidget>

#include <optional>

class QLabel;
class QScrollBar;
class GridFooter;

// The shared list grid: a table view over a GridModel with the "序号" column, tick boxes for flags,
// sorting by a header click, a footer row of sums, a header menu to show and hide columns, the grid
// colour scheme, and a column layout kept in the screen's layout file. Every reload keeps the
// current row by its key.
class DataGrid final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DataGrid)

public:
    DataGrid(Database &db, GridDefinition definition, QWidget *parent = nullptr);
    ~DataGrid() override; // saves the layout when one is attached

    GridModel *model() const { return m_model; }
    QTableView *view() const { return m_view; }
    const GridDefinition &definition() const { return m_model->definition(); }

    // Restores the column layout from Cfg/<screen>MainCfg.Ini now and saves it when the grid is
    // destroyed. A missing file leaves the designed layout.
    void attachLayoutFile(const QString &layoutFilePath);
    void restoreLayout(const IniFile &file, const QString &section);
    void saveLayout(const IniFile &file, const QString &section) const;
    void resetLayout(); // the designed widths, order, visibility and order of rows

    bool isColumnVisible(const QString &field) const;
    void setColumnVisible(const QString &field, bool visible);
    // Logical column numbers of the shown columns, left to right as the user arranged them.
    QList<int> visibleColumnsInOrder() const;

    bool hasCurrentRow() const;
    int currentRow() const; // -1 when none
    QVariant currentKey() const;
    // A field the grid reads for its columns; any other reads as empty, so a command takes a row's
    // key here and the rest from the row's record in the core.
    QVariant currentValue(const QString &field) const;
    // The current row as the user reads it: its first shown values (the row number left out).
    QString currentRowSummary(int values = 3) const;
    // Makes the row with this key current (reading pages as needed); false when it is not listed, or
    // not yet: a far row's place is counted apart, and it becomes current then.
    bool selectKey(const QVariant &key);
    // Ctrl+End: the last row of the list, once a sort or a count under way is in.
    void goToLastRow();
    // What the list shows over its rows: "排序中…" while waiting, or why a read failed; empty when none.
    QString notice() const;

    // Re-run the query; the current row stays current when it is still listed.
    void reload();
    void setQuery(ListQuery query, ListFilter filter);
    void setFilter(ListFilter filter);

    void setFooterVisible(bool visible);
    bool isFooterVisible() const;
    QString footerText(const QString &field) const;

    // Every row of the list in its current filter and order (for printing), in the given fields.
    ListTable readAll(const QStringList &fields) const;

Q_SIGNALS:
    // Double click or Enter on a row.
    void rowActivated(int row);
    void currentRowChanged(int row);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void showHeaderMenu(const QPoint &position);
    void applyColumnDefaults();
    int pointSize() const;
    // A column's designed width at the grid's font size.
    int designedWidth(int column) const;
    // Its caption and its total, whole.
    int minimumWidth(int column) const;
    void keepMinimumWidth(int column);
    void keepMinimumWidths();
    // Widens the columns that cut a value of the first page, once per font size: after that the
    // user's widths stand.
    void fitFirstPage();
    void syncScrollBar();
    QString layoutSection() const;
    int firstShownColumn() const;
    void selectRow(int row);
    // Selects the row of `key` once the first page has shown, unless the user moved on from `placeholder`.
    void keepRowLater(const QVariant &key, const QPersistentModelIndex &placeholder);
    void updateNotice();
    // Goes to the last row when Ctrl+End waits and the rows are in.
    void lastRowWhenReady();

    GridModel *m_model = nullptr;
    QTableView *m_view = nullptr;
    GridFooter *m_footer = nullptr;
    QLabel *m_notice = nullptr;
    bool m_toLastRow = false; // Ctrl+End waits for the rows
    QScrollBar *m_scrollBar = nullptr;
    QString m_layoutFile;
    QVariant m_keyBeforeReset;
    QVariant m_keyToSelect; // of a selectKey() whose row is still being found
    int m_rowBeforeReset = -1;
    bool m_footerWanted = true;
    int m_widthPointSize = 0; // the font size the columns' widths are for
    int m_fittedPointSize = 0; // the font size the first page was fitted at
    bool m_keepingWidths = false;
};
