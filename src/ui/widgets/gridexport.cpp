/*
 * Streams a grid model's rows into an .xlsx workbook through libxlsxwriter, and wraps that in a
 * list's export command. writeGridWorkbook first sets a cell format and width for each exported
 * column and writes the captions, below an optional heading row. It then reads every row through
 * the model's reader, in the order of the given columns. Numbers, dates and ticks are written as
 * typed cells and anything else as text, while Money totals build up for the summed columns. A
 * totals row follows unless the export was cancelled. exportGrid asks for the path, drives a
 * progress dialog through the callback and reports the reason that comes back.
 */
#include "gridexport.h"

#include "datagrid.h"
#include "messageservice.h"
#include "store/dates.h"
#include "windowhelpers.h"

#include <QDir>
#include <QFile>
#include <QProgressDialog>

#include <xlsxwriter.h>

#include <algorithm>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// The returned text doubles as the cancel signal: exportGrid compares the result with this
// constant and then stays silent.
const QString CancelledMessage = u"导出已取消。"_s;
constexpr int MaxCellText = 32767; // the longest text a spreadsheet cell holds
// Rows between progress calls: for 1,200 rows the callback sees 0, 500 and 1,000, and then the
// total at the end.
constexpr qint64 ProgressStep = 500;

// Closes the workbook when the unique_ptr goes out of scope on an early return or an exception;
// the normal path releases it and closes it explicitly to read the error code.
struct WorkbookCloser
{
    void operator()(lxw_workbook *workbook) const { workbook_close(workbook); }
};

// Every string written to a cell passes through here: it is cut to the cell limit in QString
// characters and then encoded as UTF-8 for libxlsxwriter.
QByteArray utf8(const QString &text)
{
    return text.left(MaxCellText).toUtf8();
}

} // namespace

