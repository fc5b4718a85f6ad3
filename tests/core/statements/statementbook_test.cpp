/*
 * Tests StatementBook, which keeps card statements in step with repayments and bill installments,
 * and also tests StatementQuery's tabs and years. The fixture creates cards, transactions and
 * statements through the ledger and reads BillInfo and CreditCardInfo columns by name. Each test
 * checks stored figures: what a statement still owes (Retain), what has been paid, what the next
 * statement carries, and the card's available balance. Saves return an empty optional on success
 * and otherwise a failure naming the field and a message. Refused saves must leave the tables
 * untouched. buildSchedule turns an installment into monthly payments, which are billed into later
 * statements.
 */
#include "ledgerfixture.h"

#include "statements/statementbook.h"
#include "statements/statementquery.h"

#include <QList>

#include <set>

using namespace Qt::StringLiterals;

namespace {

class StatementBookTest : public LedgerTest
{
protected:
    // Shares the fixture's database and ledger, so statements created through either are the same
    // rows.
    StatementBook book{db(), ledger};

    qint64 billIdOf(qint64 cardId, int year, int month)
    {
        return db().scalarInt(u"SELECT BillID FROM BillInfo WHERE CardID = ? AND BillYear = ? AND BillMonth = ?"_s,
                              cardId, year, month);
    }
    Money billMoney(qint64 billId, const QString &column)
    {
        // The column name is spliced into the SQL text, so only the fixed column names used by the
        // tests go here.
        Statement row = db().prepare(u"SELECT "_s + column + u" FROM BillInfo WHERE BillID = ?"_s);
        row.bindAll(billId);
        // A missing row reads as zero money.
        return row.step() ? row.toMoney(0) : Money();
    }
    qint64 repay(qint64 billId, const char16_t *amount)
    {
        // newRepayment starts from the statement's prefilled repayment, and only the amount is set
        // here. A refused save fails the test.
        RepaymentRecord repayment = book.newRepayment(billId, 1);
        repayment.replyMoney = money(amount);
        EXPECT_FALSE(book.saveRepayment(repayment));
        // A successful save fills in the new id, which is returned so a test can change or remove
        // that repayment.
        return repayment.id;
    }
    BillInstallmentRecord installment(qint64 billId, const char16_t *amount, int times, const char16_t *fee = u"0",
                                      bool feeAtOnce = false)
    {
        // Starting from loadInstallment keeps the statement's own fields, and only the schedule
        // inputs are replaced.
        BillInstallmentRecord record = book.loadInstallment(billId);
        record.amount = money(amount);
        record.fee = money(fee);
        record.times = times;
        record.feeAtOnce = feeAtOnce;
        return record;
    }
    // Every row of a list in the given order.
    ListTable readList(const ListQuery &query, const QStringList &fields, ListSort sort = {})
    {
        ListReader reader(db(), query, fields);
        // The sort is applied before readAll so the rows come back in that order.
        reader.setSort(sort);
        return reader.readAll(fields);
    }
};

struct RepaymentCase
{
    const char *label;
    bool arrears; // February leaves 400 owing, carried into March
    bool instalment; // 100 of March turned into installments
};

class RepaymentTest : public StatementBookTest, public ::testing::WithParamInterface<RepaymentCase>
{
};

// March's statement of 1,000 (with April after it); repayments of 300 and 200, one changed to pay
// the rest, then deleted. After every command the statement, April and the available credit are
// what the engine computes from the repayments.
TEST_P(RepaymentTest, AddChangeAndDeleteKeepStatementLaterStatementAndCreditInStep)
{
    const RepaymentCase &c = GetParam();
    const qint64 card = addCard();
    if (c.arrears)
        addTransaction(card, u"2024-02-01 10:00:00"_s, u"400");
    addTransaction(card, u"2024-02-20 10:00:00"_s, u"1000");
    addTransaction(card, u"2024-03-20 10:00:00"_s, u"50");
    // The three statements are built in month order, so April's figures follow from March's.
    ledger.CreateBill(card, 2024, 2);
    ledger.CreateBill(card, 2024, 3);
    ledger.CreateBill(card, 2024, 4);
    const qint64 march = billIdOf(card, 2024, 3);
    const qint64 april = billIdOf(card, 2024, 4);
    const Money arrears = money(c.arrears ? u"400" : u"0");
    const Money instalment = money(c.instalment ? u"100" : u"0");
    if (c.instalment) {
        ASSERT_FALSE(book.saveInstallment(installment(march, u"100", 2)));
    }
    // What March owes is its 1,000 plus the carried 400, less the part turned into installments.
    const Money owed = money(u"1000") + arrears - instalment;
    // The installment's first month is billed into April, its second is still to come.
    const Money perMonth = instalment.dividedBy(2);

    // Checks March's paid and remaining amounts and its paid flag. It also checks what April
    // carries and owes, which is its own 50 plus the first installment. Finally it checks the card
    // balance: 10,000 less everything still owed, including the second installment that is not yet
    // billed.
    const auto expectState = [&](const Money &paid, int isPay, const char *step) {
        SCOPED_TRACE(step);
        EXPECT_EQ(billMoney(march, u"AlreadyPay"_s), paid);
        EXPECT_EQ(billMoney(march, u"Retain"_s), owed - paid);
        EXPECT_EQ(bill(card, 2024, 3)->isPay, isPay);
        EXPECT_EQ(billMoney(april, u"LastArreras"_s), owed - paid);
        EXPECT_EQ(billMoney(april, u"Retain"_s), owed - paid + money(u"50") + perMonth);
        EXPECT_EQ(cardMoney(card, u"Balance"_s), money(u"10000") - (owed - paid + money(u"50") + perMonth + perMonth));
    };

    repay(march, u"300");
    const qint64 second = repay(march, u"200");
    // In the plain case March retains 500, April carries 500 and owes 550, and the balance is
    // 10,000 - 550 = 9,450.
    expectState(money(u"500"), 0, "after 300 + 200");

    RepaymentRecord change = book.loadRepayment(second);
    // The second repayment becomes owed - 300, so together with the first it settles March and
    // isPay turns to 1.
    change.replyMoney = owed - money(u"300");
    ASSERT_FALSE(book.saveRepayment(change));
    expectState(owed, 1, "after changing the second to pay the rest");

    // Deleting the second repayment brings March back to 300 paid, and April's carried amount
    // rises to match.
    book.removeRepayment(second);
    expectState(money(u"300"), 0, "after deleting the second");
}

INSTANTIATE_TEST_SUITE_P(Statements, RepaymentTest,
                         ::testing::Values(RepaymentCase{"plain", false, false},
                                           RepaymentCase{"withArrears", true, false},
                                           RepaymentCase{"withInstalment", false, true},
                                           RepaymentCase{"withArrearsAndInstalment", true, true}),
                         [](const auto &info) { return std::string(info.param.label); });

TEST_F(StatementBookTest, RefusedRepaymentsStoreNothing)
{
    const qint64 card = addCard();
    addTransaction(card, u"2024-02-20 10:00:00"_s, u"1000");
    const qint64 march = addBill(card, 2024, 3);

    RepaymentRecord noDate = book.newRepayment(march, 1);
    // A missing date and a missing amount are each refused with their own message.
    noDate.replyDate = {};
    noDate.replyMoney = money(u"10");
    EXPECT_EQ(book.saveRepayment(noDate)->message, u"请选择还款时间!"_s);
    RepaymentRecord noAmount = book.newRepayment(march, 1);
    noAmount.replyMoney.reset();
    EXPECT_EQ(book.saveRepayment(noAmount)->message, u"请输入还款金额"_s);
    // Each text field is tried one character over its limit, and the refusal must name the field.
    struct TextCase
    {
        QString RepaymentRecord::*field;
        int width;
        StatementField refusedField;
        QString refusal;
    };
    const TextCase texts[] = {
        {&RepaymentRecord::replyMan, 50, StatementField::ReplyMan, u"还款人不能超过50个字符"_s},
        {&RepaymentRecord::remark, 255, StatementField::Remark, u"备注不能超过255个字符"_s},
    };
    for (const TextCase &text : texts) {
        RepaymentRecord tooLong = book.newRepayment(march, 1);
        // Holds width + 1 characters, one over the limit.
        tooLong.*text.field = QString(text.width + 1, u'人');
        const auto failure = book.saveRepayment(tooLong);
        ASSERT_TRUE(failure) << text.width;
        EXPECT_EQ(failure->field, text.refusedField);
        EXPECT_EQ(failure->message, text.refusal);
    }
    RepaymentRecord zero = book.newRepayment(march, 1);
    // A zero amount is accepted, unlike a missing one.
    zero.replyMoney = Money();
    zero.replyMan = QString(50, u'人');
    zero.remark = QString(255, u'注');
    EXPECT_FALSE(book.saveRepayment(zero)) << "zero and texts at their widths are accepted";
    EXPECT_EQ(book.loadRepayment(zero.id).replyMan, zero.replyMan);
    // Only the accepted repayment is stored, so none of the refusals wrote a row.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM RepaymentDetail"_s), 1);
    // A statement id with no row makes newRepayment throw.
    EXPECT_THROW(book.newRepayment(march + 100, 1), DatabaseError);
}

struct ScheduleCase
{
    const char *label;
    const char16_t *amount;
    const char16_t *fee;
    int times;
    bool feeAtOnce;
    QDate payDate;
    QList<QPair<QDate, const char16_t *>> expected; // first rows; the rest repeat the last amount
};

class ScheduleTest : public StatementBookTest, public ::testing::WithParamInterface<ScheduleCase>
{
};

// Every case must give exactly times payments, numbered from 1.
TEST_P(ScheduleTest, PaymentsAreExactToTheCentAndSumToAmountPlusFee)
{
    const ScheduleCase &c = GetParam();
    const QList<SchedulePayment> schedule =
            StatementBook::buildSchedule(money(c.amount), money(c.fee), c.times, c.feeAtOnce, c.payDate);
    ASSERT_EQ(schedule.size(), c.times);
    Money total;
    for (int i = 0; i < schedule.size(); ++i) {
        const SchedulePayment &payment = schedule.at(i);
        EXPECT_EQ(payment.installmentNo, i + 1);
        // Every payment is a whole number of cents.
        EXPECT_EQ(payment.payAmount, payment.payAmount.rounded(2)) << "row " << i + 1;
        if (i < c.expected.size()) {
            // An invalid expected date means the date is not checked for that row.
            if (c.expected.at(i).first.isValid()) {
                EXPECT_EQ(payment.payDate, c.expected.at(i).first) << "row " << i + 1;
            }
            EXPECT_EQ(payment.payAmount, money(c.expected.at(i).second)) << "row " << i + 1;
        } else {
            // Rows past the listed ones repeat the last listed amount.
            EXPECT_EQ(payment.payAmount, money(c.expected.constLast().second)) << "row " << i + 1;
        }
        total += payment.payAmount;
    }
    // The payments add up exactly to amount plus fee, so rounding is absorbed inside the schedule.
    EXPECT_EQ(total, money(c.amount) + money(c.fee));
}

const QDate April5(2024, 4, 5);

// feeSpread gives (1,200 + 72) / 12 = 106 a month, first due a month after April 5. feeAtOnce adds
// the whole fee to the first payment, 100 + 72 = 172, then 100. 1,000.50 / 3 is exactly 333.50.
// 100 / 3 gives 33.33 twice, and the last payment takes the remainder, 33.34. With a fee of 10
// paid at once, the first payment is 43.33. From January 31 the dates land on February 29 of the
// leap year and then on March 31, so each date is counted from the start date.
INSTANTIATE_TEST_SUITE_P(
        Statements, ScheduleTest,
        ::testing::Values(
                ScheduleCase{"feeSpread", u"1200", u"72", 12, false, April5, {{QDate(2024, 5, 5), u"106"}}},
                ScheduleCase{"feeAtOnce", u"1200", u"72", 12, true, April5, {{{}, u"172"}, {{}, u"100"}}},
                ScheduleCase{"centsKept", u"1000.50", u"0", 3, false, April5,
                             {{QDate(2024, 5, 5), u"333.50"}, {QDate(2024, 6, 5), u"333.50"},
                              {QDate(2024, 7, 5), u"333.50"}}},
                ScheduleCase{"remainderLast", u"100", u"0", 3, false, April5,
                             {{{}, u"33.33"}, {{}, u"33.33"}, {{}, u"33.34"}}},
                ScheduleCase{"feeAtOnceRemainderLast", u"100", u"10", 3, true, April5,
                             {{{}, u"43.33"}, {{}, u"33.33"}, {{}, u"33.34"}}},
                ScheduleCase{"monthEnd", u"300", u"0", 3, false, QDate(2024, 1, 31),
                             {{QDate(2024, 2, 29), u"100"}, {QDate(2024, 3, 31), u"100"},
                              {QDate(2024, 4, 30), u"100"}}}),
        [](const auto &info) { return std::string(info.param.label); });

TEST_F(StatementBookTest, SavingAnInstallmentReplacesTheScheduleAndRefreshesAtOnce)
{
    const qint64 card = addCard();
    addTransaction(card, u"2024-02-20 10:00:00"_s, u"1500");
    const qint64 march = addBill(card, 2024, 3); // due 2024-04-05

    // March owes 1,500, and 1,200 of it is installed with a 72 fee, so March retains 300. The
    // balance is 10,000 - 300 - 1,200 - 72 = 8,428.
    ASSERT_FALSE(book.saveInstallment(installment(march, u"1200", 12, u"72")));
    EXPECT_EQ(billMoney(march, u"Retain"_s), money(u"300"));
    EXPECT_EQ(cardMoney(card, u"Balance"_s), money(u"8428")) << "the installment and its fee hold the credit";

    // A second save replaces the schedule: installing 1,000 leaves 500 on March and exactly three
    // schedule rows.
    ASSERT_FALSE(book.saveInstallment(installment(march, u"1000", 3)));
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM BillInstallmentDetail"_s), 3) << "one schedule, not two";
    const ListTable rows = readList(StatementBook::scheduleQuery(march), {u"PayDate"_s, u"PayAmount"_s},
                                    {u"InstallmentNo"_s, true});
    ASSERT_EQ(rows.rows.size(), 3u);
    // Stored as date-time text, the rows fall one and three months after the April 5 due date.
    EXPECT_EQ(rows.value(0, u"PayDate"_s).toString(), u"2024-05-05 00:00:00"_s);
    EXPECT_EQ(rows.value(2, u"PayDate"_s).toString(), u"2024-07-05 00:00:00"_s);
    EXPECT_EQ(billMoney(march, u"Retain"_s), money(u"500"));

    // A paid row is marked with today's date; the question before replacing it can then be asked.
    EXPECT_FALSE(book.hasPaidSchedule(march));
    book.paySchedule(db().scalarInt(u"SELECT MIN(DetailID) FROM BillInstallmentDetail"_s));
    EXPECT_TRUE(book.hasPaidSchedule(march));
    // The paid row's RealPayDate shows that today is 2024-04-20 in this fixture.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM BillInstallmentDetail WHERE IsPay = 1"
                    " AND RealPayDate = '2024-04-20 00:00:00'"_s),
              1);
}

