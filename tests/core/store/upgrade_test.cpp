#include "ledger/ledger.h"
#include "store/datamodule.h"
#include "store/dbkey.h"
#include "store/upgrade.h"

#include "testdatabase.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

// A database straight from the template, opened but not yet upgraded.
class TemplateDatabase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Stops the test before the template is written if the temporary folder could not be made.
        ASSERT_TRUE(dir.isValid());
        TestDatabase::writeTemplate(path());
        db.open(path(), databaseKey());
    }

    QString path() const { return dir.filePath(u"LumoCreditCard.mdb"_s); }
    // Counts rows changed by INSERT, UPDATE and DELETE since the connection opened. Equal counts
    // before and after a run therefore mean no row was written in between.
    int totalChanges() const { return sqlite3_total_changes(db.handle()); }
    qint64 count(const QString &sql) { return db.scalarInt(sql); }
    // One column of every row of `sql`, as text.
    QStringList texts(const QString &sql, int column = 0)
    {
        QStringList values;
        Statement rows = db.prepare(sql);
        while (rows.step())
            values << rows.toText(column);
        return values;
    }

    QTemporaryDir dir;
    Database db;
};

} // namespace

TEST_F(TemplateDatabase, TemplateLacksWhatTheUpgradeAdds)
{
    // A baseline for the later tests: the upgrade's tables and columns are absent, and DaysDic
    // holds only day IDs 0 to 31.
    for (const QString &table : {u"InstallmentPlan"_s, u"CustomerInfo"_s, u"PosInfo"_s, u"ReportType"_s,
                                 u"ReportList"_s, u"SavingsCard"_s, u"SavingsCard_POS"_s, u"POS_Trade"_s,
                                 u"BillInstallmentDetail"_s})
        EXPECT_FALSE(db.tableExists(table)) << table.toStdString();
    EXPECT_FALSE(db.columnExists(u"Balance"_s, u"PosID"_s));
    EXPECT_FALSE(db.columnExists(u"BillInfo"_s, u"LastArreras"_s));
    EXPECT_FALSE(db.columnExists(u"CreditCardInfo"_s, u"TempOverdraft"_s));
    EXPECT_EQ(count(u"SELECT count(*) FROM DaysDic WHERE DayID BETWEEN 0 AND 31"_s), 32);
    EXPECT_EQ(count(u"SELECT count(*) FROM DaysDic WHERE DayID > 31"_s), 0);
    EXPECT_EQ(db.scalarInt(u"SELECT count(*) FROM MoneyType WHERE MoneyTypeID = 1 AND MoneyTypeName = ?"_s, u"人民币"_s), 1);
    EXPECT_GT(count(u"SELECT count(*) FROM BalanceType WHERE IsSystemType = 1 AND Type = 2"_s), 10);
    EXPECT_GT(count(u"SELECT count(*) FROM BankInfo"_s), 10);
}

