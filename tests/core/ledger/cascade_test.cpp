/*
 * Checks that each ledger command touching a card's rows rebuilds its statements as one chain, in
 * which every statement's Retain is its LastArreras plus its Money1 and every LastArreras is the
 * previous statement's Retain, and that the card's Balance follows today's statement. CascadeTest
 * adds helpers to the fixture that save or move rows through the transaction service, or store
 * them raw with no statement. GapTest starts from a card with broken, gapped statements and runs
 * one command per table entry. FutureStatementTest and the plain tests cover rows dated beyond
 * today's statement, where only existing statements are followed. The expectations take the card's
 * starting Balance as 10000, so Balance is always 10000 minus what today's statement owes.
 */
#include "ledgerfixture.h"

#include "ledger/billperiod.h"
#include "transactions/transactions.h"

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Upper end of the GapTest walk: every rebuilt chain must reach this month and stop there.
constexpr BillMonth TodaysStatement{2024, 5}; // statement day 15, today 2024-04-20

// The using-declarations make fixture members public because the parameter tables' lambdas receive
// a CascadeTest reference from outside the class and must call them.
class CascadeTest : public LedgerTest
{
public:
    using LedgerTest::addCard;
    using LedgerTest::db;
    using LedgerTest::ledger;

    // Saves a new purchase through the transaction service, as the dialog and the import do.
    qint64 purchase(qint64 cardId, const QString &when, const char16_t *amount)
    {
        TransactionRecord record = transactions.newTransaction(2, cardId);
        record.balanceDate = QDateTime::fromString(when, u"yyyy-MM-dd HH:mm:ss"_s);
        record.money = money(amount);
        record.moneyType = 1;
        // save returns something falsy on success, so EXPECT_FALSE reports any failure; the id
        // returned below is read from record after save.
        EXPECT_FALSE(transactions.save(record));
        return record.balanceId;
    }
    void move(qint64 balanceId, qint64 cardId, const QString &when)
    {
        // Goes through the service rather than SQL, so the tests see what saving does for the
        // row's old and new card and month together.
        TransactionRecord record = transactions.load(balanceId);
        record.cardId = cardId;
        record.balanceDate = QDateTime::fromString(when, u"yyyy-MM-dd HH:mm:ss"_s);
        EXPECT_FALSE(transactions.save(record));
    }
    // A row stored without its statement, as files from before hold them.
    qint64 rawRow(qint64 cardId, const QString &when, const char16_t *amount)
    {
        // addTransaction writes the row directly and builds no statement; lastInsertId is read at
        // once, so it is this row's id.
        addTransaction(cardId, when, amount);
        return db().lastInsertId();
    }
    // A row already stored, dated after today's statement, with its statement built.
    qint64 rowAhead(qint64 cardId, const QString &when, const char16_t *amount)
    {
        const qint64 row = rawRow(cardId, when, amount);
        // Only the row's own statement month is built; the months between today's statement and it
        // stay without statements.
        const BillMonth month = ledger.billMonthOf(cardId, QDateTime::fromString(when, u"yyyy-MM-dd HH:mm:ss"_s));
        ledger.CreateBill(cardId, month.year, month.month);
        return row;
    }
    qint64 statements(qint64 cardId, BillMonth month)
    {
        // Callers assert exactly 1, so a duplicate statement for a month fails as surely as a
        // missing one.
        return db().scalarInt(u"SELECT COUNT(*) FROM BillInfo WHERE CardID = ? AND BillYear = ? AND BillMonth = ?"_s,
                              cardId, month.year, month.month);
    }

    // Initialised after the LedgerTest base, so db() and ledger already exist when the service is
    // built on them.
    Transactions transactions{db(), ledger};
};