TEST_F(StatementBookTest, RefusedInstallmentsWriteNothing)
{
    const qint64 card = addCard();
    addTransaction(card, u"2024-02-20 10:00:00"_s, u"1500");
    const qint64 march = addBill(card, 2024, 3);
    // Times of 0, 1 and 37 are each refused on the times field.
    for (const int times : {0, 1, 37}) {
        const auto failure = book.saveInstallment(installment(march, u"1000", times));
        ASSERT_TRUE(failure) << times;
        EXPECT_EQ(failure->field, StatementField::InstalmentTimes);
    }
    BillInstallmentRecord noAmount = installment(march, u"1000", 3);
    noAmount.amount.reset();
    EXPECT_EQ(book.saveInstallment(noAmount)->field, StatementField::InstalmentAmount);
    // A negative fee is refused on the Charge field.
    EXPECT_EQ(book.saveInstallment(installment(march, u"1000", 3, u"-1"))->field, StatementField::Charge);
    BillInstallmentRecord longRemark = installment(march, u"1000", 3);
    longRemark.remark = QString(256, u'注');
    EXPECT_EQ(book.saveInstallment(longRemark)->message, u"备注不能超过255个字符"_s);
    // None of the refusals wrote schedule rows or changed March.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM BillInstallmentDetail"_s), 0);
    EXPECT_EQ(billMoney(march, u"InstalmentAmount"_s), Money());
    EXPECT_EQ(billMoney(march, u"Retain"_s), money(u"1500"));
}

