#pragma once

#include "store/money.h"

#include <QString>
#include <QStringView>
#include <QVariant>

// Display formats of numbers and dates in grids, footers, exports and printed reports.
//
// Number patterns have up to three sections, "positive;negative;zero". A section is literal text
// around one number part made of "0" (a digit always shown), "#" (a digit shown when significant),
// "," (thousands separators) and "." (the decimal point). The negative section writes its own sign:
// "0.00;-0.00". With one section a negative number gets a leading "-". A value that rounds to zero is
// shown by the zero section, or the positive one, never as "-0.00".
namespace DisplayFormat {

inline const QString Amount = QStringLiteral("0.00;-0.00");
inline const QString GroupedAmount = QStringLiteral(",0.00;-,0.00");
inline const QString Date = QStringLiteral("yyyy-MM-dd");
inline const QString DateTime = QStringLiteral("yyyy-MM-dd HH:mm:ss");
// A flag (0/1): a tick when set, nothing otherwise, as the grids show it.
inline const QString Tick = QStringLiteral("√");

// What a stored number shows when no amount can hold it: beyond ±Money::Limit, or not finite
// (written by another program). Never a wrapped-around figure or 0.
inline const QString OutOfRange = QStringLiteral("超出范围");

bool isNumberPattern(QStringView pattern);
QString formatNumber(Money value, QStringView pattern);
// A number as stored: by the pattern, or OutOfRange.
QString formatStoredNumber(double value, QStringView pattern);
// The same pattern as a spreadsheet number format: ",0.00;-,0.00" → "#,##0.00;-#,##0.00".
QString toSpreadsheetPattern(QStringView pattern);

// A flag as text: Tick for any number other than 0, nothing for 0 or no value.
QString tickText(const QVariant &raw);

// A raw value as a report cell shows it: numbers by a number pattern, flags by Tick, stored dates
// ("yyyy-MM-dd HH:mm:ss" text) by a date pattern such as "yyyy-MM-dd", anything else as its text. An
// empty value, and text that is not a number under a number pattern, show as they are.
QString formatValue(const QVariant &raw, const QString &format);

} // namespace DisplayFormat
