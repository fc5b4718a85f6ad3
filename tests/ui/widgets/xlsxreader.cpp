/*
 * Parses a .xlsx file held wholly in memory: readArchive walks the zip central directory and
 * stores each entry by name in m_parts, inflated where needed, and readSheet then reads the
 * styles, shared strings and first worksheet parts from that map into m_cells and the row and
 * column counts. The constructor runs them in that order and skips readSheet when the archive
 * fails, so m_valid reports whether the zip was readable. The little-endian readers return 0 when
 * a field lies outside the data, and 0 then fails every later signature check.
 */
#include "xlsxreader.h"

#include <QFile>
#include <QList>
#include <QXmlStreamReader>

#include <zlib.h>

using namespace Qt::StringLiterals;

namespace {

quint32 le32(const QByteArray &data, qsizetype at)
{
    // Reads past the end, or at a negative offset, give 0 instead of touching memory outside the
    // array.
    if (at < 0 || at + 4 > data.size())
        return 0;
    const auto *p = reinterpret_cast<const uchar *>(data.constData() + at);
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

quint16 le16(const QByteArray &data, qsizetype at)
{
    if (at < 0 || at + 2 > data.size())
        return 0;
    const auto *p = reinterpret_cast<const uchar *>(data.constData() + at);
    return quint16(p[0] | p[1] << 8);
}

QByteArray inflateRaw(const QByteArray &compressed, qsizetype size)
{
    QByteArray out(size, Qt::Uninitialized);
    z_stream stream {};
    // Negative window bits select raw deflate with no zlib header, which is how zip stores
    // method-8 data.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return {};
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(compressed.constData()));
    stream.avail_in = uInt(compressed.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    // The output is sized to the entry's declared uncompressed size, and with Z_FINISH any data
    // that does not fit, or is truncated or corrupt, ends without Z_STREAM_END and yields an empty
    // array.
    stream.avail_out = uInt(out.size());
    const int result = inflate(&stream, Z_FINISH);
    inflateEnd(&stream);
    return result == Z_STREAM_END ? out : QByteArray();
}

// "BC12" → column 2 (0-based 54 for "BC"), row 12.
void splitReference(const QString &reference, int &column, int &row)
{
    // Letters fold as base 26 with A=1, so "AA3" gives column 27 and row 3, and the column is
    // 1-based like the row.
    column = 0;
    qsizetype i = 0;
    for (; i < reference.size() && reference[i].isLetter(); ++i)
        column = column * 26 + (reference[i].unicode() - u'A' + 1);
    row = reference.mid(i).toInt();
}

} // namespace

XlsxReader::XlsxReader(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    m_valid = readArchive(file.readAll());
    if (m_valid)
        readSheet();
}

bool XlsxReader::readArchive(const QByteArray &zip)
{
    // The end-of-central-directory record sits within the last 64 KiB.
    qsizetype end = zip.lastIndexOf(QByteArrayLiteral("PK\x05\x06"));
    if (end < 0)
        return false;
    // Offset 10 of the end record holds the total entry count, and offset 16 holds the start of
    // the central directory.
    const quint16 entries = le16(zip, end + 10);
    qsizetype at = le32(zip, end + 16);
    for (int i = 0; i < entries; ++i) {
        // Each central header must start with its signature, so a zero from an out-of-range read
        // stops the walk here as a failure.
        if (le32(zip, at) != 0x02014b50)
            return false;
        const quint16 method = le16(zip, at + 10);
        const quint32 compressedSize = le32(zip, at + 20);
        const quint32 size = le32(zip, at + 24);
        const quint16 nameLength = le16(zip, at + 28);
        const quint16 extraLength = le16(zip, at + 30);
        const quint16 commentLength = le16(zip, at + 32);
        const quint32 localHeader = le32(zip, at + 42);
        const QString name = QString::fromUtf8(zip.mid(at + 46, nameLength));
        // Advance past the fixed 46 bytes and the three variable-length fields to reach the next
        // central header.
        at += 46 + nameLength + extraLength + commentLength;

        if (le32(zip, localHeader) != 0x04034b50)
            return false;
        // The local header's own name and extra lengths at offsets 26 and 28 are used, because
        // they may differ from the central ones.
        const qsizetype dataStart = localHeader + 30 + le16(zip, localHeader + 26) + le16(zip, localHeader + 28);
        const QByteArray data = zip.mid(dataStart, compressedSize);
        if (method == 0)
            m_parts.insert(name, data);
        else if (method == 8)
            m_parts.insert(name, inflateRaw(data, size));
        else
            return false;
    }
    return true;
}

void XlsxReader::readSheet()
{
    // Number formats: custom ones from styles.xml, by their id; cell styles point at them.
    QHash<int, QString> formats { { 0, u"General"_s }, { 1, u"0"_s }, { 2, u"0.00"_s }, { 3, u"#,##0"_s },
        { 4, u"#,##0.00"_s }, { 14, u"m/d/yyyy"_s } };
    // Maps a cell's s attribute, its index into cellXfs, to a number format id.
    QList<int> cellStyleFormats;
    {
        QXmlStreamReader xml(part(u"xl/styles.xml"_s));
        bool inCellXfs = false;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == u"numFmt")
                formats.insert(
                    xml.attributes().value(u"numFmtId"_s).toInt(), xml.attributes().value(u"formatCode"_s).toString());
            // This check runs on start and end tags alike, so the flag drops at the closing
            // cellXfs tag and xf entries from other lists are ignored.
            if (xml.name() == u"cellXfs")
                inCellXfs = xml.isStartElement();
            if (inCellXfs && xml.isStartElement() && xml.name() == u"xf")
                cellStyleFormats << xml.attributes().value(u"numFmtId"_s).toInt();
        }
    }
    QStringList sharedStrings;
    {
        QXmlStreamReader xml(part(u"xl/sharedStrings.xml"_s));
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"si")
                sharedStrings << xml.readElementText(QXmlStreamReader::IncludeChildElements);
        }
    }

    QXmlStreamReader xml(part(u"xl/worksheets/sheet1.xml"_s));
    QString reference;
    QString type;
    int style = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == u"c") {
            reference = xml.attributes().value(u"r"_s).toString();
            type = xml.attributes().value(u"t"_s).toString();
            // A missing s reads as 0, so the cell takes the first cellXfs format, or General when
            // that list is empty.
            style = xml.attributes().value(u"s"_s).toInt();
        } else if (xml.name() == u"v" || xml.name() == u"is") {
            Cell cell;
            const QString value = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            // A missing t attribute or t="n" marks a number, while t="s" makes the value an index
            // into sharedStrings.
            cell.isNumber = type.isEmpty() || type == u"n";
            cell.text = type == u"s" ? sharedStrings.value(value.toInt()) : value;
            cell.formatCode = formats.value(cellStyleFormats.value(style), u"General"_s);
            m_cells.insert(reference, cell);
            int column = 0;
            int row = 0;
            splitReference(reference, column, row);
            // The counts are the largest 1-based row and column seen, so they also cover empty
            // cells before the last filled one.
            m_rowCount = qMax(m_rowCount, row);
            m_columnCount = qMax(m_columnCount, column);
        }
    }
}