TEST_F(StatementBookTest, InstallmentAboveWhatTheStatementStillOwesIsRefusedNamingBoth)
{
    const qint64 card = addCard();
    addTransaction(card, u"2024-02-20 10:00:00"_s, u"1500");
    const qint64 march = addBill(card, 2024, 3);
    // After 600 is repaid March owes 900, so installing 1,000 is refused, and the message shows
    // both 1,000.00 and 900.00.
    repay(march, u"600");

    const auto refused = book.saveInstallment(installment(march, u"1000", 3));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->field, StatementField::InstalmentAmount);
    EXPECT_TRUE(refused->message.contains(u"1,000.00"_s)) << refused->message.toStdString();
    EXPECT_TRUE(refused->message.contains(u"900.00"_s)) << refused->message.toStdString();
    // Zero and negative amounts are refused as well.
    for (const char16_t *amount : {u"0", u"-5"}) {
        const auto notPositive = book.saveInstallment(installment(march, amount, 3));
        ASSERT_TRUE(notPositive) << QString::fromUtf16(amount).toStdString();
        EXPECT_EQ(notPositive->field, StatementField::InstalmentAmount);
    }
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM BillInstallmentDetail"_s), 0);
    EXPECT_EQ(billMoney(march, u"InstalmentAmount"_s), Money());

    // All that is owed may be installed, and saved again: the installment it replaces is owed too.
    ASSERT_FALSE(book.saveInstallment(installment(march, u"900", 3)));
    EXPECT_FALSE(book.saveInstallment(installment(march, u"900", 6)));
    // 900.01 is one cent over what is owed, so it is refused.
    EXPECT_TRUE(book.saveInstallment(installment(march, u"900.01", 6)));
    // With all 900 installed, March retains nothing.
    EXPECT_EQ(billMoney(march, u"Retain"_s), Money());
}

