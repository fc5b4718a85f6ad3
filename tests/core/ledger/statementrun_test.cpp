/*
 * Covers the statement run. scanPendingBills lists each open card's missing monthly statements up
 * to today's, plus the next month's once its statement day has passed. buildPendingBills builds
 * them in order, chaining each month's carried balance. It reports progress, and stopping or
 * failing keeps what it has already built. A card whose amounts run out of range is skipped from
 * that month on. Reminders for statement days and payment days follow. A last test builds the same
 * seeded file twice and requires building a card's months together to store exactly what building
 * them one at a time stores.
 */
#include "ledgerfixture.h"

#include "overview/cardoverview.h"
#include "store/dates.h"

#include <QList>
#include <QStringList>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

// Renders each pending entry as name:YYYY-MM with the month zero-padded, e.g. card 卡, 2024, 3
// gives 卡:2024-03, so whole lists compare in one assertion.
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
    // The clock is set before anything is built, because "this month and next" in the scan is
    // measured from it.
    Clock::setToday(c.today);
    const qint64 card = addCard({.statementDay = c.statementDay, .sendDate = c.sendDate, .name = u"卡"});
    if (c.firstRow)
        addTransaction(card, QString::fromUtf16(c.firstRow) + u" 10:00:00"_s, u"1");
    if (c.builtUpTo) {
        // The first statement built is the one billMonthOf puts the first row's date in; a day-15
        // card with a row on 2024-01-20 gets February.
        const BillMonth first = ledger.billMonthOf(card, QDateTime::fromString(QString::fromUtf16(c.firstRow),
                                                                                u"yyyy-MM-dd"_s));
        ledger.CreateBill(card, first.year, first.month);
        // builtUpTo is split as YYYYMM: 202402 gives year 2024, month 2.
        ledger.CreateBill(card, c.builtUpTo / 100, c.builtUpTo % 100);
    }
    EXPECT_EQ(months(ledger.scanPendingBills()), c.expected);
}

// Worked cases for a day-15 card. Today 04-20 is past the 15th, so May is listed too, but on 04-15
// it is not. Opened 03-20, after the statement day, the card starts with April; opened 03-10, it
// starts with March. A month-end card (day 0) never gets the next month. An opening years before
// the first row starts at the row's statement; an opening later than the row starts at the
// opening's statement. No rows, or only future ones, list nothing.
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

    // Every (done, total) pair the scan reports, in order.
    QList<std::pair<int, int>> reported;
    const auto pending = ledger.scanPendingBills([&](int done, int total) {
        reported.append({done, total});
        return true;
    });
    // The closed card is left out. March is built, so only February and the months after March are
    // listed.
    EXPECT_EQ(months(pending), (QStringList{u"开:2024-02"_s, u"开:2024-04"_s, u"开:2024-05"_s}));
    EXPECT_EQ(pending.first().cardId, open);
    EXPECT_EQ(pending.first().cardNo, u"6222000011112222"_s);
    // total counts only the open card, and the callback fires before it (0) and after it (1).
    EXPECT_EQ(reported, (QList<std::pair<int, int>>{{0, 1}, {1, 1}}));

    // A false answer at done 0 stops the scan before it reads any card, so the list is empty.
    EXPECT_TRUE(ledger.scanPendingBills([](int, int) { return false; }).isEmpty()) << "stopped before the first card";
}

TEST_F(LedgerTest, CardWithoutOpeningDateStartsWithItsFirstTransaction)
{
    // With an empty opening date, the first row sets the start. Its date 03-02 is before the 15th,
    // so the first statement is March; today 04-10 is before the 15th, so April is the last.
    const qint64 card = addCard({.sendDate = u""});
    addTransaction(card, u"2024-03-02 10:00:00"_s, u"1");
    Clock::setToday(QDate(2024, 4, 10));
    EXPECT_EQ(months(ledger.scanPendingBills()), (QStringList{u"工行卡:2024-03"_s, u"工行卡:2024-04"_s}));
}

