#pragma once

#include <QByteArray>
#include <QList>
#include <QVariant>

// Writes a tiny Excel 97-2003 workbook (BIFF8 in a compound file) with one worksheet: each cell a
// text (QString) or a number (double), an invalid QVariant for an empty cell. Enough for the
// import's tests; the project makes its own .xls files rather than borrow a bank's.
namespace Biff8Writer {

QByteArray workbook(const QList<QVariantList> &rows);

} // namespace Biff8Writer
