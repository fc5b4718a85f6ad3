#pragma once

#include "reports/listquery.h"
#include "reports/reportlayout.h"
#include "store/money.h"

#include <QDate>
#include <QImage>
#include <QFont>
#include <QPageLayout>

#include <functional>
#include <map>
#include <vector>

class QPagedPaintDevice;
class QPaintDevice;
class QPainter;
class QPrinter;

// Lays a report layout out over rows, in millimetres, and paints it page by page on any paged
// device (a printer, the preview, a PDF writer): title, the ruled heading row repeated on every
// page, ruled detail rows that wrap when their column asks for it, page header and footer.
class ReportRenderer
{
public:
    ReportRenderer(ReportLayout layout, ListTable rows);

    // The font everything printed is set in (not the screens' font): its text layer reads as shown.
    static QStringList printingFamilies();
    static QFont printingFont(double pointSize, bool bold = false);

    // Exact sums of the given fields over the rows; a value beyond Money's range is left out.
    static std::map<QString, Money> columnTotals(const ListTable &rows, const QStringList &fields);
    // Appends the "合计" line: each total under its field, the caption in the first other column.
    static void appendTotalLine(ListTable &rows, const std::map<QString, Money> &totals);

    const ReportLayout &layout() const { return m_layout; }
    const ListTable &rows() const { return m_rows; }
    void setPrintDate(const QDate &date) { m_printDate = date; } // default: Clock::today()
    // A picture (a chart) printed after the rows, on a page of its own under the title: `paint`
    // draws it into a rectangle of `size` (scaled to fit the page), so a PDF keeps it as vectors
    // and text. It must stay valid while the renderer paints.
    using PicturePainter = std::function<void(QPainter &painter, const QRectF &target)>;
    void setPicture(QSizeF size, PicturePainter paint);
    bool hasPicture() const { return bool(m_paintPicture); }

    struct Page
    {
        int firstRow = 0;
        int rowCount = 0;
    };

    // The page size, orientation and margins the layout asks for.
    QPageLayout pageLayout() const;
    // Gives the device the layout's page, lays the rows out and paints every page.
    void print(QPagedPaintDevice *device);
    // Pages the rows take on this device (gives it the layout's page and lays the rows out).
    int pageCount(QPagedPaintDevice *device);

    // Lays the rows out on a device whose size is the printable area of one page; returns the pages.
    int layOut(QPaintDevice *device);
    const std::vector<Page> &pages() const { return m_pages; }
    // Paints one page (0-based) of the last layout on the painter's device.
    void paintPage(QPainter &painter, int pageIndex) const;
    // One whole sheet (margins included) as an image at the resolution given, laid out anew.
    QImage pageImage(int pageIndex, int dpi);
    // Horizontal edges of the table's columns on that image, in its pixels: count + 1 values.
    std::vector<double> columnEdges(int dpi) const;

private:
    struct Metrics;
    Metrics measure(QPaintDevice *device) const;
    QString cellText(int row, const ReportColumn &column) const;

    ReportLayout m_layout;
    ListTable m_rows;
    QDate m_printDate;
    QSizeF m_pictureSize;
    PicturePainter m_paintPicture;
    int m_picturePage = -1;
    std::vector<Page> m_pages;
    std::vector<double> m_rowHeights; // in device pixels, per row
};
