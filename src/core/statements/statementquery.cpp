/*
 * Builds the read-only month-by-tab statement lists: the tab captions, the selectable years, and
 * one SELECT per tab that always filters on the statement year and month and then adds the tab's
 * own date or remainder condition, binding year and month before any date text.
 */
#include "statementquery.h"

#include "store/clock.h"
#include "store/dates.h"

using namespace Qt::StringLiterals;

namespace StatementQuery {

QList<TabInfo> tabs()
{
    return {{Tab::Reached, u"已到帐单日"_s},
            {Tab::Ahead, u"未到帐单日"_s},
            {Tab::Overdue, u"已逾期卡"_s},
            {Tab::Settled, u"已还完卡"_s}};
}

QList<int> years()
{
    QList<int> list;
    for (int year = 2003; year <= Clock::today().year(); ++year)
        list << year;
    return list;
}

ListQuery tabQuery(Tab tab, int year, int month)
{
    // Dates are stored with a time of day, so "on or before today" is "before tomorrow".
    const QDate today = Clock::today();
    const QString todayText = today.toString(Dates::DateFormat);
    const QString tomorrowText = today.addDays(1).toString(Dates::DateFormat);
    QString condition;
    QVariantList parameters{year, month};
    switch (tab) {
    case Tab::Reached:
        condition = u" AND A.BillDate < ?"_s;
        parameters << tomorrowText;
        break;
    case Tab::Ahead:
        condition = u" AND A.BillDate >= ?"_s;
        parameters << tomorrowText;
        break;
    // Reached and Ahead split the month on the same "before tomorrow" bound, so every statement is
    // in exactly one of them. Overdue compares PayDate with today's start, so a statement due
    // today is not yet overdue; Settled needs no date parameter.
    case Tab::Overdue:
        condition = u" AND A.Retain > 0 AND A.PayDate < ?"_s;
        parameters << todayText;
        break;
    case Tab::Settled:
        condition = u" AND A.Retain <= 0"_s;
        break;
    }
    return {u"SELECT A.*, B.CardName, B.Owner, B.CardNo FROM BillInfo A JOIN CreditCardInfo B ON A.CardID = B.CardID"
            " WHERE A.BillYear = ? AND A.BillMonth = ?"_s + condition,
            parameters, u"BillID"_s};
}

} // namespace StatementQuery
