#include "upgrade.h"

#include "database.h"
#include "ledger/ledger.h"
#include "ledger/figures.h"
#include "posindustries.h"

#include <QHash>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

// `columns` in the program's column types (Dialect::columnDefinitions). True when it made the table.
bool createTableWhenMissing(Database &db, const QString &table, const QString &columns)
{
    if (db.tableExists(table))
        return false;
    db.exec(u"CREATE TABLE "_s + table + u" ("_s + db.dialect().columnDefinitions(columns) + u')');
    return true;
}

// SQLite adds one column per statement. The group is added when its test column is missing (by
// default its first), skipping any of its columns a damaged earlier run may have left.
bool addColumnsWhenMissing(Database &db, const QString &table, const QStringList &definitions,
                           QString testColumn = {})
{
    if (testColumn.isEmpty())
        testColumn = definitions.constFirst().section(u' ', 0, 0);
    if (db.columnExists(table, testColumn))
        return false;
    const QStringList existing = db.columnNames(table);
    for (const QString &definition : definitions) {
        if (!existing.contains(definition.section(u' ', 0, 0), Qt::CaseInsensitive))
            db.exec(u"ALTER TABLE "_s + table + u" ADD COLUMN "_s + db.dialect().columnDefinitions(definition));
    }
    return true;
}

void seedDays(Database &db, int first, int last)
{
    Statement insert = db.prepare(u"INSERT INTO DaysDic (DayID, DayName, OrderNo) VALUES (?, ?, ?)"_s);
    for (int dayId = first; dayId <= last; ++dayId) {
        insert.reset();
        insert.bindAll(dayId, u"帐单日后"_s + QString::number(dayId - 100) + u"天"_s, dayId).run();
    }
}

void seedPosIndustries(Database &db)
{
    Statement insert = db.prepare(
            u"INSERT INTO POS_Trade (TradeCode, TradeName, Rate, TopCost) VALUES (?, ?, ?, ?)"_s);
    for (const PosIndustry &industry : posIndustries()) {
        insert.reset();
        insert.bindAll(QString::fromUtf16(industry.code), QString::fromUtf16(industry.name),
                       industry.ratePercent, industry.topCost)
                .run();
    }
}

// Gives swipes the fee of their terminal: every swipe, or (`onlyMissing`) those stored without one.
void fillTransactionFees(Database &db, bool onlyMissing)
{
    struct Terminal
    {
        double rate;
        std::optional<Money> topCost;
    };
    QHash<qint64, Terminal> terminals;
    Statement terminalRows = db.prepare(u"SELECT PosID, Rate, TopCost FROM PosInfo"_s);
    while (terminalRows.step())
        terminals.insert(terminalRows.toInt(0), {terminalRows.toDouble(1), terminalRows.toOptionalMoney(u"TopCost"_s)});

    Statement swipes = db.prepare(onlyMissing ? u"SELECT BalanceID, PosID, Money FROM Balance WHERE PosID > 0 AND TotalRate IS NULL"_s
                                              : u"SELECT BalanceID, PosID, Money FROM Balance WHERE PosID > 0"_s);
    Statement update = db.prepare(u"UPDATE Balance SET Rate = ?, TotalRate = ? WHERE BalanceID = ?"_s);
    while (swipes.step()) {
        const auto terminal = terminals.constFind(swipes.toInt(1));
        if (terminal == terminals.cend())
            continue;
        const Money fee = Figures::posFee(swipes.toMoney(2), terminal->rate, terminal->topCost);
        update.reset();
        update.bindAll(terminal->rate, fee, swipes.toInt(0)).run();
    }
}

// Fees stored with four decimals before the fee rule settled on cents get the cents the register
// showed and printed for them.
void roundStoredFees(Database &db)
{
    Statement fees = db.prepare(u"SELECT BalanceID, TotalRate FROM Balance WHERE TotalRate IS NOT NULL"_s);
    Statement update = db.prepare(u"UPDATE Balance SET TotalRate = ? WHERE BalanceID = ?"_s);
    while (fees.step()) {
        const Money stored = fees.toMoney(1);
        const Money cents = stored.rounded(2);
        if (cents == stored)
            continue;
        update.reset();
        update.bindAll(cents, fees.toInt(0)).run();
    }
}

