/*
 * Adds bookmarks and clickable links to a finished PDF as an incremental update, leaving the
 * original bytes untouched. It finds the trailer, the page tree and the catalog by searching the
 * text. Link annotations are appended to each page's existing annotation array, which must be an
 * indirect object. A two-level outline is built, and a new version of the catalog points to it.
 * New and replaced objects go after the old end of the file, followed by their own cross-reference
 * section and a trailer whose /Prev chains to the old one. Any piece that cannot be found yields
 * an empty result.
 */
#include "pdfnavigation.h"

#include <QRegularExpression>

#include <map>
#include <optional>

using namespace Qt::StringLiterals;

namespace PdfNavigation {

namespace {

// One entry of the page tree: its object, its height for flipping top-down places into PDF's
// bottom-up y, and its annotation array.
struct PageInfo
{
    int object = 0;
    qreal height = 0;
    int annotations = 0; // the object holding the page's annotation array
};

// Fixed notation with two decimals, so a coordinate never comes out in exponent form.
QByteArray number(qreal value)
{
    return QByteArray::number(value, 'f', 2);
}

// A text string as PDF wants Unicode: UTF-16BE with its byte order mark, in hex.
QByteArray textString(const QString &text)
{
    // Each UTF-16 unit becomes four hex digits, so "A" (0x41) becomes 0041 and a surrogate pair
    // becomes its two units.
    QByteArray hex = "<FEFF";
    for (const QChar c : text)
        hex += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
    return hex + '>';
}

std::optional<int> capturedInt(const QString &pattern, const QByteArray &text)
{
    // Latin-1 maps every byte to one character, so binary stream bytes cannot upset the search;
    // only the first match's first group counts.
    const auto match = QRegularExpression(pattern).match(QString::fromLatin1(text));
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toInt();
}

// The text between "N 0 obj" and "endobj".
QByteArray objectBody(const QByteArray &pdf, int object)
{
    // The leading newline keeps object 12 from matching inside "112 0 obj".
    const QByteArray head = '\n' + QByteArray::number(object) + " 0 obj";
    const qsizetype start = pdf.indexOf(head);
    if (start < 0)
        return {};
    const qsizetype bodyStart = start + head.size();
    const qsizetype end = pdf.indexOf("endobj", bodyStart);
    return end < 0 ? QByteArray() : pdf.mid(bodyStart, end - bodyStart).trimmed();
}

QList<int> references(const QByteArray &text)
{
    QList<int> objects;
    static const QRegularExpression reference(u"(\\d+)\\s+0\\s+R"_s);
    for (const auto &match : reference.globalMatch(QString::fromLatin1(text)))
        objects << match.captured(1).toInt();
    return objects;
}

QList<PageInfo> pagesOf(const QByteArray &pdf)
{
    // Only the first /Pages node and its direct /Kids are read; pages of nested page-tree nodes
    // are not followed.
    const qsizetype pagesAt = pdf.indexOf("/Type /Pages");
    const qsizetype kidsAt = pdf.indexOf("/Kids", pagesAt);
    const qsizetype open = pdf.indexOf('[', kidsAt);
    const qsizetype close = pdf.indexOf(']', open);
    if (pagesAt < 0 || kidsAt < 0 || open < 0 || close < 0)
        return {};
    QList<PageInfo> pages;
    for (const int object : references(pdf.mid(open + 1, close - open - 1))) {
        const QByteArray body = objectBody(pdf, object);
        // The MediaBox's fourth number, its top edge, serves as the page height.
        const auto box = QRegularExpression(u"/MediaBox\\s*\\[\\s*[-\\d.]+\\s+[-\\d.]+\\s+[-\\d.]+\\s+([-\\d.]+)"_s)
                             .match(QString::fromLatin1(body));
        const std::optional<int> annotations = capturedInt(u"/Annots\\s+(\\d+)\\s+0\\s+R"_s, body);
        // A single page without an indirect /Annots makes the whole list empty, and with it the
        // whole update.
        if (!box.hasMatch() || !annotations)
            return {};
        pages.append({ object, box.captured(1).toDouble(), *annotations });
    }
    return pages;
}

} // namespace

QByteArray withNavigation(const QByteArray &pdf, const QList<Bookmark> &bookmarks, const QList<Link> &links)
{
    // The last trailer describes the newest state of the file.
    const qsizetype trailerAt = pdf.lastIndexOf("trailer");
    if (trailerAt < 0)
        return {};
    const QByteArray trailer = pdf.mid(trailerAt);
    // /Size is the first unused object number, where the new objects start; startxref becomes the
    // update's /Prev.
    const std::optional<int> size = capturedInt(u"/Size\\s+(\\d+)"_s, trailer);
    const std::optional<int> root = capturedInt(u"/Root\\s+(\\d+)\\s+0\\s+R"_s, trailer);
    const std::optional<int> info = capturedInt(u"/Info\\s+(\\d+)\\s+0\\s+R"_s, trailer);
    const std::optional<int> previous = capturedInt(u"startxref\\s+(\\d+)"_s, trailer);
    const QList<PageInfo> pages = pagesOf(pdf);
    const QByteArray catalog = objectBody(pdf, root.value_or(0));
    // The catalog must end in ">>" because the outline entries are spliced in just before it.
    if (!size || !root || !previous || pages.isEmpty() || !catalog.endsWith(">>"))
        return {};

    const auto destination = [&pages](const Place &place) -> QByteArray {
        // An out-of-range page is clamped to the first or last page. For a page 842 high, a top of
        // 100 gives /XYZ 0 742.00, with the zoom left unchanged.
        const PageInfo &page = pages.at(qBound(0, place.page, int(pages.size()) - 1));
        return "[" + QByteArray::number(page.object) + " 0 R /XYZ 0 " + number(page.height - place.top) + " null]";
    };

    // A std::map keeps the objects sorted by number, which lets the xref below group consecutive
    // numbers.
    std::map<int, QByteArray> objects; // written in the update, new ones and new versions
    int next = *size;

    // Links: an annotation each, listed in its page's annotation array.
    std::map<int, QList<int>> pageLinks;
    for (const Link &link : links) {
        // Links on pages the file does not have are dropped.
        if (link.page < 0 || link.page >= pages.size())
            continue;
        const qreal height = pages.at(link.page).height;
        const int object = next++;
        objects[object] = "<< /Type /Annot /Subtype /Link /Border [0 0 0] /Rect [" + number(link.area.left()) + ' '
            + number(height - link.area.bottom()) + ' ' + number(link.area.right()) + ' '
            + number(height - link.area.top()) + "] /Dest " + destination(link.target) + " >>";
        pageLinks[link.page] << object;
    }
    for (const auto &[page, annotations] : pageLinks) {
        QByteArray array = "[";
        // The page's existing entries are kept and the new ones appended; the array is rewritten
        // under its own number, so this version supersedes the old one.
        for (const int object : references(objectBody(pdf, pages.at(page).annotations)) + annotations)
            array += ' ' + QByteArray::number(object) + " 0 R";
        objects[pages.at(page).annotations] = array + " ]";
    }

    // The outline: chapters at the top, each with its sections below it, closed.
    if (!bookmarks.isEmpty()) {
        // The outline takes the next number, then each bookmark takes one in order, so items.at(i)
        // is bookmark i's object.
        const int outline = next++;
        QList<int> items;
        for (qsizetype i = 0; i < bookmarks.size(); ++i)
            items << next++;
        // A section's parent is the nearest earlier level-1 bookmark. A section before any
        // chapter, like every level-1 entry, sits at the top level, so the first bookmark always
        // gives chapters at least one entry.
        const auto parentOf = [&](qsizetype i) -> qsizetype {
            if (bookmarks.at(i).level < 2)
                return -1;
            for (qsizetype j = i - 1; j >= 0; --j) {
                if (bookmarks.at(j).level < 2)
                    return j;
            }
            return -1;
        };
        const auto siblingsOf = [&](qsizetype parent) {
            QList<qsizetype> siblings;
            for (qsizetype i = 0; i < bookmarks.size(); ++i) {
                if (parentOf(i) == parent)
                    siblings << i;
            }
            return siblings;
        };
        const QList<qsizetype> chapters = siblingsOf(-1);
        for (qsizetype i = 0; i < bookmarks.size(); ++i) {
            const qsizetype parent = parentOf(i);
            const QList<qsizetype> siblings = siblingsOf(parent);
            const qsizetype at = siblings.indexOf(i);
            QByteArray item = "<< /Title " + textString(bookmarks.at(i).title) + " /Parent "
                + QByteArray::number(parent < 0 ? outline : items.at(parent)) + " 0 R";
            if (at > 0)
                item += " /Prev " + QByteArray::number(items.at(siblings.at(at - 1))) + " 0 R";
            if (at + 1 < siblings.size())
                item += " /Next " + QByteArray::number(items.at(siblings.at(at + 1))) + " 0 R";
            const QList<qsizetype> children = siblingsOf(i);
            // A negative /Count shows the item closed, with that many children hidden.
            if (!children.isEmpty()) {
                item += " /First " + QByteArray::number(items.at(children.first())) + " 0 R /Last "
                    + QByteArray::number(items.at(children.last())) + " 0 R /Count -"
                    + QByteArray::number(children.size());
            }
            objects[items.at(i)] = item + " /Dest " + destination(bookmarks.at(i).place) + " >>";
        }
        objects[outline] = "<< /Type /Outlines /First " + QByteArray::number(items.at(chapters.first()))
            + " 0 R /Last " + QByteArray::number(items.at(chapters.last())) + " 0 R /Count "
            + QByteArray::number(chapters.size()) + " >>";
        // chopped(2) drops the closing ">>", which the new entries then replace.
        objects[*root] = catalog.chopped(2) + "/Outlines " + QByteArray::number(outline)
            + " 0 R\n/PageMode /UseOutlines\n>>";
    }

    QByteArray out = pdf;
    // The newline makes the first appended "N 0 obj" start its own line.
    if (!out.endsWith('\n'))
        out += '\n';
    std::map<int, qsizetype> offsets;
    for (const auto &[object, body] : objects) {
        offsets[object] = out.size();
        out += QByteArray::number(object) + " 0 obj\n" + body + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n";
    // Consecutive numbers share one subsection: objects 40, 41, 42 and 45 give "40 3" and "45 1".
    // Each entry is a 10-digit offset, generation 00000 and "n".
    for (auto run = offsets.begin(); run != offsets.end();) {
        auto end = run;
        int count = 0;
        while (end != offsets.end() && end->first == run->first + count) {
            ++end;
            ++count;
        }
        out += QByteArray::number(run->first) + ' ' + QByteArray::number(count) + '\n';
        for (; run != end; ++run)
            out += QByteArray::number(run->second).rightJustified(10, '0') + " 00000 n \n";
    }
    // The new /Size is one past the highest number handed out.
    out += "trailer\n<< /Size " + QByteArray::number(next) + " /Root " + QByteArray::number(*root) + " 0 R";
    if (info)
        out += " /Info " + QByteArray::number(*info) + " 0 R";
    out += " /Prev " + QByteArray::number(*previous) + " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

} // namespace PdfNavigation
