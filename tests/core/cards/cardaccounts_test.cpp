/*
 * Tests of CardAccounts against a fresh TestDatabase: the order of its checks, what a save writes
 * to CreditCardInfo and Balance, how an opening debt feeds the statements in BillInfo, deleting,
 * closing and reopening a card, and the list's search, debt and due-days columns. The fixture
 * fixes the Clock at 2024-05-20 10:30, so the stored dates and statement months are predictable.
 * Each test builds its cards through the CardAccounts object, then reads or changes the tables
 * directly with SQL.
 */
#include "cards/cardaccounts.h"
#include "ledger/ledger.h"
#include "masterdata/customers.h"
#include "store/clock.h"
#include "store/dates.h"

#include "testdatabase.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class CardAccountsTest : public ::testing::Test
{
protected:
    // The destructor resets the clock, so the fixed time does not carry over into other tests.
    CardAccountsTest() { Clock::setNow(QDateTime(QDate(2024, 5, 20), QTime(10, 30))); }
    ~CardAccountsTest() override { Clock::reset(); }

    // A card that passes every check: limit 10,000, statement day 15, payment day 5.
    static CardRecord validCard(const QString &name = u"工行白金"_s)
    {
        CardRecord card = CardAccounts::newCard();
        card.cardName = name;
        card.cardNo = u"6222000011112222"_s;
        card.owner = u"张三"_s;
        card.bankId = 1;
        card.sendDate = QDate(2020, 1, 1);
        card.overdraft = Money::fromYuan(10000);
        card.statementDay = 15;
        card.payDay = 5;
        return card;
    }

    qint64 addCard(CardRecord card)
    {
        // The card is taken by value because save writes the new cardId back into it. gtest builds
        // the streamed message only when the expectation fails, so `failure` is dereferenced only
        // when it holds a value.
        const auto failure = cards.save(card);
        EXPECT_FALSE(failure) << failure->message.toStdString();
        return card.cardId;
    }

    // The list as its grid reads it.
    ListTable list(const CardFilter &filter, bool showClosed)
    {
        // The same query and filter the grid uses, so the tests see the rows and their order as
        // the user would.
        ListReader reader(db(), CardAccounts::listQuery(db().dialect(), showClosed), {});
        reader.setFilter(CardAccounts::searchFilter(filter));
        return reader.readAll({u"CardID"_s, u"ConsumeMoney"_s});
    }

    QList<qint64> listedCards(const CardFilter &filter, bool showClosed = false)
    {
        const ListTable table = list(filter, showClosed);
        QList<qint64> ids;
        // Ids come back in list order, so comparing with an expected list also checks the order.
        for (int row = 0; row < int(table.rows.size()); ++row)
            ids.append(table.value(row, u"CardID"_s).toLongLong());
        return ids;
    }

    // The list's "欠款" of one card, or nothing when the list leaves it empty.
    std::optional<Money> listedDebt(qint64 cardId)
    {
        // Only open cards are read.
        const ListTable table = list({}, false);
        for (int row = 0; row < int(table.rows.size()); ++row) {
            if (table.value(row, u"CardID"_s).toLongLong() != cardId)
                continue;
            const QVariant debt = table.value(row, u"ConsumeMoney"_s);
            // A NULL debt gives nullopt, which is not the same as a debt of zero.
            if (debt.isNull())
                return std::nullopt;
            return Money::fromDouble(debt.toDouble());
        }
        // A card missing from the list fails the test instead of reading as an empty debt.
        ADD_FAILURE() << "card not listed";
        return std::nullopt;
    }

    qint64 count(const QString &sql, qint64 cardId) { return db().scalarInt(sql, cardId); }

    Database &db() { return fixture.db(); }

    TestDatabase fixture;
    // Members are built in declaration order: the fixture first, then the Ledger, then the
    // CardAccounts, each using the one before it.
    Ledger ledger{fixture.db()};
    CardAccounts cards{fixture.db(), ledger};
};