TEST_F(LedgerTest, BuildingTheListChainsTheStatementsInOrder)
{
    const qint64 card = addCard();
    // LastBillTime 202401 is set on every card in the file, which here is only this one.
    db().exec(u"UPDATE CreditCardInfo SET LastBillTime = 202401"_s);
    addTransaction(card, u"2024-02-01 10:00:00"_s, u"10");
    addTransaction(card, u"2024-03-01 10:00:00"_s, u"20");
    addTransaction(card, u"2024-04-16 10:00:00"_s, u"40");
    const auto pending = ledger.scanPendingBills();
    // February and March for the two early rows, April with no rows, and May because the 04-16 row
    // falls after April's statement and today 04-20 is past the 15th.
    ASSERT_EQ(pending.size(), 4);

    int steps = 0;
    ledger.buildPendingBills(pending, [&](int, int total) {
        EXPECT_EQ(total, 4);
        ++steps;
        return true;
    });
    // The callback runs for done 0 through 4, once more than the four statements.
    EXPECT_EQ(steps, 5);
    // Retain chains month to month: February 10, March 10+20=30, April carries 30 with no rows,
    // May 30+40=70. The card balance is the 10000 overdraft minus 70, i.e. 9930.
    EXPECT_EQ(bill(card, 2024, 2)->retain, money(u"10"));
    EXPECT_EQ(bill(card, 2024, 3)->retain, money(u"30"));
    EXPECT_EQ(bill(card, 2024, 4)->retain, money(u"30"));
    EXPECT_EQ(bill(card, 2024, 5)->retain, money(u"70"));
    // May's statement date 2024-05-15 is still ahead of today, and its IsPub stays 0.
    EXPECT_EQ(bill(card, 2024, 5)->isPub, 0);
    EXPECT_EQ(cardMoney(card, u"Balance"_s), money(u"9930"));
    EXPECT_TRUE(ledger.scanPendingBills().isEmpty());
}

// One run builds the card's months together: each period still takes the whole of its first day,
// leaves out its statement date, and adds only the card's currencies, with none of a month left empty.
TEST_F(LedgerTest, ARunOfMonthsSumsEachPeriodOnItsOwn)
{
    const qint64 card = addCard({.statementDay = 15, .moneyType2 = 2});
    addTransaction(card, u"2023-12-15 00:00:00"_s, u"5");
    addTransaction(card, u"2024-01-14 23:59:59"_s, u"0.05");
    addTransaction(card, u"2024-01-15"_s, u"7");
    addTransaction(card, u"2024-01-20 10:00:00"_s, u"20", 2);
    addTransaction(card, u"2024-02-01 10:00:00"_s, u"300", 3);
    addTransaction(card, u"2024-02-14 23:59:59"_s, u"-2.5");
    addTransaction(card, u"2024-04-14 12:00:00"_s, u"1000");
    addTransaction(card, u"2024-04-15 00:00:00"_s, u"1");
    addTransaction(card, u"2024-05-15 00:00:00"_s, u"99"); // June's: past today's statement

    // An empty result means no card was skipped.
    EXPECT_TRUE(ledger.buildPendingBills(ledger.scanPendingBills()).isEmpty());
    const struct
    {
        int month;
        const char16_t *money1;
        int times;
    } expected[] = {{1, u"5.05", 2}, {2, u"24.5", 4}, {3, u"0", 0}, {4, u"1000", 1}, {5, u"1", 1}};
    for (const auto &month : expected) {
        const auto stored = bill(card, 2024, month.month);
        ASSERT_TRUE(stored) << month.month;
        EXPECT_EQ(stored->money1, money(month.money1)) << month.month;
        EXPECT_EQ(stored->times, month.times) << month.month;
    }
    // June is past today's month and isn't built.
    EXPECT_FALSE(bill(card, 2024, 6));
}

struct BeyondRangeCase
{
    const char *label;
    int rows; // of 10,000,000,000,000 each, beyond the range
    const char16_t *named; // what the message names
};

