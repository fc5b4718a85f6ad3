/*
 * Checks PostInstallments: for each due month a plan gets one Balance row with OperType 101 and
 * PriKey set to the plan id, dated on the plan's day kept within the month, with the total and fee
 * spread over the payments and Integral rounded down, while the plan's LastDate records the last
 * payment made. InstallmentTest inserts plans by SQL, reads back their postings and LastDate, and
 * runOn sets the clock before each run, since what is due depends on today. The other tests trace
 * the postings into statements, card counters and Balance, cover catching up missed months, and
 * check that a failing statement insert rolls everything back.
 */
#include "ledgerfixture.h"

#include "ledger/billperiod.h"
#include "store/dates.h"

#include <QList>

using namespace Qt::StringLiterals;

namespace {

// Defaults describe a plan from 2024-01-20 of three payments, 300 plus a fee of 30, spread so each
// payment is 110.
struct TestPlan
{
    const char *planDate = "2024-01-20";
    int times = 3;
    const char16_t *total = u"300";
    const char16_t *charge = u"30";
    int onePay = 0;
};

// The defaulted <=> also supplies ==, which EXPECT_EQ uses to compare lists of postings.
struct Posting
{
    QDate date;
    Money amount;
    // Expected whole points of the posting; with 110.50 it is 110.
    qint64 integral;
    auto operator<=>(const Posting &) const = default;
};

class InstallmentTest : public LedgerTest
{
protected:
    qint64 addPlan(qint64 cardId, const TestPlan &plan)
    {
        const QDate planDate = QDate::fromString(QString::fromLatin1(plan.planDate), Qt::ISODate);
        Statement insert = db().prepare(
                u"INSERT INTO InstallmentPlan (CardID, PlanDate, EndDate, Times, TotalMoney, Charge, IsOnePay, MoneyType,"
                " BalanceTypeID, Remark) VALUES (?, ?, ?, ?, ?, ?, ?, 1, 7, '手机')"_s);
        // EndDate is the plan date plus times - 1 months, so 2024-01-20 with three payments ends
        // on 2024-03-20; the MoneyType, type id and Remark written here are what the first test
        // reads back.
        insert.bindAll(cardId, planDate, Dates::addMonths(planDate, plan.times - 1), plan.times, money(plan.total),
                       money(plan.charge), plan.onePay);
        insert.run();
        return db().lastInsertId();
    }
    QList<Posting> postings(qint64 planId)
    {
        // Ordered by date so the lists compare in payment order.
        Statement rows = db().prepare(u"SELECT BalanceDate, Money, Integral FROM Balance WHERE OperType = 101"
                                      " AND PriKey = ? ORDER BY BalanceDate"_s);
        rows.bindAll(planId);
        QList<Posting> result;
        while (rows.step())
            result.append({rows.toDate(0), rows.toMoney(1), rows.toInt(2)});
        return result;
    }
    QDate lastDate(qint64 planId)
    {
        Statement row = db().prepare(u"SELECT LastDate FROM InstallmentPlan WHERE PlanID = ?"_s);
        row.bindAll(planId);
        // An invalid QDate when no plan row is found, which tests read as no payment recorded.
        return row.step() ? row.toDate(0) : QDate();
    }
    void runOn(const QDate &today)
    {
        Clock::setToday(today);
        ledger.PostInstallments();
    }
};

Posting posting(int y, int m, int d, const char16_t *amount, qint64 integral)
{
    // Dereferences the parsed Money, so every literal passed in must be a valid amount.
    return {QDate(y, m, d), *Money::fromString(QString::fromUtf16(amount)), integral};
}

TEST_F(InstallmentTest, SpreadFeeIsPostedMonthByMonthAsItFallsDue)
{
    const qint64 card = addCard();
    const qint64 plan = addPlan(card, {});
    // By 2024-02-25 the January and February payments are due: (300 + 30) / 3 = 110 each.
    runOn(QDate(2024, 2, 25));
    EXPECT_EQ(postings(plan), (QList<Posting>{posting(2024, 1, 20, u"110", 110), posting(2024, 2, 20, u"110", 110)}));
    EXPECT_EQ(lastDate(plan), QDate(2024, 2, 20));

    runOn(QDate(2024, 2, 28));
    EXPECT_EQ(postings(plan).size(), 2) << "a second run the same month adds nothing";

    runOn(QDate(2024, 3, 19));
    // The third payment falls due only on 2024-03-20.
    EXPECT_EQ(postings(plan).size(), 2) << "not due before its day";
    runOn(QDate(2024, 3, 20));
    EXPECT_EQ(postings(plan).size(), 3);
    EXPECT_EQ(lastDate(plan), QDate(2024, 3, 20));
    EXPECT_EQ(ledger.GetUnpaidInstalments(card), Money()) << "finished";

    // The posting copies the card's owner, bank and number and the plan's type, MoneyType and
    // Remark, and takes the plan date as its record date.
    Statement row = db().prepare(u"SELECT Type, Title, OperType, IntegralTimes, CardOwner, BankName, CardNo,"
                                 " BalanceTypeID, MoneyType, Remark, RecordDate FROM Balance WHERE PriKey = ? LIMIT 1"_s);
    row.bindAll(plan);
    ASSERT_TRUE(row.step());
    EXPECT_EQ(row.toInt(0), 1);
    EXPECT_EQ(row.toText(1), u"分期付款"_s);
    EXPECT_EQ(row.toInt(2), 101);
    EXPECT_EQ(row.toInt(3), 1);
    EXPECT_EQ(row.toText(4), u"张三"_s);
    EXPECT_EQ(row.toText(5), u"工商银行"_s);
    EXPECT_EQ(row.toText(6), u"6222000011112222"_s);
    EXPECT_EQ(row.toInt(7), 7);
    EXPECT_EQ(row.toInt(8), 1);
    EXPECT_EQ(row.toText(9), u"手机"_s);
    EXPECT_EQ(row.toDate(10), QDate(2024, 1, 20));
}

struct AmountCase
{
    const char *label;
    TestPlan plan;
    QList<Posting> expected;
};

class InstallmentAmountTest : public InstallmentTest, public ::testing::WithParamInterface<AmountCase>
{
};

TEST_P(InstallmentAmountTest, PostingsAddUpToAmountAndFee)
{
    const AmountCase &c = GetParam();
    const qint64 plan = addPlan(addCard(), c.plan);
    runOn(QDate(2024, 12, 31));
    EXPECT_EQ(postings(plan), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
        Plans, InstallmentAmountTest,
        ::testing::Values(
                AmountCase{"oneTimeFee", {.onePay = 1},
                           {posting(2024, 1, 20, u"130", 130), posting(2024, 2, 20, u"100", 100),
                            posting(2024, 3, 20, u"100", 100)}},
                AmountCase{"pointsRoundDown", {.times = 2, .total = u"221", .charge = u"0"},
                           {posting(2024, 1, 20, u"110.50", 110), posting(2024, 2, 20, u"110.50", 110)}},
                AmountCase{"centsLeftOverGoToTheLastPayment", {.times = 3, .total = u"100", .charge = u"10"},
                           {posting(2024, 1, 20, u"36.66", 36), posting(2024, 2, 20, u"36.66", 36),
                            posting(2024, 3, 20, u"36.68", 36)}},
                AmountCase{"monthEndPlanFallsBackInShortMonths", {.planDate = "2024-01-31", .times = 4, .total = u"400", .charge = u"0"},
                           {posting(2024, 1, 31, u"100", 100), posting(2024, 2, 29, u"100", 100),
                            posting(2024, 3, 31, u"100", 100), posting(2024, 4, 30, u"100", 100)}},
                AmountCase{"endDateInclusiveNothingAfter", {.planDate = "2024-10-31", .times = 2, .total = u"10", .charge = u"0"},
                           {posting(2024, 10, 31, u"5", 5), posting(2024, 11, 30, u"5", 5)}}),
        [](const auto &info) { return std::string(info.param.label); });

TEST_F(InstallmentTest, CatchesUpSeveralMonthsAcrossYearsInOneRun)
{
    const qint64 card = addCard();
    const qint64 plan = addPlan(card, {.planDate = "2023-11-30", .times = 12, .total = u"1200", .charge = u"0"});
    // Four payments are due by 2024-03-05; the fifth, on 2024-03-30, is not.
    runOn(QDate(2024, 3, 5));
    // After February's 29th the day returns to 30, not to the plan's 30th of November moved
    // forward.
    EXPECT_EQ(postings(plan), (QList<Posting>{posting(2023, 11, 30, u"100", 100), posting(2023, 12, 30, u"100", 100),
                                              posting(2024, 1, 30, u"100", 100), posting(2024, 2, 29, u"100", 100)}));
    EXPECT_EQ(lastDate(plan), QDate(2024, 2, 29)) << "the last payment made, not a month behind";
    runOn(QDate(2024, 3, 30));
    EXPECT_EQ(postings(plan).size(), 5);
    EXPECT_EQ(postings(plan).last().date, QDate(2024, 3, 30));
}

TEST_F(InstallmentTest, PlanWithoutPaymentsIsNeverPostedNorFinished)
{
    // Zero payments: nothing may be posted and LastDate must stay unset.
    const qint64 plan = addPlan(addCard(), {.times = 0});
    runOn(QDate(2024, 6, 1));
    EXPECT_TRUE(postings(plan).isEmpty());
    EXPECT_FALSE(lastDate(plan).isValid());
}

TEST_F(InstallmentTest, FuturePlanWaitsForItsFirstPayment)
{
    const qint64 card = addCard();
    const qint64 plan = addPlan(card, {.planDate = "2024-06-10"});
    runOn(QDate(2024, 4, 20));
    EXPECT_TRUE(postings(plan).isEmpty());
    EXPECT_FALSE(lastDate(plan).isValid());
    // 10000 - 330, the plan's whole amount and fee, before any payment posts.
    EXPECT_EQ(cardMoney(card, u"Balance"_s), money(u"9670")) << "the new plan already holds its credit";

    runOn(QDate(2024, 7, 15));
    EXPECT_EQ(postings(plan), (QList<Posting>{posting(2024, 6, 10, u"110", 110), posting(2024, 7, 10, u"110", 110)}));
}

TEST_F(InstallmentTest, PlanOfADeletedCardIsLeftAloneAndTheOthersStillPost)
{
    // 4711 names no card the fixture added.
    const qint64 orphan = addPlan(4711, {});
    const qint64 plan = addPlan(addCard(), {});
    runOn(QDate(2024, 2, 25));
    EXPECT_TRUE(postings(orphan).isEmpty());
    EXPECT_FALSE(lastDate(orphan).isValid());
    EXPECT_EQ(postings(plan).size(), 2);
}

TEST_F(InstallmentTest, PostingsReachStatementsAndCardFigures)
{
    const qint64 card = addCard({.statementDay = 15});
    // Built before the plan exists, so the run must refresh this statement rather than leave it
    // stale.
    ledger.CreateBill(card, 2024, 4); // exists before the run: refreshed through the cascade
    const qint64 plan = addPlan(card, {.planDate = "2024-03-20", .times = 2, .total = u"200", .charge = u"0"});
    runOn(QDate(2024, 4, 25));
    ASSERT_EQ(postings(plan).size(), 2);

    // 20 March lies in April's period, 20 April in May's; the run builds the calendar months' statements.
    EXPECT_EQ(bill(card, 2024, 3)->money1, Money());
    EXPECT_EQ(bill(card, 2024, 4)->money1, money(u"100"));
    EXPECT_FALSE(bill(card, 2024, 5));
    // Each posting counts once and adds its 100 points.
    EXPECT_EQ(cardInt(card, u"ThisYearTimes"_s), 2);
    EXPECT_EQ(cardInt(card, u"Integral"_s), 200);
    EXPECT_EQ(cardMoney(card, u"Balance"_s), money(u"9900"));
}

TEST_F(InstallmentTest, StatementsAfterTheRunAreTheSameAsFreshlyRebuilt)
{
    const qint64 card = addCard({.statementDay = 5});
    addPlan(card, {.planDate = "2023-10-03", .times = 6, .total = u"600", .charge = u"12"});
    // A second plan with a one-time fee and a cent-level total, together with a plain row, makes
    // the statements uneven.
    addPlan(card, {.planDate = "2023-12-28", .times = 4, .total = u"99.99", .charge = u"3", .onePay = 1});
    addTransaction(card, u"2024-01-10 12:00:00"_s, u"55.55");
    ledger.CreateBill(card, 2024, 2);
    // The run updates statements as it posts; the snapshot below then checks it against a full
    // rebuild.
    runOn(QDate(2024, 4, 20));

    const auto snapshot = [&] {
        Statement rows = db().prepare(u"SELECT BillYear, BillMonth, Money1, LastArreras, Retain, Times FROM BillInfo"
                                      " ORDER BY BillYear, BillMonth"_s);
        QStringList lines;
        while (rows.step())
            lines << QStringList{rows.toText(0), rows.toText(1), rows.toMoney(2).toString(4), rows.toMoney(3).toString(4),
                                 rows.toMoney(4).toString(4), rows.toText(5)}.join(u' ');
        return lines;
    };
    const QStringList afterRun = snapshot();
    ASSERT_FALSE(afterRun.isEmpty());
    // Rebuilds from the first plan's month forward; every statement must come out identical to
    // what the run left.
    ledger.CreateBill(card, 2023, 10);
    EXPECT_EQ(snapshot(), afterRun);
}

// A statement the run builds is judged paid only when refreshing after each posting would have
// refreshed it again: two plans paying into the same new month, not one.
TEST_F(InstallmentTest, NewStatementSettledOnlyWhenASecondPostingRefreshesIt)
{
    const struct
    {
        QList<const char16_t *> planTotals;
        // Expected IsPay of the new March statement.
        int isPay;
    } cases[] = {{{u"200"}, 0}, {{u"110", u"90"}, 1}};
    for (const auto &c : cases) {
        const qint64 card = addCard({.statementDay = 0});
        // February's statement is left owing -200, an overpayment that March's 200 of postings
        // uses up.
        Statement overpay = db().prepare(u"UPDATE BillInfo SET Retain = -200 WHERE BillID = ?"_s);
        overpay.bindAll(addBill(card, 2024, 2));
        overpay.run();
        for (const char16_t *total : c.planTotals)
            addPlan(card, {.planDate = "2024-03-10", .times = 1, .total = total, .charge = u"0"});
        runOn(QDate(2024, 4, 2));
        const std::optional<StoredBill> march = bill(card, 2024, 3);
        ASSERT_TRUE(march);
        // March nets to zero in both cases: -200 carried plus 200 posted.
        EXPECT_EQ(march->retain, Money());
        EXPECT_EQ(march->isPub, 1);
        EXPECT_EQ(march->isPay, c.isPay) << c.planTotals.size() << " plan(s)";
    }
}

TEST_F(InstallmentTest, FailureLeavesPostingsAndProgressUntouched)
{
    const qint64 card = addCard();
    const qint64 plan = addPlan(card, {});
    // The trigger is built per backend: a plpgsql function on the server, RAISE(ABORT) in the
    // local file; either way every BillInfo insert fails.
    if (db().isServer()) {
        db().exec(u"CREATE FUNCTION fail_bill() RETURNS trigger LANGUAGE plpgsql"
                  " AS $$BEGIN RAISE EXCEPTION '模拟故障'; END$$"_s);
        db().exec(u"CREATE TRIGGER FailBill BEFORE INSERT ON BillInfo FOR EACH ROW EXECUTE FUNCTION fail_bill()"_s);
    } else {
        db().exec(u"CREATE TRIGGER FailBill BEFORE INSERT ON BillInfo BEGIN SELECT RAISE(ABORT, '模拟故障'); END"_s);
    }
    Clock::setToday(QDate(2024, 2, 25));
    // The posting run must throw DatabaseError once building a statement fails.
    EXPECT_THROW(ledger.PostInstallments(), DatabaseError);
    // No posting and no LastDate are left behind, so the payments and their progress go back with
    // the failed statement.
    EXPECT_TRUE(postings(plan).isEmpty());
    EXPECT_FALSE(lastDate(plan).isValid());
}

} // namespace

// Years without statements, then a plan posts into later months: the run still builds every
// month from the first activity on, and the old debt reaches the carried arrears.
TEST_F(InstallmentTest, RunAfterPostingsIntoLaterMonthsLeavesNoMonthWithoutStatement)
{
    const qint64 card = addCard({.sendDate = u"2021-06-01"}); // statement day 15
    addTransaction(card, u"2021-07-01 10:00:00"_s, u"70"); // first activity: statement 2021-07
    addPlan(card, {.planDate = "2023-10-03", .times = 6, .total = u"600", .charge = u"0"});
    // Posts six payments of 100 on the 3rd of 2023-10 through 2024-03.
    runOn(QDate(2024, 4, 20));
    EXPECT_FALSE(bill(card, 2023, 9)) << "the months before the postings still have no statement";
    EXPECT_TRUE(bill(card, 2024, 3));

    // Fills every month the scan reports as missing, after which the scan must return nothing.
    ledger.buildPendingBills(ledger.scanPendingBills());
    EXPECT_TRUE(ledger.scanPendingBills().isEmpty());
    // 2021-07 to 2021-12 is 6, then 12 for each of 2022 and 2023, and 5 for 2024-01 to 2024-05:
    // 35.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM BillInfo"_s), 35) << "2021-07 to 2024-05, each once";
    for (BillMonth month{2021, 7}; month <= BillMonth{2024, 5}; month = BillPeriods::nextMonth(month))
        EXPECT_TRUE(bill(card, month.year, month.month)) << month.year << '-' << month.month;
    EXPECT_EQ(cardInt(card, u"LastBillTime"_s), 202405);
    // 70 in 2021 and 100 a month from 2023-10 to 2024-03, nothing paid.
    EXPECT_EQ(bill(card, 2024, 5)->lastArreras, money(u"670"));
}
