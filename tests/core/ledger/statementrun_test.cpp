#include "ledgerfixture.h"

#include "overview/cardoverview.h"

#include <QList>
#include <QStringList>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

QStringList months(const QList<PendingBill> &pending)
{
    QStringList result;
    for (const PendingBill &bill : pending)
        result << u"%1:%2-%3"_s.arg(bill.cardName).arg(bill.billYear).arg(bill.billMonth, 2, 10, QChar(u'0'));
    return result;
}

struct ScanCase
{
    const char *label;
    int statementDay;
    const char16_t *sendDate;
    const char16_t *firstRow; // the card's first row (its opening debt, say); nullptr: none
    int builtUpTo; // statements built from the one holding the first row up to this YYYYMM; 0: none
    QDate today;
    QStringList expected;
};

class PendingScanTest : public LedgerTest, public ::testing::WithParamInterface<ScanCase>
{
};

TEST_P(PendingScanTest, ListsEveryMissingStatementFromTheFirstActivityUpToThisMonthAndNextWhenPastTheStatementDay)
{
    const ScanCase &c = GetParam();
    Clock::setToday(c.today);
    const qint64 card = addCard({.statementDay = c.statementDay, .sendDate = c.sendDate, .name = u"卡"});
    if (c.firstRow)
        addTransaction(card, QString::fromUtf16(c.firstRow) + u" 10:00:00"_s, u"1");
    if (c.builtUpTo) {
        const BillMonth first = ledger.billMonthOf(card, QDateTime::fromString(QString::fromUtf16(c.firstRow),
                                                                                u"yyyy-MM-dd"_s));
        ledger.CreateBill(card, first.year, first.month);
        ledger.CreateBill(card, c.builtUpTo / 100, c.builtUpTo % 100);
    }
    EXPECT_EQ(months(ledger.scanPendingBills()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
        Cards, PendingScanTest,
        ::testing::Values(
                ScanCase{"pastStatementDayAddsNextMonth", 15, u"2020-01-01", u"2024-01-20", 202402, QDate(2024, 4, 20),
                         {u"卡:2024-03"_s, u"卡:2024-04"_s, u"卡:2024-05"_s}},
                ScanCase{"onStatementDayNothingAhead", 15, u"2020-01-01", u"2024-01-20", 202402, QDate(2024, 4, 15),
                         {u"卡:2024-03"_s, u"卡:2024-04"_s}},
                ScanCase{"newCardStartsWithTheStatementHoldingItsOpeningDate", 15, u"2024-03-20", u"2024-03-20", 0,
                         QDate(2024, 3, 25), {u"卡:2024-04"_s}},
                ScanCase{"newCardOpenedBeforeItsStatementDay", 15, u"2024-03-10", u"2024-03-10", 0, QDate(2024, 3, 25),
                         {u"卡:2024-03"_s, u"卡:2024-04"_s}},
                ScanCase{"monthEndCardNeverAhead", 0, u"2020-01-01", u"2024-01-20", 202402, QDate(2024, 4, 20),
                         {u"卡:2024-03"_s, u"卡:2024-04"_s}},
                ScanCase{"acrossTheYear", 20, u"2020-01-01", u"2023-10-25", 202311, QDate(2024, 1, 10),
                         {u"卡:2023-12"_s, u"卡:2024-01"_s}},
                ScanCase{"upToDateCard", 15, u"2020-01-01", u"2024-01-20", 202405, QDate(2024, 4, 20), {}},
                ScanCase{"openedYearsBeforeItsFirstActivity", 15, u"2015-06-01", u"2024-02-20", 0, QDate(2024, 4, 20),
                         {u"卡:2024-03"_s, u"卡:2024-04"_s, u"卡:2024-05"_s}},
                ScanCase{"openingDateLaterThanItsFirstRow", 15, u"2024-03-20", u"2023-11-01", 0, QDate(2024, 4, 20),
                         {u"卡:2024-04"_s, u"卡:2024-05"_s}},
                ScanCase{"noActivity", 15, u"2015-06-01", nullptr, 0, QDate(2024, 4, 20), {}},
                ScanCase{"onlyActivityInTheFuture", 15, u"2015-06-01", u"2042-03-01", 0, QDate(2024, 4, 20), {}}),
        [](const auto &info) { return std::string(info.param.label); });

TEST_F(LedgerTest, ScanSkipsBuiltStatementsAndClosedCardsAndReportsProgress)
{
    const qint64 open = addCard({.name = u"开"});
    const qint64 closed = addCard({.isLogout = 1, .name = u"关"});
    for (const qint64 card : {open, closed})
        addTransaction(card, u"2024-01-20 10:00:00"_s, u"1"); // statement 2024-02
    ledger.CreateBill(open, 2024, 3);

    QList<std::pair<int, int>> reported;
    const auto pending = ledger.scanPendingBills([&](int done, int total) {
        reported.append({done, total});
        return true;
    });
    EXPECT_EQ(months(pending), (QStringList{u"开:2024-02"_s, u"开:2024-04"_s, u"开:2024-05"_s}));
    EXPECT_EQ(pending.first().cardId, open);
    EXPECT_EQ(pending.first().cardNo, u"6222000011112222"_s);
    EXPECT_EQ(reported, (QList<std::pair<int, int>>{{0, 1}, {1, 1}}));

    EXPECT_TRUE(ledger.scanPendingBills([](int, int) { return false; }).isEmpty()) << "stopped before the first card";
}

TEST_F(LedgerTest, CardWithoutOpeningDateStartsWithItsFirstTransaction)
{
    const qint64 card = addCard({.sendDate = u""});
    addTransaction(card, u"2024-03-02 10:00:00"_s, u"1");
    Clock::setToday(QDate(2024, 4, 10));
    EXPECT_EQ(months(ledger.scanPendingBills()), (QStringList{u"工行卡:2024-03"_s, u"工行卡:2024-04"_s}));
}

TEST_F(LedgerTest, BuildingTheListChainsTheStatementsInOrder)
{
    const qint64 card = addCard();
    db().exec(u"UPDATE CreditCardInfo SET LastBillTime = 202401"_s);
    addTransaction(card, u"2024-02-01 10:00:00"_s, u"10");
    addTransaction(card, u"2024-03-01 10:00:00"_s, u"20");
    addTransaction(card, u"2024-04-16 10:00:00"_s, u"40");
    const auto pending = ledger.scanPendingBills();
    ASSERT_EQ(pending.size(), 4);

    int steps = 0;
    ledger.buildPendingBills(pending, [&](int, int total) {
        EXPECT_EQ(total, 4);
        ++steps;
        return true;
    });
    EXPECT_EQ(steps, 5);
    EXPECT_EQ(bill(card, 2024, 2)->retain, money(u"10"));
    EXPECT_EQ(bill(card, 2024, 3)->retain, money(u"30"));
    EXPECT_EQ(bill(card, 2024, 4)->retain, money(u"30"));
    EXPECT_EQ(bill(card, 2024, 5)->retain, money(u"70"));
    EXPECT_EQ(bill(card, 2024, 5)->isPub, 0);
    EXPECT_EQ(cardMoney(card, u"Balance"_s), money(u"9930"));
    EXPECT_TRUE(ledger.scanPendingBills().isEmpty());
}

TEST_F(LedgerTest, BuildKeepsWhatWasBuiltBeforeAFailure)
{
    const qint64 card = addCard();
    QList<qint64> announced;
    QObject::connect(&ledger, &Ledger::cardFiguresChanged, [&](qint64 id) { announced << id; });
    const QList<PendingBill> list{{card, u"a"_s, u""_s, 2024, 2}, {card + 1, u"b"_s, u""_s, 2024, 3},
                                  {card, u"a"_s, u""_s, 2024, 3}};
    EXPECT_THROW(ledger.buildPendingBills(list), DatabaseError);
    EXPECT_TRUE(bill(card, 2024, 2));
    EXPECT_FALSE(bill(card, 2024, 3));
    EXPECT_TRUE(announced.contains(card));
}

TEST_F(LedgerTest, StoppedBuildKeepsTheStatementsAlreadyBuilt)
{
    const qint64 card = addCard();
    const QList<PendingBill> list{{card, u"a"_s, u""_s, 2024, 2}, {card, u"a"_s, u""_s, 2024, 3}};
    ledger.buildPendingBills(list, [](int done, int) { return done < 1; });
    EXPECT_TRUE(bill(card, 2024, 2));
    EXPECT_FALSE(bill(card, 2024, 3));
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM BillInfo"_s), 1);
    EXPECT_NE(sqlite3_get_autocommit(db().handle()), 0) << "committed, no transaction left open";
}

TEST_F(LedgerTest, StatementDayReminderListsTodaysStatementsOfOpenCards)
{
    const qint64 open = addCard({.name = u"开"});
    const qint64 closed = addCard({.isLogout = 1, .name = u"关"});
    const qint64 other = addCard({.statementDay = 20, .name = u"别"});
    addTransaction(open, u"2024-03-01 10:00:00"_s, u"12.34");
    for (const qint64 card : {open, closed, other})
        ledger.CreateBill(card, 2024, 3);
    Clock::setToday(QDate(2024, 3, 15));
    const auto rows = ledger.statementDayReminders();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().cardName, u"开"_s);
    EXPECT_EQ(rows.first().billDate, QDate(2024, 3, 15));
    EXPECT_EQ(rows.first().money1, money(u"12.34"));
    EXPECT_EQ(rows.first().times, 1);
    EXPECT_EQ(rows.first().payDate, QDate(2024, 4, 5));
}

class PaymentReminderTest : public LedgerTest
{
protected:
    // A statement of card `cardId` issued 2024-03-15, due on `payDate`, owing `retain`, with IsPay
    // as given (negative: empty).
    void addDue(qint64 cardId, const QDate &payDate, int isPay, const char16_t *retain = u"100",
                const QDate &billDate = QDate(2024, 3, 15))
    {
        db().prepare(u"INSERT INTO BillInfo (CardID, BillYear, BillMonth, BillDate, PayDate, IsPay, Retain, MinPayment)"
                     " VALUES (?, 2024, 3, ?, ?, ?, ?, 10)"_s)
                .bindAll(cardId, billDate, payDate, isPay < 0 ? QVariant() : QVariant(isPay), money(retain))
                .run();
    }
    QStringList titles(int days)
    {
        QStringList result;
        for (const PaymentReminder &reminder : ledger.paymentDayReminders(days))
            result << reminder.alertType + u' ' + reminder.alertTitle;
        return result;
    }
};

TEST_F(PaymentReminderTest, OverdueAndDueSoonUntilPaidOverdueFirst)
{
    const qint64 card = addCard();
    const qint64 closed = addCard({.isLogout = 1, .name = u"关"});
    addDue(card, QDate(2024, 4, 17), 0, u"20"); // the last day ahead
    addDue(card, QDate(2024, 4, 18), 0); // one day too far
    addDue(card, QDate(2024, 4, 10), 0, u"30.5"); // today
    addDue(card, QDate(2024, 4, 9), 0, u"50"); // yesterday
    addDue(card, QDate(2024, 4, 1), 0, u"100");
    addDue(card, QDate(2024, 4, 4), -1, u"40"); // IsPay empty: unpaid
    addDue(card, QDate(2024, 4, 5), 1, u"0"); // paid
    addDue(card, QDate(2024, 4, 3), 0, u"0"); // nothing owed
    addDue(card, QDate(2024, 4, 12), 0, u"60", QDate(2024, 4, 15)); // built ahead, not issued
    addDue(closed, QDate(2024, 4, 5), 0);

    Clock::setNow(QDateTime(QDate(2024, 4, 10), QTime(9, 0)));
    EXPECT_EQ(titles(7),
              (QStringList{u"逾期提醒 2024-04-01为信用卡帐户:工行卡还款日,已逾期9天,尚欠100.00元,最低还款10.00元,请尽快还款!"_s,
                           u"逾期提醒 2024-04-04为信用卡帐户:工行卡还款日,已逾期6天,尚欠40.00元,最低还款10.00元,请尽快还款!"_s,
                           u"逾期提醒 2024-04-09为信用卡帐户:工行卡还款日,已逾期1天,尚欠50.00元,最低还款10.00元,请尽快还款!"_s,
                           u"还款日提醒 2024-04-10为信用卡帐户:工行卡还款日,今天到期,尚欠30.50元,最低还款10.00元,请注意及时办理!"_s,
                           u"还款日提醒 2024-04-17为信用卡帐户:工行卡还款日,还有7天,尚欠20.00元,最低还款10.00元,请注意及时办理!"_s}));
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM BillInfo WHERE IsPay IS NULL"_s), 0);

    const QList<PaymentReminder> reminders = ledger.paymentDayReminders(0);
    ASSERT_EQ(reminders.size(), 4); // the overdue ones and today's
    EXPECT_EQ(reminders.first().daysToPay, -9);
    EXPECT_EQ(reminders.first().owed, money(u"100"));
    EXPECT_EQ(reminders.last().daysToPay, 0);
}

// One statement built by the engine, looked at on days around its due date (2024-04-05) after
// repayments: the reminders and the overview decide its state by the same rule.
TEST_F(PaymentReminderTest, StatementStateAcrossDueDatesAndRepayments)
{
    const struct {
        const char *label;
        QDate today;
        const char16_t *repaid;
        bool listed;
        DueState state;
        int daysToPay;
        const char16_t *owed;
    } cases[] = {
        {"eightDaysAhead", QDate(2024, 3, 28), u"0", false, DueState::Open, 8, u"300"},
        {"sevenDaysAhead", QDate(2024, 3, 29), u"0", true, DueState::DueSoon, 7, u"300"},
        {"dueToday", QDate(2024, 4, 5), u"0", true, DueState::DueSoon, 0, u"300"},
        {"dayAfter", QDate(2024, 4, 6), u"0", true, DueState::Overdue, -1, u"300"},
        {"partlyPaidStays", QDate(2024, 4, 20), u"120", true, DueState::Overdue, -15, u"180"},
        {"paidOffDropsOut", QDate(2024, 4, 20), u"300", false, DueState::Paid, -15, u"0"},
        {"paidOffEarly", QDate(2024, 4, 1), u"300", false, DueState::Paid, 4, u"0"},
    };
    const qint64 card = addCard({.statementDay = 15, .payDay = 5});
    addTransaction(card, u"2024-03-01 10:00:00"_s, u"300");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        Clock::setNow(QDateTime(c.today, QTime(9, 0)));
        db().prepare(u"UPDATE BillInfo SET AlreadyPay = ?"_s).bindAll(money(c.repaid)).run();
        ledger.CreateBill(card, 2024, 3);
        ASSERT_EQ(bill(card, 2024, 3)->payDate, QDate(2024, 4, 5));

        const QList<PaymentReminder> reminders = ledger.paymentDayReminders(7);
        EXPECT_EQ(reminders.size(), c.listed ? 1 : 0);
        if (!reminders.isEmpty()) {
            EXPECT_EQ(reminders.first().daysToPay, c.daysToPay);
            EXPECT_EQ(reminders.first().owed, money(c.owed));
            EXPECT_EQ(reminders.first().alertType, c.state == DueState::Overdue ? u"逾期提醒"_s : u"还款日提醒"_s);
        }
        const QList<CardOverviewRow> rows = CardOverview(db()).rows(c.today, 7);
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows.first().state, c.state);
        EXPECT_EQ(rows.first().daysToPay, c.daysToPay);
    }
}

} // namespace
