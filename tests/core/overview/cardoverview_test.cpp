#include "ledgerfixture.h"

#include "overview/cardoverview.h"
#include "store/dates.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

QDate day(const char16_t *text)
{
    return QDate::fromString(QString::fromUtf16(text), u"yyyy-MM-dd"_s);
}

} // namespace

// The days a purchase gets before it must be paid, by the engine's own placing of periods.
TEST(InterestFreeDays, FollowTheStatementPeriodThatTakesThePurchase)
{
    const struct {
        int statementDay;
        int payDay;
        const char16_t *today;
        int days;
    } cases[] = {
        // Statement day 5, pay day 25: the 5th itself already opens the next period.
        {5, 25, u"2024-04-04", 21},
        {5, 25, u"2024-04-05", 50},
        {5, 25, u"2024-04-06", 49},
        // Pay day before the statement day falls in the next month.
        {20, 8, u"2024-04-19", 19},
        {20, 8, u"2024-04-20", 49},
        // Month-end card, pay day 20 of the following month; February of a leap year.
        {0, 20, u"2024-04-20", 30},
        {0, 20, u"2024-04-30", 51},
        {0, 20, u"2024-02-29", 51},
        {0, 20, u"2024-02-28", 21},
        // Pay day 100 + N: N days after the period's last day.
        {10, 120, u"2024-04-09", 20},
        {10, 120, u"2024-04-10", 49},
        // Statement day 31 in a short month is the month's last day.
        {31, 20, u"2024-02-28", 21},
        {31, 20, u"2024-02-29", 51},
        // Pay day 0: the last day of the statement's month.
        {10, 0, u"2024-04-10", 51},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString(u"statement day %1, pay day %2, today %3"_s)
                             .arg(c.statementDay).arg(c.payDay).arg(QString::fromUtf16(c.today)).toStdString());
        const auto terms = BillPeriods::CardTerms::fromColumns(c.statementDay, c.statementDay == 0 ? 1 : 0, c.payDay);
        EXPECT_EQ(CardOverview::interestFreeDays(terms, day(c.today)), c.days);
    }
}

TEST(DueStateRule, OverdueFromTheDayAfterTheDueDateWhileUnpaid)
{
    const Money owed = Money::fromYuan(100);
    const struct {
        bool hasStatement;
        bool isPay;
        Money retain;
        int daysToPay;
        DueState state;
        const char16_t *text;
    } cases[] = {
        {false, false, Money(), 3, DueState::NoStatement, u"无帐单"},
        {true, false, owed, -1, DueState::Overdue, u"已逾期 1天"},
        {true, false, owed, -30, DueState::Overdue, u"已逾期 30天"},
        {true, false, owed, 0, DueState::DueSoon, u"今天到期"},
        {true, false, owed, 7, DueState::DueSoon, u"7天 即将到期"},
        {true, false, owed, 8, DueState::Open, u"未到期"},
        {true, false, Money(), -5, DueState::Paid, u"已还清"},
        {true, false, -owed, 2, DueState::Paid, u"已还清"},
        {true, true, owed, -5, DueState::Paid, u"已还清"},
        {true, false, Money::fromUnits(1), 30, DueState::Open, u"未到期"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.daysToPay);
        const bool unpaid = StatementStanding::isUnpaid(c.isPay, c.retain);
        const DueState state = StatementStanding::state(c.hasStatement, unpaid, c.daysToPay, 7);
        EXPECT_EQ(state, c.state);
        EXPECT_EQ(StatementStanding::standingText(state, c.daysToPay), QString::fromUtf16(c.text));
    }
}

class CardOverviewTest : public LedgerTest
{
protected:
    qint64 cardWithStatement(const char16_t *name, int statementDay, int payDay, const char16_t *spent = nullptr,
                             const char16_t *spentOn = u"2024-04-01 00:00:00")
    {
        TestCard terms;
        terms.name = name;
        terms.statementDay = statementDay;
        terms.payDay = payDay;
        const qint64 cardId = addCard(terms);
        if (spent)
            addTransaction(cardId, QString::fromUtf16(spentOn), spent);
        ledger.CreateBill(cardId, 2024, 4);
        return cardId;
    }

    void setTemporaryLimit(qint64 cardId, const char16_t *amount, const char16_t *lastDay)
    {
        Statement update = db().prepare(u"UPDATE CreditCardInfo SET TempOverdraft = ?, TempOverdraftDate = ? WHERE CardID = ?"_s);
        update.bindAll(money(amount), day(lastDay), cardId).run();
        ledger.UpdateCardBalance(cardId);
    }

