/*
 * Tests installment plans against the shared ledger fixture. A plan is built with fixed terms,
 * saved through InstallmentPlans::save, and the Balance rows posted for it are read back to check
 * amounts, dates and the card's Integral and Balance. Pure-function tests cover the fee
 * calculator, rate parsing and the plan's end date. The other tests cover several things: refusals
 * leave both tables empty, changed terms replace postings and recalculate bills already built,
 * deleting keeps postings, and card choices match those of points exchanges.
 */
#include "ledgerfixture.h"

#include "plans/installmentplans.h"
#include "plans/pointsexchanges.h"

#include <QList>

using namespace Qt::StringLiterals;

namespace {

// One Balance row as postings() reads it; the defaulted equality lets a whole list be compared
// before and after a save, ids and remarks included.
struct Posting
{
    qint64 balanceId;
    QDate date;
    Money amount;
    QString remark;
    bool operator==(const Posting &) const = default;
};

class InstallmentPlansTest : public LedgerTest
{
protected:
    // Built on the fixture's database and ledger, so the postings it writes show up in the
    // ledger's bills and card totals.
    InstallmentPlans plans{db(), ledger};

    // 300 over 3 months from 10 February with a spread fee of 30; today is 20 April 2024.
    PlanRecord plan(qint64 cardId)
    {
        // Starts from newPlan(), so any field not set below keeps that default.
        PlanRecord plan = InstallmentPlans::newPlan();
        plan.cardId = cardId;
        plan.planDate = QDate(2024, 2, 10);
        plan.totalMoney = money(u"300");
        plan.times = 3;
        plan.charge = money(u"30");
        plan.moneyType = 1;
        plan.balanceTypeId = 7;
        plan.remark = u"手机"_s;
        return plan;
    }
    // Fails the test with the refusal message if save returns one; the returned id is the one save
    // leaves in the local copy.
    qint64 saved(PlanRecord plan)
    {
        const auto failure = plans.save(plan);
        EXPECT_FALSE(failure) << (failure ? failure->message.toStdString() : std::string());
        return plan.planId;
    }
    // OperType 101 with PriKey equal to the plan id selects this plan's postings; ordering by date
    // makes first() the earliest instalment.
    QList<Posting> postings(qint64 planId)
    {
        Statement rows = db().prepare(u"SELECT BalanceID, BalanceDate, Money, Remark FROM Balance"
                                      " WHERE OperType = 101 AND PriKey = ? ORDER BY BalanceDate"_s);
        rows.bindAll(planId);
        QList<Posting> result;
        while (rows.step())
            result.append({rows.toInt(0), rows.toDate(1), rows.toMoney(2), rows.toText(3)});
        return result;
    }
    // Keeps only the money of each posting, in date order, so tests can compare amounts alone.
    static QList<Money> amounts(const QList<Posting> &postings)
    {
        QList<Money> result;
        for (const Posting &posting : postings)
            result.append(posting.amount);
        return result;
    }
};

// Worked cases: 6000 × 0.6% × 12 = 432, and 333.33 × 0.65% × 5 = 10.833 gives 10.83 to the cent. A
// zero rate gives a zero fee rather than none, and a missing amount or count gives no fee at all.
TEST(InstallmentFeeTest, CalculatorGivesTheFeeToTheCentAndNothingWithoutAmountOrNumber)
{
    struct Case
    {
        std::optional<Money> amount;
        std::optional<int> times;
        double rate;
        std::optional<Money> fee;
    };
    const Case cases[] = {
        {Money::fromYuan(6000), 12, 0.6, Money::fromYuan(432)},
        {*Money::fromString(u"333.33"), 5, 0.65, *Money::fromString(u"10.83")},
        {*Money::fromString(u"1000"), 3, 0.0, Money()},
        {std::nullopt, 12, 0.6, std::nullopt},
        {Money::fromYuan(6000), std::nullopt, 0.6, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(InstallmentFee::compute(c.amount, c.times, c.rate), c.fee) << c.rate;

    // parseRate trims surrounding spaces, but refuses letters, negatives, empty text and a
    // trailing percent sign.
    EXPECT_EQ(InstallmentFee::parseRate(u" 0.6 "_s), 0.6);
    for (const QString &bad : {u"abc"_s, u"-1"_s, u""_s, u"0.6%"_s})
        EXPECT_FALSE(InstallmentFee::parseRate(bad)) << bad.toStdString();
}

// The plan month counts as the first. So 31 January over 3 months ends 31 March. 30 November 2023
// over 4 months lands on 29 February of the leap year, and 2022 on 28 February. A single month
// ends on the plan date itself.
TEST(InstallmentFeeTest, EndDateFallsBackToTheLastDayOfAShorterMonth)
{
    struct Case
    {
        QDate planDate;
        int times;
        QDate end;
    };
    const Case cases[] = {
        {QDate(2024, 1, 31), 3, QDate(2024, 3, 31)},
        {QDate(2023, 11, 30), 4, QDate(2024, 2, 29)},
        {QDate(2022, 11, 30), 4, QDate(2023, 2, 28)},
        {QDate(2024, 5, 15), 1, QDate(2024, 5, 15)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(InstallmentFee::endDate(c.planDate, c.times), c.end) << c.planDate.toString().toStdString();
}

// Each case spoils one field of an otherwise valid plan, and save must name exactly that field. A
// closed card and an unknown id 999 are refused like a missing card. A date a year and a day after
// the fixture's today, a date before 1900 and a 256-character remark are also refused.
TEST_F(InstallmentPlansTest, RefusesWhatCouldNotBePostedAndStoresNothing)
{
    const qint64 card = addCard();
    const qint64 closed = addCard({.isLogout = 1});
    struct Case
    {
        std::function<void(PlanRecord &)> spoil;
        PlanField field;
    };
    const Case cases[] = {
        {[](PlanRecord &p) { p.planDate = {}; }, PlanField::PlanDate},
        {[](PlanRecord &p) { p.cardId.reset(); }, PlanField::Card},
        {[&](PlanRecord &p) { p.cardId = closed; }, PlanField::Card},
        {[](PlanRecord &p) { p.cardId = 999; }, PlanField::Card},
        {[](PlanRecord &p) { p.totalMoney = Money(); }, PlanField::TotalMoney},
        {[](PlanRecord &p) { p.totalMoney.reset(); }, PlanField::TotalMoney},
        {[](PlanRecord &p) { p.times = 0; }, PlanField::Times},
        {[](PlanRecord &p) { p.times.reset(); }, PlanField::Times},
        {[](PlanRecord &p) { p.times = 37; }, PlanField::Times},
        {[](PlanRecord &p) { p.charge = -Money::fromYuan(1); }, PlanField::Charge},
        {[](PlanRecord &p) { p.moneyType = 2; }, PlanField::MoneyType},
        {[](PlanRecord &p) { p.planDate = QDate(2025, 4, 21); }, PlanField::PlanDate}, // a year and a day ahead
        {[](PlanRecord &p) { p.planDate = QDate(1899, 12, 31); }, PlanField::PlanDate},
        {[](PlanRecord &p) { p.remark = QString(256, u'备'); }, PlanField::Remark},
    };
    for (const Case &c : cases) {
        PlanRecord bad = plan(card);
        c.spoil(bad);
        const auto failure = plans.save(bad);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->field, c.field) << failure->message.toStdString();
        EXPECT_FALSE(failure->message.isEmpty());
    }
    // Every case has been refused, yet neither table holds a row, so checking happens before
    // anything is written.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM InstallmentPlan"_s), 0);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM Balance"_s), 0);
}

// The plan takes 300 plus a 30 fee over 3 months from 10 February. With today 20 April, the
// instalments of February, March and April are all due, each (300 + 30) / 3 = 110, and the card's
// Integral rises by 330.
TEST_F(InstallmentPlansTest, SavedPlanPostsWhatIsDueAndOneTimeNeedsNoList)
{
    const qint64 card = addCard();
    PlanRecord spread = plan(card);
    // Left unset, the currency is stored as 1, both on the plan and on each of its three postings.
    spread.moneyType.reset(); // the card's first currency then
    const qint64 planId = saved(spread);
    EXPECT_EQ(amounts(postings(planId)), (QList<Money>{money(u"110"), money(u"110"), money(u"110")}));
    EXPECT_EQ(cardInt(card, u"Integral"_s), 330);
    EXPECT_EQ(db().scalarInt(u"SELECT MoneyType FROM InstallmentPlan WHERE PlanID = ?"_s, planId), 1);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM Balance WHERE MoneyType = 1"_s), 3);

    // One instalment dated today posts the whole 330 at once.
    PlanRecord oneTime = plan(card);
    oneTime.times = 1;
    oneTime.planDate = QDate(2024, 4, 20);
    const qint64 oneTimeId = saved(oneTime);
    EXPECT_EQ(amounts(postings(oneTimeId)), QList<Money>{money(u"330")});

    // A plan starting 1 May lies after today, so nothing is posted yet.
    PlanRecord future = plan(card);
    future.planDate = QDate(2024, 5, 1);
    EXPECT_TRUE(postings(saved(future)).isEmpty());
}

// Raising the total to 600 makes each instalment (600 + 30) / 3 = 210. The February bill built
// before the change shows 210 without another CreateBill call.
TEST_F(InstallmentPlansTest, ChangedTermsReplaceThePostingsAndRefreshTheirStatements)
{
    const qint64 card = addCard();
    const qint64 planId = saved(plan(card));
    ledger.CreateBill(card, 2024, 2); // holds the posting of 10 February
    ASSERT_EQ(bill(card, 2024, 2)->money1, money(u"110"));

    PlanRecord changed = plans.load(planId);
    changed.totalMoney = money(u"600");
    saved(changed);
    EXPECT_EQ(amounts(postings(planId)), (QList<Money>{money(u"210"), money(u"210"), money(u"210")}));
    EXPECT_EQ(bill(card, 2024, 2)->money1, money(u"210"));

    // Moved to April: the February statement no longer counts the removed posting.
    changed.planDate = QDate(2024, 4, 10);
    // Moved to 10 April, only the April instalment is due by 20 April. The February bill drops to
    // zero and Integral counts only the single 210.
    saved(changed);
    ASSERT_EQ(postings(planId).size(), 1);
    EXPECT_EQ(postings(planId).first().date, QDate(2024, 4, 10));
    EXPECT_EQ(bill(card, 2024, 2)->money1, Money());
    EXPECT_EQ(cardInt(card, u"Integral"_s), 210);
}

// Changing only the remark and isOnePay leaves every posting equal field by field, ids included,
// so the rows were not rewritten.
TEST_F(InstallmentPlansTest, ChangingOnlyTheRemarkKeepsThePostings)
{
    const qint64 card = addCard();
    const qint64 planId = saved(plan(card));
    const QList<Posting> before = postings(planId);

    PlanRecord changed = plans.load(planId);
    changed.remark = u"新备注"_s;
    changed.isOnePay = 1;
    saved(changed);
    EXPECT_EQ(postings(planId), before);
}

// Six instalments of (300 + 30) / 6 = 55 each, three of them due by 20 April: 165 posted and 165
// not. Removing the plan deletes its row but keeps the three postings, and the card's Balance
// rises by the unposted 165.
TEST_F(InstallmentPlansTest, DeletingKeepsThePostingsAndFreesTheUnpostedRest)
{
    const qint64 card = addCard();
    PlanRecord longPlan = plan(card);
    longPlan.times = 6; // three of six due: 165 still owed
    const qint64 planId = saved(longPlan);
    const Money heldBack = cardMoney(card, u"Balance"_s);

    plans.remove(planId);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM InstallmentPlan"_s), 0);
    EXPECT_EQ(postings(planId).size(), 3);
    EXPECT_EQ(cardMoney(card, u"Balance"_s), heldBack + money(u"165"));
}

// Three of six instalments are posted, 3 × 55 = 165; the remaining count and money are the other
// three.
TEST_F(InstallmentPlansTest, ProgressShowsPostedSumAndWhatRemains)
{
    const qint64 card = addCard();
    PlanRecord longPlan = plan(card);
    longPlan.times = 6;
    saved(longPlan);
    const QList<PlanProgress> listed = plans.progress();
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].postedTimes, 3);
    EXPECT_EQ(listed[0].postedSum, money(u"165"));
    EXPECT_EQ(listed[0].remainingTimes(), 3);
    EXPECT_EQ(listed[0].remainingMoney(), money(u"165"));
}

// A closed card is left out of cardChoices unless its id is passed in, which then yields two
// entries. currencyChoices lists the card's currencies: 1 and, with moneyType2 set, 2.
TEST_F(InstallmentPlansTest, ChoicesOfferCardsInUseAndTheCardsCurrencies)
{
    const qint64 card = addCard({.moneyType2 = 2});
    const qint64 closed = addCard({.isLogout = 1, .name = u"旧卡"});
    const auto keys = [](const QList<LookupEntry> &entries) {
        QStringList result;
        for (const LookupEntry &entry : entries)
            result << entry.key;
        return result;
    };
    EXPECT_EQ(keys(plans.cardChoices()), QStringList{QString::number(card)});
    EXPECT_EQ(keys(plans.cardChoices(closed)).size(), 2);
    EXPECT_EQ(keys(plans.currencyChoices(card)), (QStringList{u"1"_s, u"2"_s}));
}

} // namespace

namespace {

// Both the plan dialog and the points exchange offer the same cards, in pinyin order of their names.
TEST_F(InstallmentPlansTest, CardChoicesComeInPinyinOrder)
{
    // The expected order is by pinyin of the names (gong, jian, zhao). Trailing numbers are
    // compared by value, so 2 comes before 10, and the Latin name comes last.
    for (const char16_t *name : {u"招行卡", u"工行卡", u"建行卡2", u"建行卡10", u"Amex"})
        addCard({.name = name});
    QStringList names;
    for (const LookupEntry &entry : plans.cardChoices())
        names << entry.text;
    EXPECT_EQ(names, (QStringList{u"工行卡"_s, u"建行卡2"_s, u"建行卡10"_s, u"招行卡"_s, u"Amex"_s}));
    // A PointsExchanges on the same database and ledger must offer the identical list.
    QStringList exchangeNames;
    for (const LookupEntry &entry : PointsExchanges(db(), ledger).cardChoices())
        exchangeNames << entry.text;
    EXPECT_EQ(exchangeNames, names);
}

} // namespace