class BeyondRangeTest : public LedgerTest, public ::testing::WithParamInterface<BeyondRangeCase>
{
};

// An amount written by another program beyond the range stops the card's statements at its month;
// so does a sum of them beyond what a 64-bit count of ten-thousandths holds. The other card is built.
TEST_P(BeyondRangeTest, SkipsTheCardFromItsMonthNamingTheRowOrTheSum)
{
    const BeyondRangeCase &c = GetParam();
    const qint64 card = addCard();
    const qint64 other = addCard({.name = u"农行卡"});
    addTransaction(card, u"2024-02-01 10:00:00"_s, u"10");
    addTransaction(other, u"2024-03-01 10:00:00"_s, u"20");
    {
        // The out-of-range rows go in directly in one committed transaction, bypassing the engine.
        Transaction rows(db());
        Statement beyond = db().prepare(
                u"INSERT INTO Balance (CardID, Type, BalanceDate, Money, MoneyType) VALUES (?, 2, ?, ?, 1)"_s);
        for (int row = 0; row < c.rows; ++row) {
            // The one prepared insert is reset before each rebind so it can run again.
            beyond.reset();
            // With 100 rows, 100 x 1e13 = 1e15, i.e. 1e19 ten-thousandths, past the signed 64-bit
            // maximum of about 9.22e18.
            beyond.bindAll(card, u"2024-03-02 10:00:00"_s, 1e13);
            beyond.run();
        }
        rows.commit();
    }

    // One message for the one skipped card. February, before the bad rows, stays built, March is
    // not, and the other card's March is built normally.
    const QStringList skipped = ledger.buildPendingBills(ledger.scanPendingBills());
    ASSERT_EQ(skipped.size(), 1);
    EXPECT_TRUE(skipped.front().contains(u"2024年3月"_s)) << skipped.front().toStdString();
    EXPECT_TRUE(skipped.front().contains(QString::fromUtf16(c.named))) << skipped.front().toStdString();
    EXPECT_TRUE(bill(card, 2024, 2));
    EXPECT_FALSE(bill(card, 2024, 3));
    EXPECT_EQ(bill(other, 2024, 3)->money1, money(u"20"));
}

INSTANTIATE_TEST_SUITE_P(Amounts, BeyondRangeTest,
                         ::testing::Values(BeyondRangeCase{"oneRow", 1, u"BalanceID"},
                                           BeyondRangeCase{"sumOfManyRows", 100, u"本期消费合计"}),
                         [](const auto &info) { return std::string(info.param.label); });

TEST_F(LedgerTest, BuildKeepsWhatWasBuiltBeforeAFailure)
{
    const qint64 card = addCard();
    QList<qint64> announced;
    QObject::connect(&ledger, &Ledger::cardFiguresChanged, [&](qint64 id) { announced << id; });
    // Hand-made entries. The middle one names card+1, a card this test never adds.
    const QList<PendingBill> list{{card, u"a"_s, u""_s, 2024, 2}, {card + 1, u"b"_s, u""_s, 2024, 3},
                                  {card, u"a"_s, u""_s, 2024, 3}};
    // The failure on the middle entry comes out as DatabaseError. February, built before it,
    // stays, and the third entry is never built.
    EXPECT_THROW(ledger.buildPendingBills(list), DatabaseError);
    EXPECT_TRUE(bill(card, 2024, 2));
    EXPECT_FALSE(bill(card, 2024, 3));
    // The card's figures were still announced for the statement that was built.
    EXPECT_TRUE(announced.contains(card));
}