QString writeGridWorkbook(const GridModel &model, const QList<int> &columns, const QString &path,
    const std::function<bool(qint64 done, qint64 total)> &progress, const QString &heading)
{
    const QByteArray fileName = QFile::encodeName(path);
    lxw_workbook_options options {};
    // In constant-memory mode a row is flushed once a later row is written, so rows must go out in
    // increasing order, as the single pass below writes them.
    options.constant_memory = LXW_TRUE;
    std::unique_ptr<lxw_workbook, WorkbookCloser> workbook(workbook_new_opt(fileName.constData(), &options));
    if (!workbook)
        return u"无法创建文件：%1"_s.arg(QDir::toNativeSeparators(path));
    lxw_worksheet *sheet = workbook_add_worksheet(workbook.get(), nullptr);

    lxw_format *headerFormat = workbook_add_format(workbook.get());
    format_set_bold(headerFormat);
    format_set_align(headerFormat, LXW_ALIGN_CENTER);
    format_set_bg_color(headerFormat, 0xF0F0F0);
    format_set_border(headerFormat, LXW_BORDER_THIN);
    lxw_format *boldFormat = workbook_add_format(workbook.get());
    format_set_bold(boldFormat);

    // With a heading, the captions move to row 1 and the data starts at row 2; without one, the
    // captions are row 0.
    const lxw_row_t captionRow = heading.isEmpty() ? 0 : 1;
    if (!heading.isEmpty())
        worksheet_write_string(sheet, 0, 0, utf8(heading).constData(), boldFormat);

    // One cell format per column, and the fields to read.
    std::vector<lxw_format *> formats;
    // An engaged optional marks a column that gets a total; only Amount and Integer columns with a
    // Sum footer qualify.
    std::vector<std::optional<Money>> sums; // for the columns the grid sums
    QStringList fields;
    for (int i = 0; i < columns.size(); ++i) {
        const GridColumn &column = model.column(columns.at(i));
        lxw_format *format = nullptr;
        QString pattern;
        switch (column.kind) {
        case ColumnKind::Amount:
            pattern = DisplayFormat::toSpreadsheetPattern(column.effectiveFormat());
            break;
        case ColumnKind::Integer:
        case ColumnKind::RecId:
            pattern = u"0"_s;
            break;
        case ColumnKind::Flag:
            format = workbook_add_format(workbook.get());
            format_set_align(format, LXW_ALIGN_CENTER);
            break;
        case ColumnKind::Date:
            pattern = u"yyyy-mm-dd"_s;
            break;
        case ColumnKind::DateTime:
            pattern = u"yyyy-mm-dd hh:mm:ss"_s;
            break;
        case ColumnKind::Text:
            break;
        }
        if (!pattern.isEmpty()) {
            format = workbook_add_format(workbook.get());
            format_set_num_format(format, pattern.toUtf8().constData());
        }
        formats.push_back(format);
        const bool summed = column.footer == FooterKind::Sum
            && (column.kind == ColumnKind::Amount || column.kind == ColumnKind::Integer);
        sums.push_back(summed ? std::optional<Money>(Money()) : std::nullopt);
        // The field list lines up with the given columns by position, so row.at(i) in the read
        // loop is column i's value; RecId columns ask the reader for its computed position field.
        fields << (column.kind == ColumnKind::RecId ? ListReader::RecIdField : column.field);
        // Pixels to character widths, roughly; dates need room for their digits.
        double width = qMax(4.0, column.width / 7.0);
        if (column.kind == ColumnKind::Date)
            width = qMax(width, 11.0);
        else if (column.kind == ColumnKind::DateTime)
            width = qMax(width, 19.0);
        worksheet_set_column(sheet, lxw_col_t(i), lxw_col_t(i), width, nullptr);
        worksheet_write_string(sheet, captionRow, lxw_col_t(i), utf8(column.caption).constData(), headerFormat);
    }
    // Freezes every row down to the captions, so the heading and captions stay in view while
    // scrolling.
    worksheet_freeze_panes(sheet, captionRow + 1, 0);

    const qint64 total = model.reader().count();
    qint64 done = 0;
    // The first call lets the caller set up its progress before any row is read; returning false
    // here skips reading altogether.
    bool cancelled = progress && !progress(0, total);
    if (!cancelled) {
        model.reader().forEach(fields, [&](const QVariantList &row) {
            // done counts the rows already written, so the first row goes directly under the
            // captions.
            const lxw_row_t sheetRow = captionRow + lxw_row_t(done + 1);
            for (int i = 0; i < columns.size(); ++i) {
                const GridColumn &column = model.column(columns.at(i));
                const QVariant &raw = row.at(i);
                const auto sheetColumn = lxw_col_t(i);
                // Null cells stay empty and add nothing to a sum.
                if (raw.isNull() || !raw.isValid())
                    continue;
                // A value Money cannot hold is left out of the total instead of failing the
                // export.
                if (sums[i])
                    if (const auto amount = Money::fromDoubleInRange(raw.toDouble()))
                        *sums[i] += *amount;
                bool isNumber = false;
                switch (column.kind) {
                case ColumnKind::Amount: {
                    const double number = raw.toDouble(&isNumber);
                    if (isNumber) {
                        // The number passes through Money before it is written, so the cell holds
                        // the Money value, not the raw double.
                        worksheet_write_number(
                            sheet, sheetRow, sheetColumn, Money::fromDouble(number).toDouble(), formats[i]);
                        continue;
                    }
                    break;
                }
                case ColumnKind::Flag:
                    if (const QString tick = DisplayFormat::tickText(raw); !tick.isEmpty())
                        worksheet_write_string(sheet, sheetRow, sheetColumn, utf8(tick).constData(), formats[i]);
                    // Flags always end here: an empty tick text leaves the cell blank, so no raw 0
                    // or 1 is written.
                    continue;
                case ColumnKind::Integer:
                case ColumnKind::RecId: {
                    const double number = raw.toDouble(&isNumber);
                    if (isNumber) {
                        worksheet_write_number(sheet, sheetRow, sheetColumn, number, formats[i]);
                        continue;
                    }
                    break;
                }
                case ColumnKind::Date:
                case ColumnKind::DateTime: {
                    const QDateTime stamp = Dates::dateTimeFromDbText(raw.toString());
                    // Spreadsheet dates start in 1900; earlier ones stay text.
                    if (stamp.isValid() && stamp.date().year() >= 1900) {
                        lxw_datetime value { stamp.date().year(), stamp.date().month(), stamp.date().day(),
                            stamp.time().hour(), stamp.time().minute(), double(stamp.time().second()) };
                        worksheet_write_datetime(sheet, sheetRow, sheetColumn, &value, formats[i]);
                        continue;
                    }
                    break;
                }
                case ColumnKind::Text:
                    break;
                }
                // Text columns, and values that did not parse as a number or a date, are written
                // as plain text without the column's format.
                worksheet_write_string(sheet, sheetRow, sheetColumn, utf8(raw.toString()).constData(), nullptr);
            }
            ++done;
            // Returning false stops forEach; cancelled then makes the code below skip the totals
            // and remove the file.
            if (progress && done % ProgressStep == 0 && !progress(done, total)) {
                cancelled = true;
                return false;
            }
            return true;
        });
    }
    if (!cancelled && std::any_of(sums.begin(), sums.end(), [](const auto &sum) { return sum.has_value(); })) {
        // The totals go directly under the last data row written.
        const lxw_row_t totalRow = captionRow + lxw_row_t(done + 1);
        bool captioned = false;
        for (int i = 0; i < columns.size(); ++i) {
            const auto sheetColumn = lxw_col_t(i);
            if (sums[i])
                worksheet_write_number(sheet, totalRow, sheetColumn, sums[i]->toDouble(), formats[i]);
            else if (!captioned && model.column(columns.at(i)).kind != ColumnKind::RecId) {
                worksheet_write_string(sheet, totalRow, sheetColumn, utf8(u"合计"_s).constData(), boldFormat);
                captioned = true;
            }
        }
    }

    // Released first so the deleter does not close the workbook a second time; closing writes out
    // the buffered data, so its error is the result of the write.
    const lxw_error closed = workbook_close(workbook.release());
    // A cancelled export is still closed before the partial file is removed.
    if (cancelled) {
        QFile::remove(path);
        return CancelledMessage;
    }
    if (closed != LXW_NO_ERROR) {
        QFile::remove(path);
        return u"文件写入失败：%1\n%2"_s.arg(QDir::toNativeSeparators(path), QString::fromUtf8(lxw_strerror(closed)));
    }
    // The last call brings the progress to its maximum.
    if (progress)
        progress(total, total);
    return {};
}

