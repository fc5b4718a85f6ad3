/*
 * Tests the transaction layer on the LedgerTest fixture, which supplies db(), ledger, cards,
 * statements and card figures. A record comes from newTransaction or load, has its fields set, and
 * goes to save. save returns an empty result on success and fills balanceId, after which the
 * matching BillInfo statement and the card's totals are refreshed. Other tests compare Figures'
 * fee and point rounding with every other path that stores them, and check DatePresets ranges, the
 * order of save's checks, the register and advanced queries, literal text matching in pickers, and
 * the choice of print layout.
 */
#include "ledgerfixture.h"

#include "importing/bankimport.h"
#include "ledger/figures.h"
#include "pos/posterminals.h"
#include "statistics/statistics.h"
#include "store/upgrade.h"
#include "reports/listquery.h"
#include "store/dates.h"
#include "transactions/transactionreport.h"
#include "transactions/transactionrules.h"
#include "transactions/transactions.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace {

// Callers dereference the result, so each literal passed here must be one Money::fromString
// accepts.
std::optional<Money> amount(const char16_t *text)
{
    return Money::fromString(QString::fromUtf16(text));
}

class TransactionsTest : public LedgerTest
{
protected:
    // Built from the base fixture's db() and ledger, which are initialised before this member.
    Transactions transactions { db(), ledger };

    // Inserts a terminal with the rate parsed to a double and the optional fee cap, and returns
    // the new PosID through lastInsertId.
    qint64 addTerminal(const char16_t *rate, std::optional<Money> topCost)
    {
        db().prepare(u"INSERT INTO PosInfo (PosName, Rate, TopCost) VALUES ('餐饮POS', ?, ?)"_s)
            .bindAll(QString::fromUtf16(rate).toDouble(), topCost)
            .run();
        return db().lastInsertId();
    }

    // A purchase on `card` as the dialog stores it.
    qint64 enter(
        qint64 card, const QString &when, const char16_t *money, std::optional<qint64> pos = {}, int multiple = 1)
    {
        // Type 2 is a purchase, the same type the seeded categories and the Balance rows inserted
        // directly below use.
        TransactionRecord record = transactions.newTransaction(2, card);
        record.balanceDate = Dates::dateTimeFromDbText(when);
        record.money = amount(money);
        record.posId = pos;
        record.integralTimes = multiple;
        const auto failure = transactions.save(record);
        // gtest evaluates the streamed message only when the assertion fails, that is only when
        // failure holds a value, so dereferencing it here is reached only then.
        EXPECT_FALSE(failure) << failure->message.toStdString();
        return record.balanceId;
    }

    // Switches the row's card through applyCard before saving, so card-dependent values in the
    // record follow the new card, then moves its date.
    void move(qint64 balanceId, qint64 card, const QString &when)
    {
        TransactionRecord record = transactions.load(balanceId);
        transactions.applyCard(record, card);
        record.balanceDate = Dates::dateTimeFromDbText(when);
        ASSERT_FALSE(transactions.save(record));
    }

    // Minus one yuan stands for "no statement". This keeps a missing statement apart from a
    // statement that exists but sums to zero, as the move test relies on.
    Money billMoney(qint64 card, int year, int month)
    {
        const auto stored = bill(card, year, month);
        return stored ? stored->money1 : Money::fromYuan(-1);
    }

    QList<qint64> listed(const ListQuery &query)
    {
        QList<qint64> keys;
        // Reads only the BalanceID column, in the query's own row order; returning true keeps
        // forEach going to the last row.
        ListReader(db(), query, {}).forEach({ u"BalanceID"_s }, [&](const QVariantList &row) {
            keys << row.at(0).toLongLong();
            return true;
        });
        return keys;
    }

    qint64 balanceCount() { return count(u"SELECT COUNT(*) FROM Balance"_s); }
};

// The fee is amount × rate, limited by a positive cap, then rounded once to the cent with halves
// going up. A zero or missing cap means no limit: 5000 × 0.0078 = 39.00 instead of 25. Rounding
// 0.99 × 0.005 = 0.00495 in one step gives 0.00; rounding to 0.0050 first would give 0.01.
TEST(Figures, FeeIsRateTimesAmountCappedAndRoundedOnceToTheCent)
{
    struct Case
    {
        const char16_t *money;
        double rate;
        std::optional<Money> cap;
        const char16_t *fee;
    };
    const Case cases[] = {
        { u"100.00", 0.0078, Money::fromYuan(25), u"0.78" },
        { u"5000.00", 0.0078, Money::fromYuan(25), u"25" },
        { u"3205.13", 0.0078, Money::fromYuan(25), u"25" }, // 25.00001: the cap holds from the cap on
        { u"5000.00", 0.0078, Money::fromYuan(0), u"39.00" },
        { u"5000.00", 0.0078, std::nullopt, u"39.00" },
        { u"123.45", 0.0078, std::nullopt, u"0.96" }, // 0.96291
        { u"64.10", 0.0078, std::nullopt, u"0.50" }, // 0.49998
        { u"12.50", 0.01, std::nullopt, u"0.13" }, // a half cent goes up
        { u"0.99", 0.005, std::nullopt, u"0.00" }, // 0.00495: once to the cent, not 0.0050 first
        { u"1234.56", 0.006, std::nullopt, u"7.41" }, // 7.40736
        { u"1000000", 0.0078, std::nullopt, u"7800" },
        { u"0.00", 0.0078, std::nullopt, u"0" },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Figures::posFee(*amount(c.money), c.rate, c.cap), *amount(c.fee))
            << QString::fromUtf16(c.money).toStdString() << " at " << c.rate;
    }
}

