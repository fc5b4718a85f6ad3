/*
 * Tests how the ledger builds monthly card statements with `CreateBill`, reading the results back
 * through the `LedgerTest` fixture helpers. Each test adds cards, transactions and sometimes
 * payments, then calls `CreateBill` once or several times. A call either issues a statement or
 * refreshes one that exists. Refreshing a month carries its remaining amount into later months'
 * arrears and the card balance. The tests also check the pay and publish flags, `LastBillTime`,
 * and that a failure anywhere in the cascade or in an enclosing transaction leaves nothing
 * changed. `Clock::setToday` fixes the date these flags depend on.
 */
#include "ledgerfixture.h"

#include <QList>

using namespace Qt::StringLiterals;

namespace {

// With statement day 15, the March statement covers 2024-02-15 00:00:00 up to but not including
// 2024-03-15. That gives 1+2+10 = 13 over 3 transactions. The 100 on the statement date goes to
// April, and the 1000 one second before the period falls in neither statement.
TEST_F(LedgerTest, PeriodTakesWholeFirstDayAndLeavesOutTheStatementDate)
{
    const qint64 card = addCard({.statementDay = 15});
    addTransaction(card, u"2024-02-15 00:00:00"_s, u"1");
    // A bare date counts as midnight, so it lands inside the period just like the first
    // transaction.
    addTransaction(card, u"2024-02-15"_s, u"2"); // a date without time of day
    addTransaction(card, u"2024-03-14 23:30:00"_s, u"10");
    addTransaction(card, u"2024-03-15 00:00:00"_s, u"100");
    addTransaction(card, u"2024-02-14 23:59:59"_s, u"1000");

    ledger.CreateBill(card, 2024, 3);
    ledger.CreateBill(card, 2024, 4);
    EXPECT_EQ(bill(card, 2024, 3)->money1, money(u"13"));
    EXPECT_EQ(bill(card, 2024, 3)->times, 3);
    EXPECT_EQ(bill(card, 2024, 4)->money1, money(u"100"));
    EXPECT_EQ(bill(card, 2024, 4)->times, 1);
}

// One card setup for the currency test: the card's two currency types, the expected `Money1` as
// text, and the expected transaction count.
struct CurrencyCase
{
    const char *label;
    qint64 moneyType1;
    qint64 moneyType2;
    const char16_t *money1;
    int times;
};

class CurrencyTest : public LedgerTest, public ::testing::WithParamInterface<CurrencyCase>
{
};

// Each card gets one transaction in currency 1, one in 2 and one in 3 (100, 20 and 3).
TEST_P(CurrencyTest, Money1AddsTheCardsCurrenciesOnceAndTimesCountsAll)
{
    const CurrencyCase &c = GetParam();
    // The card's `moneyType1`/`moneyType2` decide which of the three currencies count towards
    // `Money1`.
    const qint64 card = addCard({.moneyType1 = c.moneyType1, .moneyType2 = c.moneyType2});
    addTransaction(card, u"2024-03-01 10:00:00"_s, u"100", 1);
    addTransaction(card, u"2024-03-02 10:00:00"_s, u"20", 2);
    addTransaction(card, u"2024-03-03 10:00:00"_s, u"3", 3);
    ledger.CreateBill(card, 2024, 3);
    const auto stored = bill(card, 2024, 3);
    EXPECT_EQ(stored->money1, money(c.money1));
    EXPECT_EQ(stored->money2, Money());
    EXPECT_EQ(stored->times, c.times);
}

// The expected totals follow from the comment above. Currencies 1 and 2 give 100+20 = 120. The
// same currency twice is summed once, giving 100. Currencies 2 and 3 give 20+3 = 23. `times` is 3
// in every case because all three transactions are counted, and `Money2` stays empty throughout.
// The lambda names each case by its label.
INSTANTIATE_TEST_SUITE_P(Cards, CurrencyTest,
                         ::testing::Values(CurrencyCase{"twoCurrencies", 1, 2, u"120", 3},
                                           CurrencyCase{"sameCurrencyTwice", 1, 1, u"100", 3},
                                           CurrencyCase{"secondCurrencyIsTheThird", 2, 3, u"23", 3}),
                         [](const auto &info) { return std::string(info.param.label); });

// 33.30+33.30+33.40 = 100, so repaying the same three amounts must leave exactly nothing. Any
// rounding residue would leave the statement unpaid.
TEST_F(LedgerTest, RepaymentsOfThirtyThreeThirtyTwiceAndThirtyThreeFortyPayOffExactly)
{
    const qint64 card = addCard();
    addTransaction(card, u"2024-03-01 10:00:00"_s, u"33.30");
    addTransaction(card, u"2024-03-02 10:00:00"_s, u"33.30");
    addTransaction(card, u"2024-03-03 10:00:00"_s, u"33.40");
    const qint64 billId = addBill(card, 2024, 3);
    EXPECT_EQ(bill(card, 2024, 3)->retain, money(u"100"));

    for (const char16_t *amount : {u"33.30", u"33.30", u"33.40"}) {
        Statement repay = db().prepare(u"INSERT INTO RepaymentDetail (BillID, ReplyMoney) VALUES (?, ?)"_s);
        repay.bindAll(billId, money(amount));
        repay.run();
    }
    // `CreateBill` works from `AlreadyPay` rather than from the repayment rows, so the rows are
    // summed into it before refreshing.
    db().exec(u"UPDATE BillInfo SET AlreadyPay = (SELECT SUM(ReplyMoney) FROM RepaymentDetail WHERE BillID = BillInfo.BillID)"_s);
    ledger.CreateBill(card, 2024, 3);

    EXPECT_EQ(bill(card, 2024, 3)->retain, Money());
    EXPECT_EQ(bill(card, 2024, 3)->isPay, 1);
    // Compared in SQL as well, so the stored column itself equals zero and not only the value read
    // back.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM BillInfo WHERE Retain = 0"_s), 1) << "stored as an exact zero";
}

// February's unpaid 100 is carried into March; paying March off settles February too, and taking
// that repayment back leaves February owing again.
TEST_F(LedgerTest, PayingALaterStatementOffSettlesTheEarlierOnes)
{
    const qint64 card = addCard();
    addTransaction(card, u"2024-02-01 10:00:00"_s, u"100");
    addTransaction(card, u"2024-03-01 10:00:00"_s, u"50");
    addBill(card, 2024, 2);
    const qint64 march = addBill(card, 2024, 3);
    // 150 is March's own 50 plus February's unpaid 100 carried in as arrears.
    ASSERT_EQ(bill(card, 2024, 3)->retain, money(u"150"));
    // Each payment overwrites `AlreadyPay` and then refreshes March. The refresh is what
    // recomputes the flags of March and the statements before it.
    const auto payMarch = [&](const char16_t *amount) {
        Statement pay = db().prepare(u"UPDATE BillInfo SET AlreadyPay = ? WHERE BillID = ?"_s);
        pay.bindAll(money(amount), march);
        pay.run();
        ledger.CreateBill(card, 2024, 3);
    };

    payMarch(u"150");
    EXPECT_EQ(bill(card, 2024, 3)->isPay, 1);
    EXPECT_EQ(bill(card, 2024, 2)->isPay, 1);
    EXPECT_EQ(bill(card, 2024, 2)->retain, money(u"100")) << "its own figures stay as issued";

    // Setting the payment back to 0 and refreshing clears both flags again.
    payMarch(u"0");
    EXPECT_EQ(bill(card, 2024, 3)->isPay, 0);
    EXPECT_EQ(bill(card, 2024, 2)->isPay, 0);
}

// One payment scenario: the amount paid, the date taken as today, whether the statement is
// refreshed after paying, and the expected `isPub`, `isPay` and `retain`.
struct PayFlagCase
{
    const char *label;
    const char16_t *alreadyPay;
    QDate today;
    bool refreshed;
    int isPub;
    int isPay;
    const char16_t *retain;
};

class PayFlagTest : public LedgerTest, public ::testing::WithParamInterface<PayFlagCase>
{
};

// A statement of 500 for March (statement date 2024-03-15).
TEST_P(PayFlagTest, IsPayOnlyForAPublishedStatementWithNothingLeft)
{
    const PayFlagCase &c = GetParam();
    // Set before the statement is created, because publication is judged against today's date.
    Clock::setToday(c.today);
    const qint64 card = addCard();
    addTransaction(card, u"2024-03-01 10:00:00"_s, u"500");
    const qint64 billId = addBill(card, 2024, 3);
    Statement pay = db().prepare(u"UPDATE BillInfo SET AlreadyPay = ? WHERE BillID = ?"_s);
    pay.bindAll(money(c.alreadyPay), billId);
    pay.run();
    // Without a refresh, the stored row keeps the figures from when it was issued, before the
    // payment.
    if (c.refreshed)
        ledger.CreateBill(card, 2024, 3);
    const auto stored = bill(card, 2024, 3);
    EXPECT_EQ(stored->isPub, c.isPub);
    EXPECT_EQ(stored->isPay, c.isPay);
    EXPECT_EQ(stored->retain, money(c.retain));
}

// Published means today is on or after 2024-03-15, so 03-14 leaves `isPub` 0 and with it `isPay` 0
// even with nothing left. A refresh gives 500-300 = 200 for a partial payment and 500-700 = -200
// for an overpayment. Both keep `isPay` 0, since only exactly nothing left counts as paid.
INSTANTIATE_TEST_SUITE_P(
        Statements, PayFlagTest,
        ::testing::Values(PayFlagCase{"newPaidStatementStaysOpen", u"500", QDate(2024, 3, 20), false, 1, 0, u"500"},
                          PayFlagCase{"refreshedAfterStatementDate", u"500", QDate(2024, 3, 20), true, 1, 1, u"0"},
                          PayFlagCase{"refreshedOnStatementDate", u"500", QDate(2024, 3, 15), true, 1, 1, u"0"},
                          PayFlagCase{"refreshedBeforeStatementDate", u"500", QDate(2024, 3, 14), true, 0, 0, u"0"},
                          PayFlagCase{"partlyPaid", u"300", QDate(2024, 3, 20), true, 1, 0, u"200"},
                          PayFlagCase{"overpaid", u"700", QDate(2024, 3, 20), true, 1, 0, u"-200"}),
        [](const auto &info) { return std::string(info.param.label); });

// Today is past the statement date, yet the first call stores `isPay` 0. Only the second call,
// which refreshes the row, marks the empty statement paid.
TEST_F(LedgerTest, EmptyStatementIsStoredUnpaidUntilRefreshed)
{
    Clock::setToday(QDate(2024, 3, 20));
    const qint64 card = addCard();
    ledger.CreateBill(card, 2024, 3);
    EXPECT_EQ(bill(card, 2024, 3)->isPay, 0);
    ledger.CreateBill(card, 2024, 3);
    EXPECT_EQ(bill(card, 2024, 3)->isPay, 1);
}

TEST_F(LedgerTest, RefreshSubtractsInstalmentAndRepaymentsAndCarriesArrears)
{
    const qint64 card = addCard();
    addTransaction(card, u"2024-02-01 10:00:00"_s, u"250.50");
    addTransaction(card, u"2024-03-01 10:00:00"_s, u"1000");
    ledger.CreateBill(card, 2024, 2);
    const qint64 march = addBill(card, 2024, 3);
    // February's whole 250.50 is unpaid, so it arrives in March as arrears.
    EXPECT_EQ(bill(card, 2024, 3)->lastArreras, money(u"250.50"));

    Statement change = db().prepare(u"UPDATE BillInfo SET AlreadyPay = 300, InstalmentAmount = 600.25 WHERE BillID = ?"_s);
    change.bindAll(march);
    change.run();
    ledger.CreateBill(card, 2024, 3);
    // 1000 + 250.50 arrears − 600.25 instalment − 300 paid = 350.25.
    EXPECT_EQ(bill(card, 2024, 3)->retain, money(u"350.25"));
    EXPECT_EQ(ledger.GetPrevBillRetain(card, 2024, 4), money(u"350.25"));
}

TEST_F(LedgerTest, PreviousRetainCrossesTheYearAndIsZeroWithoutAStatement)
{
    const qint64 card = addCard();
    addTransaction(card, u"2023-12-01 10:00:00"_s, u"80");
    // January's previous statement is the December before; with none stored the result is zero.
    EXPECT_EQ(ledger.GetPrevBillRetain(card, 2024, 1), Money());
    ledger.CreateBill(card, 2023, 12);
    EXPECT_EQ(ledger.GetPrevBillRetain(card, 2024, 1), money(u"80"));
    EXPECT_TRUE(ledger.BillExists(card, 2023, 12));
    EXPECT_FALSE(ledger.BillExists(card, 2024, 1));
}

// The three statements already exist when the December transaction is added. Refreshing December
// alone must push the 42 into January and, through it, into February. The balance drops from 10000
// to 9958.
TEST_F(LedgerTest, CascadeCrossesDecemberIntoJanuary)
{
    const qint64 card = addCard();
    ledger.CreateBill(card, 2023, 12);
    ledger.CreateBill(card, 2024, 1);
    ledger.CreateBill(card, 2024, 2);
    addTransaction(card, u"2023-12-01 10:00:00"_s, u"42");
    ledger.CreateBill(card, 2023, 12);
    EXPECT_EQ(bill(card, 2024, 1)->lastArreras, money(u"42"));
    EXPECT_EQ(bill(card, 2024, 2)->lastArreras, money(u"42"));
    EXPECT_EQ(cardMoney(card, u"Balance"_s), money(u"9958"));
}

TEST_F(LedgerTest, LastBillTimeOnlyGrowsUpToTodaysStatement)
{
    const qint64 card = addCard({.sendDate = u"2024-02-20"});
    addTransaction(card, u"2024-02-20 10:00:00"_s, u"1");
    ledger.CreateBill(card, 2024, 4);
    // `LastBillTime` is yyyymm of the month the period ends in, so it reads 202404 here.
    EXPECT_EQ(cardInt(card, u"LastBillTime"_s), 202404);
    ledger.CreateBill(card, 2024, 3);
    EXPECT_EQ(cardInt(card, u"LastBillTime"_s), 202404) << "refreshing an older statement keeps it";
    ledger.CreateBill(card, 2024, 5);
    // Today 2024-04-20 falls after April's statement day, inside the period that closes in May, so
    // May's statement is today's.
    EXPECT_EQ(cardInt(card, u"LastBillTime"_s), 202405) << "today's statement (2024-04-20, statement day 15)";
    addTransaction(card, u"2024-06-01 10:00:00"_s, u"1");
    ledger.CreateBill(card, 2024, 6);
    EXPECT_EQ(cardInt(card, u"LastBillTime"_s), 202405) << "a statement of the future leaves it";

    // Stored as the month the period ends in: for statement day 1 the month before.
    const qint64 dayOne = addCard({.statementDay = 1, .sendDate = u"2024-02-10"});
    // With statement day 1, the March statement's period ends in February, hence 202402.
    ledger.CreateBill(dayOne, 2024, 3);
    EXPECT_EQ(cardInt(dayOne, u"LastBillTime"_s), 202402);
}

TEST_F(LedgerTest, EveryRowOfADuplicatedMonthIsRefreshed)
{
    const qint64 card = addCard();
    ledger.CreateBill(card, 2024, 3);
    // Copies every existing row, which gives a second March row for the same card with `Money1`
    // 999.
    db().exec(u"INSERT INTO BillInfo (CardID, BillYear, BillMonth, Money1) SELECT CardID, BillYear, BillMonth, 999"
              " FROM BillInfo"_s);
    addTransaction(card, u"2024-03-01 10:00:00"_s, u"5");
    ledger.CreateBill(card, 2024, 3);
    // Both March rows must end with the new total of 5, not just the first one found.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM BillInfo WHERE Money1 = 5 AND BillMonth = 3"_s), 2);
}

// Neither an unknown card id nor month 13 may create a statement row. Both are reported as
// `DatabaseError`, and the first carries a readable message.
TEST_F(LedgerTest, MissingCardOrMonthFailsClearlyAndChangesNothing)
{
    try {
        ledger.CreateBill(999, 2024, 3);
        FAIL() << "expected a failure";
    } catch (const DatabaseError &error) {
        EXPECT_TRUE(error.message().contains(u"不存在"_s)) << qPrintable(error.message());
    }
    EXPECT_THROW(ledger.CreateBill(addCard(), 2024, 13), DatabaseError);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM BillInfo"_s), 0);
}

// February to May exist, then 500 is added to February, and the trigger aborts any update of an
// April row. Refreshing February must cascade through March into April, fail there, and roll
// everything back.
TEST_F(LedgerTest, FailureInTheMiddleOfACascadeChangesNothing)
{
    const qint64 card = addCard();
    for (int month = 2; month <= 5; ++month)
        ledger.CreateBill(card, 2024, month);
    const auto marchBefore = bill(card, 2024, 3);
    addTransaction(card, u"2024-02-01 10:00:00"_s, u"500");
    // The server path uses a PL/pgSQL function and trigger, while the embedded path uses SQLite's
    // `RAISE(ABORT)`. Both reject April updates with the same message.
    if (db().isServer()) {
        db().exec(u"CREATE FUNCTION fail_april() RETURNS trigger LANGUAGE plpgsql"
                  " AS $$BEGIN RAISE EXCEPTION '模拟故障'; END$$"_s);
        db().exec(u"CREATE TRIGGER FailApril BEFORE UPDATE ON BillInfo FOR EACH ROW"
                  " WHEN (NEW.BillMonth = 4) EXECUTE FUNCTION fail_april()"_s);
    } else {
        db().exec(u"CREATE TRIGGER FailApril BEFORE UPDATE ON BillInfo WHEN NEW.BillMonth = 4"
                  " BEGIN SELECT RAISE(ABORT, '模拟故障'); END"_s);
    }
    QList<qint64> announced;
    QObject::connect(&ledger, &Ledger::cardFiguresChanged, [&](qint64 id) { announced << id; });

    try {
        ledger.CreateBill(card, 2024, 2);
        FAIL() << "expected a failure";
    } catch (const DatabaseError &error) {
        if (db().isServer()) // the server's report leads with its level and names the trigger after it
            EXPECT_TRUE(error.message().contains(u"模拟故障"_s)) << qPrintable(error.message());
        else
            EXPECT_EQ(error.message(), u"模拟故障"_s);
    }
    // Nothing from the failed cascade survives: February's total, March's arrears and the card
    // balance keep their earlier values, and no `cardFiguresChanged` signal was sent.
    EXPECT_EQ(bill(card, 2024, 2)->money1, Money());
    EXPECT_EQ(bill(card, 2024, 3)->lastArreras, marchBefore->lastArreras);
    EXPECT_EQ(cardMoney(card, u"Balance"_s), money(u"10000"));
    EXPECT_TRUE(announced.isEmpty());

    // Dropping a trigger takes its table name on the server but not in SQLite.
    db().exec(db().isServer() ? u"DROP TRIGGER FailApril ON BillInfo"_s : u"DROP TRIGGER FailApril"_s);
    ledger.CreateBill(card, 2024, 2);
    // With the trigger gone, the same refresh cascades through to May and announces the card
    // exactly once.
    EXPECT_EQ(bill(card, 2024, 5)->lastArreras, money(u"500"));
    EXPECT_EQ(announced, QList<qint64>{card});
}

TEST_F(LedgerTest, JoinsTheCallersTransaction)
{
    const qint64 card = addCard();
    {
        // `CreateBill` runs inside this outer transaction instead of committing its own work.
        Transaction command(db());
        ledger.CreateBill(card, 2024, 3);
        // Inside the transaction the new statement is already visible.
        EXPECT_TRUE(bill(card, 2024, 3));
    } // the command gives up
    EXPECT_FALSE(bill(card, 2024, 3));
}

} // namespace