// The statement sums read a card's period from the index alone; an older file has the narrow one.
void widenCardDateIndex(Database &db)
{
    const qsizetype columns = db.indexColumns(u"IX_Balance_Card_Date"_s).size();
    if (columns > 0 && columns < 4)
        db.exec(u"DROP INDEX IX_Balance_Card_Date"_s);
}

void createIndexes(Database &db)
{
    // A server locks the table against writers before it sees that the index is there already: seats
    // opening while others write would deadlock, so it is asked first.
    const auto create = [&db](const QString &name, const QString &on) {
        if (db.isServer() && !db.indexColumns(name).isEmpty())
            return;
        db.exec(u"CREATE INDEX IF NOT EXISTS "_s + name + u" ON "_s + on);
    };
    // A file that cannot be written opens without the later indexes: they only make reading faster.
    const bool writable = !db.isReadOnly();
    if (writable)
        widenCardDateIndex(db);
    create(u"IX_Balance_Card_Date"_s, u"Balance (CardID, BalanceDate, MoneyType, Money)"_s);
    create(u"IX_Balance_Oper_PriKey"_s, u"Balance (OperType, PriKey)"_s);
    // A list sorted by date pages along these only where they keep NULL dates first, as the lists
    // order them; one made before without (on a server) is made again.
    const QString dateColumn = db.dialect().sortIndexColumn(u"BalanceDate"_s);
    const auto createDateIndex = [&](const QString &name, const QString &columns) {
        if (writable && !db.indexColumns(name).isEmpty() && !db.dialect().sortsLikeSortTerm(db, name))
            db.exec(u"DROP INDEX "_s + name);
        create(name, u"Balance ("_s + columns + u')');
    };
    createDateIndex(u"IX_Balance_Date"_s, dateColumn);
    create(u"IX_Balance_Card_Integral"_s, u"Balance (CardID, Integral)"_s);
    create(u"IX_BillInfo_Card_Month"_s, u"BillInfo (CardID, BillYear, BillMonth)"_s);
    create(u"IX_RepaymentDetail_Bill"_s, u"RepaymentDetail (BillID)"_s);
    create(u"IX_IntegralChange_Card"_s, u"IntegralChange (CardID)"_s);
    create(u"IX_InstallmentPlan_Card"_s, u"InstallmentPlan (CardID)"_s);
    create(u"IX_BillInstallmentDetail_Bill"_s, u"BillInstallmentDetail (BillID)"_s);
    if (!writable)
        return;
    // A description search over every row walks these in key order or in date order instead of the
    // whole rows.
    create(u"IX_Balance_Key_Title"_s, u"Balance (BalanceID, Title)"_s);
    createDateIndex(u"IX_Balance_Date_Title"_s, dateColumn + u", BalanceID, Title"_s);
    // The statistics sum amounts straight from these, never from the wide Balance rows. The one by
    // category starts as IX_Balance_Type did, which it replaces.
    db.exec(u"DROP INDEX IF EXISTS IX_Balance_Type"_s);
    create(u"IX_Balance_Card_Money"_s, u"Balance (CardID, MoneyType, BalanceDate, Money)"_s);
    create(u"IX_Balance_Type_Money"_s, u"Balance (BalanceTypeID, MoneyType, BalanceDate, Money)"_s);
    create(u"IX_Balance_Pos_Money"_s, u"Balance (PosID, BalanceDate, Money, TotalRate)"_s);
    // A statement finds its fees without reading the card's other rows.
    create(u"IX_Balance_Card_Type"_s, u"Balance (CardID, BalanceTypeID, BalanceDate)"_s);
}

} // namespace

