/*
 * Stores note bodies as Qt HTML whose pictures are base64 data URLs inside the text. Both
 * functions register each picture as a document image resource under its full URL. As a result the
 * document resolves the img src from memory instead of trying to load that URL. setHtml() decodes
 * the pictures before loading the HTML; insertImage() encodes the picture as PNG before inserting
 * it.
 */
#include "richtext.h"

#include <QBuffer>
#include <QImage>
#include <QRegularExpression>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextImageFormat>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace RichText {

namespace {

QImage decodeDataUrl(const QString &url)
{
    // Only the ";base64" form is decoded; any other URL gives a null image, which setHtml() skips.
    // QImage::fromData() detects the picture format from its bytes.
    const qsizetype comma = url.indexOf(u',');
    if (comma < 0 || !url.left(comma).endsWith(u";base64"_s))
        return {};
    return QImage::fromData(QByteArray::fromBase64(url.mid(comma + 1).toLatin1()));
}

} // namespace

void setHtml(QTextDocument *document, const QString &html)
{
    // Only double-quoted src attributes are found.
    static const QRegularExpression source(u"src=\"(data:image/[^\"]+)\""_s);
    for (auto match = source.globalMatch(html); match.hasNext();) {
        const QString url = match.next().captured(1);
        const QImage image = decodeDataUrl(url);
        if (!image.isNull())
            document->addResource(QTextDocument::ImageResource, QUrl(url), image);
    }
    document->setHtml(html);
}

void insertImage(QTextEdit *editor, const QImage &image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    const QString url = u"data:image/png;base64,"_s + QString::fromLatin1(png.toBase64());
    editor->document()->addResource(QTextDocument::ImageResource, QUrl(url), image);
    QTextImageFormat format;
    format.setName(url);
    format.setWidth(image.width());
    format.setHeight(image.height());
    editor->textCursor().insertImage(format);
}

} // namespace RichText