// March's 1,200 (statement day 15, due on the 5th) in three installments: each month is billed into
// the statement due that month, counted in what it owes and its minimum payment, and the credit
// stays taken until the installments are paid.
TEST_F(StatementBookTest, InstallmentRowsAreBilledMonthByMonthAndHoldTheCreditUntilPaid)
{
    const qint64 card = addCard();
    addTransaction(card, u"2024-02-20 10:00:00"_s, u"1200");
    const qint64 march = addBill(card, 2024, 3);
    // Spending 1,200 takes that much from the 10,000 balance, leaving 8,800.
    EXPECT_EQ(cardMoney(card, u"Balance"_s), money(u"8800"));
    ASSERT_FALSE(book.saveInstallment(installment(march, u"1200", 3)));
    // Installing the whole amount clears March's remaining amount and its minimum payment.
    EXPECT_EQ(billMoney(march, u"Retain"_s), Money());
    EXPECT_EQ(billMoney(march, u"MinPayment"_s), Money());
    EXPECT_EQ(cardMoney(card, u"Balance"_s), money(u"8800")) << "the credit does not come back at once";

    const qint64 april = addBill(card, 2024, 4); // due 2024-05-05, the first installment's date
    // April has no spending of its own, yet it owes the first installment of 400.
    EXPECT_EQ(billMoney(april, u"Money1"_s), Money());
    EXPECT_EQ(billMoney(april, u"Retain"_s), money(u"400"));
    EXPECT_EQ(billMoney(april, u"MinPayment"_s), money(u"400")) << "an installment is due in full";
    EXPECT_EQ(cardMoney(card, u"Balance"_s), money(u"8800"));
    const ListTable detail = readList(book.detailQuery(april), {u"Title"_s, u"Money"_s});
    ASSERT_EQ(detail.rows.size(), 1u);
    // The installment shows as a detail line titled with its number out of three.
    EXPECT_EQ(detail.value(0, u"Title"_s).toString(), u"帐单分期 第1/3期"_s);
    EXPECT_EQ(Money::fromDouble(detail.value(0, u"Money"_s).toDouble()), money(u"400"));

    repay(april, u"400");
    // Paying April's 400 gives the credit back, 8,800 + 400 = 9,200, and marks installment 1 as
    // paid.
    EXPECT_EQ(cardMoney(card, u"Balance"_s), money(u"9200")) << "a paid installment frees its credit";
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM BillInstallmentDetail WHERE IsPay = 1 AND InstallmentNo = 1"_s), 1);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM BillInstallmentDetail WHERE IsPay = 1"_s), 1);

    // Today is moved forward so that May's statement can be built.
    Clock::setToday(QDate(2024, 5, 20));
    const qint64 may = addBill(card, 2024, 5);
    // May owes the second installment, and the balance stays unchanged because that amount was
    // already held.
    EXPECT_EQ(billMoney(may, u"Retain"_s), money(u"400"));
    EXPECT_EQ(cardMoney(card, u"Balance"_s), money(u"9200"));

    // Ending the installment: June's row, not yet billed, goes and its amount is owed again.
    book.removeInstallment(march);
    // Installment 3, due in June, is not billed yet and is deleted; the two billed rows remain.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM BillInstallmentDetail"_s), 2);
    // March owes June's 400 again, May's remaining amount rises by the same 400 to 800, and the
    // balance does not move.
    EXPECT_EQ(billMoney(march, u"Retain"_s), money(u"400"));
    EXPECT_EQ(billMoney(may, u"Retain"_s), money(u"800"));
    EXPECT_EQ(cardMoney(card, u"Balance"_s), money(u"9200"));
}