TEST_F(LedgerTest, StoppedBuildKeepsTheStatementsAlreadyBuilt)
{
    const qint64 card = addCard();
    const QList<PendingBill> list{{card, u"a"_s, u""_s, 2024, 2}, {card, u"a"_s, u""_s, 2024, 3}};
    // The callback answers true at done 0 and false at done 1, so the run stops after one
    // statement.
    ledger.buildPendingBills(list, [](int done, int) { return done < 1; });
    EXPECT_TRUE(bill(card, 2024, 2));
    EXPECT_FALSE(bill(card, 2024, 3));
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM BillInfo"_s), 1);
    if (!db().isServer()) { // the file's engine tells; a server keeps its transaction state to itself
        // A nonzero autocommit on the file engine means no transaction is left open.
        EXPECT_NE(sqlite3_get_autocommit(db().handle()), 0) << "committed, no transaction left open";
    }
}

TEST_F(LedgerTest, StatementDayReminderListsTodaysStatementsOfOpenCards)
{
    const qint64 open = addCard({.name = u"开"});
    const qint64 closed = addCard({.isLogout = 1, .name = u"关"});
    const qint64 other = addCard({.statementDay = 20, .name = u"别"});
    addTransaction(open, u"2024-03-01 10:00:00"_s, u"12.34");
    for (const qint64 card : {open, closed, other})
        ledger.CreateBill(card, 2024, 3);
    // The statements were built under the fixture's 04-20 clock; the reminder is then asked as of
    // 03-15, the statement day.
    Clock::setToday(QDate(2024, 3, 15));
    // The closed card and the day-20 card are left out; only the open day-15 card is listed.
    const auto rows = ledger.statementDayReminders();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().cardName, u"开"_s);
    EXPECT_EQ(rows.first().billDate, QDate(2024, 3, 15));
    EXPECT_EQ(rows.first().money1, money(u"12.34"));
    EXPECT_EQ(rows.first().times, 1);
    // The pay date is payDay 5 of the month after the 03-15 statement.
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
        // A negative isPay binds a null QVariant, so IsPay is stored empty; MinPayment is always
        // 10.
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

    // Today is 04-10, so a window of 7 reaches 04-17 and 04-18 falls outside. Overdue entries come
    // first, oldest due date first, then the rest by due date.
    Clock::setNow(QDateTime(QDate(2024, 4, 10), QTime(9, 0)));
    EXPECT_EQ(titles(7),
              (QStringList{u"逾期提醒 2024-04-01为信用卡帐户:工行卡还款日,已逾期9天,尚欠100.00元,最低还款10.00元,请尽快还款!"_s,
                           u"逾期提醒 2024-04-04为信用卡帐户:工行卡还款日,已逾期6天,尚欠40.00元,最低还款10.00元,请尽快还款!"_s,
                           u"逾期提醒 2024-04-09为信用卡帐户:工行卡还款日,已逾期1天,尚欠50.00元,最低还款10.00元,请尽快还款!"_s,
                           u"还款日提醒 2024-04-10为信用卡帐户:工行卡还款日,今天到期,尚欠30.50元,最低还款10.00元,请注意及时办理!"_s,
                           u"还款日提醒 2024-04-17为信用卡帐户:工行卡还款日,还有7天,尚欠20.00元,最低还款10.00元,请注意及时办理!"_s}));
    // After the call, no statement is left with an empty IsPay.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM BillInfo WHERE IsPay IS NULL"_s), 0);

    const QList<PaymentReminder> reminders = ledger.paymentDayReminders(0);
    // With a window of 0, three overdue statements and the one due today remain; the first is
    // 04-01, nine days back.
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
        // Updates every BillInfo row: this card has the only statement. On the first pass no
        // statement exists yet, and CreateBill then builds it. The rebuild keeps AlreadyPay, so
        // the amount owed is 300 minus the repaid amount, e.g. 180 after 120.
        db().prepare(u"UPDATE BillInfo SET AlreadyPay = ?"_s).bindAll(money(c.repaid)).run();
        ledger.CreateBill(card, 2024, 3);
        ASSERT_EQ(bill(card, 2024, 3)->payDate, QDate(2024, 4, 5));

        const QList<PaymentReminder> reminders = ledger.paymentDayReminders(7);
        // Due 04-05: from 03-28 it is 8 days away, beyond the window, so nothing is listed. From
        // 03-29 it is exactly 7 days away and is listed.
        EXPECT_EQ(reminders.size(), c.listed ? 1 : 0);
        if (!reminders.isEmpty()) {
            EXPECT_EQ(reminders.first().daysToPay, c.daysToPay);
            EXPECT_EQ(reminders.first().owed, money(c.owed));
            EXPECT_EQ(reminders.first().alertType, c.state == DueState::Overdue ? u"逾期提醒"_s : u"还款日提醒"_s);
        }
        // CardOverview, asked for the same day and window, must agree on state and days to pay.
        const QList<CardOverviewRow> rows = CardOverview(db()).rows(c.today, 7);
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows.first().state, c.state);
        EXPECT_EQ(rows.first().daysToPay, c.daysToPay);
    }
}

} // namespace