TEST_F(TemplateDatabase, UpgradeRunsEveryStepThenChangesNothing)
{
    UpgradeSchema(db);

    const struct {
        QString table;
        QStringList columns;
    } added[] = {
        {u"CreditCardInfo"_s, {u"StartConsumeMoney"_s, u"TempOverdraft"_s, u"TempOverdraftDate"_s,
                               u"MinPaymentPercent"_s}},
        {u"Balance"_s, {u"PosID"_s, u"Rate"_s, u"TotalRate"_s, u"ShouldReceive"_s, u"RealReceive"_s, u"Profits"_s,
                        u"Remark2"_s}},
        {u"BillInfo"_s, {u"Times"_s, u"LastArreras"_s, u"InstallmentDate"_s, u"InstalmentAmount"_s,
                         u"InstalmentTimes"_s, u"Charge"_s, u"IsOnePay"_s, u"EarlyReplyment"_s, u"BillAmount"_s,
                         u"BillShouldPay"_s, u"MinPayment"_s}},
        {u"CustomerInfo"_s, {u"CustomerName"_s, u"IDCard"_s, u"ResidentialAddress"_s, u"IDCardExpirationDate"_s}},
        {u"PosInfo"_s, {u"PosCode"_s, u"TopCost"_s, u"TradeID"_s, u"MCCID"_s, u"BillOrg"_s, u"PosPrice"_s, u"Legal"_s,
                        u"UserDate"_s, u"State"_s}},
        {u"InstallmentPlan"_s, {u"PlanDate"_s, u"EndDate"_s, u"LastDate"_s, u"IsOnePay"_s}},
        {u"ReportList"_s, {u"ReportContent"_s, u"IsDefault"_s, u"PrintRowCount"_s}},
        {u"SavingsCard_POS"_s, {u"CardID"_s, u"POSID"_s}},
        {u"BillInstallmentDetail"_s, {u"InstallmentNo"_s, u"PayAmount"_s, u"PayDate"_s, u"InStatement"_s}},
    };
    for (const auto &table : added) {
        for (const QString &column : table.columns)
            EXPECT_TRUE(db.columnExists(table.table, column)) << table.table.toStdString() << "." << column.toStdString();
    }

    // The seeded rows run from 115 to 130: the loop ends with expected at 131, which makes 16
    // rows. Each row's name carries the offset from 100 (115 gives 15), and OrderNo equals DayID.
    Statement days = db.prepare(u"SELECT DayID, DayName, OrderNo FROM DaysDic WHERE DayID > 100 ORDER BY DayID"_s);
    int expected = 115;
    while (days.step()) {
        EXPECT_EQ(days.toInt(0), expected);
        EXPECT_EQ(days.toText(1), u"帐单日后%1天"_s.arg(expected - 100));
        EXPECT_EQ(days.toInt(2), expected);
        ++expected;
    }
    EXPECT_EQ(expected, 131);

    // The upgrade adds exactly one ReportType row.
    Statement report = db.prepare(u"SELECT ReportTypeID, ParentReportTypeID, TwoTypeID, OrderNo, ReportTypeName"
                                  " FROM ReportType"_s);
    ASSERT_TRUE(report.step());
    EXPECT_EQ(report.toInt(0), 2);
    EXPECT_EQ(report.toInt(1), 2);
    EXPECT_EQ(report.toInt(2), 2);
    EXPECT_EQ(report.toInt(3), 8);
    EXPECT_EQ(report.toText(4), u"销售提货出库报表"_s);
    EXPECT_FALSE(report.step());

    // A new database gets both the industries and the later reset in one run: every rate 0.6, no cap.
    EXPECT_EQ(count(u"SELECT count(*) FROM POS_Trade"_s), 269);
    EXPECT_EQ(count(u"SELECT count(*) FROM POS_Trade WHERE Rate = 0.6 AND TopCost IS NULL"_s), 269);
    // Ordered by TradeID, the first seeded industry has code 5094, and code 742 appears exactly
    // once.
    Statement first = db.prepare(u"SELECT TradeCode, TradeName FROM POS_Trade ORDER BY TradeID"_s);
    ASSERT_TRUE(first.step());
    EXPECT_EQ(first.toText(0), u"5094"_s);
    EXPECT_EQ(first.toText(1), u"贵重珠宝、首饰，钟表零售"_s);
    EXPECT_EQ(db.scalarInt(u"SELECT count(*) FROM POS_Trade WHERE TradeCode = ?"_s, u"742"_s), 1);

    for (const QString &index : {u"IX_Balance_Card_Date"_s, u"IX_Balance_Oper_PriKey"_s, u"IX_BillInfo_Card_Month"_s,
                                 u"IX_RepaymentDetail_Bill"_s})
        EXPECT_TRUE(db.hasRow(u"SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?"_s, index));

    // The second run must leave both the row-change count and the schema version as they were.
    const qint64 schemaVersion = count(u"PRAGMA schema_version"_s);
    const int changes = totalChanges();
    UpgradeSchema(db);
    EXPECT_EQ(totalChanges(), changes);
    EXPECT_EQ(count(u"PRAGMA schema_version"_s), schemaVersion);
}

// A file from before the statistics indexes gets them, and loses the category index they replace.
TEST_F(TemplateDatabase, StatisticsIndexesReplaceTheCategoryIndex)
{
    // The first run creates everything. The exec then puts the file back to the older
    // single-column category index, so the second run has to replace it.
    UpgradeSchema(db);
    db.exec(u"DROP INDEX IX_Balance_Type_Money; CREATE INDEX IX_Balance_Type ON Balance (BalanceTypeID)"_s);
    UpgradeSchema(db);
    const auto exists = [this](const QString &index) {
        return db.hasRow(u"SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?"_s, index);
    };
    for (const QString &index : {u"IX_Balance_Card_Money"_s, u"IX_Balance_Type_Money"_s, u"IX_Balance_Pos_Money"_s})
        EXPECT_TRUE(exists(index)) << index.toStdString();
    EXPECT_FALSE(exists(u"IX_Balance_Type"_s));
}

