/*
 * Builds an .xls file in memory for the import's tests: a BIFF8 record stream, workbook globals
 * followed by one worksheet, wrapped in a minimal compound file. workbookStream assembles the
 * records. It pads the globals so the stream outgrows the mini-stream cutoff, and it points the
 * sheet entry at the worksheet's byte offset. workbook then writes a 512-byte header, the stream
 * padded to 512-byte sectors, one directory sector and one FAT sector; sector numbers count from
 * the end of the header. Nothing is kept between calls, and each call returns a whole file.
 */
#include "biff8writer.h"

#include <QtEndian>

#include <cstring>

namespace {

constexpr int SectorSize = 512;
constexpr quint32 EndOfChain = 0xFFFFFFFE;
constexpr quint32 FreeSector = 0xFFFFFFFF;
constexpr quint32 FatSector = 0xFFFFFFFD;
constexpr quint32 NoStream = 0xFFFFFFFF;
// A stream below this size would go to the mini stream, which the writer does not make.
constexpr int MiniStreamCutoff = 4096;

void put16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

void put32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

void record(QByteArray &out, quint16 type, const QByteArray &body)
{
    put16(out, type);
    put16(out, quint16(body.size()));
    out.append(body);
}

QByteArray beginOfFile(quint16 kind)
{
    QByteArray body;
    put16(body, 0x0600); // BIFF8
    put16(body, kind);
    put16(body, 0x0DBB);
    put16(body, 0x07CC);
    put32(body, 0);
    put32(body, 0x06);
    return body;
}

// Text as UTF-16, with a byte or a word for its length.
QByteArray unicodeText(const QString &text, bool shortLength)
{
    QByteArray body;
    // The count is characters, not bytes: "Sheet1" gives 1 length byte, the flag byte and 12 bytes
    // of text, 14 in all.
    if (shortLength)
        body.append(char(text.size()));
    else
        put16(body, quint16(text.size()));
    body.append(char(1)); // two bytes a character
    for (const QChar c : text)
        put16(body, c.unicode());
    return body;
}

// Cells are addressed by their row and column index in the list. The dimensions record spans every
// row and the widest row, so rows of 1 and 3 cells give 2 rows by 3 columns.
QByteArray worksheet(const QList<QVariantList> &rows)
{
    QByteArray sheet;
    record(sheet, 0x0809, beginOfFile(0x0010));
    qsizetype columns = 0;
    for (const QVariantList &row : rows)
        columns = std::max(columns, row.size());
    QByteArray dimensions;
    put32(dimensions, 0);
    put32(dimensions, quint32(rows.size()));
    put16(dimensions, 0);
    put16(dimensions, quint16(columns));
    put16(dimensions, 0);
    record(sheet, 0x0200, dimensions);
    for (qsizetype r = 0; r < rows.size(); ++r) {
        for (qsizetype c = 0; c < rows.at(r).size(); ++c) {
            const QVariant &value = rows.at(r).at(c);
            // An invalid QVariant writes no record but still counts toward its row's width.
            if (!value.isValid())
                continue;
            QByteArray cell;
            put16(cell, quint16(r));
            put16(cell, quint16(c));
            put16(cell, 0); // the default format
            // Only a QVariant holding a double becomes a NUMBER record; any other type, an int
            // included, is written as its toString() text.
            if (value.typeId() == QMetaType::Double) {
                const double number = value.toDouble();
                char bytes[8];
                std::memcpy(bytes, &number, 8);
                cell.append(bytes, 8);
                record(sheet, 0x0203, cell); // NUMBER
            } else {
                cell.append(unicodeText(value.toString(), false));
                record(sheet, 0x0204, cell); // LABEL
            }
        }
    }
    record(sheet, 0x000A, {});
    return sheet;
}

QByteArray workbookStream(const QList<QVariantList> &rows)
{
    QByteArray globals;
    record(globals, 0x0809, beginOfFile(0x0005));
    QByteArray codePage;
    put16(codePage, 0x04B0); // UTF-16
    record(globals, 0x0042, codePage);
    // Who wrote it, repeated until the stream is too long for the mini stream.
    while (globals.size() < MiniStreamCutoff)
        record(globals, 0x005C, QByteArray(112, ' '));
    const QByteArray name = unicodeText(QStringLiteral("Sheet1"), true);
    // The worksheet starts right after the globals end. That is their size now, plus this record's
    // 4-byte header, its 4-byte offset and 2 zero bytes, the name, and the 4-byte empty record
    // that closes the globals. With "Sheet1" that is the current size plus 28.
    const int sheetOffset = int(globals.size()) + 4 + 6 + int(name.size()) + 4;
    QByteArray sheetEntry;
    put32(sheetEntry, quint32(sheetOffset));
    sheetEntry.append(char(0));
    sheetEntry.append(char(0));
    sheetEntry.append(name);
    record(globals, 0x0085, sheetEntry);
    record(globals, 0x000A, {});
    return globals + worksheet(rows);
}

// Each entry is 128 bytes: a 64-byte UTF-16 name field, the name's byte length with a terminator
// (18 for "Workbook"), type, colour, two empty siblings, the child, 36 zero bytes, the start
// sector, the size and a zero word.
QByteArray directoryEntry(const QString &name, quint8 type, quint32 child, quint32 start, quint32 size)
{
    QByteArray entry;
    for (const QChar c : name)
        put16(entry, c.unicode());
    entry.append(QByteArray(64 - entry.size(), '\0'));
    put16(entry, quint16(name.isEmpty() ? 0 : (name.size() + 1) * 2));
    entry.append(char(type));
    entry.append(char(1)); // black
    put32(entry, NoStream);
    put32(entry, NoStream);
    put32(entry, child);
    entry.append(QByteArray(16 + 4 + 16, '\0')); // class, state, times
    put32(entry, start);
    put32(entry, size);
    put32(entry, 0);
    return entry;
}

} // namespace