TEST_F(StatementBookTest, RemovingAnInstallmentNothingOfWhichIsBilledUndoesIt)
{
    const qint64 card = addCard();
    addTransaction(card, u"2024-02-20 10:00:00"_s, u"1200");
    const qint64 march = addBill(card, 2024, 3);
    // Nothing is billed yet, so removing the installment restores March's 1,200 and the balance of
    // 8,800.
    ASSERT_FALSE(book.saveInstallment(installment(march, u"1000", 4, u"40")));
    EXPECT_TRUE(book.hasInstallment(march));
    book.removeInstallment(march);
    EXPECT_FALSE(book.hasInstallment(march));
    EXPECT_EQ(billMoney(march, u"Retain"_s), money(u"1200"));
    EXPECT_EQ(cardMoney(card, u"Balance"_s), money(u"8800"));
}

TEST_F(StatementBookTest, NewRepaymentOffersWhatIsStillOwed)
{
    const qint64 card = addCard();
    addTransaction(card, u"2024-02-20 10:00:00"_s, u"1000");
    const qint64 march = addBill(card, 2024, 3);
    repay(march, u"300");
    const StatementSummary summary = book.summary(march);
    // 1,000 less the 300 repaid leaves 700 owed, while the minimum payment stays at 100.
    EXPECT_EQ(summary.owed, money(u"700"));
    EXPECT_EQ(summary.minPayment, money(u"100"));
    EXPECT_EQ(summary.payDate, QDate(2024, 4, 5));
    // A new repayment is prefilled with what is still owed; once nothing is owed, the amount is
    // left empty.
    EXPECT_EQ(book.newRepayment(march, 1).replyMoney, money(u"700"));
    repay(march, u"700");
    EXPECT_FALSE(book.newRepayment(march, 1).replyMoney) << "nothing owed, nothing offered";
}

