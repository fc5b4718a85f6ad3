/*
 * Seeds a fresh database with the fixed rows the statistics tests expect: three credit cards (one
 * closed), two type-2 categories and one type-1, three terminals with different caps, two savings
 * cards bound to them, nine Balance rows and four statements. seed keeps each new row id in the
 * fixture's members so tests can name rows by id. describe turns a figure table into one line per
 * row that has any amount.
 */
#include "statisticsfixture.h"

using namespace Qt::StringLiterals;

namespace {

qint64 insert(Database &db, const QString &sql, const QVariantList &values)
{
    // Binds the values to 1-based placeholders in order and returns the new row's id; the binding
    // inserts run it too and ignore the id.
    Statement statement = db.prepare(sql);
    for (int i = 0; i < values.size(); ++i)
        statement.bind(i + 1, values.at(i));
    statement.run();
    return db.lastInsertId();
}

} // namespace

void StatisticsFixture::seed(Database &db)
{
    const QString card = u"INSERT INTO CreditCardInfo (CardName, MoneyType1, MoneyType2, IsLogout) VALUES (?, ?, ?, ?)"_s;
    cardA = insert(db, card, {u"招行A"_s, Rmb, Usd, 0});
    cardB = insert(db, card, {u"工行B"_s, Rmb, Usd, 0});
    // IsLogout 1 marks the closed card, which has no second currency.
    cardClosed = insert(db, card, {u"已注销C"_s, Rmb, QVariant(), 1});

    const QString category = u"INSERT INTO BalanceType (BalanceTypeName, Type, SortNum) VALUES (?, ?, ?)"_s;
    // Type 2 rows are the expense categories the tests count; the type-1 salary must stay out of
    // them.
    dining = insert(db, category, {u"测试餐饮"_s, 2, 1000});
    shopping = insert(db, category, {u"测试购物"_s, 2, 1001});
    salary = insert(db, category, {u"测试工资"_s, 1, 1002});

    const QString terminal = u"INSERT INTO PosInfo (PosName, Rate, TopCost) VALUES (?, ?, ?)"_s;
    // The caps are 25, 0 and NULL; the tests expect a cap of 0 to act as no cap.
    posCap25 = insert(db, terminal, {u"封顶机"_s, 0.01, 25.0});
    posCap0 = insert(db, terminal, {u"零封顶机"_s, 0.006, 0.0});
    posNoCap = insert(db, terminal, {u"无封顶机"_s, 0.006, QVariant()});

    const QString savingsCard = u"INSERT INTO SavingsCard (Owner, CardNo) VALUES (?, ?)"_s;
    savings1 = insert(db, savingsCard, {u"张三"_s, u"6222001"_s});
    // The second card has no owner, so its listing name is only the last four digits.
    savings2 = insert(db, savingsCard, {QVariant(), u"6222002"_s});
    const QString binding = u"INSERT INTO SavingsCard_POS (CardID, POSID) VALUES (?, ?)"_s;
    // The capped terminal is bound to both savings cards, so its swipes appear under each of them
    // in the all-cards list.
    insert(db, binding, {savings1, posCap25});
    insert(db, binding, {savings2, posCap25});
    insert(db, binding, {savings1, posCap0});

    const QString swipe = u"INSERT INTO Balance (CardID, Type, BalanceDate, BalanceTypeID, Money, MoneyType, PosID,"
                          " TotalRate) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"_s;
    // A null QVariant leaves PosID and TotalRate NULL for swipes made off any terminal.
    const QVariant none;
    insert(db, swipe, {cardA, 2, u"2024-03-01 10:00:00"_s, dining, 100.10, Rmb, none, none});
    insert(db, swipe, {cardA, 2, u"2024-03-31 23:59:00"_s, shopping, 50.0, Usd, none, none});
    // A type-1 income row on 招行A.
    insert(db, swipe, {cardA, 1, u"2024-03-15 00:00:00"_s, salary, 1000.0, Rmb, none, none});
    insert(db, swipe, {cardClosed, 2, u"2024-03-10 00:00:00"_s, dining, 70.0, Rmb, none, none});
    // Each swipe with the fee the entry stored: 1% of 1000 under the cap of 25; the 5000 carries the
    // fee it was entered with, not today's 25.
    insert(db, swipe, {cardB, 2, u"2024-03-05 12:00:00"_s, dining, 1000.0, Rmb, posCap25, 10.0});
    insert(db, swipe, {cardB, 2, u"2024-03-06 12:00:00"_s, shopping, 5000.0, Rmb, posCap25, 20.0});
    insert(db, swipe, {cardA, 2, u"2024-03-07 12:00:00"_s, shopping, 1000.0, Rmb, posCap0, 6.0});
    insert(db, swipe, {cardA, 2, u"2024-03-08 12:00:00"_s, dining, 10000.0, Rmb, posNoCap, 60.0});
    // Midnight after the last day of March.
    insert(db, swipe, {cardB, 2, u"2024-04-01 00:00:00"_s, dining, 200.20, Rmb, posCap25, 2.0});

    const QString bill = u"INSERT INTO BillInfo (CardID, BillYear, BillMonth, BillDate, PayDate, Money1, Money2,"
                         " AlreadyPay, Retain, Times, IsPub) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1)"_s;
    // Money1 and Money2 are the two currencies' amounts and Retain is what is still owed: 招行A owes
    // 300 in March, 工行B is paid off, the closed card owes 20 with its -3 dollars kept out of
    // monthly sums, and 招行A's April statement is overpaid to -1.
    insert(db, bill, {cardA, 2024, 3, u"2024-03-25 00:00:00"_s, u"2024-04-20 00:00:00"_s, 300.0, 40.0, 0.0, 300.0, 3});
    insert(db, bill, {cardB, 2024, 3, u"2024-03-25 00:00:00"_s, u"2024-04-20 00:00:00"_s, 0.0, 5.0, 5.0, 0.0, 1});
    insert(db, bill, {cardClosed, 2024, 3, u"2024-03-28 00:00:00"_s, u"2024-04-25 00:00:00"_s, 20.0, -3.0, 0.0, 20.0, 1});
    insert(db, bill, {cardA, 2024, 4, u"2024-04-25 00:00:00"_s, u"2024-05-20 00:00:00"_s, 99.0, 0.0, 100.0, -1.0, 1});
}

QString describe(const Statistics::FigureTable &table)
{
    QStringList rows;
    for (const Statistics::FigureRow &row : table.rows) {
        QStringList cells;
        for (int i = 0; i < table.currencies.size(); ++i) {
            // An empty amount means the row has no figure in that currency, and it is left out
            // rather than printed as zero.
            if (row.amounts.at(i))
                cells << table.currencies.at(i).name + u'=' + row.amounts.at(i)->toString(2);
        }
        // Rows with no amount at all are dropped, which is why a twelve-month table can describe
        // as only two months.
        if (!cells.isEmpty())
            rows << row.name + u' ' + cells.join(u' ');
    }
    return rows.join(u"; "_s);
}
