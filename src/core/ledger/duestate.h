#pragma once

#include "store/money.h"

#include <QDate>
#include <QString>

// Where a card's statements stand on a day.
enum class DueState { NoStatement, Paid, Open, DueSoon, Overdue };

// The one rule for an issued statement's standing, used by the reminders, the overview, the card
// list and the unpaid statistic. A statement is unpaid while it is not marked paid (IsPay 0) and
// something is still owed; unpaid, it is overdue from the day after its due date and due soon from
// `preAlertDays` days before it up to and including the due date.
namespace StatementStanding {

// The SQL condition for an unpaid statement of BillInfo under `alias`.
QString unpaidCondition(const QString &alias);
bool isUnpaid(bool isPay, Money retain);

// `daysToPay`: from the day to the due date, negative once it has passed.
DueState state(bool hasStatement, bool unpaid, int daysToPay, int preAlertDays);

QString stateText(DueState state); // "已逾期", "即将到期", ...
QString daysText(int daysToPay); // "逾期2天", "今天", "3天"
// The state with its days where they matter: "已逾期 2天", "3天 即将到期", "今天到期".
QString standingText(DueState state, int daysToPay);

} // namespace StatementStanding