namespace {

// A file of cards on every kind of terms with years of rows (refunds, fees, a second and a foreign
// currency, rows on statement days and month ends), installment plans posted, statements built
// with gaps cut into them, repayments and statement installments registered against some: the
// same for every seed.
void generateLedgerFile(Database &db, Ledger &ledger, quint32 seed)
{
    // A 32-bit linear congruential step that wraps on overflow. The low 8 bits are dropped and the
    // rest taken modulo range, so results lie in [0, range). The same seed gives the same file.
    const auto next = [&seed](quint32 range) {
        seed = seed * 1664525u + 1013904223u;
        return int((seed >> 8) % range);
    };
    // All generation runs in one transaction, committed at the end.
    Transaction transaction(db);
    const qint64 feeType = db.scalarInt(u"SELECT BalanceTypeID FROM BalanceType WHERE BalanceTypeName = ?"_s,
                                        FeeCategoryName);
    const int statementDays[] = {1, 15, 28, 29, 31, 0};
    const int payDays[] = {0, 5, 20, 120, 125};
    Statement card = db.prepare(u"INSERT INTO CreditCardInfo (CardName, CardNo, Owner, BankName, MoneyType1, MoneyType2,"
                                " SendDate, Overdraft, TempOverdraft, TempOverdraftDate, StatementDay, IsMonthEnd, PayDay,"
                                " IsLogout, StartIntegral, MinPaymentPercent) VALUES (?, '6222', '张三', '银行', 1, ?,"
                                " '2020-01-01', 20000, ?, ?, ?, ?, ?, 0, 0, ?)"_s);
    Statement row = db.prepare(u"INSERT INTO Balance (CardID, Type, BalanceDate, Money, MoneyType, BalanceTypeID)"
                               " VALUES (?, 2, ?, ?, ?, ?)"_s);
    Statement plan = db.prepare(u"INSERT INTO InstallmentPlan (CardID, PlanDate, EndDate, Times, TotalMoney, Charge,"
                                " IsOnePay, MoneyType, BalanceTypeID, Title) VALUES (?, ?, ?, ?, ?, ?, ?, 1, 1, '分期')"_s);
    for (int cardNo = 0; cardNo < 12; ++cardNo) {
        // The 12 cards cycle through the six statement days twice; day 0 is a month-end card.
        const int statementDay = statementDays[cardNo % 6];
        card.reset();
        // Every third card (0, 3, 6, 9) gets a second currency 2. Cards 1, 5 and 9 get a temporary
        // overdraft of 5000. Cards 2 and 7 get a minimum payment percent of 25; the others get
        // none.
        card.bindAll(u"卡%1"_s.arg(cardNo), cardNo % 3 == 0 ? 2 : 0, cardNo % 4 == 1 ? 5000 : 0,
                     cardNo % 4 == 1 ? QDate(2024, 6 + cardNo % 12, 1) : QDate(), statementDay, int(statementDay == 0),
                     payDays[cardNo % 5], cardNo % 5 == 2 ? QVariant(25.0) : QVariant());
        card.run();
        const qint64 cardId = db.lastInsertId();
        // Months start on a random month of 2021 and run on the first of each month while before
        // 2025-01-15, so January 2025 is included.
        for (QDate month(2021, 1 + next(12), 1); month < QDate(2025, 1, 15); month = month.addMonths(1)) {
            for (int n = next(5); n > 0; --n) {
                // Statement days and month ends come up often.
                const int pick = next(4);
                // Pick 0 lands on the statement day clamped to the month: day 0 becomes 1, and day
                // 31 in a 28-day February becomes 28. Pick 1 lands on the month's last day;
                // otherwise a random day is chosen.
                const int day = pick == 0 ? qMin(qMax(statementDay, 1), month.daysInMonth())
                        : pick == 1      ? month.daysInMonth()
                                         : 1 + next(month.daysInMonth());
                const int kind = next(12);
                // kind 0 makes a negative amount. kinds 1 and 2 use currencies 2 and 3, and kind 3
                // uses the fee type. cents is 100 to 200099, and times 100 gives the Money units,
                // e.g. 150 cents becomes 15000 units.
                const qint64 cents = (kind == 0 ? -1 : 1) * (100 + next(200000));
                row.reset();
                row.bindAll(cardId, QDateTime(QDate(month.year(), month.month(), day), QTime(next(24), next(60))),
                            Money::fromUnits(cents * 100), kind == 1 ? 2 : kind == 2 ? 3 : 1, kind == 3 ? feeType : 1);
                row.run();
            }
        }
        for (int n = next(3); n > 0; --n) {
            const QDate planDate = QDate(2021, 1, 1).addDays(next(1400));
            const int times = 3 + next(10);
            plan.reset();
            // EndDate is times-1 months after PlanDate, with 3 to 12 installments.
            plan.bindAll(cardId, planDate, Dates::addMonths(planDate, times - 1), times,
                         Money::fromYuan(600 + next(3000)), Money::fromYuan(next(90)), next(2));
            plan.run();
        }
    }
    // Plans post as of a day long gone; the statements up to then are built, with gaps cut in.
    Clock::setToday(QDate(2023, 8, 20));
    ledger.PostInstallments();
    ledger.buildPendingBills(ledger.scanPendingBills());
    // Deleting every BillID that leaves 3 when divided by 7 cuts about one statement in seven out
    // of the built run.
    db.exec(u"DELETE FROM BillInfo WHERE BillID % 7 = 3"_s);
    // Some statements paid in part or whole, one split into installments billed into the next months.
    Statement bills = db.prepare(u"SELECT BillID, Retain FROM BillInfo ORDER BY BillID"_s);
    std::vector<std::pair<qint64, Money>> paid;
    while (bills.step()) {
        // Picks 0 and 1 of four: 0 pays the whole Retain, 1 pays half; the rest stay unpaid.
        if (const int pick = next(4); pick < 2)
            paid.emplace_back(bills.toInt(0), pick == 0 ? bills.toMoney(1) : bills.toMoney(1).dividedBy(2, 2));
    }
    // The read is finished before the updates run against the same table.
    bills.reset();
    for (const auto &[billId, amount] : paid)
        db.prepare(u"UPDATE BillInfo SET AlreadyPay = ? WHERE BillID = ?"_s).bindAll(amount, billId).run();
    // Each card's earliest statement with Retain above 300 gets InstalmentAmount 300 and three
    // unpaid 100 installments numbered 1 to 3.
    db.exec(u"UPDATE BillInfo SET InstalmentAmount = 300 WHERE BillID IN (SELECT MIN(BillID) FROM BillInfo"
            " WHERE Retain > 300 GROUP BY CardID);"
            "INSERT INTO BillInstallmentDetail (BillID, InstallmentNo, PayAmount, IsPay, InStatement)"
            " SELECT BillID, n, 100, 0, 1 FROM BillInfo, (SELECT 1 AS n UNION ALL SELECT 2 UNION ALL SELECT 3) AS numbers"
            " WHERE InstalmentAmount = 300"_s);
    // Then a start much later, past most statement days.
    Clock::setToday(QDate(2024, 12, 20));
    ledger.PostInstallments();
    transaction.commit();
}

QStringList statementRows(Database &db)
{
    // One line per statement with its card's Balance and LastBillTime, a weighted sum of the paid
    // installment numbers and the installment count. Comparing two lists compares statements and
    // card figures at once.
    Statement rows = db.prepare(
            u"SELECT b.CardID, BillYear, BillMonth, BillDate, StartDate, EndDate, PayDate, Money1, LastArreras, Retain,"
            " AlreadyPay, IsPub, IsPay, Times, MinPayment, c.Balance, c.LastBillTime,"
            " (SELECT SUM(d.InstallmentNo * COALESCE(d.IsPay, 0)) FROM BillInstallmentDetail d WHERE d.BillID = b.BillID),"
            " (SELECT COUNT(*) FROM BillInstallmentDetail d WHERE d.BillID = b.BillID)"
            " FROM BillInfo b JOIN CreditCardInfo c ON c.CardID = b.CardID ORDER BY b.CardID, BillYear, BillMonth, BillID"_s);
    QStringList result;
    while (rows.step()) {
        QStringList columns;
        for (int column = 0; column < rows.columnCount(); ++column)
            columns << rows.toText(column);
        // Columns are joined with | in the order selected, ordered by card, year, month and
        // BillID.
        result << columns.join(u'|');
    }
    return result;
}

} // namespace