// Filling the fields one by one in the order of the checks must walk through the messages in that
// order: a later check never speaks while an earlier field is still empty.
TEST_F(CardAccountsTest, ChecksRunInTheirOrder)
{
    struct Step
    {
        QString expected;
        std::function<void(CardRecord &)> fill;
        CardField field;
    };
    // The steps follow the order of the checks, and each fill satisfies only its own field. A
    // statement day of 0 and a pay day of 120 count as filled.
    const QList<Step> steps = {
        {u"帐户名称不能为空，请输入！"_s, [](CardRecord &c) { c.cardName = u"招行"_s; }, CardField::CardName},
        {u"卡号不能为空，请输入！"_s, [](CardRecord &c) { c.cardNo = u"6225"_s; }, CardField::CardNo},
        {u"开卡日期不能为空，请输入！"_s, [](CardRecord &c) { c.sendDate = QDate(2021, 3, 1); }, CardField::SendDate},
        {u"币种1不能为空，请选择！"_s, [](CardRecord &c) { c.moneyType1 = 1; }, CardField::MoneyType1},
        {u"卡片额度不能为空，请选择！"_s, [](CardRecord &c) { c.overdraft = Money::fromYuan(5000); }, CardField::Overdraft},
        {u"帐单日不能为空，请选择！"_s, [](CardRecord &c) { c.statementDay = 0; }, CardField::StatementDay},
        {u"还款日不能为空，请选择！"_s, [](CardRecord &c) { c.payDay = 120; }, CardField::PayDay},
        {u"临时额度不为空，请输入临时额度到期日！"_s, [](CardRecord &c) { c.tempOverdraftDate = QDate(2024, 6, 1); },
         CardField::TempOverdraftDate},
    };

    // A default-constructed card, not newCard(), so every checked field starts empty. The
    // temporary limit of 2,000 is set now, so its end-date check is the last one left once the
    // other fields are filled.
    CardRecord card;
    card.cardName = u"   "_s; // blanks only count as empty
    card.tempOverdraft = Money::fromYuan(2000);
    for (const Step &step : steps) {
        const auto failure = CardAccounts::check(card);
        ASSERT_TRUE(failure) << step.expected.toStdString();
        EXPECT_EQ(failure->message, step.expected);
        EXPECT_EQ(failure->field, step.field);
        // A refused save stores nothing.
        CardRecord attempt = card;
        const auto refused = cards.save(attempt);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->message, step.expected);
        step.fill(card);
    }
    EXPECT_FALSE(CardAccounts::check(card));
    // None of the eight refused saves wrote a row.
    EXPECT_EQ(db().scalarInt(u"SELECT COUNT(*) FROM CreditCardInfo"_s), 0);
}

TEST_F(CardAccountsTest, TemporaryLimitNeedsEndDateOnlyAboveZero)
{
    CardRecord card = validCard();
    // An absent temporary limit and a zero one both pass without an end date; 0.01 already needs
    // one.
    for (const std::optional<Money> &limit : {std::optional<Money>(), std::optional<Money>(Money())}) {
        card.tempOverdraft = limit;
        EXPECT_FALSE(CardAccounts::check(card));
    }
    card.tempOverdraft = Money::fromString(u"0.01");
    EXPECT_TRUE(CardAccounts::check(card));
}

TEST_F(CardAccountsTest, NewCardWithoutDebtStoresDialogValuesAndFullLimit)
{
    CardRecord card = validCard();
    // A statement day of 0 is stored as IsMonthEnd = 1.
    card.statementDay = 0;
    const qint64 id = addCard(card);

    Statement row = db().prepare(u"SELECT * FROM CreditCardInfo WHERE CardID = ?"_s);
    row.bindAll(id);
    ASSERT_TRUE(row.step());
    EXPECT_EQ(row.toInt(u"IsMonthEnd"_s), 1);
    EXPECT_EQ(row.toText(u"BankName"_s), u"中国工商银行"_s);
    EXPECT_EQ(row.toInt(u"MoneyType1"_s), 1);
    EXPECT_EQ(row.toInt(u"IsLogout"_s), 0);
    EXPECT_EQ(row.toText(u"SendDate"_s), u"2020-01-01 00:00:00"_s);
    // With no opening debt, Balance (available credit) is the full 10,000, and no Balance row is
    // written.
    EXPECT_EQ(row.toMoney(u"Balance"_s), Money::fromYuan(10000));
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM Balance WHERE CardID = ?"_s, id), 0);

    // Loading it back gives the dialog the same values; changing the statement day clears IsMonthEnd.
    CardRecord loaded = cards.load(id);
    EXPECT_EQ(loaded.cardName, card.cardName);
    EXPECT_EQ(loaded.statementDay, 0);
    EXPECT_FALSE(loaded.moneyType2);
    // The loaded record carries its cardId, so this save updates the same row (the count stays 1),
    // and day 15 clears IsMonthEnd.
    loaded.statementDay = 15;
    addCard(loaded);
    EXPECT_EQ(db().scalarInt(u"SELECT IsMonthEnd FROM CreditCardInfo WHERE CardID = ?"_s, id), 0);
    EXPECT_EQ(db().scalarInt(u"SELECT COUNT(*) FROM CreditCardInfo"_s), 1);
}

