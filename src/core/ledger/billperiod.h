#pragma once

#include "ledger.h"

#include <QDate>

// How a card's statement day and payment day place its statements on the calendar.
namespace BillPeriods {

// The card columns that decide the dates (CreditCardInfo.StatementDay, IsMonthEnd, PayDay).
struct CardTerms
{
    int statementDay = 0; // 1 to 31; 0 on a month-end card
    bool monthEnd = false;
    int payDay = 0; // 0 month end, 1 to 31 a day, 100 + N: N days after the period

    // A statement day of 0 can only mean the month's end, whatever IsMonthEnd says.
    static CardTerms fromColumns(qint64 statementDay, qint64 isMonthEnd, qint64 payDay);
};

struct BillPeriod
{
    QDate startDate;
    QDate endDate;
    QDate billDate; // endDate + 1: the statement date
    QDate payDate;
};

// The period and dates of the statement of `month`. A statement or payment day the month lacks
// falls on the month's last day.
BillPeriod billPeriod(const CardTerms &terms, BillMonth month);
// The statement whose period holds `date`: on or after the statement date it is next month's.
BillMonth billMonthOf(const CardTerms &terms, const QDate &date);

BillMonth nextMonth(BillMonth month);
BillMonth previousMonth(BillMonth month);
BillMonth monthOf(const QDate &date);
inline int yearMonth(BillMonth month) { return month.year * 100 + month.month; }

} // namespace BillPeriods
