/*
 * Turns a report layout and its rows into printed pages. measure converts the layout's millimetres
 * and point sizes into pixels of one device. layOut uses those metrics to fix every row's height
 * and split the rows into pages, with an extra page for a picture when one is set. paintPage then
 * draws one page from the stored pages and row heights. Those heights are in pixels of the device
 * layOut saw, so a page should be painted on a device of the same size and resolution. print and
 * pageCount first give a paged device the layout's page, so its size is the printable area.
 * pageImage and columnEdges do the same on an image. The two static helpers build a total line
 * into the rows before a renderer is made.
 */
#include "reportrenderer.h"

#include "reports/displayformat.h"
#include "store/clock.h"
#include "store/dates.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Device pixels per millimetre are the logical DPI divided by MmPerInch. The padding surrounds the
// text inside each cell; the gap separates the header, title and footer from the table.
constexpr double MmPerInch = 25.4;
constexpr double CellPaddingMm = 1.0;
constexpr double GapMm = 2.0;

QFont reportFont(double pointSize, bool bold = false)
{
    return ReportRenderer::printingFont(pointSize, bold);
}

// Left, and any value not listed, map to left alignment.
Qt::Alignment alignmentOf(ReportColumn::Align align)
{
    switch (align) {
    case ReportColumn::Align::Center:
        return Qt::AlignHCenter;
    case ReportColumn::Align::Right:
        return Qt::AlignRight;
    case ReportColumn::Align::Left:
        break;
    }
    return Qt::AlignLeft;
}

// A4, and any paper not listed, map to A4.
QPageSize::PageSizeId pageSizeOf(ReportLayout::Paper paper)
{
    switch (paper) {
    case ReportLayout::Paper::Letter:
        return QPageSize::Letter;
    case ReportLayout::Paper::A3:
        return QPageSize::A3;
    case ReportLayout::Paper::A5:
        return QPageSize::A5;
    case ReportLayout::Paper::B5:
        return QPageSize::B5;
    case ReportLayout::Paper::Legal:
        return QPageSize::Legal;
    case ReportLayout::Paper::A4:
        break;
    }
    return QPageSize::A4;
}

// Wraps the text of `layout` to `width`: at word boundaries where it can, inside a word longer than
// the width (an e-mail address, a long number) where it must. Returns the height of the lines.
qreal wrapLines(QTextLayout &layout, qreal width, Qt::Alignment alignment = Qt::AlignLeft)
{
    QTextOption option(alignment);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal height = 0;
    // createLine gives an invalid line once the text is used up. Each line is placed under the one
    // before, so the sum of their heights is the block's height.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return height;
}

} // namespace

// The last entry is the application font's family, so there is always one the system has.
QStringList ReportRenderer::printingFamilies()
{
    // Noto CJK shares the glyphs of characters such as 月 and 人 with their Kangxi radicals, and Qt's PDF
    // writer names a shared glyph by its first code point: the text layer would read ⽉ and ⼈, and some
    // digits would be lost. WenQuanYi Micro Hei maps each glyph to one character, so printed text
    // searches and copies as shown; the rest are fallbacks for machines without it.
    return { u"WenQuanYi Micro Hei"_s, u"Noto Sans CJK SC"_s, u"SimSun"_s, u"Microsoft YaHei"_s,
        QGuiApplication::font().family() };
}

