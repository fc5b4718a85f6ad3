/*
 * Checks the statistics service against the rows StatisticsFixture seeds: monthly statement sums,
 * category and card figures over date ranges, unpaid statements, terminal takings and savings-card
 * receipts. Each test gets a fresh TestDatabase that SetUp seeds. The helpers monthly, pos and
 * savings, along with describe for figure tables, flatten a service result into one string that a
 * test compares whole. Two tests pin Clock and reset it afterwards.
 */
#include "statisticsfixture.h"

#include "ledger/ledger.h"
#include "store/clock.h"
#include "testdatabase.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Statistics::DateRange;

namespace {

QDate day(const char *text)
{
    return QDate::fromString(QString::fromLatin1(text), u"yyyy-MM-dd"_s);
}

class StatisticsTest : public ::testing::Test
{
protected:
    // Runs before every test, so each one starts from the same seeded rows, and the ids the
    // fixture records let tests tell those rows apart.
    void SetUp() override { fixture.seed(database.db()); }

    QString monthly(int year, int month)
    {
        QStringList lines;
        // Amounts print with two decimals, joined by spaces in the service's currency order; for
        // example, March gives 人民币=320.00 美元=45.00.
        for (const Statistics::CurrencyAmount &line : service.monthly(year, month))
            lines << line.currency.name + u'=' + line.amount.toString(2);
        return lines.join(u' ');
    }

    QString pos(const DateRange &range)
    {
        QStringList lines;
        for (const Statistics::PosRow &row : service.posTakings(range))
            lines << u"%1 %2 %3 %4"_s.arg(row.posName, row.consume.toString(2), row.fee.toString(2), row.net().toString(2));
        return lines.join(u"; "_s);
    }

    // SavingsCardName, BalanceID and AccountMoney of each listed line, in date order.
    QString savings(std::optional<qint64> card, const DateRange &range)
    {
        const QStringList fields{u"SavingsCardName"_s, u"BalanceID"_s, u"AccountMoney"_s};
        ListReader reader(database.db(), service.savingsQuery(card, range), fields);
        // The sort is set here rather than taken from the query's own order, so expected strings
        // can list lines by date.
        reader.setSort({u"BalanceDate"_s, true});
        QStringList lines;
        reader.forEach(fields, [&](const QVariantList &row) {
            lines << u"%1 #%2 %3"_s.arg(row.at(0).toString(), row.at(1).toString(),
                                         Money::fromDouble(row.at(2).toDouble()).toString(2));
            return true;
        });
        return lines.join(u"; "_s);
    }