TEST_F(CardAccountsTest, OpeningDebtIsOneRowEditedInPlace)
{
    CardRecord card = validCard();
    // A debt of 500 gives one Balance row: RecordDate is today at midnight, BalanceDate is the
    // clock time.
    card.startConsumeMoney = Money::fromYuan(500);
    const qint64 id = addCard(card);

    Statement row = db().prepare(u"SELECT * FROM Balance WHERE CardID = ?"_s);
    row.bindAll(id);
    ASSERT_TRUE(row.step());
    EXPECT_EQ(row.toText(u"Title"_s), u"期初欠款"_s);
    EXPECT_EQ(row.toInt(u"Type"_s), 2);
    EXPECT_EQ(row.toMoney(u"Money"_s), Money::fromYuan(500));
    EXPECT_TRUE(row.isNull(u"Integral"_s));
    EXPECT_EQ(row.toInt(u"IntegralTimes"_s), 1);
    EXPECT_EQ(row.toText(u"RecordDate"_s), u"2024-05-20 00:00:00"_s);
    EXPECT_EQ(row.toText(u"BalanceDate"_s), u"2024-05-20 10:30:00"_s);
    EXPECT_EQ(row.toText(u"CardOwner"_s), u"张三"_s);
    EXPECT_EQ(row.toText(u"Owner"_s), u"张三"_s);
    EXPECT_EQ(row.toText(u"BankName"_s), u"中国工商银行"_s);
    EXPECT_EQ(row.toText(u"CardNo"_s), card.cardNo);
    EXPECT_EQ(row.toInt(u"MoneyType"_s), 1);
    const qint64 debtRow = row.toInt(u"BalanceID"_s);
    // Exactly one Balance row exists for the card.
    EXPECT_FALSE(row.step());

    // The second save happens days later: the row keeps its first date.
    Clock::setNow(QDateTime(QDate(2024, 5, 25), QTime(9, 0)));
    card = cards.load(id);
    card.startConsumeMoney = Money::fromYuan(800);
    addCard(card);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM Balance WHERE CardID = ?"_s, id), 1);
    Statement edited = db().prepare(u"SELECT BalanceID, Money, Integral, RecordDate FROM Balance WHERE CardID = ?"_s);
    edited.bindAll(id);
    ASSERT_TRUE(edited.step());
    EXPECT_EQ(edited.toInt(0), debtRow);
    EXPECT_EQ(edited.toMoney(1), Money::fromYuan(800));
    // After the second save, Integral holds 800, the debt in whole yuan.
    EXPECT_EQ(edited.toInt(2), 800);
    EXPECT_EQ(edited.toText(3), u"2024-05-20 00:00:00"_s);

    // The engine saw the debt: the June statement owes it and the credit shrank by it.
    EXPECT_EQ(db().scalarInt(u"SELECT COUNT(*) FROM BillInfo WHERE CardID = ? AND BillYear = 2024 AND BillMonth = 6"_s, id), 1);
    Statement figures = db().prepare(u"SELECT Balance, ThisYearTimes, Integral FROM CreditCardInfo WHERE CardID = ?"_s);
    figures.bindAll(id);
    ASSERT_TRUE(figures.step());
    EXPECT_EQ(figures.toMoney(0), Money::fromYuan(9200));
    EXPECT_EQ(figures.toInt(1), 1);
    EXPECT_EQ(figures.toInt(2), 800);

}