void exportGrid(DataGrid *grid, QWidget *parent, const QString &suggestedName, const QString &heading)
{
    const QString name = suggestedName.isEmpty() ? u"导出数据"_s : suggestedName;
    // An empty path means the save dialog was cancelled.
    const QString path = BrowseForSaveFile(parent, u"导出"_s, name, u"Excel文件(*.xlsx)"_s, u".xlsx"_s);
    if (path.isEmpty())
        return;

    QProgressDialog dialog(u"正在导出数据…"_s, u"取消"_s, 0, 100, parent);
    dialog.setWindowTitle(u"导出"_s);
    dialog.setWindowModality(Qt::WindowModal);
    // The dialog appears only if the export runs past 400 ms; with autoReset off, it does not
    // reset when the value reaches the maximum.
    dialog.setMinimumDuration(400);
    dialog.setAutoReset(false);
    QString failure;
    try {
        failure = writeGridWorkbook(
            *grid->model(), grid->visibleColumnsInOrder(), path, [&dialog](qint64 done, qint64 total) {
                // The maximum is at least 1, so an empty list still gives a usable range.
                dialog.setMaximum(int(qMax<qint64>(total, 1)));
                dialog.setValue(int(qMin(done, total)));
                // The dialog's cancel state, returned here, is what stops writeGridWorkbook.
                return !dialog.wasCanceled();
            },
            heading);
    } catch (const std::exception &error) {
        dialog.close();
        // writeGridWorkbook removes the file on the paths it returns from; after an exception the
        // file is removed here.
        QFile::remove(path);
        MessageService::showError(parent, error);
        return;
    }
    dialog.close();
    // A cancel is recognised by its message text and not reported.
    if (failure == CancelledMessage)
        return;
    if (!failure.isEmpty())
        MessageService::error(parent, failure);
    else
        MessageService::information(parent, u"导出完成：%1"_s.arg(QDir::toNativeSeparators(path)));
}
