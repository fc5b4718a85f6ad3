/*
 * Checks the figures Ledger computes and stores on a card. These are the available credit, the
 * count of this year's transactions, the points balance, and the cardFiguresChanged signal each
 * store emits. The available credit is built from the limit, a running temporary limit, the latest
 * statement and unfinished instalment plans. The tests seed CreditCardInfo, BillInfo,
 * InstallmentPlan, Balance and IntegralChange directly through db() and read results back with
 * cardMoney and cardInt. The credit tests take today as 2024-04-20 until Clock::setToday moves it.
 * The last suite checks minimumPayment on bare StatementCharges, then that CreateBill stores it
 * from a statement's own figures.
 */
#include "ledgerfixture.h"

#include <QList>

using namespace Qt::StringLiterals;

namespace {

// The card's latest statement gets `retain`; today is 2024-04-20.
struct CreditCase
{
    const char *label;
    const char16_t *retain; // nullptr: the card has no statement
    const char16_t *temporary;
    const char *temporaryUntil; // nullptr: empty
    const char16_t *expected;
};

class AvailableCreditTest : public LedgerTest, public ::testing::WithParamInterface<CreditCase>
{
};

// The expected credit is the 10000 limit, plus the temporary limit while its end date is today or
// later, minus the Retain of the card's latest statement. When the limit ends today that is 10000
// + 3000 - 2500 = 10500. A temporary limit without an end date never counts.
TEST_P(AvailableCreditTest, LimitPlusRunningTemporaryLimitMinusWhatIsOwed)
{
    const CreditCase &c = GetParam();
    const qint64 card = addCard({.overdraft = u"10000"});
    Statement temporary = db().prepare(u"UPDATE CreditCardInfo SET TempOverdraft = ?, TempOverdraftDate = ? WHERE CardID = ?"_s);
    temporary.bindAll(money(c.temporary),
                      c.temporaryUntil ? QDate::fromString(QString::fromLatin1(c.temporaryUntil), Qt::ISODate) : QDate(),
                      card);
    temporary.run();
    if (c.retain) {
        // A second, older February statement owing 99999 shows that only the March one is read. In
        // the noStatement case the card has no statement, so nothing is subtracted.
        Statement latest = db().prepare(u"INSERT INTO BillInfo (CardID, BillYear, BillMonth, BillDate, Retain)"
                                        " VALUES (?, 2024, 3, '2024-03-15 00:00:00', ?), (?, 2024, 2, '2024-02-15 00:00:00', 99999)"_s);
        latest.bindAll(card, money(c.retain), card);
        latest.run();
    }
    ledger.UpdateCardBalance(card);
    EXPECT_EQ(cardMoney(card, u"Balance"_s), money(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
        Cards, AvailableCreditTest,
        ::testing::Values(CreditCase{"owesFromLatestStatement", u"2500", u"0", nullptr, u"7500"},
                          CreditCase{"temporaryLimitEndingToday", u"2500", u"3000", "2024-04-20", u"10500"},
                          CreditCase{"temporaryLimitEndedYesterday", u"2500", u"3000", "2024-04-19", u"7500"},
                          CreditCase{"temporaryLimitWithoutEndDate", u"2500", u"3000", nullptr, u"7500"},
                          CreditCase{"noStatement", nullptr, u"3000", "2024-05-01", u"13000"},
                          CreditCase{"overpaidStatement", u"-200", u"0", nullptr, u"10200"},
                          CreditCase{"cents", u"0.01", u"0", nullptr, u"9999.99"}),
        [](const auto &info) { return std::string(info.param.label); });

// A stored available credit keeps counting a temporary limit until it is computed again; the
// start-up refresh does so for the cards whose limit has ended, and only for those.
TEST_F(LedgerTest, EndedTemporaryLimitsLeaveTheStoredCredit)
{
    const auto withTemporaryLimit = [&](const char *until) {
        const qint64 card = addCard({.overdraft = u"10000"});
        Statement temporary = db().prepare(
                u"UPDATE CreditCardInfo SET TempOverdraft = 3000, TempOverdraftDate = ? WHERE CardID = ?"_s);
        temporary.bindAll(QDate::fromString(QString::fromLatin1(until), Qt::ISODate), card);
        temporary.run();
        ledger.UpdateCardBalance(card);
        return card;
    };
    const qint64 endsToday = withTemporaryLimit("2024-04-20");
    const qint64 endsLater = withTemporaryLimit("2024-06-30");
    const qint64 untouched = addCard({.overdraft = u"10000"});
    db().exec(u"UPDATE CreditCardInfo SET Balance = 1234 WHERE CardID = "_s + QString::number(untouched));
    ASSERT_EQ(cardMoney(endsToday, u"Balance"_s), money(u"13000"));

    // On its end date the limit still runs, so the first refresh keeps 13000. A day later the
    // refresh drops that card to 10000. The card still inside its limit keeps 13000, and the card
    // without a temporary limit keeps even a hand-set 1234.
    ledger.refreshEndedTemporaryLimits();
    EXPECT_EQ(cardMoney(endsToday, u"Balance"_s), money(u"13000"));
    Clock::setToday(QDate(2024, 4, 21));
    ledger.refreshEndedTemporaryLimits();
    EXPECT_EQ(cardMoney(endsToday, u"Balance"_s), money(u"10000"));
    EXPECT_EQ(cardMoney(endsLater, u"Balance"_s), money(u"13000"));
    EXPECT_EQ(cardMoney(untouched, u"Balance"_s), money(u"1234"));
}

class PlanFiguresTest : public LedgerTest
{
protected:
    // Inserts a plan on the card, dated 2024-01-20, with the given LastDate and EndDate; a nullptr
    // binds an invalid QDate. Returns the new plan's id.
    qint64 addPlan(qint64 cardId, const char16_t *total, const char16_t *charge, int times, const char *lastDate,
                   const char *endDate = "2024-12-20")
    {
        Statement insert = db().prepare(u"INSERT INTO InstallmentPlan (CardID, PlanDate, TotalMoney, Charge, Times,"
                                        " EndDate, LastDate, IsOnePay, MoneyType) VALUES (?, '2024-01-20 00:00:00', ?, ?, ?, ?, ?, 0, 1)"_s);
        const auto date = [](const char *text) {
            return text ? QDate::fromString(QString::fromLatin1(text), Qt::ISODate) : QDate();
        };
        insert.bindAll(cardId, money(total), money(charge), times, date(endDate), date(lastDate));
        insert.run();
        return db().lastInsertId();
    }
    // A posting is a Balance row with OperType 101 whose PriKey is the plan id.
    void addPosting(qint64 cardId, qint64 planId, const char16_t *amount)
    {
        Statement insert = db().prepare(u"INSERT INTO Balance (CardID, BalanceDate, Money, OperType, PriKey)"
                                        " VALUES (?, '2024-01-20 00:00:00', ?, 101, ?)"_s);
        insert.bindAll(cardId, money(amount), planId);
        insert.run();
    }
};

TEST_F(PlanFiguresTest, UnfinishedPlansReduceTheCreditByWhatIsNotYetPosted)
{
    const qint64 card = addCard({.overdraft = u"10000"});
    const qint64 other = addCard();
    const qint64 plan = addPlan(card, u"1200", u"60", 12, "2024-03-20");
    for (int i = 0; i < 3; ++i)
        addPosting(card, plan, u"105");
    addPosting(card, 0, u"1"); // a user's own row is no posting
    addPlan(other, u"5000", u"0", 10, nullptr);

    EXPECT_EQ(ledger.GetPlanPostedSum(plan), money(u"315"));
    // A plan id with no postings gives a default Money rather than an error.
    EXPECT_EQ(ledger.GetPlanPostedSum(plan + 100), Money());
    // Unpaid is the total plus the charge, less what is posted: 1200 + 60 - 315 = 945. The other
    // card's 5000 plan is not counted, and the credit falls to 10000 - 945 = 9055.
    EXPECT_EQ(ledger.GetUnpaidInstalments(card), money(u"945"));
    ledger.UpdateCardBalance(card);
    EXPECT_EQ(cardMoney(card, u"Balance"_s), money(u"9055"));

    // A LastDate equal to its EndDate marks every plan finished, so nothing stays unpaid and the
    // full limit comes back.
    db().exec(u"UPDATE InstallmentPlan SET LastDate = EndDate"_s);
    EXPECT_EQ(ledger.GetUnpaidInstalments(card), Money());
    ledger.UpdateCardBalance(card);
    EXPECT_EQ(cardMoney(card, u"Balance"_s), money(u"10000"));
}

TEST_F(PlanFiguresTest, NewPlanCountsWhole)
{
    const qint64 card = addCard();
    // With no LastDate and no postings the plan counts whole, total and charge together: 300.30 +
    // 0.03.
    addPlan(card, u"300.30", u"0.03", 3, nullptr);
    EXPECT_EQ(ledger.GetUnpaidInstalments(card), money(u"300.33"));
}

TEST_F(LedgerTest, ThisYearTimesCountsFromNewYearMidnight)
{
    const qint64 card = addCard();
    // The first two rows sit one second either side of the midnight that begins 2024; two of the
    // four rows are counted.
    addTransaction(card, u"2023-12-31 23:59:59"_s, u"1");
    addTransaction(card, u"2024-01-01 00:00:00"_s, u"1");
    addTransaction(card, u"2024-12-31 23:59:59"_s, u"1", 3);
    addTransaction(card, u"2025-01-01 00:00:00"_s, u"1");
    ledger.UpdateThisYearTimes(card);
    EXPECT_EQ(cardInt(card, u"ThisYearTimes"_s), 2);
}

TEST_F(LedgerTest, RecountYearCountsEveryCard)
{
    const qint64 first = addCard();
    // A closed card is recounted too, and each card is announced once, first then closed.
    const qint64 closed = addCard({.isLogout = 1});
    addTransaction(first, u"2024-02-01 10:00:00"_s, u"1");
    addTransaction(closed, u"2024-02-01 10:00:00"_s, u"1");
    addTransaction(closed, u"2024-03-01 10:00:00"_s, u"1");
    QList<qint64> announced;
    QObject::connect(&ledger, &Ledger::cardFiguresChanged, [&](qint64 id) { announced << id; });
    ledger.recountYear();
    EXPECT_EQ(cardInt(first, u"ThisYearTimes"_s), 1);
    EXPECT_EQ(cardInt(closed, u"ThisYearTimes"_s), 2);
    EXPECT_EQ(announced, (QList<qint64>{first, closed}));
}

struct PointsCase
{
    const char *label;
    const char *startIntegral; // nullptr: empty
    int spent;
    qint64 expected;
};

class PointsTest : public LedgerTest, public ::testing::WithParamInterface<PointsCase>
{
};

// Transactions earn 50 and 30 points; another card's points never count.
TEST_P(PointsTest, OpeningPointsPlusEarnedMinusExchanged)
{
    const PointsCase &c = GetParam();
    const qint64 card = addCard();
    const qint64 other = addCard();
    db().prepare(u"UPDATE CreditCardInfo SET StartIntegral = ? WHERE CardID = ?"_s)
            .bindAll(c.startIntegral ? QVariant(QString::fromLatin1(c.startIntegral).toInt()) : QVariant(), card)
            .run();
    addTransaction(card, u"2024-02-01 10:00:00"_s, u"50", 1, 50);
    addTransaction(card, u"2024-02-02 10:00:00"_s, u"30", 1, 30);
    addTransaction(other, u"2024-02-02 10:00:00"_s, u"30", 1, 1000);
    db().prepare(u"INSERT INTO IntegralChange (CardID, Integral) VALUES (?, ?), (?, 7)"_s).bindAll(card, c.spent, other).run();
    ledger.UpdateCardIntegral(card);
    // Points are the opening points plus the 80 earned, less those exchanged: 100 + 80 - 60 = 120.
    // The result may go negative. The other card's 1000 earned and 7 exchanged never count.
    EXPECT_EQ(cardInt(card, u"Integral"_s), c.expected);
}

// An empty opening balance counts as zero, so 0 + 80 - 60 = 20.
INSTANTIATE_TEST_SUITE_P(Cards, PointsTest,
                         ::testing::Values(PointsCase{"exchangesBelowEarned", "100", 60, 120},
                                           PointsCase{"exchangesAboveEverything", "100", 200, -20},
                                           PointsCase{"emptyOpeningPoints", nullptr, 60, 20}),
                         [](const auto &info) { return std::string(info.param.label); });

TEST_F(LedgerTest, StoringAFigureAnnouncesTheCard)
{
    const qint64 card = addCard();
    QList<qint64> announced;
    QObject::connect(&ledger, &Ledger::cardFiguresChanged, [&](qint64 id) { announced << id; });
    // Each of the three updates emits cardFiguresChanged once with the card's id.
    ledger.UpdateCardBalance(card);
    ledger.UpdateThisYearTimes(card);
    ledger.UpdateCardIntegral(card);
    EXPECT_EQ(announced, (QList<qint64>{card, card, card}));
    ledger.UpdateCardBalance(card + 1);
    EXPECT_EQ(announced.size(), 3) << "no card, nothing stored";
}

} // namespace

namespace {

// percent is in whole percent, so 10 means a tenth. installed is the part of spending left out of
// the percentage base.
struct MinimumCase
{
    const char *label;
    const char16_t *spending;
    const char16_t *arrears;
    const char16_t *installments;
    const char16_t *fees;
    const char16_t *installed;
    double percent;
    const char16_t *expected;
};

class MinimumPaymentTest : public ::testing::TestWithParam<MinimumCase>
{
};

// The amount due is made up as follows. Take percent of spending plus arrears, less the installed
// part. Add installments and fees in full. Round half up to the cent, cap at the billed total and
// never go below zero. For allTogether that is 10% of 1200 = 120, plus 200 and 100, which gives
// 420.
TEST_P(MinimumPaymentTest, PercentOfSpendingAndArrearsPlusInstallmentsAndFeesCappedAtWhatIsBilled)
{
    const MinimumCase &c = GetParam();
    const auto money = [](const char16_t *text) { return *Money::fromString(QString::fromUtf16(text)); };
    StatementCharges charges{money(c.spending), money(c.arrears), money(c.installments), money(c.fees),
                             money(c.installed), c.percent};
    EXPECT_EQ(minimumPayment(charges), money(c.expected));
}

// In cappedAtWhatIsBilled, -25 from the percentage plus 300 of installments is 275, but spending,
// arrears and installments total only 50, so 50 is due. halfCentUp turns 0.005 into 0.01.
INSTANTIATE_TEST_SUITE_P(
        Figures, MinimumPaymentTest,
        ::testing::Values(
                MinimumCase{"spendingOnly", u"1000", u"0", u"0", u"0", u"0", 10, u"100"},
                MinimumCase{"arrearsCountAsSpending", u"1000", u"500", u"0", u"0", u"0", 10, u"150"},
                MinimumCase{"installmentsInFull", u"1000", u"0", u"300", u"0", u"0", 10, u"400"},
                MinimumCase{"feesInFull", u"1000", u"0", u"0", u"50", u"0", 10, u"150"},
                MinimumCase{"allTogether", u"700", u"500", u"200", u"100", u"0", 10, u"420"},
                MinimumCase{"percentOfTheCard", u"700", u"500", u"200", u"100", u"0", 5, u"360"},
                MinimumCase{"installedPartLeftOut", u"1000", u"0", u"0", u"0", u"600", 10, u"40"},
                MinimumCase{"roundedToTheCent", u"333.33", u"0", u"0", u"0", u"0", 10, u"33.33"},
                MinimumCase{"halfCentUp", u"0.05", u"0", u"0", u"0", u"0", 10, u"0.01"},
                MinimumCase{"cappedAtWhatIsBilled", u"100", u"-350", u"300", u"0", u"0", 10, u"50"},
                MinimumCase{"wholePercent", u"1000", u"0", u"0", u"0", u"0", 100, u"1000"},
                MinimumCase{"nothingBilled", u"0", u"0", u"0", u"0", u"0", 10, u"0"},
                MinimumCase{"overpaidNeverBelowZero", u"100", u"-500", u"0", u"0", u"0", 10, u"0"}),
        [](const auto &info) { return std::string(info.param.label); });

// March 2024 (statement day 15) carries 500 from February and holds 700 of spending, a 200 plan
// posting and a 100 annual fee; the card's percentage decides the part of spending and arrears due.
TEST_F(LedgerTest, StatementStoresTheMinimumPaymentOfItsOwnFigures)
{
    const qint64 card = addCard();
    // 02-01 falls in February's period, 01-15 to 02-14, so once February's statement exists it
    // becomes March's 500 of arrears. The rows from 02-20 on fall in March's period.
    addTransaction(card, u"2024-02-01 10:00:00"_s, u"500");
    addTransaction(card, u"2024-02-20 10:00:00"_s, u"700");
    addTransaction(card, u"2024-02-21 10:00:00"_s, u"200");
    addTransaction(card, u"2024-02-22 10:00:00"_s, u"100");
    addTransaction(card, u"2024-02-23 10:00:00"_s, u"100", 2); // another currency: not the card's
    // This plan turns the 200 row into a plan posting once its OperType and PriKey are set below.
    db().prepare(u"INSERT INTO InstallmentPlan (PlanID, CardID, TotalMoney, Times) VALUES (1, ?, 200, 1)"_s)
            .bindAll(card)
            .run();
    db().exec(u"UPDATE Balance SET OperType = 101, PriKey = 1 WHERE Money = 200"_s);
    // The MoneyType filter leaves out the other currency's 100 row, so only the fee row gets the
    // category.
    db().prepare(u"UPDATE Balance SET BalanceTypeID = (SELECT MIN(BalanceTypeID) FROM BalanceType"
                 " WHERE BalanceTypeName = ?) WHERE Money = 100 AND MoneyType = 1"_s)
            .bindAll(FeeCategoryName)
            .run();
    ASSERT_EQ(count(u"SELECT COUNT(*) FROM Balance WHERE BalanceTypeID IS NOT NULL"_s), 1) << "fee category seeded";
    // February's statement has to exist before March's, so that March can carry its 500.
    ledger.CreateBill(card, 2024, 2);

    const struct {
        const char16_t *percent; // nullptr: empty, the default
        const char16_t *expected;
    } cases[] = {{nullptr, u"420"}, {u"5", u"360"}, {u"100", u"1500"}};
    // An empty percentage works as 10: 10% of 1200 plus 300 is 420. 5% gives 360, and 100% gives
    // 1500.
    for (const auto &c : cases) {
        db().prepare(u"UPDATE CreditCardInfo SET MinPaymentPercent = ? WHERE CardID = ?"_s)
                .bindAll(c.percent ? std::optional<Money>(money(c.percent)) : std::nullopt, card)
                .run();
        // For each percentage, March's statement is created again and its MinPayment is read back.
        ledger.CreateBill(card, 2024, 3);
        Statement stored = db().prepare(u"SELECT MinPayment FROM BillInfo WHERE CardID = ? AND BillMonth = 3"_s);
        stored.bindAll(card);
        ASSERT_TRUE(stored.step());
        EXPECT_EQ(stored.toMoney(0), money(c.expected)) << (c.percent ? "percent" : "default");
    }
}

} // namespace