TEST_F(TemplateDatabase, DayRowsAreSeededOnlyIntoEmptyRanges)
{
    // A single existing row at 115 blocks the seeding: afterwards only that row is above 100, and
    // its custom name is kept.
    db.exec(u"INSERT INTO DaysDic (DayID, DayName, OrderNo) VALUES (115, '自定义', 115)"_s);
    UpgradeSchema(db);
    EXPECT_EQ(count(u"SELECT count(*) FROM DaysDic WHERE DayID > 100"_s), 1);
    EXPECT_TRUE(db.hasRow(u"SELECT 1 FROM DaysDic WHERE DayID = 115 AND DayName = '自定义'"_s));
}

TEST_F(TemplateDatabase, AnyRowAboveHundredKeepsTheLaterRangeOut)
{
    // With a row at 110, the five rows from 115 to 119 are still seeded, but none from 120 up.
    db.exec(u"INSERT INTO DaysDic (DayID, DayName, OrderNo) VALUES (110, '帐单日后10天', 110)"_s);
    UpgradeSchema(db);
    EXPECT_EQ(count(u"SELECT count(*) FROM DaysDic WHERE DayID >= 120"_s), 0);
    EXPECT_EQ(count(u"SELECT count(*) FROM DaysDic WHERE DayID BETWEEN 115 AND 119"_s), 5);
}

TEST_F(TemplateDatabase, IndustriesKeepTheirRatesWhenFeesWereAlreadyKept)
{
    // These Balance columns mark a file that already kept fees. The upgrade then gives industries
    // their own rates and caps, not the flat 0.6 a new file gets.
    db.exec(u"ALTER TABLE Balance ADD COLUMN PosID INTEGER; ALTER TABLE Balance ADD COLUMN Rate REAL;"
            "ALTER TABLE Balance ADD COLUMN TotalRate REAL"_s);
    UpgradeSchema(db);
    const struct {
        QString code;
        double rate;
        double topCost;
    } cases[] = {
        {u"5094"_s, 1.25, 0}, {u"1520"_s, 1.25, 80}, {u"5013"_s, 0.78, 26}, {u"4733"_s, 0.78, 0}, {u"5411"_s, 0.38, 0},
    };
    for (const auto &c : cases) {
        Statement row = db.prepare(u"SELECT Rate, TopCost FROM POS_Trade WHERE TradeCode = ?"_s);
        row.bindAll(c.code);
        ASSERT_TRUE(row.step()) << c.code.toStdString();
        EXPECT_DOUBLE_EQ(row.toDouble(0), c.rate) << c.code.toStdString();
        EXPECT_DOUBLE_EQ(row.toDouble(1), c.topCost) << c.code.toStdString();
    }

    // A list the user emptied is never seeded again.
    db.exec(u"DELETE FROM POS_Trade"_s);
    UpgradeSchema(db);
    EXPECT_EQ(count(u"SELECT count(*) FROM POS_Trade"_s), 0);
}

TEST_F(TemplateDatabase, OldSwipesGetTheirTerminalsFee)
{
    // Older terminals store Rate as a fraction (0.0078) and TopCost as a cap, where 0 or NULL
    // means no cap.
    db.exec(u"CREATE TABLE PosInfo (PosID INTEGER PRIMARY KEY AUTOINCREMENT, PosName TEXT, PosCode TEXT, Rate REAL,"
            " AddDate TEXT, Remark TEXT, TopCost REAL);"
            "ALTER TABLE Balance ADD COLUMN PosID INTEGER;"
            "INSERT INTO PosInfo (PosID, Rate, TopCost) VALUES (1, 0.0078, 26), (2, 0.0078, 0), (3, 0.0078, NULL);"_s);
    const struct {
        int posId;
        double money;
        std::optional<double> totalRate;
    } cases[] = {
        {1, 5000, 26}, {1, 1000, 7.8}, {1, 3333.34, 26}, {2, 5000, 39}, {3, 5000, 39}, {99, 5000, std::nullopt},
        {0, 5000, std::nullopt},
    };
    for (const auto &c : cases)
        db.prepare(u"INSERT INTO Balance (CardID, PosID, Money) VALUES (1, ?, ?)"_s).bindAll(c.posId, c.money).run();

    UpgradeSchema(db);

    Statement rows = db.prepare(u"SELECT PosID, Rate, TotalRate FROM Balance ORDER BY BalanceID"_s);
    for (const auto &c : cases) {
        ASSERT_TRUE(rows.step());
        if (c.totalRate) {
            EXPECT_DOUBLE_EQ(rows.toDouble(1), 0.0078) << c.posId;
            // Compared as Money, so the products are judged at money precision and not as raw
            // doubles.
            EXPECT_EQ(rows.toMoney(2), Money::fromDouble(*c.totalRate)) << c.posId << " " << c.money;
        } else {
            // A swipe whose terminal is missing keeps both Rate and TotalRate NULL.
            EXPECT_TRUE(rows.isNull(1)) << c.posId;
            EXPECT_TRUE(rows.isNull(2)) << c.posId;
        }
    }
}