// Points are amount × multiple rounded half to even. 123.50 × 2 = 247 exactly. 2.50 gives 2 but
// 3.50 gives 4. 33.35 × 10 = 333.5 gives 334. 0.25 × 2 = 0.5 gives 0 and 0.75 × 2 = 1.5 gives 2. A
// multiple of 0 gives 0.
TEST(Figures, PointsRoundHalfToEven)
{
    struct Case
    {
        const char16_t *money;
        int multiple;
        qint64 points;
    };
    const Case cases[] = {
        { u"123.50", 2, 247 },
        { u"2.50", 1, 2 },
        { u"3.50", 1, 4 },
        { u"0.50", 1, 0 },
        { u"1.49", 1, 1 },
        { u"1.51", 1, 2 },
        { u"100", 0, 0 },
        { u"33.35", 10, 334 },
        { u"0.25", 2, 0 },
        { u"0.75", 2, 2 },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Figures::rewardPoints(*amount(c.money), c.multiple), c.points)
            << QString::fromUtf16(c.money).toStdString() << " x" << c.multiple;
    }
}

// Every range ends one month ahead less a day: the 17th ends on the 16th of the next month, and a
// month-end today ends the day before the clamped month-end. LastWeek starts six days back,
// LastMonth and LastYear start one month or one year back with clamping, and ThisWeek starts on
// Monday, so a Sunday belongs to the week before it. All gives two invalid dates.
TEST(DatePresets, RangesReachAMonthAheadAndTheWeekStartsOnMonday)
{
    struct Case
    {
        DatePreset preset;
        QDate today;
        QDate from;
        QDate to;
    };
    const QDate wednesday(2024, 4, 17);
    const QDate sunday(2024, 4, 21);
    const Case cases[] = {
        { DatePreset::ThisMonth, wednesday, QDate(2024, 4, 1), QDate(2024, 5, 16) },
        { DatePreset::ThisYear, wednesday, QDate(2024, 1, 1), QDate(2024, 5, 16) },
        { DatePreset::LastWeek, wednesday, QDate(2024, 4, 11), QDate(2024, 5, 16) },
        { DatePreset::LastMonth, QDate(2024, 3, 31), QDate(2024, 2, 29), QDate(2024, 4, 29) },
        { DatePreset::LastYear, QDate(2024, 2, 29), QDate(2023, 2, 28), QDate(2024, 3, 28) },
        { DatePreset::ThisWeek, wednesday, QDate(2024, 4, 15), QDate(2024, 5, 16) },
        { DatePreset::ThisWeek, sunday, QDate(2024, 4, 15), QDate(2024, 5, 20) },
        { DatePreset::ThisWeek, QDate(2024, 4, 15), QDate(2024, 4, 15), QDate(2024, 5, 14) },
        { DatePreset::ThisMonth, QDate(2024, 1, 31), QDate(2024, 1, 1), QDate(2024, 2, 28) },
    };
    for (const Case &c : cases) {
        const auto [from, to] = DatePresets::range(c.preset, c.today);
        EXPECT_EQ(from, c.from) << DatePresets::caption(c.preset).toStdString() << ' '
                                << c.today.toString().toStdString();
        EXPECT_EQ(to, c.to) << DatePresets::caption(c.preset).toStdString() << ' ' << c.today.toString().toStdString();
    }
    const auto [from, to] = DatePresets::range(DatePreset::All, wednesday);
    EXPECT_FALSE(from.isValid());
    EXPECT_FALSE(to.isValid());
}

// A date before the statement day falls in that month's statement, and the statement day itself
// opens the next month's. Day 0 means the month's last day, and day 31 falls on the last day of a
// shorter month. A fresh card per case lets the count check that exactly one statement row is
// written.
TEST_F(TransactionsTest, SaveRefreshesTheStatementWhosePeriodHoldsTheDate)
{
    struct Case
    {
        int statementDay;
        const char *when;
        BillMonth expected;
    };
    const Case cases[] = {
        { 15, "2024-03-14 23:59:59", { 2024, 3 } }, // the day before the statement day
        { 15, "2024-03-15 00:00:00", { 2024, 4 } }, // the statement day opens the next period
        { 15, "2024-03-16 10:00:00", { 2024, 4 } },
        { 0, "2024-01-30 15:00:00", { 2024, 1 } }, // month-end card
        { 0, "2024-01-31 15:00:00", { 2024, 2 } },
        { 31, "2024-04-30 12:00:00", { 2024, 5 } }, // day 31 falls on April's last day
        { 31, "2024-04-29 12:00:00", { 2024, 4 } },
    };
    for (const Case &c : cases) {
        const qint64 card = addCard({ .statementDay = c.statementDay });
        enter(card, QString::fromLatin1(c.when), u"88.80");
        EXPECT_EQ(billMoney(card, c.expected.year, c.expected.month), *amount(u"88.80"))
            << c.when << " statement day " << c.statementDay;
        EXPECT_EQ(count(u"SELECT COUNT(*) FROM BillInfo WHERE CardID = "_s + QString::number(card)), 1) << c.when;
    }
}