// A card whose file kept only the statements 2023-10, 2024-02 and 2024-05, each built while the month
// before it was missing, so none carries what the one before owed: 100 spent in September (statement
// 2023-10) and 40 in April (today's statement, 2024-05).
struct GapCase
{
    const char *label;
    // Run on the gapped card after its balance check; it must leave every month from firstBuilt to
    // today's statement built.
    std::function<void(CascadeTest &, qint64 card)> command;
    // Earliest month expected to hold a statement afterwards; the month before it must have none.
    BillMonth firstBuilt;
    const char16_t *owedToday; // Retain of today's statement
};

class GapTest : public CascadeTest, public ::testing::WithParamInterface<GapCase>
{
protected:
    // Both rows are stored raw and the three statements are inserted by hand with LastArreras 0,
    // so the chain is broken. UpdateCardBalance then gives 10000 - 40 = 9960 from today's
    // statement alone.
    qint64 gappedCard()
    {
        const qint64 card = addCard();
        addTransaction(card, u"2023-09-20 10:00:00"_s, u"100");
        addTransaction(card, u"2024-04-16 10:00:00"_s, u"40");
        Statement insert = db().prepare(u"INSERT INTO BillInfo (CardID, BillYear, BillMonth, Money1, LastArreras, Retain)"
                                        " VALUES (?, 2023, 10, 100, 0, 100), (?, 2024, 2, 0, 0, 0), (?, 2024, 5, 40, 0, 40)"_s);
        insert.bindAll(card, card, card);
        insert.run();
        ledger.UpdateCardBalance(card);
        return card;
    }
};

TEST_P(GapTest, EveryCommandBuildsTheMissingMonthsSoTheArrearsReachTodaysStatement)
{
    const GapCase &c = GetParam();
    const qint64 card = gappedCard();
    EXPECT_EQ(cardMoney(card, u"Balance"_s), money(u"9960"));

    c.command(*this, card);

    std::optional<StoredBill> previous;
    // Walks month by month; with firstBuilt 2023-08 that is ten statements, 2023-08 through
    // 2024-05.
    for (BillMonth month = c.firstBuilt; month <= TodaysStatement; month = BillPeriods::nextMonth(month)) {
        SCOPED_TRACE(testing::Message() << month.year << '-' << month.month);
        ASSERT_EQ(statements(card, month), 1);
        const std::optional<StoredBill> built = bill(card, month.year, month.month);
        // Each statement must add its own spending to what it carried.
        EXPECT_EQ(built->retain, built->lastArreras + built->money1);
        if (previous) {
            EXPECT_EQ(built->lastArreras, previous->retain);
        }
        previous = built;
    }
    EXPECT_EQ(statements(card, BillPeriods::previousMonth(c.firstBuilt)), 0) << "nothing before the first row";
    EXPECT_EQ(previous->retain, money(c.owedToday));
    EXPECT_EQ(cardMoney(card, u"Balance"_s), money(u"10000") - money(c.owedToday));
    // No card month may still be reported as pending once the command has filled the gaps.
    for (const PendingBill &pending : ledger.scanPendingBills())
        EXPECT_NE(pending.cardId, card) << pending.billYear << '-' << pending.billMonth;
}