// The opening debt stays in the figures when the card's first currency changes, and leaves them
// when it is set back to 0.
TEST_F(CardAccountsTest, OpeningDebtFollowsCurrencyAndLeavesAtZero)
{
    CardRecord card = validCard();
    card.startConsumeMoney = Money::fromYuan(800);
    const qint64 id = addCard(card);
    // The lambda returns a value, so it uses EXPECT_TRUE; ASSERT_* can only be used in functions
    // returning void.
    const auto figures = [&] {
        Statement row = db().prepare(u"SELECT b.Retain, c.Balance FROM CreditCardInfo c JOIN BillInfo b"
                                     " ON b.CardID = c.CardID WHERE c.CardID = ? AND b.BillYear = 2024"
                                     " AND b.BillMonth = 6"_s);
        row.bindAll(id);
        EXPECT_TRUE(row.step());
        return std::pair(row.toMoney(0), row.toMoney(1));
    };
    ASSERT_EQ(figures(), std::pair(Money::fromYuan(800), Money::fromYuan(9200)));

    card = cards.load(id);
    // Changing the first currency from 1 to 2 relabels the debt row's MoneyType and leaves the
    // figures as they were.
    card.moneyType1 = 2;
    addCard(card);
    EXPECT_EQ(db().scalarInt(u"SELECT MoneyType FROM Balance WHERE CardID = ?"_s, id), 2);
    EXPECT_EQ(figures(), std::pair(Money::fromYuan(800), Money::fromYuan(9200)));

    card = cards.load(id);
    // A zero debt deletes the row, and the figures fall back: Retain 0, credit 10,000,
    // ThisYearTimes 0.
    card.startConsumeMoney = Money();
    addCard(card);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM Balance WHERE CardID = ?"_s, id), 0);
    EXPECT_EQ(figures(), std::pair(Money(), Money::fromYuan(10000)));
    EXPECT_EQ(db().scalarInt(u"SELECT ThisYearTimes FROM CreditCardInfo WHERE CardID = ?"_s, id), 0);
}

// The debt's statement month follows the period rule: the day on or after the statement day
// belongs to next month's statement, an earlier day to this month's.
TEST_F(CardAccountsTest, OpeningDebtRefreshesTheStatementOfItsDate)
{
    struct Case
    {
        QDate today;
        int statementDay;
        int billYear;
        int billMonth;
    };
    // Traced cases: 05-15 is the statement day itself, so it goes to June; 12-20 crosses into
    // January 2025; a month-end card on 05-31 is on its statement day, so it also goes to June.
    const Case cases[] = {
        {QDate(2024, 5, 20), 15, 2024, 6},
        {QDate(2024, 5, 10), 15, 2024, 5},
        {QDate(2024, 5, 15), 15, 2024, 6},
        {QDate(2024, 12, 20), 15, 2025, 1},
        {QDate(2024, 5, 10), 0, 2024, 5},  // month-end card, an ordinary day
        {QDate(2024, 5, 31), 0, 2024, 6},  // month-end card, its statement day
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.today.toString(Qt::ISODate).toStdString() + " day " + std::to_string(c.statementDay));
        Clock::setToday(c.today);
        CardRecord card = validCard(u"卡"_s + QString::number(c.statementDay));
        card.statementDay = c.statementDay;
        card.startConsumeMoney = Money::fromString(u"1234.56");
        const qint64 id = addCard(card);

        Statement bills = db().prepare(u"SELECT BillYear, BillMonth, Money1 FROM BillInfo WHERE CardID = ?"_s);
        bills.bindAll(id);
        ASSERT_TRUE(bills.step());
        EXPECT_EQ(bills.toInt(0), c.billYear);
        EXPECT_EQ(bills.toInt(1), c.billMonth);
        // Money1 holds the debt to the cent.
        EXPECT_EQ(bills.toMoney(2), *Money::fromString(u"1234.56"));
        EXPECT_FALSE(bills.step());
    }
}