// The terminal's rate is copied onto the row. TotalRate is 123.50 × 0.0078 = 0.9633 → 0.96, under
// the 25 cap, and Integral is 123.50 × 2 = 247. Card number, owner and bank are copied from the
// card, and the card balance drops from 10000 to 9876.50.
TEST_F(TransactionsTest, SaveStoresFeePointsCardValuesAndFigures)
{
    const qint64 card = addCard({ .statementDay = 15 });
    const qint64 pos = addTerminal(u"0.0078", Money::fromYuan(25));
    const qint64 id = enter(card, u"2024-04-02 15:00:00"_s, u"123.50", pos, 2);

    Statement row
        = db().prepare(u"SELECT Rate, TotalRate, Integral, IntegralTimes, CardNo, CardOwner, BankName, MoneyType,"
                       " Type, AddDate, RecordDate FROM Balance WHERE BalanceID = ?"_s);
    row.bindAll(id);
    ASSERT_TRUE(row.step());
    EXPECT_DOUBLE_EQ(row.toDouble(0), 0.0078);
    EXPECT_EQ(row.toMoney(1), *amount(u"0.96")); // 0.9633
    EXPECT_EQ(row.toInt(2), 247);
    EXPECT_EQ(row.toInt(3), 2);
    EXPECT_EQ(row.toText(4), u"6222000011112222"_s);
    EXPECT_EQ(row.toText(5), u"张三"_s);
    EXPECT_EQ(row.toText(6), u"工商银行"_s);
    EXPECT_EQ(row.toInt(7), 1);
    EXPECT_EQ(row.toInt(8), 2);
    // AddDate is the fixture's today at midnight, not the purchase date.
    EXPECT_EQ(row.toText(9), u"2024-04-20 00:00:00"_s);

    EXPECT_EQ(cardInt(card, u"ThisYearTimes"_s), 1);
    EXPECT_EQ(cardInt(card, u"Integral"_s), 247);
    EXPECT_EQ(cardMoney(card, u"Balance"_s), *amount(u"9876.50"));
    EXPECT_EQ(billMoney(card, 2024, 4), *amount(u"123.50"));

    // The register credits the amount less the fee.
    ListReader reader(db(), Transactions::registerQuery({}), {});
    // AccountMoney is Money less TotalRate: 123.50 − 0.96 = 122.54.
    EXPECT_EQ(reader.sums({ u"Money"_s, u"TotalRate"_s, u"AccountMoney"_s }),
        (std::vector<Money> { *amount(u"123.50"), *amount(u"0.96"), *amount(u"122.54") }));

    // Taking the terminal off takes its fee with it.
    TransactionRecord record = transactions.load(id);
    record.posId.reset();
    ASSERT_FALSE(transactions.save(record));
    EXPECT_TRUE(db().hasRow(u"SELECT 1 FROM Balance WHERE BalanceID = ? AND Rate IS NULL AND TotalRate IS NULL"_s, id));
    // Without a fee the amount credited is the amount.
    EXPECT_EQ(reader.sums({u"AccountMoney"_s}), std::vector<Money>{*amount(u"123.50")});
}

