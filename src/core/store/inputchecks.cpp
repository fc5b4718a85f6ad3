/*
 * Applies the limits declared in the header: a date passes from 1900-01-01 through twelve months
 * after today, and an out-of-range date or overlong text gives back the message to show instead of
 * a flag.
 */
#include "inputchecks.h"

#include "dates.h"

using namespace Qt::StringLiterals;

namespace InputChecks {

namespace {

const QDate Earliest(1900, 1, 1);

QDate latest(const QDate &today)
{
    return Dates::addMonths(today, 12);
}

} // namespace

bool dateInRange(const QDate &date, const QDate &today)
{
    return date >= Earliest && date <= latest(today);
}

std::optional<QString> dateOutOfRange(const QString &caption, const QDate &date, const QDate &today)
{
    if (dateInRange(date, today))
        return std::nullopt;
    // Only two cases remain once out of range: past the latest date, that bound is named;
    // otherwise the date is before 1900-01-01, so the earliest date is named.
    const bool tooLate = date > latest(today);
    return caption + (tooLate ? u"不能晚于"_s : u"不能早于"_s) + Dates::toDisplayText(tooLate ? latest(today) : Earliest)
        + u"（输入的是"_s + Dates::toDisplayText(date) + u"）"_s;
}

std::optional<QString> textTooLong(std::initializer_list<TextField> fields)
{
    for (const TextField &field : fields) {
        if (field.text.size() > field.maxLength)
            return field.caption + u"不能超过"_s + QString::number(field.maxLength) + u"个字符"_s;
    }
    return std::nullopt;
}

} // namespace InputChecks