INSTANTIATE_TEST_SUITE_P(
        Commands, GapTest,
        ::testing::Values(
                GapCase{"backdatedPurchase",
                        [](CascadeTest &t, qint64 card) { t.purchase(card, u"2023-08-01 10:00:00"_s, u"500"); },
                        {2023, 8}, u"640"},
                GapCase{"purchaseToday",
                        [](CascadeTest &t, qint64 card) { t.purchase(card, u"2024-04-20 09:00:00"_s, u"12"); },
                        {2023, 10}, u"152"},
                GapCase{"deleteOfABackdatedRow",
                        [](CascadeTest &t, qint64 card) {
                            // The row is removed through the service; its month 2023-08 must still
                            // be built, empty, and today owes 100 + 40 = 140.
                            t.transactions.remove(t.rawRow(card, u"2023-08-01 10:00:00"_s, u"500"));
                        },
                        {2023, 8}, u"140"},
                GapCase{"backdatedRowMovedIntoAGap",
                        [](CascadeTest &t, qint64 card) {
                            // The row moves into statement 2024-03, so today owes 100 + 500 + 40 =
                            // 640.
                            t.move(t.rawRow(card, u"2023-08-01 10:00:00"_s, u"500"), card, u"2024-03-01 10:00:00"_s);
                        },
                        {2023, 10}, u"640"},
                GapCase{"oldestRowMovedToAnotherCard",
                        [](CascadeTest &t, qint64 card) {
                            // The lowest id on the card is the 100 row from September; moving it
                            // away leaves today owing only the 40.
                            const qint64 first = t.db().scalarInt(
                                    u"SELECT MIN(BalanceID) FROM Balance WHERE CardID = ?"_s, card);
                            t.move(first, t.addCard({.name = u"建行卡"}), u"2023-09-20 10:00:00"_s);
                        },
                        {2023, 10}, u"40"},
                GapCase{"refreshOfTheOldestStatement",
                        [](CascadeTest &t, qint64 card) { t.ledger.CreateBill(card, 2023, 10); },
                        {2023, 10}, u"140"},
                GapCase{"planPostingMonthsBack",
                        [](CascadeTest &t, qint64 card) {
                            t.db().prepare(u"INSERT INTO InstallmentPlan (CardID, PlanDate, EndDate, Times, TotalMoney,"
                                           " Charge, IsOnePay, MoneyType) VALUES (?, '2023-08-01', '2023-08-01', 1,"
                                           " 500, 0, 0, 1)"_s)
                                    .bindAll(card)
                                    .run();
                            // A one-payment plan dated 2023-08-01 posts 500 into statement
                            // 2023-08, giving the same 640 as the backdated purchase.
                            t.ledger.PostInstallments();
                        },
                        {2023, 8}, u"640"}),
        [](const auto &info) { return std::string(info.param.label); });

TEST_F(CascadeTest, BackdatingTenYearsBuildsEveryMonthInOneCommand)
{
    const qint64 card = addCard();
    purchase(card, u"2024-04-16 10:00:00"_s, u"40");
    ASSERT_EQ(count(u"SELECT COUNT(*) FROM BillInfo"_s), 1);
    // Statement 2014-04 through 2024-03 is 120 months; adding 2024-04 and 2024-05 gives the 122
    // asserted below, and today owes 40 + 7 = 47.
    purchase(card, u"2014-04-01 10:00:00"_s, u"7");
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM BillInfo"_s), 10 * 12 + 2);
    EXPECT_EQ(bill(card, 2024, 5)->retain, money(u"47"));
    EXPECT_EQ(cardMoney(card, u"Balance"_s), money(u"9953"));
}

// Today's statement owes 4000; a row dated in 2042 must neither count as the card's current statement
// nor bring the years between along.
struct FutureCase
{
    const char *label;
    // Receives the id of the 2042 row so the command can delete or move it.
    std::function<void(CascadeTest &, qint64 card, qint64 futureRow)> command;
    // Whether statement 2042-03 must still exist after the command.
    bool futureStatementKept;
    const char16_t *owedToday;
};

class FutureStatementTest : public CascadeTest, public ::testing::WithParamInterface<FutureCase>
{
};

TEST_P(FutureStatementTest, OnlyRowsKeepAStatementOfTheFuture)
{
    const FutureCase &c = GetParam();
    const qint64 card = addCard();
    purchase(card, u"2024-04-16 10:00:00"_s, u"4000");
    // Built on its own by rowAhead, so only two statements exist in all.
    const qint64 futureRow = rowAhead(card, u"2042-03-01 10:00:00"_s, u"10");

    EXPECT_EQ(bill(card, 2042, 3)->money1, money(u"10"));
    EXPECT_EQ(bill(card, 2042, 3)->isPub, 0);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM BillInfo"_s), 2) << "no empty statement up to 2042";
    // Only today's 4000 counts against Balance; the 2042 row does not.
    EXPECT_EQ(cardMoney(card, u"Balance"_s), money(u"6000"));
    // Holds today's statement month and must stay 202405 after every command.
    EXPECT_EQ(cardInt(card, u"LastBillTime"_s), 202405);

    c.command(*this, card, futureRow);
    EXPECT_EQ(bill(card, 2042, 3).has_value(), c.futureStatementKept);
    EXPECT_EQ(bill(card, 2024, 5)->retain, money(c.owedToday));
    EXPECT_EQ(cardMoney(card, u"Balance"_s), money(u"10000") - money(c.owedToday));
    EXPECT_EQ(cardInt(card, u"LastBillTime"_s), 202405);
}

