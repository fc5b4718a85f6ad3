#pragma once

#include <QList>
#include <QString>

#include <functional>

class DataGrid;
class GridModel;
class QWidget;

// Writes every row of a grid's list (its current filter and order, not only the rows read so far)
// to a real .xlsx workbook: one column per given column under its caption, amounts as numbers in
// their display format, dates as dates, and a "合计" row under the columns the grid sums. A
// `heading` (the list's title with its period and filter) goes above the captions. Rows stream
// through libxlsxwriter's constant-memory mode.
//
// `progress` is called now and then with the rows written and the total; returning false cancels.
// Returns an empty text on success, otherwise the reason (the file is then removed).
QString writeGridWorkbook(const GridModel &model, const QList<int> &columns, const QString &path,
    const std::function<bool(qint64 done, qint64 total)> &progress = {}, const QString &heading = {});

// The export command of a list: asks for the file ("Excel文件(*.xlsx)"), writes the grid's visible
// columns with a progress dialog for long lists, and reports the outcome through MessageService.
void exportGrid(DataGrid *grid, QWidget *parent, const QString &suggestedName = {}, const QString &heading = {});
