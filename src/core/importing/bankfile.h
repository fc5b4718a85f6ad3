#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QIODevice;

// A line of the file that could not be read as a row, with the reason.
struct RefusedLine
{
    int line = 0;
    QString reason;

    bool operator==(const RefusedLine &) const = default;
};

// A bank's export as a table of texts: the lines above the heading (a title, account details), the
// heading row and the rows below it, each with the line number the user sees in the file (1-based),
// the lines left out, and the blank lines below the heading.
struct BankTable
{
    QList<QStringList> preamble;
    QList<int> preambleLines;
    QStringList headings;
    int headingLine = 0;
    QList<QStringList> rows;
    QList<int> lineNumbers;
    QList<RefusedLine> refused;
    QList<int> blankLines;
};

// Reads a bank export: ".xlsx" (the first worksheet), ".xls" (the first worksheet of an Excel 97-2003
// workbook) or CSV text in UTF-8 (with or without a byte order mark) or GB18030. Blank lines are
// skipped. The heading is the line among the first HeadingSearchLines whose cells best match the
// headings banks write (the first line when none does). Throws std::runtime_error with a Chinese message
// when the file cannot be read, or when it goes beyond one of the limits below: a bank export is
// small, and anything past them is refused before it takes the memory it asks for.
namespace BankFile {

constexpr int MaxRows = 1'000'000;
constexpr int MaxColumns = 1'000; // fewer when the worksheet declares fewer
constexpr int MaxCellText = 10'000; // characters
constexpr qint64 MaxUnpacked = 256 * 1024 * 1024; // bytes of a file, or of a workbook inflated
constexpr qint64 MaxLineBytes = 1024 * 1024; // a CSV line, or a run of text between XML tags
constexpr qint64 MaxTableBytes = 128 * 1024 * 1024; // the texts read, as held in memory
constexpr int HeadingSearchLines = 30;

BankTable read(const QString &path);
// CSV text already in memory; the encoding is found as for a file.
BankTable readCsv(const QByteArray &data);
BankTable readCsv(QIODevice &device);
BankTable readXlsx(const QString &path);
BankTable readXls(const QString &path);

// Makes the line `line` of the file the heading: the lines above it become the preamble, those
// below it the rows. False when no line of the table starts there.
bool setHeadingLine(BankTable &table, int line);
// The lines a user may choose as the heading: those of the preamble, the heading and the rows up to
// HeadingSearchLines in all.
QList<int> headingChoices(const BankTable &table);

} // namespace BankFile
