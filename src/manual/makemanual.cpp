// Builds the user manual (PDF) from its Markdown source: a contents page with the page of every
// chapter, each line a link to it, then the chapters, every page numbered, and bookmarks for the
// chapters and their sections.
#include "pdfnavigation.h"

#include <QBuffer>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QAbstractTextDocumentLayout>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

struct Chapter
{
    QString title;
    int level = 1; // 1 for a chapter, 2 for a section
    int page = 0; // 0-based page in the body
    qreal top = 0; // on that page, in the writer's units
};

// WenQuanYi Micro Hei rather than Noto CJK: Qt's PDF writer names each glyph by one code point, and
// Noto shares glyphs such as 月's with a Kangxi radical, so its text would search as ⽉ and lose digits.
QFont manualFont(qreal pointSize)
{
    QFont font;
    font.setFamilies({ u"WenQuanYi Micro Hei"_s, u"Noto Sans CJK SC"_s });
    font.setPointSizeF(pointSize);
    return font;
}

void prepare(QTextDocument &document, QPdfWriter &writer, const QSizeF &page)
{
    document.documentLayout()->setPaintDevice(&writer);
    const QFont font = manualFont(10.5);
    document.setDefaultFont(font);
    document.setPageSize(page);
    document.setDocumentMargin(0);
}

// The headings of the levels up to `deepest`.
QList<Chapter> chaptersOf(QTextDocument &document, qreal pageHeight, int deepest = 1)
{
    QList<Chapter> chapters;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const int level = block.blockFormat().headingLevel();
        if (level < 1 || level > deepest)
            continue;
        const qreal top = document.documentLayout()->blockBoundingRect(block).top();
        const int page = int(top / pageHeight);
        chapters.append({ block.text(), level, page, top - page * pageHeight });
    }
    return chapters;
}

QString contentsHtml(const QString &title, const QList<Chapter> &chapters, int firstBodyPage)
{
    QString html = u"<h1 align=\"center\">"_s + title.toHtmlEscaped()
        + u"</h1><p align=\"center\">目录</p><table width=\"100%\" cellpadding=\"4\">"_s;
    for (const Chapter &chapter : chapters) {
        html += u"<tr><td>"_s + chapter.title.toHtmlEscaped() + u"</td><td align=\"right\">"_s
            + QString::number(chapter.page + firstBodyPage) + u"</td></tr>"_s;
    }
    return html + u"</table>"_s;
}

int pages(QTextDocument &document)
{
    return document.pageCount();
}

void paint(QPainter &painter, QPdfWriter &writer, QTextDocument &document, const QSizeF &page, int &pageNumber,
    bool &first)
{
    const int count = pages(document);
    for (int p = 0; p < count; ++p) {
        if (!first)
            writer.newPage();
        first = false;
        painter.save();
        painter.translate(0, -p * page.height());
        document.drawContents(&painter, QRectF(0, p * page.height(), page.width(), page.height()));
        painter.restore();
        painter.setFont(manualFont(9));
        painter.drawText(QRectF(0, page.height(), page.width(), writer.height() - page.height()),
            Qt::AlignHCenter | Qt::AlignBottom, u"第 %1 页"_s.arg(++pageNumber));
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 3) {
        std::fputs("usage: makemanual SOURCE.md OUTPUT.pdf\n", stderr);
        return 2;
    }
    QFile source(arguments.at(1));
    if (!source.open(QIODevice::ReadOnly)) {
        std::fputs("makemanual: cannot read the source\n", stderr);
        return 1;
    }
    const QString markdown = QString::fromUtf8(source.readAll());

    QBuffer written;
    written.open(QIODevice::WriteOnly);
    QPdfWriter writer(&written);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(20, 20, 20, 15), QPageLayout::Millimeter);
    writer.setResolution(300);
    writer.setTitle(u"卢摩信用卡管理软件 使用手册"_s);
    writer.setCreator(u"LumoCreditCard"_s);
    // Room at the foot of every page for its number.
    const QSizeF page(writer.width(), writer.height() - writer.resolution() / 3);

    QTextDocument body;
    prepare(body, writer, page);
    body.setMarkdown(markdown);
    // Every chapter starts on a page of its own.
    for (QTextBlock block = body.begin().next(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() != 1)
            continue;
        QTextBlockFormat format = block.blockFormat();
        format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        QTextCursor(block).setBlockFormat(format);
    }
    const QList<Chapter> chapters = chaptersOf(body, page.height());
    const QList<Chapter> headings = chaptersOf(body, page.height(), 2);

    // The contents may take more than one page; their length moves the chapters' numbers.
    QTextDocument contents;
    prepare(contents, writer, page);
    int contentsPages = 1;
    for (int round = 0; round < 3; ++round) {
        contents.setHtml(contentsHtml(u"卢摩信用卡管理软件 使用手册"_s, chapters, contentsPages + 1));
        if (pages(contents) == contentsPages)
            break;
        contentsPages = pages(contents);
    }

    QPainter painter(&writer);
    int pageNumber = 0;
    bool first = true;
    paint(painter, writer, contents, page, pageNumber, first);
    paint(painter, writer, body, page, pageNumber, first);
    if (!painter.end())
        return 1;

    // Places on the sheet in points: the writer's units scaled, moved by the margins.
    const qreal points = 72.0 / writer.resolution();
    const QPointF margin = writer.pageLayout().paintRect(QPageLayout::Point).topLeft();
    const auto placeOf = [&](int bodyPage, qreal top) {
        return PdfNavigation::Place { contentsPages + bodyPage, margin.y() + top * points };
    };
    QList<PdfNavigation::Bookmark> bookmarks;
    for (const Chapter &heading : headings)
        bookmarks.append({ heading.title, heading.level, placeOf(heading.page, heading.top) });
    // Each line of the contents leads to its chapter.
    QList<PdfNavigation::Link> links;
    QTextBlock line = contents.begin();
    for (const Chapter &chapter : chapters) {
        while (line.isValid() && line.text() != chapter.title)
            line = line.next();
        if (!line.isValid())
            break;
        const QRectF area = contents.documentLayout()->blockBoundingRect(line);
        const int contentsPage = int(area.top() / page.height());
        const qreal top = area.top() - contentsPage * page.height();
        links.append({ contentsPage,
            QRectF(margin.x(), margin.y() + top * points, page.width() * points, area.height() * points),
            placeOf(chapter.page, chapter.top) });
        line = line.next();
    }
    const QByteArray pdf = PdfNavigation::withNavigation(written.data(), bookmarks, links);
    QFile output(arguments.at(2));
    if (pdf.isEmpty() || !output.open(QIODevice::WriteOnly) || output.write(pdf) != pdf.size()) {
        std::fputs("makemanual: cannot write the manual\n", stderr);
        return 1;
    }
    return 0;
}