TEST_F(TemplateDatabase, StatementAmountIsFilledOnce)
{
    db.exec(u"INSERT INTO BillInfo (CardID, BillYear, BillMonth, Money1) VALUES (1, 2024, 3, 123.45)"_s);
    // BillAmount is copied from Money1 on the first run.
    UpgradeSchema(db);
    Statement amount = db.prepare(u"SELECT BillAmount FROM BillInfo"_s);
    ASSERT_TRUE(amount.step());
    EXPECT_EQ(amount.toMoney(0), Money::fromDouble(123.45));

    db.exec(u"UPDATE BillInfo SET Money1 = 1"_s);
    // A second run does not copy again after Money1 changes, so BillAmount keeps 123.45.
    UpgradeSchema(db);
    Statement again = db.prepare(u"SELECT BillAmount FROM BillInfo"_s);
    ASSERT_TRUE(again.step());
    EXPECT_EQ(again.toMoney(0), Money::fromDouble(123.45));
}

// A file with statements and a statement installment from before minimum payments: February's
// 1,200 has 900 in three installments, March is stated, April and May are not.
TEST_F(TemplateDatabase, StatementsGetTheirMinimumPaymentAndOnlyUnstatedInstallmentsAreBilled)
{
    db.exec(u"ALTER TABLE BillInfo ADD COLUMN LastArreras REAL; ALTER TABLE BillInfo ADD COLUMN InstallmentDate TEXT;"
            "ALTER TABLE BillInfo ADD COLUMN InstalmentAmount REAL; ALTER TABLE BillInfo ADD COLUMN InstalmentTimes INTEGER;"
            "ALTER TABLE BillInfo ADD COLUMN Charge REAL; ALTER TABLE BillInfo ADD COLUMN IsOnePay INTEGER;"
            "ALTER TABLE BillInfo ADD COLUMN EarlyReplyment REAL; ALTER TABLE BillInfo ADD COLUMN BillAmount REAL;"
            "ALTER TABLE BillInfo ADD COLUMN BillShouldPay REAL;"
            "CREATE TABLE BillInstallmentDetail (DetailID INTEGER PRIMARY KEY AUTOINCREMENT, InstallmentDate TEXT,"
            " CardID INTEGER, BillID INTEGER, InstallmentNo INTEGER, PayAmount REAL, IsPay INTEGER, PayDate TEXT,"
            " RealPayDate TEXT, Remark TEXT);"
            "INSERT INTO CreditCardInfo (CardID, CardName, MoneyType1, Overdraft, StatementDay, IsMonthEnd, PayDay)"
            " VALUES (1, 'A', 1, 10000, 15, 0, 5);"
            "INSERT INTO BillInfo (BillID, CardID, BillYear, BillMonth, StartDate, EndDate, Money1, LastArreras,"
            " InstalmentAmount, Retain) VALUES"
            " (1, 1, 2024, 2, '2024-01-15 00:00:00', '2024-02-14 00:00:00', 1200, 0, 900, 300),"
            " (2, 1, 2024, 3, '2024-02-15 00:00:00', '2024-03-14 00:00:00', 500, 300, NULL, 800);"
            "INSERT INTO Balance (CardID, BalanceDate, Money, MoneyType) VALUES"
            " (1, '2024-02-01 10:00:00', 1200, 1), (1, '2024-03-01 10:00:00', 500, 1);"
            "INSERT INTO BillInstallmentDetail (CardID, BillID, InstallmentNo, PayAmount, IsPay) VALUES"
            " (1, 1, 1, 300, 0), (1, 1, 2, 300, 0), (1, 1, 3, 300, 0)"_s);

    UpgradeSchema(db);

    // The minimum payments are a tenth of each Retain here: 300 gives 30 and 800 gives 80. Retain
    // itself is left unchanged.
    EXPECT_EQ(texts(u"SELECT MinPayment FROM BillInfo ORDER BY BillID"_s), (QStringList{u"30.0"_s, u"80.0"_s}));
    EXPECT_EQ(texts(u"SELECT Retain FROM BillInfo ORDER BY BillID"_s), (QStringList{u"300.0"_s, u"800.0"_s}));
    // Installment 1 is marked 0 and installments 2 and 3 are marked 1.
    EXPECT_EQ(texts(u"SELECT InStatement FROM BillInstallmentDetail ORDER BY InstallmentNo"_s),
              (QStringList{u"0"_s, u"1"_s, u"1"_s}));
    EXPECT_TRUE(db.columnExists(u"CreditCardInfo"_s, u"MinPaymentPercent"_s));

    // Rebuilt, March keeps its figures; April, stated now, bills the second installment.
    Ledger ledger(db);
    // Rebuilding March must keep its Retain of 800. April has no swipes in its period, and its
    // 1100 is March's 800 plus the second 300 installment.
    ledger.CreateBill(1, 2024, 3);
    ledger.CreateBill(1, 2024, 4);
    EXPECT_EQ(texts(u"SELECT Retain FROM BillInfo ORDER BY BillID"_s),
              (QStringList{u"300.0"_s, u"800.0"_s, u"1100.0"_s}));
}