    static const CardOverviewRow &find(const QList<CardOverviewRow> &rows, qint64 cardId)
    {
        const auto row = std::find_if(rows.cbegin(), rows.cend(), [&](const auto &r) { return r.cardId == cardId; });
        EXPECT_NE(row, rows.cend());
        return *row;
    }

    static QList<qint64> ids(const QList<CardOverviewRow> &rows)
    {
        QList<qint64> result;
        for (const CardOverviewRow &row : rows)
            result << row.cardId;
        return result;
    }

    CardOverview overview{db()};
    const QDate today{2024, 4, 20};
};

// Today 2024-04-20; each card's April statement is built by the engine.
TEST_F(CardOverviewTest, RowsCarryTheStatementStateAndTheTotals)
{
    // Due 04-25 (5 days), due 05-05 (15 days), due 04-10 (overdue), nothing owed.
    const qint64 dueSoon = cardWithStatement(u"五天后", 15, 25, u"1000");
    const qint64 open = cardWithStatement(u"半月后", 15, 5, u"500");
    const qint64 overdue = cardWithStatement(u"逾期", 1, 10, u"200", u"2024-03-10 00:00:00");
    const qint64 paid = cardWithStatement(u"已还", 15, 25);
    TestCard closedCard;
    closedCard.isLogout = 1;
    const qint64 closed = addCard(closedCard);
    addTransaction(closed, u"2024-04-01 00:00:00"_s, u"900");
    ledger.CreateBill(closed, 2024, 4);

    // A statement built in advance for the running period is not the one to pay now.
    addTransaction(dueSoon, u"2024-04-18 00:00:00"_s, u"300");
    ledger.CreateBill(dueSoon, 2024, 5);

    const QList<CardOverviewRow> rows = overview.rows(today, 7);
    // Unpaid first by due date, the closed card nowhere.
    EXPECT_EQ(ids(rows), (QList<qint64>{overdue, dueSoon, open, paid}));

    const CardOverviewRow &soon = find(rows, dueSoon);
    EXPECT_EQ(soon.state, DueState::DueSoon);
    EXPECT_EQ(soon.payDate, QDate(2024, 4, 25));
    EXPECT_EQ(soon.daysToPay, 5);
    EXPECT_EQ(soon.retain, money(u"1000"));
    EXPECT_EQ(soon.available, money(u"8700")); // the engine counts the running period too
    EXPECT_EQ(soon.usedPercent(), 13);
    EXPECT_EQ(soon.nextBillDate, QDate(2024, 5, 15));
    EXPECT_EQ(soon.daysToBill, 25);
    EXPECT_EQ(soon.interestFreeDays, 35);
    EXPECT_EQ(soon.lastFour, u"2222"_s);
    EXPECT_EQ(find(rows, open).state, DueState::Open);
    EXPECT_EQ(find(rows, overdue).state, DueState::Overdue);
    EXPECT_EQ(find(rows, overdue).daysToPay, -10);
    EXPECT_EQ(find(rows, paid).state, DueState::Paid);

    // Fifteen days ahead is inside a 15-day reminder window and outside a 14-day one.
    EXPECT_EQ(find(overview.rows(today, 15), open).state, DueState::DueSoon);
    EXPECT_EQ(find(overview.rows(today, 14), open).state, DueState::Open);

    const OverviewTotals totals = CardOverview::totals(rows);
    EXPECT_EQ(totals.creditLimit, money(u"40000"));
    EXPECT_EQ(totals.available, money(u"38000"));
    EXPECT_EQ(totals.owedThisCycle, money(u"1700"));
    EXPECT_EQ(totals.owedWithinWeek, money(u"1200")); // the overdue debt must be paid this week too
}

