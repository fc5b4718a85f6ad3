/*
 * Checks how ReportRenderer splits rows into pages and paints them, what it writes to PDF, and how
 * ReportPreview's toolbar steps, zooms and saves. cardReport gives a Letter landscape layout with
 * four columns, the last of them wrapping, and rows builds matching tables with an optional long
 * remark. The layout tests measure against pageImage, a 100 dpi surface, and read results from
 * renderer.pages(). The PDF tests count page objects with pdfPages. One also runs the pdftotext
 * and pdfimages tools, so they must be on the path.
 */
#include "reports/displayformat.h"
#include "widgets/reportpreview.h"
#include "widgets/reportrenderer.h"

#include "kittestsupport.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QPrintPreviewWidget>
#include <QLabel>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// Widths are in millimetres. Overdraft uses the Amount format, and Remark is the only wrapping
// column. The footer's [Page], [Pages] and [Date] are filled per page.
ReportLayout cardReport()
{
    ReportLayout layout;
    layout.paper = ReportLayout::Paper::Letter;
    layout.orientation = ReportLayout::Orientation::Landscape;
    layout.title = u"帐户列表"_s;
    layout.pageFooter = u"第[Page]页 共[Pages]页 打印日期：[Date]"_s;
    layout.columns = {
        { u"序号"_s, u"RecID"_s, 15, ReportColumn::Align::Center },
        { u"帐户名称"_s, u"CardName"_s, 40 },
        { u"卡片额度"_s, u"Overdraft"_s, 30, ReportColumn::Align::Right, DisplayFormat::Amount },
        { u"备注"_s, u"Remark"_s, 60, ReportColumn::Align::Left, {}, true },
    };
    return layout;
}

// Row i is named with i+1 and has Overdraft 1000.5 × i, so row 0 gives 0 and row 2 gives 2001.
// Only longRemarkRow gets a remark repeated 60 times, to wrap over many lines; -1 means no such
// row.
ListTable rows(int count, int longRemarkRow = -1)
{
    ListTable table;
    table.fields = { u"CardName"_s, u"Overdraft"_s, u"Remark"_s };
    for (int i = 0; i < count; ++i) {
        const QString remark = i == longRemarkRow ? QString(u"很长的备注文字，"_s).repeated(60) : u"备注"_s;
        table.rows.push_back({ u"工商银行信用卡%1"_s.arg(i + 1), 1000.5 * i, remark });
    }
    return table;
}

// Device pixels of one page's printable area at 100 dpi.
QImage pageImage(const ReportRenderer &renderer)
{
    // 100 / 0.0254 is about 3937 dots per metre, so fonts drawn on the image measure as at 100
    // dpi, matching the paint rectangle.
    const QRect paint = renderer.pageLayout().paintRectPixels(100);
    QImage image(paint.size(), QImage::Format_RGB32);
    image.setDotsPerMeterX(qRound(100 / 0.0254));
    image.setDotsPerMeterY(qRound(100 / 0.0254));
    image.fill(Qt::white);
    return image;
}

int pdfPages(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray pdf = file.readAll();
    // Matches only where "/Page" is followed by a newline, return, space or slash. The page tree's
    // "/Type /Pages" has an "s" there, so it is not counted. A file that cannot be opened gives
    // -1.
    return int(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page ")
        + pdf.count("/Type /Page/"));
}

} // namespace

class ReportTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;

