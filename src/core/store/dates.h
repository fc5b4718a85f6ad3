#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QStringView>

// The program's date conventions: stored as text "yyyy-MM-dd HH:mm:ss" (a pure date with 00:00:00),
// so text order is date order; shown as "yyyy-MM-dd", "HH:mm:ss" and the long "2024年5月31日".
namespace Dates {

inline const QString DateFormat = QStringLiteral("yyyy-MM-dd");
inline const QString TimeFormat = QStringLiteral("HH:mm:ss");
inline const QString DateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
inline const QString LongDateFormat = QStringLiteral("yyyy'年'M'月'd'日'");

QString toDbText(const QDate &date);
QString toDbText(const QDateTime &dateTime);
// Reads "yyyy-MM-dd", "yyyy-MM-dd HH:mm:ss" (also with a "T" or with milliseconds); invalid otherwise.
QDateTime dateTimeFromDbText(QStringView text);
QDate dateFromDbText(QStringView text);

QString toDisplayText(const QDate &date);
QString toLongText(const QDate &date);

// Day `day` of the month, or the month's last day when the month is shorter.
QDate dayOfMonth(int year, int month, int day);
QDate lastDayOfMonth(int year, int month);
// Adds calendar months, keeping the day or falling back to the target month's last day.
QDate addMonths(const QDate &date, int months);
// Whole calendar months from `from` to `to` counted by year and month only (Jan 31 → Feb 1 is 1).
int monthsBetween(const QDate &from, const QDate &to);
// year × 100 + month, as LastBillTime and the statement keys count months.
int yearMonth(const QDate &date);

} // namespace Dates

// True when a date field shows only its mask: nothing but blanks and the two separators.
bool IsEmptyDateText(QStringView text);
// The pieces between separators, the last one included; "a,b,,c" gives four pieces.
QStringList SplitText(const QString &text, QChar separator);