    TestDatabase database;
    StatisticsFixture fixture;
    // service is built from database.db(), so database must stay declared before it, because
    // members are constructed in declaration order.
    Statistics::Service service{database.db()};
};

TEST_F(StatisticsTest, MonthlyCountsBothCurrenciesAboveZeroOnly)
{
    // Only statement amounts above zero count: RMB is 300 (招行A) + 20 (已注销C), with 工行B's 0 skipped;
    // dollars are 40 + 5, with the closed card's -3 left out.
    EXPECT_EQ(monthly(2024, 3), u"人民币=320.00 美元=45.00"_s);
    EXPECT_EQ(monthly(2024, 4), u"人民币=99.00"_s);
    // No statement exists for May, so the string is empty.
    EXPECT_EQ(monthly(2024, 5), QString());

    const Statistics::FigureTable year = service.monthlyYear(2024);
    // The year table keeps twelve rows, one per month, but describe drops the months that have no
    // amount.
    EXPECT_EQ(describe(year), u"3月 人民币=320.00 美元=45.00; 4月 人民币=99.00"_s);
    ASSERT_EQ(year.rows.size(), 12u);
}

TEST_F(StatisticsTest, CategoryAndCardFiguresFollowTheDateRange)
{
    struct Case
    {
        const char *name;
        DateRange range;
        const char *category;
        const char *card;
    };
    // Range ends are whole days. Dining for March is 100.10 + 70 + 1000 + 10000 = 11170.10,
    // counting the closed card. The card list leaves out that card's 70, and 招行A's 12100.10 also
    // holds its 1000 type-1 salary row.
    const Case cases[] = {
        {"whole March, the 23:59 purchase of the last day included", {day("2024-03-01"), day("2024-03-31")},
         "测试餐饮 人民币=11170.10; 测试购物 人民币=6000.00 美元=50.00",
         "招行A 人民币=12100.10 美元=50.00; 工行B 人民币=6000.00"},
        {"to-date a day earlier: the dollar column goes", {day("2024-03-01"), day("2024-03-30")},
         "测试餐饮 人民币=11170.10; 测试购物 人民币=6000.00",
         "招行A 人民币=12100.10; 工行B 人民币=6000.00"},
        {"to-date 1 April takes its midnight purchase", {day("2024-03-01"), day("2024-04-01")},
         "测试餐饮 人民币=11370.30; 测试购物 人民币=6000.00 美元=50.00",
         "招行A 人民币=12100.10 美元=50.00; 工行B 人民币=6200.20"},
        {"open range", {}, "测试餐饮 人民币=11370.30; 测试购物 人民币=6000.00 美元=50.00",
         "招行A 人民币=12100.10 美元=50.00; 工行B 人民币=6200.20"},
        {"from-date only", {day("2024-03-31"), {}}, "测试餐饮 人民币=200.20; 测试购物 美元=50.00",
         "招行A 美元=50.00; 工行B 人民币=200.20"},
    };
    for (const Case &c : cases) {
        // Labels any failure with the case name, since every case runs the same two expectations.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe(service.byCategory(c.range)), QString::fromUtf8(c.category));
        EXPECT_EQ(describe(service.byCard(c.range)), QString::fromUtf8(c.card));
    }
}

TEST_F(StatisticsTest, CategoryListsEveryExpenseCategoryAndNoIncome)
{
    // An empty DateRange is open at both ends.
    const Statistics::FigureTable table = service.byCategory({});
    bool dining = false;
    for (const Statistics::FigureRow &row : table.rows) {
        // Salary is seeded with type 1, the income category that must not appear.
        EXPECT_NE(row.id, fixture.salary);
        dining = dining || row.id == fixture.dining;
    }
    EXPECT_TRUE(dining);
    // Running again counts nothing twice.
    EXPECT_EQ(describe(service.byCategory({})), describe(table));
    ASSERT_EQ(table.currencies.size(), 2);
    // Column 0 is RMB here: 11370.30 for dining plus 6000.00 for shopping makes 17370.30.
    EXPECT_EQ(table.total(0).toString(2), u"17370.30"_s);
}

TEST_F(StatisticsTest, CardScreenLeavesClosedCardsOut)
{
    // cardClosed is seeded with IsLogout = 1.
    for (const Statistics::FigureRow &row : service.byCard({}).rows)
        EXPECT_NE(row.id, fixture.cardClosed);
}

TEST_F(StatisticsTest, UnpaidStatementsOweMoreThanZeroClosedCardsIncluded)
{
    const Statistics::UnpaidStatements unpaid = service.unpaid();
    QStringList cards;
    for (const Statistics::UnpaidStatement &bill : unpaid.statements)
        cards << bill.cardName;
    // Only statements whose Retain is above zero are listed: 招行A's 300 and the closed card's 20.
    // 工行B's 0 and 招行A's April -1 stay out, giving 320.
    EXPECT_EQ(cards, (QStringList{u"招行A"_s, u"已注销C"_s}));
    EXPECT_EQ(unpaid.total.toString(2), u"320.00"_s);

    const auto months = Statistics::Service::unpaidByDueMonth(unpaid);
    ASSERT_EQ(months.size(), 1u);
    // Both pay dates, 04-20 and 04-25, fall in 2024-04, so one month holds all 320.
    EXPECT_EQ(months.front().month, u"2024-04"_s);
    EXPECT_EQ(months.front().owed.toString(2), u"320.00"_s);
}

// Statements built by the engine carry the arrears before them: a card's debt counts once.
TEST_F(StatisticsTest, UnpaidTotalIsWhatTheCardsOweEachMonthItsOwnNewDebt)
{
    Database &db = database.db();
    // Pins now to 20 April 2024 so the outcome does not hang on the run date; the reset at the end
    // undoes it for later tests.
    Clock::setNow(QDateTime(QDate(2024, 4, 20), QTime(9, 0)));
    Ledger ledger(db);
    const auto addCard = [&](const QString &name) {
        // Each card closes its statement on the 15th and is due on the 5th, so a purchase on 20
        // March falls in the April statement.
        db.prepare(u"INSERT INTO CreditCardInfo (CardName, StatementDay, IsMonthEnd, PayDay, Overdraft, SendDate,"
                   " MoneyType1, IsLogout) VALUES (?, 15, 0, 5, 10000, '2020-01-01 00:00:00', 1, 0)"_s)
                .bindAll(name).run();
        return db.lastInsertId();
    };
    const auto spend = [&](qint64 card, const QString &when, double amount) {
        db.prepare(u"INSERT INTO Balance (CardID, Type, BalanceDate, Money, MoneyType) VALUES (?, 2, ?, ?, 1)"_s)
                .bindAll(card, when, amount).run();
    };
    // Clears the fixture's statements so that only the ones built below are counted.
    db.exec(u"DELETE FROM BillInfo"_s);
    const qint64 behind = addCard(u"拖欠卡"_s);
    spend(behind, u"2024-02-01 10:00:00"_s, 500); // February statement, due 03-05
    spend(behind, u"2024-03-01 10:00:00"_s, 300); // March, due 04-05
    spend(behind, u"2024-04-01 10:00:00"_s, 200); // April, due 05-05
    const qint64 current = addCard(u"新卡"_s);
    spend(current, u"2024-03-20 10:00:00"_s, 250); // April, due 05-05
    for (int month = 2; month <= 4; ++month)
        ledger.CreateBill(behind, 2024, month);
    ledger.CreateBill(current, 2024, 4);
    // 100 repaid on March: it owes 700 of the 800 it carries, April then 900.
    db.exec(u"UPDATE BillInfo SET AlreadyPay = 100 WHERE BillMonth = 3"_s);
    ledger.CreateBill(behind, 2024, 3);

    const Statistics::UnpaidStatements unpaid = service.unpaid();
    QStringList statements;
    Money newDebt;
    for (const Statistics::UnpaidStatement &bill : unpaid.statements) {
        statements << u"%1 %2 %3 %4"_s.arg(bill.cardName).arg(bill.billDate.month()).arg(bill.retain.toString(2),
                                                                                        bill.newDebt.toString(2));
        newDebt += bill.newDebt;
    }
    // Retain carries the arrears forward (500, 700, 900). newDebt splits the 900 by statement so
    // the card counts once: 400 + 300 + 200, with the 100 repaid coming off February's 500.
    EXPECT_EQ(statements, (QStringList{u"拖欠卡 2 500.00 400.00"_s, u"拖欠卡 3 700.00 300.00"_s,
                                       u"拖欠卡 4 900.00 200.00"_s, u"新卡 4 250.00 250.00"_s}));

    ASSERT_EQ(unpaid.cards.size(), 2u);
    EXPECT_EQ(unpaid.cards[0].owed.toString(2), u"900.00"_s);
    EXPECT_EQ(unpaid.cards[0].statements, 3);
    // The oldest pay date is the February statement's due date.
    EXPECT_EQ(unpaid.cards[0].oldestPayDate, QDate(2024, 3, 5));
    EXPECT_EQ(unpaid.cards[1].owed.toString(2), u"250.00"_s);
    // 1150 = 900 + 250, the same figure as summing every newDebt.
    EXPECT_EQ(unpaid.total.toString(2), u"1150.00"_s);
    EXPECT_EQ(newDebt, unpaid.total);

    QStringList months;
    for (const Statistics::UnpaidMonth &month : Statistics::Service::unpaidByDueMonth(unpaid))
        months << month.month + u' ' + month.owed.toString(2);
    // Grouped by due month: February's 400 is due 03-05, March's 300 is due 04-05, and 200 + 250
    // is due 05-05.
    EXPECT_EQ(months, (QStringList{u"2024-03 400.00"_s, u"2024-04 300.00"_s, u"2024-05 450.00"_s}));
    Clock::reset();
}

TEST_F(StatisticsTest, PosTakingsSumTheStoredFees)
{
    // Cap 25: 10 + 20 stored; cap 0 is no cap: 0.6% of 1000; no cap: 0.6% of 10000.
    EXPECT_EQ(pos({day("2024-03-01"), day("2024-03-31")}),
              u"封顶机 6000.00 30.00 5970.00; 零封顶机 1000.00 6.00 994.00; 无封顶机 10000.00 60.00 9940.00"_s);
    // A one-day range still takes the purchase at 00:00 on that day.
    EXPECT_EQ(pos({day("2024-04-01"), day("2024-04-01")}), u"封顶机 200.20 2.00 198.20"_s);
    // No swipe lies after 1 April, so nothing is listed.
    EXPECT_EQ(pos({day("2024-04-02"), {}}), QString());

    // A cap set later leaves every stored fee as it was entered.
    database.db().exec(u"UPDATE PosInfo SET TopCost = 5"_s);
    EXPECT_EQ(pos({day("2024-03-01"), day("2024-03-31")}),
              u"封顶机 6000.00 30.00 5970.00; 零封顶机 1000.00 6.00 994.00; 无封顶机 10000.00 60.00 9940.00"_s);
}

TEST_F(StatisticsTest, SavingsReceiptsListEachTransactionOncePerCard)
{
    const DateRange march{day("2024-03-01"), day("2024-03-31")};
    // One card: its terminals' transactions once each, the card as owner and last four digits
    // (the owner is empty on the older one).
    EXPECT_EQ(savings(fixture.savings2, march), u"2002 #5 990.00; 2002 #6 4980.00"_s);
    EXPECT_EQ(savings(fixture.savings1, march),
              u"张三 · 2001 #5 990.00; 张三 · 2001 #6 4980.00; 张三 · 2001 #7 994.00"_s);

    const Statistics::SavingsTotals one = service.savingsTotals(fixture.savings1, march);
    EXPECT_EQ(one.transactions, 3);
    EXPECT_EQ(one.amount.toString(2), u"7000.00"_s);
    // credited() is the amount less fees: 7000 - (10 + 20 + 6) = 6964.
    EXPECT_EQ(one.credited().toString(2), u"6964.00"_s);

    // All cards: the doubly bound terminal's swipes show under both cards, the totals count them once.
    const QString all = savings(std::nullopt, march);
    EXPECT_EQ(all.count(u"#5 "_s), 2);
    EXPECT_EQ(all.count(u"#1 "_s), 1);
    // Ten lines for eight March transactions: #5 and #6 repeat under both cards bound to the
    // capped terminal, while #1, which has no terminal, shows once.
    EXPECT_EQ(all.split(u"; "_s).size(), 10);
    const Statistics::SavingsTotals totals = service.savingsTotals(std::nullopt, march);
    EXPECT_EQ(totals.transactions, 8);
    // Totals take all eight March rows once; 18220.10 includes the dollar purchase and the salary,
    // and the fee of 96 is 10 + 20 + 6 + 60.
    EXPECT_EQ(totals.amount.toString(2), u"18220.10"_s);
    EXPECT_EQ(totals.fee.toString(2), u"96.00"_s);

    // Far pages are read by their keys: each key finds its own line, the doubly bound ones too.
    const QStringList fields{u"RowKey"_s, u"SavingsCardName"_s, u"AccountMoney"_s};
    ListReader reader(database.db(), service.savingsQuery(std::nullopt, march), fields);
    const ListTable listed = reader.readAll(fields);
    QVariantList keysBackwards;
    for (const QVariantList &row : listed.rows)
        keysBackwards.prepend(row.at(0));
    const std::vector<QVariantList> byKey = reader.rowsWithKeys(keysBackwards);
    ASSERT_EQ(byKey.size(), listed.rows.size());
    for (size_t i = 0; i < byKey.size(); ++i)
        EXPECT_EQ(byKey[i], listed.rows[listed.rows.size() - 1 - i]) << i;
    // The first key of the reversed list belongs to the last line, at position size - 1.
    EXPECT_EQ(reader.positionOf(keysBackwards.constFirst()), qint64(listed.rows.size() - 1));
}

// Terminals are summed one by one before their lines are joined by name; the savings totals keep the
// transactions without a terminal and those of a terminal deleted since.
TEST_F(StatisticsTest, TerminalsOfOneNameShareALineAndNoTransactionIsLostFromTheTotals)
{
    Database &db = database.db();
    // A second terminal shares the capped one's name but is bound to no savings card.
    db.exec(u"INSERT INTO PosInfo (PosName, Rate, TopCost) VALUES ('封顶机', 0.01, NULL)"_s);
    const qint64 twin = db.lastInsertId();
    const QString swipe = u"INSERT INTO Balance (CardID, Type, BalanceDate, Money, MoneyType, PosID, TotalRate)"
                          " VALUES (?, 2, ?, ?, ?, ?, ?)"_s;
    db.prepare(swipe).bindAll(fixture.cardA, u"2024-03-09 12:00:00"_s, 300.0, StatisticsFixture::Rmb, twin, 3.0).run();
    // The 80 has no terminal, so it counts in the savings totals but in no takings line.
    db.prepare(swipe).bindAll(fixture.cardA, u"2024-03-02 12:00:00"_s, 80.0, StatisticsFixture::Rmb, QVariant(), 1.5).run();
    db.prepare(u"DELETE FROM PosInfo WHERE PosID = ?"_s).bindAll(fixture.posNoCap).run();

    const DateRange march{day("2024-03-01"), day("2024-03-31")};
    // The twin's 300 and 3.00 join the capped line: 6000 + 300 and 30 + 3, net 6267. The deleted
    // terminal has no line.
    EXPECT_EQ(pos(march), u"封顶机 6300.00 33.00 6267.00; 零封顶机 1000.00 6.00 994.00"_s);
    // The deleted terminal's 10000 stays, with the fee it was entered with.
    const Statistics::SavingsTotals totals = service.savingsTotals(std::nullopt, march);
    // Ten transactions, the eight seeded plus two: the amount is 18220.10 + 300 + 80 and the fee
    // is 96 + 3 + 1.5.
    EXPECT_EQ(totals.transactions, 10);
    EXPECT_EQ(totals.amount.toString(2), u"18600.10"_s);
    EXPECT_EQ(totals.fee.toString(2), u"100.50"_s);
    // Twelve lines: ten transactions plus the repeats of #5 and #6.
    EXPECT_EQ(savings(std::nullopt, march).split(u"; "_s).size(), 12);
}

TEST(StatisticsYears, From2010ToThisYear)
{
    Clock::setToday(QDate(2026, 5, 1));
    // Read while today is pinned, so the last year is 2026 whatever the run date.
    const QList<int> years = Statistics::years();
    Clock::reset();
    EXPECT_EQ(years.first(), 2010);
    EXPECT_EQ(years.last(), 2026);
}

} // namespace