private Q_SLOTS:
    void rowsBreakIntoPagesEachWithTheHeading()
    {
        // 200 rows with the tall remark at row 90; the fixed print date keeps the footer the same
        // on every run.
        ReportRenderer renderer(cardReport(), rows(200, 90));
        renderer.setPrintDate(QDate(2024, 5, 31));
        QImage image = pageImage(renderer);
        // layOut measures on the image and returns the page count.
        const int pageCount = renderer.layOut(&image);
        QVERIFY(pageCount > 3);

        // Every row once, in order; full pages except the last.
        int next = 0;
        for (const ReportRenderer::Page &page : renderer.pages()) {
            QCOMPARE(page.firstRow, next);
            QVERIFY(page.rowCount > 0);
            next += page.rowCount;
        }
        QCOMPARE(next, 200);
        // Plain rows fill pages evenly; the page with the tall wrapped row holds fewer.
        // The page before it ends early when the tall row does not fit on it.
        const int perPage = renderer.pages().front().rowCount;
        for (const ReportRenderer::Page &page : renderer.pages()) {
            const int end = page.firstRow + page.rowCount;
            // The page holding row 90 is short. A page ending right at 90 and the last page may
            // also be short, so they are skipped.
            if (page.firstRow <= 90 && 90 < end)
                QVERIFY(page.rowCount < perPage);
            else if (end != 90 && &page != &renderer.pages().back())
                QCOMPARE(page.rowCount, perPage);
        }

        // The grey heading band sits at the same height on the first and the last page.
        auto headingRowOf = [&](int pageIndex) {
            // Each page is repainted on white. The scan goes down a column at a quarter of the
            // width, inside the first columns, to the first pixel of the grey heading.
            image.fill(Qt::white);
            QPainter painter(&image);
            renderer.paintPage(painter, pageIndex);
            painter.end();
            const int x = image.width() / 4;
            for (int y = 0; y < image.height(); ++y) {
                if (image.pixelColor(x, y) == QColor(235, 235, 235))
                    return y;
            }
            return -1;
        };
        const int firstHeading = headingRowOf(0);
        QVERIFY(firstHeading > 0);
        QCOMPARE(headingRowOf(pageCount - 1), firstHeading);
        QCOMPARE(headingRowOf(pageCount / 2), firstHeading);
    }

    void wrappedColumnBreaksAWordLongerThanItsWidth()
    {
        // Every row gets the same remark; the helper returns the row count of the first page.
        // Fewer rows means taller rows, that is, the remark wrapped.
        const auto rowsPerPage = [](const QString &remark) {
            ListTable table = rows(100);
            for (QVariantList &row : table.rows)
                row[2] = remark;
            ReportRenderer renderer(cardReport(), table);
            QImage image = pageImage(renderer);
            renderer.layOut(&image);
            return renderer.pages().front().rowCount;
        };
        const int oneLine = rowsPerPage(u"备注"_s);
        // Without spaces, a word far longer than 60 mm must still break; the card numbers wrap at
        // their spaces.
        QVERIFY(rowsPerPage(u"zhangsan.personal2024.example.com."_s.repeated(6)) < oneLine);
        QVERIFY(rowsPerPage(u"6222 0212 3456 7890 "_s.repeated(10)) < oneLine);
    }

    void pdfFileHoldsEveryPageAndACjkFont()
    {
        ReportRenderer renderer(cardReport(), rows(120));
        const QString path = dir.filePath(u"pages.pdf"_s);
        int expected = 0;
        {
            QPdfWriter writer(path);
            writer.setResolution(300);
            // The count is taken for this device before printing, and the file must then hold
            // exactly that many page objects.
            expected = renderer.pageCount(&writer);
            renderer.print(&writer);
            // The writer takes its orientation and paper size from the layout.
            QCOMPARE(writer.pageLayout().orientation(), QPageLayout::Landscape);
            QCOMPARE(writer.pageLayout().pageSize().id(), QPageSize::Letter);
        }
        QVERIFY(expected > 1);
        QCOMPARE(pdfPages(path), expected);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray pdf = file.readAll();
        QVERIFY2(pdf.contains("CJK") || pdf.contains("WenQuanYi") || pdf.contains("Sim"),
            "the Chinese text needs a CJK font embedded");
    }

    void pdfTextAndChartSearchAsPrinted()
    {
        const QString shown = u"月页人民币用 F1 UTF-8 或 GB18030"_s;
        ListTable table = rows(1);
        table.rows.front()[0] = shown;
        ReportLayout layout = cardReport();
        // 120 mm gives the mixed Chinese and Latin name room on one line, so pdftotext returns it
        // whole.
        layout.columns[1].widthMm = 120;
        ReportPreview preview(layout, table);
        preview.renderer().setPicture(QSizeF(400, 200), [](QPainter &painter, const QRectF &target) {
            painter.setFont(ReportRenderer::printingFont(12));
            painter.drawRect(target);
            painter.drawText(target, Qt::AlignCenter, u"图表人民币 12月"_s);
        });
        const QString path = dir.filePath(u"text.pdf"_s);
        // An empty string is the success result.
        QCOMPARE(preview.saveAsPdf(path), QString());

        QProcess text;
        // "-" makes pdftotext write to standard output.
        text.start(u"pdftotext"_s, { path, u"-"_s });
        QVERIFY(text.waitForFinished(-1));
        const QString extracted = QString::fromUtf8(text.readAllStandardOutput());
        QVERIFY2(extracted.contains(shown), qPrintable(extracted));
        QVERIFY2(extracted.contains(u"图表人民币 12月"_s), qPrintable(extracted));
        // The chart is drawn, not pasted in as a picture.
        QProcess images;
        images.start(u"pdfimages"_s, { u"-list"_s, path });
        QVERIFY(images.waitForFinished(-1));
        // pdfimages -list prints two header lines plus one line per image, so exactly 2 lines
        // means no embedded image.
        QCOMPARE(QString::fromUtf8(images.readAllStandardOutput()).trimmed().split(u'\n').size(), 2);
    }

    void anEmptyListPrintsOnePageWithItsHeading()
    {
        ReportRenderer renderer(cardReport(), rows(0));
        QImage image = pageImage(renderer);
        // Even with no rows there is one page, holding zero rows.
        QCOMPARE(renderer.layOut(&image), 1);
        QCOMPARE(renderer.pages().front().rowCount, 0);
    }

    void previewTakesTheFontSizeOfItsScreen()
    {
        QWidget screen;
        QFont font = screen.font();
        font.setPointSize(13);
        screen.setFont(font);
        // Parented to the screen, the preview takes its 13-point size.
        ReportPreview preview(cardReport(), rows(1), &screen);
        QCOMPARE(preview.font().pointSize(), 13);
    }

    void previewStepsZoomsAndSaves()
    {
        MessageRecorder messages;
        ReportPreview preview(cardReport(), rows(150));
        preview.show();
        QCOMPARE(preview.windowTitle(), u"报表预览"_s);
        QVERIFY(preview.pageCount() > 2);
        QCOMPARE(preview.currentPage(), 1);

        struct Button
        {
            QString caption;
            QString hint;
        };
        // Captions are matched with their spaces. The close button is looked up, but its tooltip
        // is not checked.
        const Button buttons[] = {
            { u"打 印"_s, u"打印报表"_s },
            { u"全 页"_s, u"整页预览报表"_s },
            { u"全 窗"_s, u"按窗口大小预览报表"_s },
            { u"100%"_s, u"按100%比例预览报表"_s },
            { u"首 页"_s, u"第一页"_s },
            { u"前 页"_s, u"前一页"_s },
            { u"后 页"_s, u"下一页"_s },
            { u"末 页"_s, u"最后一页"_s },
            { u" 关 闭 "_s, u"关闭预览窗口"_s },
        };
        for (const Button &button : buttons) {
            QToolButton *tool = preview.button(button.caption);
            QVERIFY2(tool, qPrintable(button.caption));
            if (button.caption != u" 关 闭 "_s)
                QCOMPARE(tool->toolTip(), button.hint);
        }

        // The zoom buttons are exclusive: whole page is checked at first, and each click unchecks
        // the others.
        QVERIFY(preview.button(u"全 页"_s)->isChecked());
        preview.button(u"100%"_s)->click();
        QVERIFY(preview.button(u"100%"_s)->isChecked());
        QVERIFY(!preview.button(u"全 页"_s)->isChecked());
        preview.button(u"全 窗"_s)->click();
        QVERIFY(preview.button(u"全 窗"_s)->isChecked());
        QVERIFY(!preview.button(u"100%"_s)->isChecked());

        preview.button(u"后 页"_s)->click();
        QCOMPARE(preview.currentPage(), 2);
        preview.button(u"末 页"_s)->click();
        QCOMPARE(preview.currentPage(), preview.pageCount());
        // On the last page the current page equals the count, so %1 fills both numbers.
        QCOMPARE(preview.findChild<QStatusBar *>()->findChild<QLabel *>()->text(),
                 u"第 %1 页，共 %1 页"_s.arg(preview.pageCount()));
        // Next on the last page stays put; stepping is clamped.
        preview.button(u"后 页"_s)->click();
        QCOMPARE(preview.currentPage(), preview.pageCount());
        preview.button(u"前 页"_s)->click();
        QCOMPARE(preview.currentPage(), preview.pageCount() - 1);
        preview.button(u"首 页"_s)->click();
        QCOMPARE(preview.currentPage(), 1);

        // A non-ASCII file name also has to save.
        const QString path = dir.filePath(u"预览.pdf"_s);
        QCOMPARE(preview.saveAsPdf(path), QString());
        QCOMPARE(pdfPages(path), preview.pageCount());

        preview.button(u" 关 闭 "_s)->click();
        QVERIFY(!preview.isVisible());
        QVERIFY(messages.messages.isEmpty());
    }
};

QTEST_MAIN(ReportTest)
#include "report_test.moc"