// Every path that stores or shows a swipe's fee and points gives the same cents: the entry, the
// import, the upgrade's fill and rounding, the terminal service and the statistics' sums.
TEST_F(TransactionsTest, FeeAndPointsAreTheSameThroughEveryPath)
{
    struct Case
    {
        const char16_t *money;
        const char16_t *rate;
        std::optional<Money> cap;
    };
    const Case cases[] = {
        { u"1234.56", u"0.006", std::nullopt }, // 7.40736
        { u"64.10", u"0.0078", std::nullopt }, // 0.49998
        { u"12.50", u"0.01", std::nullopt }, // a half cent
        { u"0.99", u"0.005", std::nullopt }, // 0.00495
        { u"3205.13", u"0.0078", Money::fromYuan(25) }, // at the cap
        { u"123.50", u"0.0038", Money::fromYuan(0) },
    };
    const qint64 card = addCard();
    for (const Case &c : cases) {
        const QString label = QString::fromUtf16(c.money) + u" at "_s + QString::fromUtf16(c.rate);
        const Money amountTyped = *amount(c.money);
        const qint64 pos = addTerminal(c.rate, c.cap);
        // Every other path is compared with these two Figures results, computed from the typed
        // amount and the parsed rate.
        const Money fee = Figures::posFee(amountTyped, QString::fromUtf16(c.rate).toDouble(), c.cap);
        const qint64 points = Figures::rewardPoints(amountTyped, 1);

        const qint64 entered = enter(card, u"2024-04-02 10:00:00"_s, c.money, pos);
        const TransactionRecord stored = transactions.load(entered);
        EXPECT_EQ(stored.totalRate, fee) << label.toStdString();
        EXPECT_EQ(stored.integral, points) << label.toStdString();
        EXPECT_EQ(PosTerminals(db()).feeOn(pos, amountTyped), fee) << label.toStdString();

        ImportRow row;
        row.date = Dates::dateTimeFromDbText(u"2024-04-03 10:00:00"_s);
        row.amount = amountTyped;
        BankImport(db(), ledger).store(card, { row }, false);
        EXPECT_EQ(db().scalarInt(u"SELECT Integral FROM Balance WHERE BalanceDate = '2024-04-03 10:00:00'"_s), points)
            << label.toStdString();

        // A swipe from before fees were kept, and one stored with four decimals as older files hold
        // them: the first gets the fee, the second the cents it was shown and printed with.
        const Money fourDecimals = amountTyped.multipliedBy(QString::fromUtf16(c.rate).toDouble());
        // Both rows sit on this case's terminal, on separate days, so upgradedFee can tell them
        // apart by date.
        db().prepare(u"INSERT INTO Balance (CardID, Type, BalanceDate, Money, MoneyType, PosID, TotalRate)"
                     " VALUES (?, 2, '2024-04-04 10:00:00', ?, 1, ?, NULL), (?, 2, '2024-04-05 10:00:00', ?, 1, ?, ?)"_s)
            .bindAll(card, amountTyped, pos, card, amountTyped, pos, fourDecimals)
            .run();
        // The upgrade marks are cleared so that UpgradeSchema's fill and rounding reach the two
        // rows just inserted, which is what the expectations below check.
        db().exec(u"DELETE FROM UpgradeMark"_s);
        UpgradeSchema(db());
        const auto upgradedFee = [&](const QString &day) {
            Statement row = db().prepare(u"SELECT TotalRate FROM Balance WHERE PosID = ? AND BalanceDate = ?"_s);
            row.bindAll(pos, day);
            return row.step() ? row.toOptionalMoney(u"TotalRate"_s) : std::nullopt;
        };
        EXPECT_EQ(upgradedFee(u"2024-04-04 10:00:00"_s), fee) << label.toStdString();
        EXPECT_EQ(upgradedFee(u"2024-04-05 10:00:00"_s), fourDecimals.rounded(2)) << label.toStdString();

        Statistics::Service statistics(db());
        bool found = false;
        for (const Statistics::PosRow &taking : statistics.posTakings({})) {
            // This terminal carries three rows of the same amount: the entered one, the one with
            // no fee, and the four-decimal one. Its takings row is the one whose consume is three
            // times the amount, and the fees add up as fee + fee + the rounded old value.
            if (taking.consume == amountTyped * 3) {
                EXPECT_EQ(taking.fee, fee + fee + fourDecimals.rounded(2)) << label.toStdString();
                found = true;
            }
        }
        EXPECT_TRUE(found) << label.toStdString();
        // Clears every Balance row so the next case's totals and its consume match start from
        // nothing; each case also uses its own terminal.
        db().exec(u"DELETE FROM Balance"_s);
    }
}

// Fifty swipes of 1,234.56 at 0.6 % cost 50 × 7.41, in the register and in the statistics alike.
TEST_F(TransactionsTest, StatisticsSumTheFeesTheRegisterShows)
{
    const qint64 card = addCard();
    const qint64 pos = addTerminal(u"0.006", std::nullopt);
    for (int i = 0; i < 50; ++i)
        enter(card, u"2024-04-02 10:00:00"_s, u"1234.56", pos);
    const Statistics::SavingsTotals totals = Statistics::Service(db()).savingsTotals(std::nullopt, {});
    // The statistics sum stored cents, 50 × 7.41 = 370.50. Summing the unrounded 50 × 7.40736 =
    // 370.368 would give 370.37.
    EXPECT_EQ(totals.fee, *amount(u"370.50"));
}

TEST_F(TransactionsTest, EditedRowTakesTheTerminalsCurrentRate)
{
    const qint64 card = addCard();
    const qint64 pos = addTerminal(u"0.0078", std::nullopt);
    const qint64 id = enter(card, u"2024-04-02 15:00:00"_s, u"1000", pos);
    db().prepare(u"UPDATE PosInfo SET Rate = 0.006 WHERE PosID = ?"_s).bindAll(pos).run();
    TransactionRecord record = transactions.load(id);
    // The record is saved unchanged, yet the fee is recomputed from the terminal's new rate: 1000
    // × 0.006 = 6, where the stored fee was 7.80.
    ASSERT_FALSE(transactions.save(record));
    EXPECT_EQ(transactions.load(id).totalRate, amount(u"6"));
}

