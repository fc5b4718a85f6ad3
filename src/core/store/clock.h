#pragma once

#include <QDate>
#include <QDateTime>

// The one source of "today" and "now". Tests and the command-line companion fix the date; the time
// of day stays the machine's so that entries made in one session keep their order.
class Clock
{
public:
    static QDate today();
    static QDateTime now();

    static void setToday(const QDate &date);
    static void setNow(const QDateTime &dateTime);
    static void reset();
};