// New terms rebuild the statements built with the old ones: the debt moves to the statement whose
// period now holds it and is owed once.
TEST_F(CardAccountsTest, ChangedStatementDayRebuildsTheStatements)
{
    // 05-10 is before day 15, so the debt first lands on the May statement.
    Clock::setNow(QDateTime(QDate(2024, 5, 10), QTime(9, 0)));
    CardRecord card = validCard();
    card.startConsumeMoney = Money::fromYuan(500);
    const qint64 id = addCard(card);
    ASSERT_EQ(cards.load(id).statementDay, 15);
    EXPECT_EQ(db().scalarInt(u"SELECT COUNT(*) FROM BillInfo WHERE CardID = ? AND BillMonth = 5 AND Retain = 500"_s, id), 1);

    card = cards.load(id);
    // With day 5, 05-10 falls after the statement day, so the debt moves to June. The May
    // statement stays, with its period starting 04-05 and Retain 0, and the credit is 10,000 − 500
    // = 9,500, so the debt is owed only once.
    card.statementDay = 5;
    addCard(card);
    Statement bills = db().prepare(u"SELECT BillMonth, StartDate, Money1, Retain FROM BillInfo WHERE CardID = ?"
                                   " ORDER BY BillYear, BillMonth"_s);
    bills.bindAll(id);
    ASSERT_TRUE(bills.step());
    EXPECT_EQ(bills.toInt(0), 5);
    EXPECT_EQ(bills.toDate(1), QDate(2024, 4, 5));
    EXPECT_EQ(bills.toMoney(3), Money());
    ASSERT_TRUE(bills.step());
    EXPECT_EQ(bills.toInt(0), 6);
    EXPECT_EQ(bills.toMoney(2), Money::fromYuan(500));
    EXPECT_EQ(bills.toMoney(3), Money::fromYuan(500));
    EXPECT_FALSE(bills.step());
    Statement figures = db().prepare(u"SELECT Balance FROM CreditCardInfo WHERE CardID = ?"_s);
    figures.bindAll(id);
    ASSERT_TRUE(figures.step());
    EXPECT_EQ(figures.toMoney(0), Money::fromYuan(9500));
}

TEST_F(CardAccountsTest, DeleteRemovesEverythingOfTheCardAndNothingElse)
{
    CardRecord first = validCard(u"甲"_s);
    first.startConsumeMoney = Money::fromYuan(300);
    const qint64 doomed = addCard(first);
    CardRecord second = validCard(u"乙"_s);
    second.startConsumeMoney = Money::fromYuan(700);
    const qint64 kept = addCard(second);

    // Both cards get a row in each related table. RepaymentDetail rows carry only a BillID, so
    // they are tied to each card through its bills.
    for (const qint64 id : {doomed, kept}) {
        db().prepare(u"INSERT INTO InstallmentPlan (CardID, TotalMoney) VALUES (?, 100)"_s).bindAll(id).run();
        db().prepare(u"INSERT INTO IntegralChange (CardID, Integral) VALUES (?, 10)"_s).bindAll(id).run();
        db().prepare(u"INSERT INTO BillInstallmentDetail (CardID, BillID) VALUES (?, 0)"_s).bindAll(id).run();
        db().prepare(u"INSERT INTO RepaymentDetail (BillID, ReplyMoney)"
                     " SELECT BillID, 1 FROM BillInfo WHERE CardID = ?"_s).bindAll(id).run();
    }

    cards.remove(doomed);

    const QString perCard[] = {
        u"SELECT COUNT(*) FROM CreditCardInfo WHERE CardID = ?"_s,
        u"SELECT COUNT(*) FROM Balance WHERE CardID = ?"_s,
        u"SELECT COUNT(*) FROM BillInfo WHERE CardID = ?"_s,
        u"SELECT COUNT(*) FROM InstallmentPlan WHERE CardID = ?"_s,
        u"SELECT COUNT(*) FROM IntegralChange WHERE CardID = ?"_s,
        u"SELECT COUNT(*) FROM BillInstallmentDetail WHERE CardID = ?"_s,
    };
    for (const QString &sql : perCard) {
        SCOPED_TRACE(sql.toStdString());
        EXPECT_EQ(count(sql, doomed), 0);
        EXPECT_GT(count(sql, kept), 0);
    }
    // Each card has a single statement, so one repayment row is left, and it belongs to the kept
    // card.
    EXPECT_EQ(db().scalarInt(u"SELECT COUNT(*) FROM RepaymentDetail"_s), 1);
    EXPECT_EQ(db().scalarInt(u"SELECT COUNT(*) FROM RepaymentDetail r JOIN BillInfo b ON b.BillID = r.BillID"
                             " WHERE b.CardID = ?"_s, kept), 1);
}