TEST_F(StatementBookTest, MinimumPaymentPercentIsCheckedAndRebuildsTheStatements)
{
    const qint64 card = addCard();
    addTransaction(card, u"2024-02-20 10:00:00"_s, u"1000");
    const qint64 march = addBill(card, 2024, 3);
    for (const QString &bad : {u"0"_s, u"-1"_s, u"101"_s, u"abc"_s})
        EXPECT_TRUE(book.setMinPaymentPercent(card, bad)) << bad.toStdString();
    EXPECT_FALSE(book.setMinPaymentPercent(card, u"5"_s));
    // 5 percent of 1,000 is 50, written into the existing statement at once.
    EXPECT_EQ(billMoney(march, u"MinPayment"_s), money(u"50"));
    // An empty value is accepted and puts the minimum back to 100.
    EXPECT_FALSE(book.setMinPaymentPercent(card, {}));
    EXPECT_EQ(billMoney(march, u"MinPayment"_s), money(u"100"));
}

// March's statement of a card with statement day 15 counts 2024-02-15 up to 2024-03-14 whole.
TEST_F(StatementBookTest, DetailListsExactlyWhatTheStatementCounts)
{
    // Statement day 15 makes March's statement cover 2024-02-15 through 2024-03-14.
    const qint64 card = addCard({.statementDay = 15});
    // The inside cases are both ends of the range, as bare dates and with times. The outside cases
    // are one second before the start and the 15th of March itself.
    const QStringList inside = {u"2024-02-15 00:00:00"_s, u"2024-02-15"_s, u"2024-03-14 23:30:00"_s,
                                u"2024-03-14"_s};
    const QStringList outside = {u"2024-02-14 23:59:59"_s, u"2024-03-15 00:00:00"_s, u"2024-03-15"_s};
    for (const QString &when : inside + outside)
        addTransaction(card, when, u"10");
    const qint64 other = addCard();
    // Another card's spending in the same window must not appear in the list.
    addTransaction(other, u"2024-03-01 10:00:00"_s, u"10");
    const qint64 march = addBill(card, 2024, 3);

    const ListTable rows = readList(book.detailQuery(march), {u"BalanceDate"_s, u"Money"_s});
    // A server keeps a date as a date and time, so a bare day reads back at midnight.
    const auto atMidnight = [](const QString &when) { return when.size() == 10 ? when + u" 00:00:00"_s : when; };
    // Multisets are used because two entries read back as the same midnight value.
    std::multiset<QString> listed, wanted;
    for (int row = 0; row < int(rows.rows.size()); ++row)
        listed.insert(atMidnight(rows.value(row, u"BalanceDate"_s).toString()));
    for (const QString &when : inside)
        wanted.insert(atMidnight(when));
    EXPECT_EQ(listed, wanted);
    // The list's row count and money sum match the statement's times and money1.
    EXPECT_EQ(qint64(rows.rows.size()), bill(card, 2024, 3)->times);
    EXPECT_EQ(ListReader(db(), book.detailQuery(march), {u"Money"_s}).sums({u"Money"_s}).front(),
              bill(card, 2024, 3)->money1);
}

