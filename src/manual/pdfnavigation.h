#pragma once

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QString>

// Navigation Qt's PDF writer cannot write: bookmarks (the outline a viewer shows beside the pages)
// and links that jump to a place in the document. Added to a finished PDF as an incremental update,
// so the pages Qt wrote stay byte for byte as they are.
namespace PdfNavigation {

// A place in the document: a page (0-based) and a height on it in points from the page's top.
struct Place
{
    int page = 0;
    qreal top = 0;
};

struct Bookmark
{
    QString title;
    int level = 1; // 1 for a chapter, 2 for a section under the chapter before it
    Place place;
};

// A clickable rectangle on a page, in points from the page's top left corner.
struct Link
{
    int page = 0;
    QRectF area;
    Place target;
};

// The PDF with the bookmarks and links added; an empty array when the PDF is not one Qt wrote
// (no classic cross-reference table, a page without its annotation array).
QByteArray withNavigation(const QByteArray &pdf, const QList<Bookmark> &bookmarks, const QList<Link> &links);

} // namespace PdfNavigation