TEST_F(CardAccountsTest, ClosedCardsAreListedOnlyWithShowAll)
{
    const qint64 open = addCard(validCard(u"在用"_s));
    const qint64 closed = addCard(validCard(u"注销"_s));
    cards.close(closed);

    // Without showClosed only the open card is listed; with it both are, in id order.
    EXPECT_EQ(listedCards({}, false), QList<qint64>({open}));
    EXPECT_EQ(listedCards({}, true), QList<qint64>({open, closed}));

    // Closing keeps everything; reopening brings the card back to the normal list.
    EXPECT_EQ(db().scalarInt(u"SELECT IsLogout FROM CreditCardInfo WHERE CardID = ?"_s, closed), 1);
    cards.reopen(closed);
    EXPECT_EQ(db().scalarInt(u"SELECT IsLogout FROM CreditCardInfo WHERE CardID = ?"_s, closed), 0);
    EXPECT_EQ(listedCards({}, false), QList<qint64>({open, closed}));
}

TEST_F(CardAccountsTest, SearchTextsMatchLiterally)
{
    CardRecord quoted = validCard(u"O'Brien's card"_s);
    quoted.owner = u"李'四"_s;
    const qint64 quote = addCard(quoted);
    CardRecord percent = validCard(u"返现100%"_s);
    percent.cardNo = u"6222_01"_s;
    const qint64 pct = addCard(percent);
    CardRecord noOwner = validCard(u"Plain"_s);
    noOwner.owner.clear();
    const qint64 plain = addCard(noOwner);

    struct Case
    {
        CardFilter filter;
        QList<qint64> expected;
    };
    // Filter fields are name, number and holder. Matching ignores case ("o'brien", "PLAIN"). "%"
    // and "_" match only themselves: a wildcard "_" would match every number. Quote-laden text
    // matches no card. In the last case every number starts with "6222", so only the name narrows
    // the list.
    const QList<Case> cases = {
        {{}, {quote, pct, plain}}, // a card without holder is not lost by an empty search
        {{u"'"_s, {}, {}}, {quote}},
        {{u"o'brien"_s, {}, {}}, {quote}},
        {{{}, {}, u"李'"_s}, {quote}},
        {{u"%"_s, {}, {}}, {pct}},
        {{{}, u"_"_s, {}}, {pct}},
        {{u"' OR '1'='1"_s, {}, {}}, {}},
        {{u"PLAIN"_s, u"6222"_s, {}}, {plain}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.filter.cardName.toStdString() + "|" + c.filter.cardNo.toStdString() + "|"
                     + c.filter.owner.toStdString());
        EXPECT_EQ(listedCards(c.filter), c.expected);
    }
}

// "欠款" counts the temporary limit through its last day, and is empty without a limit or figure.
TEST_F(CardAccountsTest, DebtCountsTemporaryLimitUntilItsEndDate)
{
    CardRecord card = validCard();
    card.tempOverdraft = Money::fromYuan(3000);
    card.tempOverdraftDate = QDate(2024, 5, 20);
    const qint64 id = addCard(card);
    // Spending 2,500.10 leaves an available credit the engine would store.
    db().prepare(u"UPDATE CreditCardInfo SET Balance = 10499.9 WHERE CardID = ?"_s).bindAll(id).run();

    EXPECT_EQ(listedDebt(id), Money::fromString(u"2500.10"));
    Clock::setToday(QDate(2024, 5, 21));
    EXPECT_EQ(listedDebt(id), Money::fromString(u"-499.90"));

    db().prepare(u"UPDATE CreditCardInfo SET TempOverdraftDate = NULL WHERE CardID = ?"_s).bindAll(id).run();
    Clock::setToday(QDate(2024, 5, 1));
    // With no end date, the temporary limit is left out even on a day before the old one.
    EXPECT_EQ(listedDebt(id), Money::fromString(u"-499.90"));
    db().prepare(u"UPDATE CreditCardInfo SET Balance = NULL WHERE CardID = ?"_s).bindAll(id).run();
    EXPECT_FALSE(listedDebt(id));
}

