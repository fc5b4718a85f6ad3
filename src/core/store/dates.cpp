/*
 * Converts dates to and from the stored text and the display texts, and does calendar-month
 * arithmetic. Invalid input gives empty text or an invalid date rather than failing. addMonths and
 * dayOfMonth share lastDayOfMonth's clamping to the month's end.
 */
#include "dates.h"

using namespace Qt::StringLiterals;

namespace Dates {

QString toDbText(const QDate &date)
{
    // The midnight suffix keeps pure dates the same shape as stored date-times, so they sort
    // together.
    return date.isValid() ? date.toString(DateFormat) + u" 00:00:00"_s : QString();
}

QString toDbText(const QDateTime &dateTime)
{
    return dateTime.isValid() ? dateTime.toString(DateTimeFormat) : QString();
}

QDateTime dateTimeFromDbText(QStringView text)
{
    const QString trimmed = text.trimmed().toString();
    if (trimmed.size() < 10)
        return {};
    const QDate date = QDate::fromString(trimmed.left(10), DateFormat);
    if (!date.isValid())
        return {};
    if (trimmed.size() == 10)
        return date.startOfDay();
    // Hand-edited files may leave out the seconds.
    const QString timeText = trimmed.mid(11, 8);
    QTime time = QTime::fromString(timeText, TimeFormat);
    if (!time.isValid() && timeText.size() == 5)
        time = QTime::fromString(timeText, u"HH:mm"_s);
    return time.isValid() ? QDateTime(date, time) : QDateTime();
}

QDate dateFromDbText(QStringView text)
{
    return dateTimeFromDbText(text).date();
}

QString toDisplayText(const QDate &date)
{
    return date.isValid() ? date.toString(DateFormat) : QString();
}

QString toLongText(const QDate &date)
{
    return date.isValid() ? date.toString(LongDateFormat) : QString();
}

QDate lastDayOfMonth(int year, int month)
{
    const QDate first(year, month, 1);
    return first.isValid() ? QDate(year, month, first.daysInMonth()) : QDate();
}

QDate dayOfMonth(int year, int month, int day)
{
    const QDate last = lastDayOfMonth(year, month);
    if (!last.isValid() || day < 1)
        return {};
    // A day past the month's end clamps: day 31 of February 2024 gives 29 February.
    return day >= last.day() ? last : QDate(year, month, day);
}

QDate addMonths(const QDate &date, int months)
{
    if (!date.isValid())
        return {};
    // Counting months from year zero lets carries fall out: 2024-11-30 plus 3 gives index 24301,
    // so year 2025, month 2, clamped to 28 February.
    const int index = date.year() * 12 + (date.month() - 1) + months;
    return dayOfMonth(index / 12, index % 12 + 1, date.day());
}

int monthsBetween(const QDate &from, const QDate &to)
{
    return (to.year() - from.year()) * 12 + (to.month() - from.month());
}

int yearMonth(const QDate &date)
{
    return date.year() * 100 + date.month();
}

} // namespace Dates

bool IsEmptyDateText(QStringView text)
{
    const QStringView trimmed = text.trimmed();
    // These are the date field's masks with no digits typed.
    return trimmed == u"-  -" || trimmed == u"/  /" || trimmed.isEmpty();
}

QStringList SplitText(const QString &text, QChar separator)
{
    return text.split(separator, Qt::KeepEmptyParts);
}