// Three seeds, each generating an identical file into two databases. One database builds every
// pending month in a single call; the other builds each month in a call of its own.
TEST(PendingBuildTest, BuildingACardsMonthsTogetherStoresWhatBuildingThemOneByOneStores)
{
    for (const quint32 seed : {1u, 77u, 2024u}) {
        SCOPED_TRACE(seed);
        TestDatabase together;
        TestDatabase oneByOne;
        Ledger ledgerTogether(together.db());
        Ledger ledgerOneByOne(oneByOne.db());
        generateLedgerFile(together.db(), ledgerTogether, seed);
        generateLedgerFile(oneByOne.db(), ledgerOneByOne, seed);

        const QList<PendingBill> pending = ledgerTogether.scanPendingBills();
        // Over 150 pending months ensures the comparison covers real work.
        ASSERT_GT(pending.size(), 150);
        EXPECT_TRUE(ledgerTogether.buildPendingBills(pending).isEmpty());
        for (const PendingBill &bill : pending) {
            // A month an earlier statement's refresh reached stands already.
            if (!oneByOne.db().hasRow(u"SELECT 1 FROM BillInfo WHERE CardID = ? AND BillYear = ? AND BillMonth = ?"_s,
                                      bill.cardId, bill.billYear, bill.billMonth))
                ledgerOneByOne.buildPendingBills({bill});
        }
        const QStringList expected = statementRows(oneByOne.db());
        EXPECT_EQ(statementRows(together.db()), expected);
        // Over 400 stored statements means the equal lists are not trivially small.
        EXPECT_GT(expected.size(), 400);

        // Each statement bills what its period's rows add up to.
        EXPECT_EQ(together.db().scalarInt(
                          u"SELECT COUNT(*) FROM BillInfo i JOIN CreditCardInfo c ON c.CardID = i.CardID"
                          " WHERE i.Times <> (SELECT COUNT(*) FROM Balance b WHERE b.CardID = i.CardID"
                          "  AND b.BalanceDate >= i.StartDate AND b.BalanceDate < i.BillDate)"
                          " OR round(i.Money1 * 100) <> (SELECT round(COALESCE(SUM(b.Money), 0) * 100) FROM Balance b"
                          "  WHERE b.CardID = i.CardID AND b.BalanceDate >= i.StartDate AND b.BalanceDate < i.BillDate"
                          "  AND b.MoneyType IN (c.MoneyType1, c.MoneyType2))"_s),
                  0);
        // This plain TEST has no fixture destructor, so the clock that generateLedgerFile moved is
        // reset after each seed.
        Clock::reset();
    }
}
