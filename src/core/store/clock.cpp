/*
 * Process-wide overrides for the current date and time: a fixed date-time wins outright, a fixed
 * date keeps the machine's time of day, and setting either clears the other.
 */
#include "clock.h"

namespace {

QDate fixedDate;
QDateTime fixedDateTime;

} // namespace

QDate Clock::today()
{
    return now().date();
}

QDateTime Clock::now()
{
    if (fixedDateTime.isValid())
        return fixedDateTime;
    const QDateTime machine = QDateTime::currentDateTime();
    return fixedDate.isValid() ? QDateTime(fixedDate, machine.time()) : machine;
}

void Clock::setToday(const QDate &date)
{
    fixedDateTime = {};
    fixedDate = date;
}

void Clock::setNow(const QDateTime &dateTime)
{
    fixedDate = {};
    fixedDateTime = dateTime;
}

void Clock::reset()
{
    fixedDate = {};
    fixedDateTime = {};
}