void UpgradeSchema(Database &db)
{
    Transaction transaction(db);

    // 1
    createTableWhenMissing(db, u"InstallmentPlan"_s,
            u"PlanID KEY, PlanDate DATE, CardID INTEGER, TotalMoney MONEY,"
            " Charge MONEY, IsOnePay INTEGER, Times INTEGER, MoneyType INTEGER, BalanceTypeID INTEGER,"
            " IntegralTimes INTEGER, EndDate DATE, AddDate DATE, LastDate DATE, Title TEXT, Remark TEXT"_s);
    // 2
    if (!db.hasRow(u"SELECT 1 FROM DaysDic WHERE DayID > 100"_s))
        seedDays(db, 120, 130);
    // 3
    createTableWhenMissing(db, u"CustomerInfo"_s,
            u"CustomerID KEY, CustomerName TEXT, Sex TEXT, BirthDay TEXT,"
            " IDCard TEXT, BankName TEXT, CardNo TEXT, CardVerificationCode TEXT, QueryPass TEXT,"
            " ChargePass TEXT, CardDate TEXT, CardExpirationDate TEXT, BillDate INTEGER, PayDate INTEGER,"
            " RepaymentAccount TEXT, AmountOfCard MONEY, TheTemporaryLimit MONEY, MobilePhone TEXT,"
            " HomeAddress TEXT, HomePhone TEXT, CorpName TEXT, CorpAddress TEXT, CorpPhone TEXT,"
            " ContactMan1 TEXT, ContactMan1Phone TEXT, ContactMan2 TEXT, ContactMan2Phone TEXT, Email TEXT,"
            " QQ TEXT, Introducer TEXT, Operator TEXT, Remark TEXT"_s);
    // 4
    addColumnsWhenMissing(db, u"BillInfo"_s, {u"Times INTEGER"_s});
    // 5
    createTableWhenMissing(db, u"PosInfo"_s,
            u"PosID KEY, PosName TEXT, PosCode TEXT, Rate REAL, AddDate DATE,"
            " Remark TEXT"_s);
    // 6
    addColumnsWhenMissing(db, u"Balance"_s, {u"PosID INTEGER"_s});
    // 7
    if (!db.hasRow(u"SELECT 1 FROM DaysDic WHERE DayID = 115"_s))
        seedDays(db, 115, 119);
    // 8
    addColumnsWhenMissing(db, u"CustomerInfo"_s, {u"ResidentialAddress TEXT"_s, u"IDCardExpirationDate TEXT"_s});
    // 9
    addColumnsWhenMissing(db, u"CreditCardInfo"_s, {u"StartConsumeMoney MONEY"_s});
    // 10
    addColumnsWhenMissing(db, u"PosInfo"_s, {u"TopCost MONEY"_s});
    // 11
    if (createTableWhenMissing(db, u"ReportType"_s,
                               u"RecordID KEY, ReportTypeID INTEGER, ParentReportTypeID INTEGER, ReportTypeName TEXT,"
                               " ReportContent BYTES, DefaultReport INTEGER, TwoTypeID INTEGER, OrderNo INTEGER,"
                               " Remark TEXT"_s)) {
        createTableWhenMissing(db, u"ReportList"_s,
                u"ReportID KEY, ReportTypeID INTEGER, TwoTypeID INTEGER,"
                " ReportName TEXT, ReportFilePath TEXT, AddDate DATE, ReportContent BYTES, IsDefault INTEGER,"
                " OrderNo INTEGER, PrintRowCount INTEGER, Remark TEXT"_s);
        db.exec(u"INSERT INTO ReportType (ReportTypeID, ParentReportTypeID, TwoTypeID, OrderNo, ReportTypeName)"
                " VALUES (2, 2, 2, 8, '销售提货出库报表')"_s);
    }
    // 12
    addColumnsWhenMissing(db, u"Balance"_s, {u"Remark2 TEXT"_s});
    // 13
    createTableWhenMissing(db, u"SavingsCard"_s,
            u"CardID KEY, Owner TEXT, CardName TEXT, BankName TEXT, CardNo TEXT,"
            " BankID INTEGER, AddDate DATE, Remark TEXT"_s);
    // 14
    createTableWhenMissing(db, u"SavingsCard_POS"_s,
            u"ID KEY, CardID INTEGER, POSID INTEGER, AddDate DATE, Remark TEXT"_s);
    // 15: seeded only right after creation, so a list the user emptied stays empty.
    if (createTableWhenMissing(db, u"POS_Trade"_s,
                               u"TradeID KEY, TradeCode TEXT, TradeName TEXT, Rate REAL, TopCost MONEY, Remark TEXT"_s)) {
        seedPosIndustries(db);
    }
    // 16
    addColumnsWhenMissing(db, u"PosInfo"_s,
            {u"TradeID INTEGER"_s, u"MCCID TEXT"_s, u"BillOrg TEXT"_s, u"PosPrice MONEY"_s, u"Legal TEXT"_s,
             u"UserDate TEXT"_s, u"State INTEGER"_s});
    // 17
    addColumnsWhenMissing(db, u"CreditCardInfo"_s, {u"TempOverdraft MONEY"_s});
    // 18
    addColumnsWhenMissing(db, u"CreditCardInfo"_s, {u"TempOverdraftDate DATE"_s});
    // 19
    if (addColumnsWhenMissing(db, u"Balance"_s, {u"Rate REAL"_s, u"TotalRate MONEY"_s})) {
        fillTransactionFees(db, false);
        db.exec(u"UPDATE POS_Trade SET Rate = 0.6, TopCost = NULL"_s);
    }
    // 20
    if (addColumnsWhenMissing(db, u"BillInfo"_s,
                              {u"LastArreras MONEY"_s, u"InstallmentDate DATE"_s, u"InstalmentAmount MONEY"_s,
                               u"InstalmentTimes INTEGER"_s, u"Charge MONEY"_s, u"IsOnePay INTEGER"_s,
                               u"EarlyReplyment MONEY"_s, u"BillAmount MONEY"_s, u"BillShouldPay MONEY"_s},
                              u"InstalmentAmount"_s)) {
        db.exec(u"UPDATE BillInfo SET BillAmount = Money1"_s);
    }
    // 21
    createTableWhenMissing(db, u"BillInstallmentDetail"_s,
            u"DetailID KEY, InstallmentDate DATE, CardID INTEGER, BillID INTEGER,"
            " InstallmentNo INTEGER, PayAmount MONEY, IsPay INTEGER, PayDate DATE, RealPayDate DATE, Remark TEXT"_s);
    // 22
    addColumnsWhenMissing(db, u"Balance"_s, {u"ShouldReceive MONEY"_s, u"RealReceive MONEY"_s, u"Profits MONEY"_s});
    // 23: the yearly swipe count a card should reach; empty means no target.
    addColumnsWhenMissing(db, u"CreditCardInfo"_s, {u"YearTimesTarget INTEGER"_s});
    // 24: statements carry their minimum payment (the card's percentage, empty = 10), and statement
    // installments are billed month by month. Schedules made before are billed only for the months
    // not yet stated, so the stored statements keep their figures.
    addColumnsWhenMissing(db, u"CreditCardInfo"_s, {u"MinPaymentPercent REAL"_s});
    if (addColumnsWhenMissing(db, u"BillInstallmentDetail"_s, {u"InStatement INTEGER"_s})) {
        db.exec(u"UPDATE BillInstallmentDetail SET InStatement = CASE WHEN EXISTS (SELECT 1 FROM BillInfo o"
                " WHERE o.BillID = BillInstallmentDetail.BillID AND o.BillYear * 12 + o.BillMonth"
                " + BillInstallmentDetail.InstallmentNo > (SELECT MAX(b.BillYear * 12 + b.BillMonth) FROM BillInfo b"
                " WHERE b.CardID = o.CardID)) THEN 1 ELSE 0 END"_s);
    }
    if (addColumnsWhenMissing(db, u"BillInfo"_s, {u"MinPayment MONEY"_s}))
        Ledger(db).fillMinimumPayments();

    // 25: a terminal taken out of use (停用) keeps its transactions and its place in the statistics.
    addColumnsWhenMissing(db, u"PosInfo"_s, {u"IsRetired INTEGER"_s});

    // A terminal is bound to a savings card at most once; duplicates stored before go first.
    if (db.indexColumns(u"UX_SavingsCard_POS_Card_Pos"_s).isEmpty()) {
        db.exec(u"DELETE FROM SavingsCard_POS WHERE ID NOT IN (SELECT MIN(ID) FROM SavingsCard_POS GROUP BY CardID, POSID);"
                "CREATE UNIQUE INDEX UX_SavingsCard_POS_Card_Pos ON SavingsCard_POS (CardID, POSID)"_s);
    }

    // 26: fees in whole cents, and a fee for every swipe through a known terminal. Data alone changes,
    // so a mark row says the step is done. A file that cannot be written keeps its fees as they are.
    if (!db.isReadOnly()) {
        createTableWhenMissing(db, u"UpgradeMark"_s, u"Name TEXT PRIMARY KEY"_s);
        if (!db.hasRow(u"SELECT 1 FROM UpgradeMark WHERE Name = ?"_s, u"FeesInCents"_s)) {
            fillTransactionFees(db, true);
            roundStoredFees(db);
            db.prepare(u"INSERT INTO UpgradeMark (Name) VALUES (?)"_s).bindAll(u"FeesInCents"_s).run();
        }
    }

    createIndexes(db);
    transaction.commit();
}
