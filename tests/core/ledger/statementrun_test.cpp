#include "ledgerfixture.h"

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
    // A statement of card `cardId` due on `payDate`, with IsPay as given (negative: empty).
    void addDue(qint64 cardId, const QDate &payDate, int isPay)
    {
        db().prepare(u"INSERT INTO BillInfo (CardID, BillYear, BillMonth, PayDate, IsPay) VALUES (?, 2024, 3, ?, ?)"_s)
                .bindAll(cardId, payDate, isPay < 0 ? QVariant() : QVariant(isPay))
                .run();
    }
    QStringList titles(int days)
    {
        QStringList result;
        for (const PaymentReminder &reminder : ledger.paymentDayReminders(days)) {
            EXPECT_EQ(reminder.alertType, u"还款日提醒"_s);
            result << reminder.alertTitle;
        }
        return result;
    }
};

TEST_F(PaymentReminderTest, DueFromTomorrowToTheLastDayAheadAndUnpaid)
{
    const qint64 card = addCard();
    const qint64 closed = addCard({.isLogout = 1, .name = u"关"});
    for (int day = 1; day <= 9; ++day)
        addDue(card, QDate(2024, 4, day), 0);
    addDue(card, QDate(2024, 4, 5), 1);
    addDue(card, QDate(2024, 4, 6), -1);
    addDue(closed, QDate(2024, 4, 5), 0);

    Clock::setNow(QDateTime(QDate(2024, 4, 1), QTime(9, 0)));
    const QStringList shown = titles(7);
    QStringList expected;
    for (int day = 2; day <= 8; ++day) {
        expected << u"2024-04-%1为信用卡帐户:工行卡还款日,请注意及时办理!"_s.arg(day, 2, 10, QChar(u'0'));
        if (day == 6)
            expected << expected.last(); // the one whose IsPay was empty
    }
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM BillInfo WHERE IsPay IS NULL"_s), 0);
}

TEST_F(PaymentReminderTest, AtMidnightTheLastDayDropsOut)
{
    const qint64 card = addCard();
    addDue(card, QDate(2024, 4, 1), 0);
    addDue(card, QDate(2024, 4, 8), 0);
    addDue(card, QDate(2024, 4, 2), 0);
    Clock::setNow(QDateTime(QDate(2024, 4, 1), QTime(0, 0)));
    EXPECT_EQ(titles(7), QStringList{u"2024-04-02为信用卡帐户:工行卡还款日,请注意及时办理!"_s});
    EXPECT_EQ(titles(1), QStringList{});
    Clock::setNow(QDateTime(QDate(2024, 4, 1), QTime(0, 0, 1)));
    EXPECT_EQ(titles(1).size(), 1);
}

} // namespace
