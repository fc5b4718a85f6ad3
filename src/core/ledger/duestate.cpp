/*
 * Decides a statement's standing and the text shown for it; unpaidCondition in SQL and isUnpaid in
 * C++ apply the same test.
 */
#include "duestate.h"

using namespace Qt::StringLiterals;

namespace StatementStanding {

QString unpaidCondition(const QString &alias)
{
    // The alias replaces every %1: alias o gives COALESCE(o.IsPay, 0) = 0 AND o.Retain > 0.
    return u"COALESCE(%1.IsPay, 0) = 0 AND %1.Retain > 0"_s.arg(alias);
}

bool isUnpaid(bool isPay, Money retain)
{
    return !isPay && retain > Money();
}

DueState state(bool hasStatement, bool unpaid, int daysToPay, int preAlertDays)
{
    // The checks run in this order, so a paid statement is never overdue. With preAlertDays 3, a
    // daysToPay of 3 is due soon, 4 is open and -1 is overdue.
    if (!hasStatement)
        return DueState::NoStatement;
    if (!unpaid)
        return DueState::Paid;
    if (daysToPay < 0)
        return DueState::Overdue;
    return daysToPay <= preAlertDays ? DueState::DueSoon : DueState::Open;
}

QString stateText(DueState state)
{
    switch (state) {
    case DueState::NoStatement:
        return u"无帐单"_s;
    case DueState::Paid:
        return u"已还清"_s;
    case DueState::Open:
        return u"未到期"_s;
    case DueState::DueSoon:
        return u"即将到期"_s;
    case DueState::Overdue:
        return u"已逾期"_s;
    }
    return {};
}

QString daysText(int daysToPay)
{
    if (daysToPay < 0)
        return u"逾期%1天"_s.arg(-daysToPay);
    if (daysToPay == 0)
        return u"今天"_s;
    return u"%1天"_s.arg(daysToPay);
}

QString standingText(DueState state, int daysToPay)
{
    switch (state) {
    case DueState::Overdue:
        // The days are negated for display, so a daysToPay of -2 shows 2 days overdue.
        return u"已逾期 %1天"_s.arg(-daysToPay);
    case DueState::DueSoon:
        return daysToPay == 0 ? u"今天到期"_s : u"%1天 即将到期"_s.arg(daysToPay);
    default:
        return stateText(state);
    }
}

} // namespace StatementStanding