TEST_F(TemplateDatabase, AFailingStepLeavesTheFileAsItWas)
{
    // A view in the way of a table the upgrade creates makes that step fail halfway through.
    db.exec(u"CREATE VIEW POS_Trade AS SELECT 1 AS TradeID"_s);
    const auto schema = [this] { return texts(u"SELECT sql FROM sqlite_master ORDER BY name"_s); };
    const QStringList before = schema();
    // Closed so that DataModule opens the file on its own connection.
    db.close();

    DataModule data;
    const auto result = data.ConnectDatabase(path());
    EXPECT_FALSE(result.connected);
    EXPECT_EQ(result.message, u"数据库无法连接!"_s);
    // ConnectDatabase reports the upgrade failure as a fixed message, with the failing table named
    // in detail.
    EXPECT_TRUE(result.detail.contains(u"POS_Trade"_s)) << result.detail.toStdString();

    // Reopened on the fixture's connection to compare the schema with the snapshot taken before
    // the failure.
    db.open(path(), databaseKey());
    EXPECT_EQ(schema(), before);
    EXPECT_FALSE(db.tableExists(u"InstallmentPlan"_s));
    // Steps that would have come before the failure also left nothing behind: no InstallmentPlan
    // table and no day rows, so the whole upgrade was undone.
    EXPECT_EQ(count(u"SELECT count(*) FROM DaysDic WHERE DayID > 100"_s), 0);
}

TEST_F(TemplateDatabase, DuplicateBindingsGoAndCannotComeBack)
{
    // The pair (1, 7) appears at IDs 1, 2 and 5, while IDs 3 and 4 are distinct pairs.
    db.exec(u"CREATE TABLE SavingsCard_POS (ID INTEGER PRIMARY KEY AUTOINCREMENT, CardID INTEGER, POSID INTEGER,"
            " AddDate TEXT, Remark TEXT);"
            "INSERT INTO SavingsCard_POS (ID, CardID, POSID) VALUES (1, 1, 7), (2, 1, 7), (3, 2, 7), (4, 1, 8), (5, 1, 7)"_s);
    UpgradeSchema(db);

    QList<qint64> kept;
    Statement rows = db.prepare(u"SELECT ID FROM SavingsCard_POS ORDER BY ID"_s);
    while (rows.step())
        kept << rows.toInt(0);
    // The lowest ID of each duplicate pair is kept, so 2 and 5 go.
    EXPECT_EQ(kept, (QList<qint64>{1, 3, 4}));
    // A new (1, 7) is now rejected while a new pair is accepted, so the upgrade leaves the pair
    // enforced as unique.
    EXPECT_THROW(db.exec(u"INSERT INTO SavingsCard_POS (CardID, POSID) VALUES (1, 7)"_s), DatabaseError);
    db.exec(u"INSERT INTO SavingsCard_POS (CardID, POSID) VALUES (3, 7)"_s);

    const int before = totalChanges();
    UpgradeSchema(db);
    // A second run deletes and adds nothing.
    EXPECT_EQ(totalChanges(), before);
}

TEST_F(TemplateDatabase, NarrowCardDateIndexIsWidenedOnce)
{
    db.exec(u"CREATE INDEX IX_Balance_Card_Date ON Balance (CardID, BalanceDate)"_s);
    UpgradeSchema(db);
    // Column 2 of index_info is the column name. The two-column index gains MoneyType and Money.
    EXPECT_EQ(texts(u"PRAGMA index_info(IX_Balance_Card_Date)"_s, 2),
              (QStringList{u"CardID"_s, u"BalanceDate"_s, u"MoneyType"_s, u"Money"_s}));

    const qint64 schemaVersion = count(u"PRAGMA schema_version"_s);
    // Once widened, the index is left alone, so the schema version stays the same.
    UpgradeSchema(db);
    EXPECT_EQ(count(u"PRAGMA schema_version"_s), schemaVersion);
}