TEST_F(StatementBookTest, CardChoicesShowTheOpenCardsWithThePartsTheyHave)
{
    const qint64 card = addCard();
    const qint64 noBank = addCard();
    // This card has no bank and no owner, so its choice shows only the card number.
    db().prepare(u"UPDATE CreditCardInfo SET BankName = NULL, Owner = NULL WHERE CardID = ?"_s).bindAll(noBank).run();
    // A closed card is left out of the choices but is still listed by the picker query.
    addCard({.isLogout = 1});
    const QList<LookupEntry> choices = book.openCardChoices();
    // Owners in pinyin order: the card without one first.
    ASSERT_EQ(choices.size(), 2);
    EXPECT_EQ(choices.at(1).key, QString::number(card));
    EXPECT_EQ(choices.at(1).text, u"张三 工商银行 6222000011112222"_s);
    EXPECT_EQ(choices.at(0).text, u"6222000011112222"_s);
    EXPECT_EQ(readList(StatementBook::cardPickerQuery(), {u"CardID"_s}).rows.size(), 3u) << "closed cards listed";
}

// The month March 2024 on 2024-03-15, one statement per case.
struct QueryRow
{
    const char16_t *billDate;
    const char16_t *payDate;
    const char16_t *retain;
    std::set<StatementQuery::Tab> tabs;
};

