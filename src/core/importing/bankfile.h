#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A bank's export as a table of texts: the heading row and the rows below it, each with the line
// number the user sees in the file (1-based, the heading included).
struct BankTable
{
    QStringList headings;
    QList<QStringList> rows;
    QList<int> lineNumbers;
};

// Reads a bank export: ".xlsx" (the first worksheet) or CSV text in UTF-8 (with or without a byte
// order mark) or GB18030. Blank lines are skipped. Throws std::runtime_error with a Chinese message
// when the file cannot be read.
namespace BankFile {

BankTable read(const QString &path);
// CSV text already in memory; the encoding is guessed as for a file.
BankTable readCsv(const QByteArray &data);
BankTable readXlsx(const QString &path);

// The fields of one CSV line: commas or tabs, double quotes around fields with "" inside.
QList<QStringList> splitCsv(const QString &text);

} // namespace BankFile
