#pragma once

#include "ledger/billperiod.h"
#include "ledger/duestate.h"
#include "store/database.h"
#include "store/money.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

// One open card as the overview shows it, every figure as of one day.
struct CardOverviewRow
{
    qint64 cardId = 0;
    QString cardName;
    QString owner;
    QString bankName;
    QString lastFour;

    Money overdraft;     // the permanent limit
    Money tempOverdraft; // counted only while tempActive
    QDate tempOverdraftDate;
    bool tempActive = false;
    Money creditLimit; // the limit in effect that day
    Money available;
    Money used() const { return creditLimit - available; }
    // Used share of the limit in whole percent (over 100 when over the limit); 0 without a limit.
    int usedPercent() const;
    bool overLimit() const { return available.isNegative(); }

    // The statement that decides the card's state: its oldest unpaid one issued by the day, else
    // its current one (the newest issued). `retain` is what the card still owes on them.
    bool hasStatement = false;
    int billYear = 0;
    int billMonth = 0;
    Money retain;
    Money minPayment; // of the statement `retain` is read from
    QDate payDate;
    int daysToPay = 0;
    DueState state = DueState::NoStatement;
    // Something is left to pay on an issued statement.
    bool owes() const { return state == DueState::Open || state == DueState::DueSoon || state == DueState::Overdue; }

    QDate nextBillDate; // the statement date of the period that holds the day
    int daysToBill = 0;
    QDate freePayDate; // the due date of a purchase made that day
    int interestFreeDays = 0;

    qint64 thisYearTimes = 0;
    std::optional<int> yearTimesTarget;
    qint64 integral = 0;
};

struct OverviewTotals
{
    Money creditLimit;
    Money available;
    Money owedThisCycle; // remainders of the current statements not settled
    Money owedWithinWeek; // of those, due within 7 days or already overdue
};

// The card overview: every open card's dates, debts, credit and the best card to spend on. Each
// figure kind is read in one query over all cards, so the cost does not grow with a query per card.
class CardOverview
{
public:
    static constexpr int WeekDays = 7;
    static inline const QString InvalidTargetMessage =
            QStringLiteral("年度刷卡目标必须是 1 到 9999 之间的整数，留空表示不设目标。");
    static inline const QString MissingCardMessage = QStringLiteral("帐户不存在或已被删除。");

    explicit CardOverview(Database &db) : m_db(db) {}

    // The open cards, unpaid statements first by due date, then the rest by next statement date.
    QList<CardOverviewRow> rows(const QDate &today, int preAlertDays);

    // The days from `today` to the due date of the statement a purchase made today lands on.
    static int interestFreeDays(const BillPeriods::CardTerms &terms, const QDate &today);

    // The cards a purchase today could go on (some credit left), longest interest-free time first.
    static QList<CardOverviewRow> bestCards(const QList<CardOverviewRow> &rows);
    static OverviewTotals totals(const QList<CardOverviewRow> &rows);

    // Sets a card's yearly swipe target from the text typed; an empty text clears it. A text that
    // is not a whole number from 1 to 9999 is refused with its message and nothing is stored; a
    // missing card throws DatabaseError.
    std::optional<QString> setYearTimesTarget(qint64 cardId, const QString &text);

private:
    Database &m_db;
};