TEST_F(StatementBookTest, QueryTabsSplitTheMonthByTodayRemainderAndDueDate)
{
    using Tab = StatementQuery::Tab;
    // Today is the 15th, so a statement dated today counts as reached and a payment due today is
    // not yet overdue.
    Clock::setToday(QDate(2024, 3, 15));
    // The cases are a statement dated later than today, one with nothing left, one with a negative
    // remainder, and one past its due date with money left.
    const QList<QueryRow> cases = {
        {u"2024-03-15", u"2024-04-05", u"10", {Tab::Reached}},
        {u"2024-03-20", u"2024-04-10", u"0", {Tab::Ahead, Tab::Settled}},
        {u"2024-03-01", u"2024-03-15", u"10", {Tab::Reached}}, // due today: not yet overdue
        {u"2024-03-01", u"2024-03-14", u"10", {Tab::Reached, Tab::Overdue}},
        {u"2024-03-01", u"2024-03-10", u"-5", {Tab::Reached, Tab::Settled}},
    };
    // All the case statements go on one closed card, so the tabs must list closed cards'
    // statements too.
    const qint64 closed = addCard({.isLogout = 1});
    QList<qint64> ids;
    for (const QueryRow &row : cases) {
        db().prepare(u"INSERT INTO BillInfo (CardID, BillYear, BillMonth, BillDate, PayDate, Retain)"
                     " VALUES (?, 2024, 3, ?, ?, ?)"_s)
                .bindAll(closed, QString::fromUtf16(row.billDate) + u" 00:00:00"_s,
                         QString::fromUtf16(row.payDate) + u" 00:00:00"_s, money(row.retain))
                .run();
        ids << db().lastInsertId();
    }
    // A February statement of card 1, which must appear in none of the March tabs.
    db().exec(u"INSERT INTO BillInfo (CardID, BillYear, BillMonth, BillDate, PayDate, Retain)"
              " VALUES (1, 2024, 2, '2024-02-15 00:00:00', '2024-03-05 00:00:00', 10)"_s);

    const auto listed = [&](Tab tab) {
        std::set<qint64> keys;
        const ListTable rows = readList(StatementQuery::tabQuery(tab, 2024, 3), {u"BillID"_s, u"CardName"_s});
        for (int row = 0; row < int(rows.rows.size()); ++row)
            keys.insert(rows.value(row, u"BillID"_s).toLongLong());
        return keys;
    };
    // For each tab, the expected ids are those of the cases that list that tab.
    for (const StatementQuery::TabInfo &tab : StatementQuery::tabs()) {
        std::set<qint64> expected;
        for (int i = 0; i < cases.size(); ++i) {
            if (cases.at(i).tabs.contains(tab.tab))
                expected.insert(ids.at(i));
        }
        EXPECT_EQ(listed(tab.tab), expected) << tab.caption.toStdString();
    }

    Clock::setToday(QDate(2024, 3, 16));
    EXPECT_TRUE(listed(Tab::Overdue).contains(ids.at(2))) << "overdue from the day after the due date";
}

TEST_F(StatementBookTest, QueryYearsRunFrom2003ToThisYear)
{
    Clock::setToday(QDate(2025, 1, 10));
    const QList<int> years = StatementQuery::years();
    // The list starts at 2003 and ends at the year of today's date.
    EXPECT_EQ(years.constFirst(), 2003);
    EXPECT_EQ(years.constLast(), 2025);
}

} // namespace
