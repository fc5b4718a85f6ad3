// Builds the user manual (PDF) from its Markdown source: a contents page with the page of every
// chapter, then the chapters, every page numbered.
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
    int page = 0; // 0-based page in the body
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

QList<Chapter> chaptersOf(QTextDocument &document, qreal pageHeight)
{
    QList<Chapter> chapters;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() != 1)
            continue;
        const qreal top = document.documentLayout()->blockBoundingRect(block).top();
        chapters.append({ block.text(), int(top / pageHeight) });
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

    QPdfWriter writer(arguments.at(2));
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
    return painter.end() ? 0 : 1;
}