namespace Biff8Writer {

QByteArray workbook(const QList<QVariantList> &rows)
{
    QByteArray stream = workbookStream(rows);
    const quint32 streamSize = quint32(stream.size());
    // The count rounds up. A 4300-byte stream takes 9 sectors and 308 bytes of padding, which puts
    // the directory in sector 9 and the FAT in sector 10.
    const quint32 streamSectors = (streamSize + SectorSize - 1) / SectorSize;
    stream.append(QByteArray(int(streamSectors * SectorSize - streamSize), '\0'));
    const quint32 directorySector = streamSectors;
    const quint32 fatSector = streamSectors + 1;

    QByteArray header("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    header.append(QByteArray(16, '\0'));
    put16(header, 0x003E);
    put16(header, 0x0003);
    put16(header, 0xFFFE);
    put16(header, 9); // 512-byte sectors
    put16(header, 6);
    header.append(QByteArray(6, '\0'));
    put32(header, 0);
    put32(header, 1); // one FAT sector
    put32(header, directorySector);
    put32(header, 0);
    put32(header, MiniStreamCutoff);
    put32(header, EndOfChain);
    put32(header, 0);
    put32(header, EndOfChain);
    put32(header, 0);
    put32(header, fatSector);
    for (int i = 1; i < 109; ++i)
        put32(header, FreeSector);

    // The root owns no sectors and names entry 1, the Workbook stream starting at sector 0, as its
    // child; two empty entries fill out the directory sector.
    QByteArray directory = directoryEntry(QStringLiteral("Root Entry"), 5, 1, EndOfChain, 0);
    directory += directoryEntry(QStringLiteral("Workbook"), 2, NoStream, 0, streamSize);
    for (int i = 0; i < 2; ++i)
        directory += directoryEntry(QString(), 0, NoStream, FreeSector, 0);

    QByteArray fat;
    for (quint32 s = 0; s < streamSectors; ++s)
        put32(fat, s + 1 < streamSectors ? s + 1 : EndOfChain);
    put32(fat, EndOfChain); // the directory
    put32(fat, FatSector);
    while (fat.size() < SectorSize)
        put32(fat, FreeSector);
    return header + stream + directory + fat;
}

} // namespace Biff8Writer