// "还款状态" reads the days to the due date of the oldest unpaid statement issued by today.
TEST_F(CardAccountsTest, DueDaysFollowTheOldestUnpaidStatement)
{
    const qint64 id = addCard(validCard());
    const auto dueDays = [&] {
        ListReader reader(db(), CardAccounts::listQuery(db().dialect(), false), {});
        // Only one card exists, so its DueDays is in the first row.
        return reader.readAll({u"CardID"_s, u"DueDays"_s}).value(0, u"DueDays"_s);
    };
    EXPECT_TRUE(dueDays().isNull()); // no statement
    const auto addBill = [&](int month, const char *payDate, int isPay, double retain) {
        db().prepare(u"INSERT INTO BillInfo (CardID, BillYear, BillMonth, BillDate, PayDate, IsPay, Retain)"
                     " VALUES (?, 2024, ?, ?, ?, ?, ?)"_s)
                .bindAll(id, month, u"2024-%1-15 00:00:00"_s.arg(month, 2, 10, QChar(u'0')),
                         QString::fromLatin1(payDate), isPay, retain)
                .run();
    };
    // Today is 05-20 and the May bill, dated 05-15, is due 06-05: 16 days.
    addBill(5, "2024-06-05 00:00:00", 0, 300); // due in 16 days
    EXPECT_EQ(dueDays().toInt(), 16);
    // The April bill, due 05-05, is older and unpaid, so it wins at −15.
    addBill(4, "2024-05-05 00:00:00", 0, 100); // older and unpaid: 15 days late
    EXPECT_EQ(dueDays().toInt(), -15);
    db().exec(u"UPDATE BillInfo SET IsPay = 1, Retain = 0 WHERE BillMonth = 4"_s);
    // The June bill is dated 06-15, after today, so it is ignored and May's 16 days return.
    addBill(6, "2024-07-05 00:00:00", 0, 50); // not issued yet
    EXPECT_EQ(dueDays().toInt(), 16);
    db().exec(u"UPDATE BillInfo SET IsPay = 1, Retain = 0"_s);
    EXPECT_TRUE(dueDays().isNull());
}

TEST_F(CardAccountsTest, ChoicesFollowTheirOrder)
{
    const QList<LookupEntry> statementDays = cards.statementDayChoices();
    // 32 statement-day entries, all with keys below 100. The pay-day list has 16 more entries and
    // ends with "130".
    ASSERT_EQ(statementDays.size(), 32);
    for (const LookupEntry &day : statementDays)
        EXPECT_LT(day.key.toInt(), 100);
    const QList<LookupEntry> payDays = cards.payDayChoices();
    EXPECT_EQ(payDays.size(), 32 + 16);
    EXPECT_EQ(payDays.last().key, u"130"_s);
    // The first currency key is "1", the same value the stored card shows for MoneyType1.
    EXPECT_EQ(cards.currencyChoices().first().key, u"1"_s);
    EXPECT_FALSE(cards.bankChoices().isEmpty());
}

TEST_F(CardAccountsTest, HolderFillsOnlyTheValuesItHas)
{
    CardRecord card = validCard();
    CustomerRecord bare;
    bare.customerName = u"王五"_s;
    // A customer with only a name changes only the holder; every other field keeps the card's
    // value.
    CardAccounts::applyHolder(card, bare);
    EXPECT_EQ(card.owner, u"王五"_s);
    EXPECT_EQ(card.cardNo, u"6222000011112222"_s);
    EXPECT_EQ(card.sendDate, QDate(2020, 1, 1));
    EXPECT_EQ(card.overdraft, Money::fromYuan(10000));
    EXPECT_EQ(card.statementDay, 15);
    EXPECT_EQ(card.payDay, 5);

    CustomerRecord full = bare;
    full.cardNo = u"4392"_s;
    full.cardDate = QDate(2023, 2, 1);
    full.cardExpirationDate = QDate(2028, 2, 1);
    full.amountOfCard = Money::fromString(u"20000.5");
    full.billDate = 8;
    full.payDate = 120;
    // Each value the customer has overwrites the card's, including usefulLife from the expiry
    // date.
    CardAccounts::applyHolder(card, full);
    EXPECT_EQ(card.cardNo, u"4392"_s);
    EXPECT_EQ(card.sendDate, QDate(2023, 2, 1));
    EXPECT_EQ(card.usefulLife, QDate(2028, 2, 1));
    EXPECT_EQ(card.overdraft, Money::fromString(u"20000.5"));
    EXPECT_EQ(card.statementDay, 8);
    EXPECT_EQ(card.payDay, 120);
}

} // namespace