// Starting from the application font keeps its other attributes. Only the family list, size and
// weight are replaced.
QFont ReportRenderer::printingFont(double pointSize, bool bold)
{
    QFont font = QGuiApplication::font();
    font.setFamilies(printingFamilies());
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

std::map<QString, Money> ReportRenderer::columnTotals(const ListTable &rows, const QStringList &fields)
{
    std::map<QString, Money> totals;
    for (const QString &field : fields) {
        const int index = rows.fieldIndex(field);
        if (index < 0)
            continue;
        Money sum;
        for (const QVariantList &row : rows.rows)
            if (const auto amount = Money::fromDoubleInRange(row.at(index).toDouble()))
                sum += *amount;
        totals[field] = sum;
    }
    return totals;
}

// Nothing is appended when there are no totals or fewer than two fields. Fields without a total
// stay invalid. The caption goes into the first of them that is not the record-id field. For
// fields [id, 卡号, 金额] with a total of 1234.5 under 金额, the line is [invalid, "合计", 1234.5]. When
// every other column has a total, no caption is written.
void ReportRenderer::appendTotalLine(ListTable &rows, const std::map<QString, Money> &totals)
{
    if (totals.empty() || rows.fields.size() < 2)
        return;
    QVariantList line(rows.fields.size());
    for (int i = 0; i < rows.fields.size(); ++i) {
        const auto total = totals.find(rows.fields.at(i));
        if (total != totals.end())
            line[i] = total->second.toDouble();
    }
    for (int i = 0; i < rows.fields.size(); ++i) {
        if (rows.fields.at(i) != ListReader::RecIdField && !line.at(i).isValid()) {
            line[i] = u"合计"_s;
            break;
        }
    }
    rows.rows.push_back(line);
}

// Sizes of one device, in its pixels.
struct ReportRenderer::Metrics
{
    // Pixels per millimetre across and down.
    double mmX = 1;
    double mmY = 1;
    // The device's size in pixels, which is the printable area of one page.
    double pageWidth = 0;
    double pageHeight = 0;
    QFont titleFont;
    QFont bodyFont;
    QFont smallFont;
    double headerTextHeight = 0; // the page header line, 0 when there is none
    double titleHeight = 0;
    double headingHeight = 0;
    double footerHeight = 0;
    std::vector<double> columnX; // left edge of each column, and the right edge of the last
    std::vector<QFont> cellFonts; // per column
};

ReportRenderer::ReportRenderer(ReportLayout layout, ListTable rows)
    : m_layout(std::move(layout))
    , m_rows(std::move(rows))
{
}

// The picture page appears only at the next layOut.
void ReportRenderer::setPicture(QSizeF size, PicturePainter paint)
{
    m_pictureSize = size;
    m_paintPicture = std::move(paint);
}

// Margins are given in millimetres.
QPageLayout ReportRenderer::pageLayout() const
{
    return QPageLayout(QPageSize(pageSizeOf(m_layout.paper)),
        m_layout.orientation == ReportLayout::Orientation::Landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
        QMarginsF(m_layout.marginLeftMm, m_layout.marginTopMm, m_layout.marginRightMm, m_layout.marginBottomMm),
        QPageLayout::Millimeter);
}

// At 1200 dpi, mmX is 1200 / 25.4 ≈ 47.2 pixels per millimetre. The small font is one point below
// the body but never under 6: a 9-point body gives 8, a 6-point body gives 6. A column's own point
// size is used only when it is above zero.
ReportRenderer::Metrics ReportRenderer::measure(QPaintDevice *device) const
{
    Metrics metrics;
    metrics.mmX = device->logicalDpiX() / MmPerInch;
    metrics.mmY = device->logicalDpiY() / MmPerInch;
    metrics.pageWidth = device->width();
    metrics.pageHeight = device->height();
    metrics.titleFont = reportFont(m_layout.titlePointSize, m_layout.titleBold);
    metrics.bodyFont = reportFont(m_layout.bodyPointSize);
    metrics.smallFont = reportFont(qMax(6.0, m_layout.bodyPointSize - 1));
    for (const ReportColumn &column : m_layout.columns)
        metrics.cellFonts.push_back(column.pointSize > 0 ? reportFont(column.pointSize) : metrics.bodyFont);

    const QFontMetricsF body(metrics.bodyFont, device);
    const QFontMetricsF small(metrics.smallFont, device);
    const QFontMetricsF title(metrics.titleFont, device);
    // Each page header, title or footer takes no height when its text is empty.
    metrics.headerTextHeight = m_layout.pageHeader.isEmpty() ? 0 : small.height() + GapMm * metrics.mmY;
    metrics.titleHeight = m_layout.title.isEmpty() ? 0 : title.height() + 2 * GapMm * metrics.mmY;
    metrics.headingHeight = body.height() + 2 * CellPaddingMm * metrics.mmY;
    metrics.footerHeight = m_layout.pageFooter.isEmpty() ? 0 : small.height() + GapMm * metrics.mmY;

    // Columns wider together than the page shrink in proportion.
    double totalMm = 0;
    for (const ReportColumn &column : m_layout.columns)
        totalMm += qMax(1.0, column.widthMm);
    const double availableMm = metrics.pageWidth / metrics.mmX;
    const double scale = totalMm > availableMm ? availableMm / totalMm : 1.0;
    // A table narrower than the page stands centred under the title.
    double x = totalMm < availableMm ? (availableMm - totalMm) / 2 * metrics.mmX : 0;
    metrics.columnX.push_back(x);
    for (const ReportColumn &column : m_layout.columns) {
        x += qMax(1.0, column.widthMm) * scale * metrics.mmX;
        // The last edge is held inside the device, so the right-hand rule is drawn on the page.
        metrics.columnX.push_back(qMin(x, metrics.pageWidth - 1));
    }
    return metrics;
}

QString ReportRenderer::cellText(int row, const ReportColumn &column) const
{
    return DisplayFormat::formatValue(m_rows.value(row, column.field), column.format);
}

// available is never less than one plain row's height, so a page always has room for a row even
// when the header, title and footer fill it.
int ReportRenderer::layOut(QPaintDevice *device)
{
    const Metrics metrics = measure(device);
    const QFontMetricsF body(metrics.bodyFont, device);
    const double padX = CellPaddingMm * metrics.mmX;
    const double padY = CellPaddingMm * metrics.mmY;
    const double bodyTop = metrics.headerTextHeight + metrics.titleHeight + metrics.headingHeight;
    const double available = qMax(body.height() + 2 * padY, metrics.pageHeight - bodyTop - metrics.footerHeight);

    const int rowCount = int(m_rows.rows.size());
    m_rowHeights.assign(rowCount, body.height() + 2 * padY);
    for (int row = 0; row < rowCount; ++row) {
        // A row is as tall as its tallest cell. A cell that does not wrap adds its font's single
        // line height; a wrapping cell adds its text wrapped to the column width less padding.
        double height = body.height();
        for (int c = 0; c < m_layout.columns.size(); ++c) {
            const ReportColumn &column = m_layout.columns.at(c);
            if (!column.wrap) {
                height = qMax(height, QFontMetricsF(metrics.cellFonts[c], device).height());
                continue;
            }
            const double width = qMax(1.0, metrics.columnX[c + 1] - metrics.columnX[c] - 2 * padX);
            QTextLayout text(cellText(row, column), metrics.cellFonts[c], device);
            height = qMax(height, wrapLines(text, width));
        }
        // A row taller than a page is cut at the page's foot rather than never placed.
        m_rowHeights[row] = qMin(height + 2 * padY, available);
    }

    // A new page starts only when the current page already has rows and either the rowsPerPage
    // limit is reached or the next row does not fit. Every page therefore gets at least one row.
    // With 100 pixels available and rows of 40, 40 and 30, rows 0 and 1 fill the first page and
    // row 2 starts the second.
    m_pages.clear();
    Page page;
    double used = 0;
    for (int row = 0; row < rowCount; ++row) {
        const bool pageFull = m_layout.rowsPerPage > 0 && page.rowCount >= m_layout.rowsPerPage;
        if (page.rowCount > 0 && (pageFull || used + m_rowHeights[row] > available)) {
            m_pages.push_back(page);
            page = Page { row, 0 };
            used = 0;
        }
        used += m_rowHeights[row];
        ++page.rowCount;
    }
    m_pages.push_back(page); // an empty list still prints its heading on one page
    m_picturePage = -1;
    if (m_paintPicture && !m_pictureSize.isEmpty()) {
        // The picture page starts after the last row and holds no rows; paintPage draws the
        // picture on it instead of a table.
        m_picturePage = int(m_pages.size());
        m_pages.push_back(Page{rowCount, 0});
    }
    return int(m_pages.size());
}

// The page layout is set first so the device's width and height are the printable area that layOut
// measures.
int ReportRenderer::pageCount(QPagedPaintDevice *device)
{
    device->setPageLayout(pageLayout());
    return layOut(device);
}

// newPage comes only between pages, since the painter already starts on the first.
void ReportRenderer::print(QPagedPaintDevice *device)
{
    device->setPageLayout(pageLayout());
    layOut(device);
    QPainter painter(device);
    for (int page = 0; page < int(m_pages.size()); ++page) {
        if (page > 0)
            device->newPage();
        paintPage(painter, page);
    }
}

void ReportRenderer::paintPage(QPainter &painter, int pageIndex) const
{
    // A page index outside the last layout draws nothing.
    if (pageIndex < 0 || pageIndex >= int(m_pages.size()))
        return;
    const Metrics metrics = measure(painter.device());
    const Page &page = m_pages.at(pageIndex);
    const double padX = CellPaddingMm * metrics.mmX;
    const double padY = CellPaddingMm * metrics.mmY;
    // The date given by setPrintDate, or today when none is set.
    const QString date = (m_printDate.isValid() ? m_printDate : Clock::today()).toString(Dates::DateFormat);
    // The count includes the picture page. Page numbers passed to expandText are 1-based.
    const int pageCount = int(m_pages.size());
    const double right = metrics.columnX.back();
    // Rules are 0.2 mm wide but at least one pixel.
    const QPen rule(Qt::black, qMax(1.0, 0.2 * metrics.mmX));

    double y = 0;
    if (metrics.headerTextHeight > 0) {
        painter.setFont(metrics.smallFont);
        painter.setPen(Qt::black);
        painter.drawText(QRectF(0, 0, metrics.pageWidth, metrics.headerTextHeight), Qt::AlignLeft | Qt::AlignTop,
            ReportLayout::expandText(m_layout.pageHeader, pageIndex + 1, pageCount, date));
        y += metrics.headerTextHeight;
    }
    if (metrics.titleHeight > 0) {
        painter.setFont(metrics.titleFont);
        painter.drawText(QRectF(0, y, metrics.pageWidth, metrics.titleHeight), Qt::AlignCenter, m_layout.title);
        y += metrics.titleHeight;
    }

    if (pageIndex == m_picturePage) {
        // Scaled into the room under the title, keeping its proportions.
        const QRectF room(0, y, metrics.pageWidth, metrics.pageHeight - y - metrics.footerHeight);
        // The picture is scaled to fit the room, centred across it and placed at its top.
        QSizeF size = m_pictureSize;
        size.scale(room.size(), Qt::KeepAspectRatio);
        painter.save();
        m_paintPicture(painter, QRectF(room.x() + (room.width() - size.width()) / 2, room.y(), size.width(), size.height()));
        painter.restore();
    } else {
        // The heading row, repeated on every page.
        painter.setFont(metrics.bodyFont);
        painter.setPen(rule);
        painter.fillRect(QRectF(metrics.columnX.front(), y, right - metrics.columnX.front(), metrics.headingHeight),
            QColor(235, 235, 235));
        for (int c = 0; c < m_layout.columns.size(); ++c) {
            const QRectF cell(metrics.columnX[c], y, metrics.columnX[c + 1] - metrics.columnX[c], metrics.headingHeight);
            painter.drawRect(cell);
            painter.drawText(cell.adjusted(padX, padY, -padX, -padY), Qt::AlignCenter | Qt::TextSingleLine,
                m_layout.columns.at(c).caption);
        }
        y += metrics.headingHeight;

        // Each cell is clipped to its padded inside. Text of a row cut to page height, or too long
        // for one line, therefore stays inside its box.
        for (int row = page.firstRow; row < page.firstRow + page.rowCount; ++row) {
            const double height = m_rowHeights[row];
            for (int c = 0; c < m_layout.columns.size(); ++c) {
                const ReportColumn &column = m_layout.columns.at(c);
                const QRectF cell(metrics.columnX[c], y, metrics.columnX[c + 1] - metrics.columnX[c], height);
                painter.drawRect(cell);
                const QRectF inner = cell.adjusted(padX, padY, -padX, -padY);
                painter.save();
                painter.setClipRect(inner);
                painter.setFont(metrics.cellFonts[c]);
                const QString text = cellText(row, column);
                if (column.wrap) {
                    QTextLayout lines(text, metrics.cellFonts[c], painter.device());
                    wrapLines(lines, inner.width(), alignmentOf(column.align));
                    lines.draw(&painter, inner.topLeft());
                } else {
                    // A single-line cell too long for its width is cut with an ellipsis on the
                    // right.
                    painter.drawText(inner, int(alignmentOf(column.align) | Qt::AlignVCenter | Qt::TextSingleLine),
                        QFontMetricsF(metrics.cellFonts[c], painter.device()).elidedText(text, Qt::ElideRight, inner.width()));
                }
                painter.restore();
            }
            y += height;
        }
    }

    // The footer sits at the foot of the page, whatever the table used.
    if (metrics.footerHeight > 0) {
        painter.setFont(metrics.smallFont);
        painter.drawText(QRectF(0, metrics.pageHeight - metrics.footerHeight, metrics.pageWidth, metrics.footerHeight),
            Qt::AlignHCenter | Qt::AlignBottom,
            ReportLayout::expandText(m_layout.pageFooter, pageIndex + 1, pageCount, date));
    }
}

// The image's dots per metre are set from dpi, so its logical DPI is dpi; 96 dpi gives 3780 dots
// per metre. The layout is made on an image the size of the printable area, which replaces the
// renderer's pages. The page index is held to the pages that exist.
QImage ReportRenderer::pageImage(int pageIndex, int dpi)
{
    const QPageLayout page = pageLayout();
    const QRect sheet = page.fullRectPixels(dpi);
    const QRect paint = page.paintRectPixels(dpi);
    QImage body(paint.size(), QImage::Format_RGB32);
    body.setDotsPerMeterX(qRound(dpi / 0.0254));
    body.setDotsPerMeterY(qRound(dpi / 0.0254));
    body.fill(Qt::white);
    layOut(&body);
    {
        // The painter is ended with its scope before the image is copied onto the sheet.
        QPainter painter(&body);
        paintPage(painter, qBound(0, pageIndex, int(m_pages.size()) - 1));
    }
    QImage image(sheet.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // The printable area is pasted at the margin offset on a white sheet the size of the whole
    // page.
    painter.drawImage(paint.topLeft(), body);
    return image;
}

// The probe has the printable area's size and resolution, like the image pageImage lays out on.
// Adding its left margin turns the edges into sheet pixels. Only measure runs, so the pages stay
// as they are.
std::vector<double> ReportRenderer::columnEdges(int dpi) const
{
    const QPageLayout page = pageLayout();
    const QRect paint = page.paintRectPixels(dpi);
    QImage probe(paint.size(), QImage::Format_RGB32);
    probe.setDotsPerMeterX(qRound(dpi / 0.0254));
    probe.setDotsPerMeterY(qRound(dpi / 0.0254));
    std::vector<double> edges = measure(&probe).columnX;
    for (double &edge : edges)
        edge += paint.left();
    return edges;
}