TEST_F(TransactionsTest, MovingARowRefreshesTheStatementItLeftAndTheOneItJoins)
{
    const qint64 first = addCard({ .statementDay = 15 });
    const qint64 second = addCard({ .statementDay = 5, .name = u"招行卡" });
    // Both purchases fall before the first card's statement day 15, so both go to its March
    // statement: 100 + 50 = 150.
    const qint64 moved = enter(first, u"2024-03-10 10:00:00"_s, u"100");
    enter(first, u"2024-03-11 10:00:00"_s, u"50");
    ASSERT_EQ(billMoney(first, 2024, 3), *amount(u"150"));

    // Moving past day 15 takes the row into April's period, so it leaves March and joins April.
    move(moved, first, u"2024-03-20 10:00:00"_s);
    EXPECT_EQ(billMoney(first, 2024, 3), *amount(u"50"));
    EXPECT_EQ(billMoney(first, 2024, 4), *amount(u"100"));

    move(moved, second, u"2024-03-20 10:00:00"_s);
    // The first card's April statement still exists but is now zero, which differs from
    // billMoney's missing-statement value. On the second card, with statement day 5, a date on the
    // 20th belongs to the next month's statement.
    EXPECT_EQ(billMoney(first, 2024, 4), Money());
    EXPECT_EQ(billMoney(second, 2024, 4), *amount(u"100"));
    EXPECT_EQ(cardInt(first, u"ThisYearTimes"_s), 1);
    EXPECT_EQ(cardInt(first, u"Integral"_s), 50);
    EXPECT_EQ(cardInt(second, u"Integral"_s), 100);
    EXPECT_EQ(cardMoney(first, u"Balance"_s), *amount(u"9950"));
    EXPECT_EQ(cardMoney(second, u"Balance"_s), *amount(u"9900"));
}

TEST_F(TransactionsTest, DeleteRefreshesTheStatementAndRecountsTheCard)
{
    const qint64 card = addCard({ .statementDay = 15 });
    // A purchase on the statement day belongs to the next period, so both purchases sum into May's
    // statement: 200 + 30.
    const qint64 onStatementDay = enter(card, u"2024-04-15 09:00:00"_s, u"200");
    enter(card, u"2024-04-16 09:00:00"_s, u"30");
    ASSERT_EQ(billMoney(card, 2024, 5), *amount(u"230"));

    transactions.remove(onStatementDay);
    EXPECT_EQ(billMoney(card, 2024, 5), *amount(u"30"));
    EXPECT_EQ(cardInt(card, u"ThisYearTimes"_s), 1);
    EXPECT_EQ(cardInt(card, u"Integral"_s), 30);
    EXPECT_EQ(cardMoney(card, u"Balance"_s), *amount(u"9970"));
    // Removing a row that no longer exists raises DatabaseError instead of passing silently.
    EXPECT_THROW(transactions.remove(onStatementDay), DatabaseError);
}

TEST_F(TransactionsTest, ChangesInTheOldestMonthLeaveTheSameStatementsAsAFreshBuild)
{
    const qint64 card = addCard({ .statementDay = 15 });
    // Three years of statements, one purchase each, some repaid in part.
    for (int index = 0; index < 36; ++index) {
        const QDate day = QDate(2021, 1, 10).addMonths(index);
        enter(card, day.toString(u"yyyy-MM-dd 10:00:00"_s), index % 2 ? u"100.10" : u"33.33");
    }
    // Partial repayments on six statements, the third and seventh month of each year.
    // refreshAllBills is called afterwards so every retain value already includes them before the
    // test starts.
    db().exec(u"UPDATE BillInfo SET AlreadyPay = 20.05 WHERE BillMonth IN (3, 7)"_s);
    ledger.refreshAllBills(card);
    const auto statements = [&] {
        QList<QVariantList> rows;
        Statement row = db().prepare(u"SELECT * FROM BillInfo WHERE CardID = ? ORDER BY BillID"_s);
        row.bindAll(card);
        while (row.step()) {
            QVariantList values;
            for (int column = 0; column < row.columnCount(); ++column)
                values << row.toVariant(column);
            rows << values;
        }
        return rows;
    };
    // Snapshots the statements after the incremental refresh, rebuilds them all from scratch, and
    // requires every column to match. A change in the oldest month has to carry forward through
    // all 36 carried balances.
    const auto expectFreshBuild = [&](const char *step) {
        const QList<QVariantList> cascaded = statements();
        ASSERT_EQ(cascaded.size(), 36) << step;
        ledger.refreshAllBills(card);
        EXPECT_EQ(cascaded, statements()) << step;
    };

    const qint64 oldest = enter(card, u"2021-01-12 10:00:00"_s, u"0.01");
    expectFreshBuild("save");
    // 18 × 100.10 + 18 × 33.33 + 0.01 − 6 × 20.05
    EXPECT_EQ(bill(card, 2023, 12)->retain, *amount(u"2281.45"));

    move(oldest, card, u"2022-06-01 10:00:00"_s);
    expectFreshBuild("move");
    transactions.remove(oldest);
    expectFreshBuild("delete");
    // Deleting the 0.01 purchase takes it back out of the final carried balance: 2281.45 − 0.01.
    EXPECT_EQ(bill(card, 2023, 12)->retain, *amount(u"2281.44"));
}

