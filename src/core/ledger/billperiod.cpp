#include "billperiod.h"

#include "store/dates.h"

namespace BillPeriods {

CardTerms CardTerms::fromColumns(qint64 statementDay, qint64 isMonthEnd, qint64 payDay)
{
    CardTerms terms;
    terms.statementDay = int(statementDay);
    terms.monthEnd = isMonthEnd != 0 || statementDay <= 0;
    terms.payDay = int(payDay);
    return terms;
}

BillMonth nextMonth(BillMonth month)
{
    return month.month == 12 ? BillMonth{month.year + 1, 1} : BillMonth{month.year, month.month + 1};
}

BillMonth previousMonth(BillMonth month)
{
    return month.month == 1 ? BillMonth{month.year - 1, 12} : BillMonth{month.year, month.month - 1};
}

BillMonth monthOf(const QDate &date)
{
    return {date.year(), date.month()};
}

namespace {

// The statement date of a month: both ends of every period are statement dates, so consecutive
// periods always meet, also around a day that a short month lacks.
QDate statementDate(const CardTerms &terms, BillMonth month)
{
    return terms.monthEnd ? Dates::lastDayOfMonth(month.year, month.month)
                          : Dates::dayOfMonth(month.year, month.month, terms.statementDay);
}

} // namespace

BillPeriod billPeriod(const CardTerms &terms, BillMonth month)
{
    BillPeriod period;
    period.startDate = statementDate(terms, previousMonth(month));
    period.billDate = statementDate(terms, month);
    period.endDate = period.billDate.addDays(-1);

    const BillMonth following = nextMonth(month);
    const int payDay = terms.payDay;
    if (payDay <= 0)
        period.payDate = Dates::lastDayOfMonth(month.year, month.month);
    else if (payDay > 100)
        period.payDate = period.endDate.addDays(payDay - 100);
    else if (terms.monthEnd || payDay < terms.statementDay)
        // A month-end statement is issued on the month's last day, so its payment falls in the next month.
        period.payDate = Dates::dayOfMonth(following.year, following.month, payDay);
    else
        period.payDate = Dates::dayOfMonth(month.year, month.month, payDay);
    return period;
}

BillMonth billMonthOf(const CardTerms &terms, const QDate &date)
{
    const BillMonth own = monthOf(date);
    return date >= statementDate(terms, own) ? nextMonth(own) : own;
}

} // namespace BillPeriods