INSTANTIATE_TEST_SUITE_P(
        Commands, FutureStatementTest,
        ::testing::Values(
                FutureCase{"rowDeleted", [](CascadeTest &t, qint64, qint64 row) { t.transactions.remove(row); }, false,
                           u"4000"},
                FutureCase{"rowMovedToToday",
                           [](CascadeTest &t, qint64 card, qint64 row) { t.move(row, card, u"2024-04-20 08:00:00"_s); },
                           false, u"4010"},
                FutureCase{"rowMovedToAnotherCard",
                           [](CascadeTest &t, qint64, qint64 row) {
                               t.move(row, t.addCard({.name = u"建行卡"}), u"2024-04-20 08:00:00"_s);
                           },
                           false, u"4000"},
                FutureCase{"rowDeletedFromARepaidStatement",
                           [](CascadeTest &t, qint64 card, qint64 row) {
                               // With a payment recorded on it, the 2042 statement must stay after
                               // its row is deleted.
                               t.db().prepare(u"UPDATE BillInfo SET AlreadyPay = 10 WHERE CardID = ? AND BillYear = 2042"_s)
                                       .bindAll(card)
                                       .run();
                               t.transactions.remove(row);
                           },
                           true, u"4000"},
                FutureCase{"refreshOfEveryStatement",
                           [](CascadeTest &t, qint64 card, qint64) { t.ledger.refreshAllBills(card); }, true, u"4000"}),
        [](const auto &info) { return std::string(info.param.label); });

TEST_F(CascadeTest, BeyondTodaysStatementTheCascadeFollowsOnlyExistingStatements)
{
    const qint64 card = addCard();
    // The trailing comments give each row's statement month.
    purchase(card, u"2024-04-16 10:00:00"_s, u"40"); // 2024-05
    rowAhead(card, u"2024-05-20 10:00:00"_s, u"6"); // 2024-06
    rowAhead(card, u"2024-07-20 10:00:00"_s, u"8"); // 2024-08
    EXPECT_FALSE(bill(card, 2024, 7)) << "an empty month of the future gets no statement";
    EXPECT_EQ(bill(card, 2024, 6)->lastArreras, money(u"40"));

    // A raw 100 in today's period, picked up only when statement 2024-05 is rebuilt below.
    addTransaction(card, u"2024-04-17 10:00:00"_s, u"100");
    ledger.CreateBill(card, 2024, 5);
    // 40 + 100 carried plus June's 6 is 146, while August keeps only its own 8 because no July
    // statement links it to June.
    EXPECT_EQ(bill(card, 2024, 6)->retain, money(u"146"));
    EXPECT_EQ(bill(card, 2024, 8)->retain, money(u"8"));
    // 10000 - 140, the Retain of today's statement 2024-05.
    EXPECT_EQ(cardMoney(card, u"Balance"_s), money(u"9860"));

    Clock::setToday(QDate(2024, 7, 20)); // August's statement is today's: the gap before it is filled
    // The same rebuild now builds July with 146 carried and nothing spent, and August owes 146 + 8
    // = 154, giving 10000 - 154 = 9846.
    ledger.CreateBill(card, 2024, 5);
    EXPECT_EQ(bill(card, 2024, 7)->retain, money(u"146"));
    EXPECT_EQ(bill(card, 2024, 8)->retain, money(u"154"));
    EXPECT_EQ(cardMoney(card, u"Balance"_s), money(u"9846"));
}

} // namespace