TEST_F(TransactionsTest, ChecksRefuseInOrderAndStoreNothing)
{
    const qint64 card = addCard();
    const qint64 closed = addCard({ .isLogout = 1 });
    const qint64 pos = addTerminal(u"0.0078", std::nullopt);
    struct Case
    {
        const char *label;
        std::function<void(TransactionRecord &)> change;
        TransactionField field;
        QString message;
    };
    // The first cases break several fields at once, and save must report the earliest: date before
    // amount, and amount before card. A card then fails as missing, unknown or closed, before the
    // amount's sign, the terminal and the category are checked. pos + 1 is unknown because this
    // test adds only one terminal.
    const Case cases[] = {
        { "no date",
            [](TransactionRecord &r) {
                r.balanceDate = {};
                r.money.reset();
                r.cardId = 0;
            },
            TransactionField::BalanceDate, u"请输入交易日期!"_s },
        { "no amount",
            [](TransactionRecord &r) {
                r.money.reset();
                r.cardId = 0;
            },
            TransactionField::Money, u"请输入金额!"_s },
        { "no card", [](TransactionRecord &r) { r.cardId = 0; }, TransactionField::Card, u"请选择交易帐户!"_s },
        { "unknown card", [](TransactionRecord &r) { r.cardId = 999; }, TransactionField::Card,
            u"交易帐户不存在，请选择交易帐户!"_s },
        { "closed card", [&](TransactionRecord &r) { r.cardId = closed; }, TransactionField::Card,
            u"交易帐户已注销，请选择使用中的交易帐户!"_s },
        { "negative amount", [](TransactionRecord &r) { r.money = Money::fromYuan(-5); }, TransactionField::Money,
            u"金额必须大于零，请重新输入!"_s },
        { "unknown terminal", [&](TransactionRecord &r) { r.posId = pos + 1; }, TransactionField::Pos,
            u"POS机不存在，请重新选择!"_s },
        { "unknown category", [](TransactionRecord &r) { r.balanceTypeId = 9999; }, TransactionField::Category,
            u"消费类别不存在，请重新选择!"_s },
    };
    for (const Case &c : cases) {
        TransactionRecord record = transactions.newTransaction(2, card);
        record.money = Money::fromYuan(10);
        c.change(record);
        const auto failure = transactions.save(record);
        ASSERT_TRUE(failure) << c.label;
        EXPECT_EQ(failure->field, c.field) << c.label;
        EXPECT_EQ(failure->message, c.message) << c.label;
    }
    // No refused save may leave a Balance row or a statement behind.
    EXPECT_EQ(balanceCount(), 0);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM BillInfo"_s), 0);
}

// Today is 2024-04-20: dates from 1900 to a year ahead are taken, later and earlier ones refused
// naming the date; texts longer than their field's width are refused naming the field.
TEST_F(TransactionsTest, DatesOutsideNineteenHundredToAYearAheadAndOverlongTextsAreRefused)
{
    const qint64 card = addCard();
    struct Case
    {
        const char *label;
        std::function<void(TransactionRecord &)> change;
        std::optional<QString> refusal;
    };
    // Both ends are inclusive: a year ahead is taken up to the end of that day, and the very next
    // midnight is refused. The first of January 1900 is taken and the day before it refused. Texts
    // at exactly 100, 255 and 50 characters pass, and one more character is refused.
    const Case cases[] = {
        { "a year ahead", [](TransactionRecord &r) { r.balanceDate = QDateTime(QDate(2025, 4, 20), QTime(23, 59)); },
            std::nullopt },
        { "a year and a day ahead", [](TransactionRecord &r) { r.balanceDate = QDateTime(QDate(2025, 4, 21), QTime(0, 0)); },
            u"交易日期不能晚于2025-04-20（输入的是2025-04-21）"_s },
        { "2042", [](TransactionRecord &r) { r.balanceDate = QDateTime(QDate(2042, 4, 2), QTime(9, 0)); },
            u"交易日期不能晚于2025-04-20（输入的是2042-04-02）"_s },
        { "1900", [](TransactionRecord &r) { r.balanceDate = QDateTime(QDate(1900, 1, 1), QTime(0, 0)); }, std::nullopt },
        { "1899", [](TransactionRecord &r) { r.balanceDate = QDateTime(QDate(1899, 12, 31), QTime(0, 0)); },
            u"交易日期不能早于1900-01-01（输入的是1899-12-31）"_s },
        { "longest texts",
            [](TransactionRecord &r) {
                r.title = QString(100, u'长');
                r.remark = r.remark2 = QString(255, u'x');
                r.owner = QString(50, u'王');
            },
            std::nullopt },
        { "long title", [](TransactionRecord &r) { r.title = QString(1000000, u'长'); }, u"交易描述不能超过100个字符"_s },
        { "long remark", [](TransactionRecord &r) { r.remark = QString(256, u'x'); }, u"备注不能超过255个字符"_s },
        { "long remark 2", [](TransactionRecord &r) { r.remark2 = QString(256, u'x'); }, u"备注2不能超过255个字符"_s },
        { "long swiper", [](TransactionRecord &r) { r.owner = QString(51, u'王'); }, u"刷卡人不能超过50个字符"_s },
    };
    for (const Case &c : cases) {
        TransactionRecord record = transactions.newTransaction(2, card);
        record.money = Money::fromYuan(10);
        c.change(record);
        const qint64 before = balanceCount();
        const auto failure = transactions.save(record);
        if (!c.refusal) {
            // The message is streamed only when this assertion fails, that is when failure is set,
            // so the dereference is reached only then.
            EXPECT_FALSE(failure) << c.label << ": " << failure->message.toStdString();
            EXPECT_EQ(balanceCount(), before + 1) << c.label;
            continue;
        }
        ASSERT_TRUE(failure) << c.label;
        EXPECT_EQ(failure->message, *c.refusal) << c.label;
        // Each refusal must leave the row count where it was before this save.
        EXPECT_EQ(balanceCount(), before) << c.label;
    }
}