// A newer statement due soon does not hide an older one left unpaid.
TEST_F(CardOverviewTest, AnOlderUnpaidStatementDecidesTheState)
{
    const qint64 cardId = cardWithStatement(u"欠着", 15, 25, u"1000", u"2024-03-01 00:00:00");
    ledger.CreateBill(cardId, 2024, 3); // due 03-25, never paid; April carries it on
    ledger.CreateBill(cardId, 2024, 4);

    CardOverviewRow row = find(overview.rows(today, 7), cardId);
    EXPECT_EQ(row.state, DueState::Overdue);
    EXPECT_EQ(row.payDate, QDate(2024, 3, 25));
    EXPECT_EQ(row.daysToPay, -26);
    EXPECT_EQ(StatementStanding::standingText(row.state, row.daysToPay), u"已逾期 26天"_s);
    EXPECT_EQ(row.retain, money(u"1000")); // April's remainder, the March debt carried in it

    // March paid off: April's own state shows.
    db().exec(u"UPDATE BillInfo SET AlreadyPay = 1000 WHERE BillMonth = 3"_s);
    ledger.CreateBill(cardId, 2024, 3);
    row = find(overview.rows(today, 7), cardId);
    EXPECT_EQ(row.billMonth, 4);
    EXPECT_EQ(row.state, DueState::Paid);
}

TEST_F(CardOverviewTest, BestCardsLeaveOutClosedFullAndOverdrawnCards)
{
    const qint64 shorter = cardWithStatement(u"短", 15, 25, u"100");
    const qint64 longer = cardWithStatement(u"长", 21, 15, u"100");
    const qint64 longerMoreCredit = cardWithStatement(u"长且多", 21, 15);
    const qint64 full = cardWithStatement(u"刷满", 21, 15, u"10000");
    TestCard closedCard;
    closedCard.statementDay = 21;
    closedCard.isLogout = 1;
    const qint64 closed = addCard(closedCard);
    // The temporary limit ended yesterday: the debt is over the permanent limit.
    const qint64 tempEnded = cardWithStatement(u"临时额度已过", 21, 15, u"12000");
    setTemporaryLimit(tempEnded, u"5000", u"2024-04-19");
    // Ending today it still counts.
    const qint64 tempToday = cardWithStatement(u"临时额度今天止", 21, 15, u"12000");
    setTemporaryLimit(tempToday, u"5000", u"2024-04-20");

    const QList<CardOverviewRow> rows = overview.rows(today, 7);
    EXPECT_FALSE(ids(rows).contains(closed));
    const CardOverviewRow &ended = find(rows, tempEnded);
    EXPECT_FALSE(ended.tempActive);
    EXPECT_EQ(ended.creditLimit, money(u"10000"));
    EXPECT_TRUE(ended.overLimit());
    EXPECT_EQ(ended.usedPercent(), 120);
    const CardOverviewRow &stillOn = find(rows, tempToday);
    EXPECT_TRUE(stillOn.tempActive);
    EXPECT_EQ(stillOn.creditLimit, money(u"15000"));
    EXPECT_EQ(stillOn.available, money(u"3000"));

    // Statement day 21: 04-20 closes the April period, due 05-15 (25 days); statement day 15 with
    // pay day 25: the May statement, due 05-25 (35 days).
    const QList<CardOverviewRow> best = CardOverview::bestCards(rows);
    EXPECT_EQ(ids(best), (QList<qint64>{shorter, longerMoreCredit, longer, tempToday}));
    EXPECT_EQ(best.constFirst().interestFreeDays, 35);
    EXPECT_EQ(best.constFirst().freePayDate, QDate(2024, 5, 25));
    EXPECT_EQ(best.last().interestFreeDays, 25);
    EXPECT_FALSE(ids(best).contains(full));
    EXPECT_FALSE(ids(best).contains(tempEnded));
}

TEST_F(CardOverviewTest, SwipeTargetIsCheckedBeforeItIsStored)
{
    const qint64 cardId = addCard();
    EXPECT_EQ(overview.setYearTimesTarget(cardId, u" 36 "_s), std::nullopt);
    EXPECT_EQ(find(overview.rows(today, 7), cardId).yearTimesTarget, 36);

    for (const QString &bad : {u"0"_s, u"-3"_s, u"10000"_s, u"12次"_s, u"1.5"_s}) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_EQ(overview.setYearTimesTarget(cardId, bad), CardOverview::InvalidTargetMessage);
    }
    EXPECT_EQ(find(overview.rows(today, 7), cardId).yearTimesTarget, 36);

    EXPECT_EQ(overview.setYearTimesTarget(cardId, {}), std::nullopt);
    EXPECT_EQ(find(overview.rows(today, 7), cardId).yearTimesTarget, std::nullopt);
    EXPECT_THROW(overview.setYearTimesTarget(cardId + 100, u"5"_s), DatabaseError);
}