TEST_F(TransactionsTest, NewTransactionWithACardShowsItsValuesAndFirstCurrency)
{
    const qint64 card = addCard({ .moneyType1 = 2, .moneyType2 = 1 });
    // The card balance is refreshed first so that rest shows the card's 10000.
    ledger.UpdateCardBalance(card);
    const TransactionRecord record = transactions.newTransaction(2, card);
    EXPECT_EQ(record.cardId, card);
    EXPECT_EQ(record.cardOwner, u"张三"_s);
    EXPECT_EQ(record.rest, Money::fromYuan(10000));
    EXPECT_EQ(record.moneyType, 1); // the first of the card's currencies
    EXPECT_EQ(record.integralTimes, 1);
    EXPECT_EQ(transactions.currencies(card).size(), 2);
    EXPECT_EQ(record.balanceDate.date(), QDate(2024, 4, 20));
}

TEST_F(TransactionsTest, QuickSearchTakesTheWholeToDayAndMatchesTextsLiterally)
{
    const qint64 card = addCard();
    const qint64 other = addCard({ .name = u"招行卡" });
    const auto add = [&](qint64 onCard, const char *when, const QString &title, const QString &owner) {
        TransactionRecord record = transactions.newTransaction(2, onCard);
        record.balanceDate = Dates::dateTimeFromDbText(QString::fromLatin1(when));
        record.money = Money::fromYuan(10);
        record.title = title;
        record.owner = owner;
        record.remark = title;
        EXPECT_FALSE(transactions.save(record));
        return record.balanceId;
    };
    // The rows straddle April's bounds on both sides by one second, and their texts differ from
    // one another only by a literal quote, percent sign or underscore against an ordinary letter.
    const qint64 lastMinute = add(card, "2024-04-30 23:59:59", u"O'Brien 5%"_s, u"李_四"_s);
    const qint64 nextDay = add(card, "2024-05-01 00:00:00", u"OXBrien 50"_s, u"李x四"_s);
    const qint64 firstDay = add(other, "2024-04-01 00:00:00", u"O'Brien 5% off"_s, u"王五"_s);
    add(card, "2024-03-31 23:59:59", u"早"_s, QString());

    RegisterFilter april { .from = QDate(2024, 4, 1), .to = QDate(2024, 4, 30) };
    // The to-date covers the whole day through 23:59:59, so the last second of April is listed and
    // the first second of May is not.
    EXPECT_EQ(listed(Transactions::registerQuery(april)), (QList<qint64> { lastMinute, firstDay }));
    april.cardId = card;
    EXPECT_EQ(listed(Transactions::registerQuery(april)), (QList<qint64> { lastMinute }));

    // The quote and the percent sign are matched as characters, not as wildcards, so "OXBrien 50"
    // is not listed; likewise an underscore does not match "x".
    EXPECT_EQ(
        listed(Transactions::registerQuery({ .title = u"O'Brien 5%"_s })), (QList<qint64> { lastMinute, firstDay }));
    EXPECT_EQ(listed(Transactions::registerQuery({ .owner = u"李_"_s })), (QList<qint64> { lastMinute }));
    EXPECT_EQ(listed(Transactions::registerQuery({ .title = u"%"_s })), (QList<qint64> { lastMinute, firstDay }));
    EXPECT_EQ(listed(Transactions::registerQuery({ .title = u"Brien"_s, .owner = u"_四"_s })),
        (QList<qint64> { lastMinute }));
    EXPECT_EQ(listed(Transactions::registerQuery({ .to = QDate(2024, 4, 30), .title = u"'"_s })),
        (QList<qint64> { lastMinute, firstDay }));
    // A description alone is looked for another way than with a period; both find the same rows.
    for (const QString &text : { u"O'Brien 5%"_s, u"%"_s, u"_"_s, u"brien"_s, u"早"_s, u"无"_s }) {
        const RegisterFilter alone { .title = text };
        RegisterFilter everWithin = alone;
        everWithin.from = QDate(1900, 1, 1);
        EXPECT_EQ(listed(Transactions::registerQuery(alone)), listed(Transactions::registerQuery(everWithin)))
            << text.toStdString();
    }
    // Both give the grid and the printouts every column of the row, each once.
    const auto columnsOf = [&](const ListQuery &query) {
        // Steps once only, so that the column names are available; the rows themselves are not
        // read.
        Statement rows = db().prepare(query.select);
        rows.step();
        QStringList names;
        for (int column = 0; column < rows.columnCount(); ++column)
            names << rows.columnName(column).toLower();
        names.sort();
        return names;
    };
    const QStringList walked = columnsOf(Transactions::registerQuery({ .title = u"x"_s }));
    EXPECT_EQ(walked, columnsOf(Transactions::registerQuery({ .cardId = card, .title = u"x"_s })));
    // A list with a repeated column name would be longer than the set built from it.
    EXPECT_EQ(walked.size(), QSet<QString>(walked.cbegin(), walked.cend()).size());
    EXPECT_EQ(listed(Transactions::registerQuery({ .cardId = card, .title = u"Brien"_s })),
        (QList<qint64> { lastMinute, nextDay }));

    // The advanced search: the same whole-day bound, the remark whole, literal texts.
    EXPECT_EQ(listed(Transactions::advancedQuery({ .to = QDate(2024, 4, 30), .remark = u"5%"_s })),
        (QList<qint64> { lastMinute, firstDay }));
    // The remark is searched untrimmed: "5% " with its trailing blank matches only "5% off".
    EXPECT_EQ(listed(Transactions::advancedQuery({ .remark = u"5% "_s })), (QList<qint64> { firstDay }));
    EXPECT_EQ(listed(Transactions::advancedQuery({ .owner = u"_"_s })), (QList<qint64> { lastMinute }));
    EXPECT_EQ(listed(Transactions::advancedQuery({ .remark = u"早"_s })).size(), 1);
}

TEST_F(TransactionsTest, PickerSearchesMatchTextsLiterally)
{
    const qint64 percent = addCard({ .name = u"返现50%卡" });
    const qint64 underscore = addCard({ .name = u"A_B" });
    addCard({ .name = u"AXB" });
    addCard({ .isLogout = 1, .name = u"注销50%卡" });
    const auto cardIds = [&](const QString &text) {
        QList<qint64> ids;
        for (const CardChoice &card : transactions.cards(text))
            ids << card.cardId;
        return ids;
    };
    EXPECT_EQ(cardIds(u"%"_s), QList<qint64> { percent });
    EXPECT_EQ(cardIds(u" _ "_s), QList<qint64> { underscore });
    EXPECT_EQ(cardIds({}).size(), 3);

    db().exec(u"INSERT INTO PosInfo (PosName, Rate) VALUES ('O''Neil POS', 0.01), ('ONeil POS', 0.01);"
              "INSERT INTO SwingCardMan (ManName) VALUES ('李_四'), ('李x四')"_s);
    ASSERT_EQ(transactions.terminals(u"O'N"_s).size(), 1);
    EXPECT_EQ(transactions.terminals(u"O'N"_s).constFirst().posName, u"O'Neil POS"_s);
    EXPECT_EQ(transactions.swipers(u"_"_s), QStringList { u"李_四"_s });
}

TEST_F(TransactionsTest, AdvancedSearchCombinesOnlyTheFieldsGiven)
{
    const qint64 card = addCard();
    const qint64 pos = addTerminal(u"0.006", std::nullopt);
    const qint64 small = enter(card, u"2024-04-01 10:00:00"_s, u"50");
    const qint64 large = enter(card, u"2024-04-02 10:00:00"_s, u"500", pos);
    const qint64 category = db().scalarInt(u"SELECT MIN(BalanceTypeID) FROM BalanceType WHERE Type = 2"_s);
    db().prepare(u"UPDATE Balance SET BalanceTypeID = ? WHERE BalanceID = ?"_s).bindAll(category, small).run();

    // Zero bounds count as not given, so the search is empty and lists every row.
    const AdvancedSearch zeroAmounts { .moneyAbove = Money(), .moneyBelow = Money() };
    EXPECT_TRUE(zeroAmounts.isEmpty());
    EXPECT_EQ(listed(Transactions::advancedQuery(zeroAmounts)), (QList<qint64> { small, large }));
    // Both amount bounds are strict: above 50 leaves out the 50 row, and below 500 leaves out the
    // 500 row.
    EXPECT_EQ(listed(Transactions::advancedQuery({ .moneyAbove = Money::fromYuan(50) })), (QList<qint64> { large }));
    EXPECT_EQ(listed(Transactions::advancedQuery({ .moneyBelow = Money::fromYuan(500) })), (QList<qint64> { small }));
    EXPECT_EQ(listed(Transactions::advancedQuery({ .posId = pos })), (QList<qint64> { large }));
    EXPECT_EQ(listed(Transactions::advancedQuery({ .balanceTypeId = category })), (QList<qint64> { small }));
    // The given fields are combined with AND: the one row on this terminal is 500, so "below 100"
    // leaves nothing.
    EXPECT_EQ(listed(Transactions::advancedQuery({ .cardId = card, .posId = pos, .moneyBelow = Money::fromYuan(100) })),
        QList<qint64> {});
}

TEST_F(TransactionsTest, PrintingUsesTheStoredDefaultLayoutOrTheBuiltInOne)
{
    EXPECT_FALSE(TransactionReport::defaultLayout(db()));
    EXPECT_EQ(TransactionReport::builtInLayout().title, u"消费明细"_s);

    ReportLayout stored = TransactionReport::builtInLayout();
    stored.title = u"我的消费明细"_s;
    const auto addLayout = [&](const ReportLayout &layout, int isDefault, int kind) {
        db().prepare(u"INSERT INTO ReportList (ReportTypeID, TwoTypeID, ReportName, ReportContent, IsDefault)"
                     " VALUES (?, 1, 'x', ?, ?)"_s)
            .bindAll(kind, layout.toBytes(), isDefault)
            .run();
    };
    // Neither row qualifies as the default: the first is not marked default, and the second
    // belongs to report kind 2.
    addLayout(stored, 0, 1);
    addLayout(stored, 1, 2); // another kind of report
    EXPECT_FALSE(TransactionReport::defaultLayout(db()));
    addLayout(stored, 1, 1);
    // The stored default of kind 1 is read back equal to the layout written through toBytes.
    EXPECT_EQ(TransactionReport::defaultLayout(db()), stored);
}

} // namespace
