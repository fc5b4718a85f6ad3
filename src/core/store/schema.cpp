/*
 * Builds the starting database: each table in BaseTables is created from its column list, which
 * the open database's dialect turns into its own SQL, and is then filled with fixed lookup rows
 * for days, currencies, banks and categories. create does all of this inside one Transaction and
 * commits only after the last insert. createOnServer first refuses a server schema that already
 * has tables, then runs create and UpgradeSchema. writeFile removes any file at the path, opens a
 * new one with databaseKey(), and builds the tables there without upgrading.
 */
#include "schema.h"

#include "database.h"
#include "dbkey.h"
#include "pgdialect.h"
#include "upgrade.h"

#include <QFile>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

// One table to create, with its column list written in the program's own column words.
struct BaseTable
{
    QString name;
    QString columns; // in the program's column types (Dialect::columnDefinitions)
};

// Types follow the program's mapping: AutoNumber → KEY; Long, Short → INTEGER; Double → REAL;
// Currency → MONEY; DateTime → DATE ("yyyy-MM-dd HH:mm:ss" in the file); Text(n) → TEXT; Blob → BYTES.
const QList<BaseTable> BaseTables = {
    {u"CreditCardInfo"_s, u"CardID KEY, CardName TEXT, CardNo TEXT,"
    " Owner TEXT, BankID INTEGER, BankName TEXT, MoneyType1 INTEGER, MoneyType2 INTEGER, SendDate DATE,"
    " UsefulLife TEXT, Overdraft MONEY, CashMoney MONEY, StatementDay INTEGER, IsMonthEnd INTEGER,"
    " PayDay INTEGER, ConsumePass TEXT, QueryPass TEXT, Remark TEXT, IsLogout INTEGER,"
    " StartIntegral INTEGER, Integral INTEGER, Balance MONEY, ThisYearTimes INTEGER, LastBillTime INTEGER"_s},

    {u"Balance"_s, u"BalanceID KEY, CardID INTEGER, Type INTEGER,"
    " BalanceDate DATE, RecordDate DATE, AddDate DATE, BalanceTypeID INTEGER, Title TEXT, Money MONEY,"
    " MoneyType INTEGER, Owner TEXT, CardOwner TEXT, BankName TEXT, CardNo TEXT, Rest MONEY,"
    " IntegralTimes INTEGER, Integral INTEGER, OperType INTEGER, PriKey INTEGER, Remark TEXT,"
    " AccountBalance MONEY, TotalBalance MONEY, SortNum INTEGER, Flag INTEGER, UserNum INTEGER,"
    " RecordType INTEGER, HasDetail INTEGER, ProjectID INTEGER, FlagColor TEXT, SwingCardMan TEXT"_s},

    {u"BillInfo"_s, u"BillID KEY, CardID INTEGER, BillYear INTEGER,"
    " BillMonth INTEGER, StartDate DATE, EndDate DATE, BillDate DATE, PayDate DATE, Money1 MONEY,"
    " Money2 MONEY, AlreadyPay MONEY, Retain MONEY, IsPub INTEGER, IsPay INTEGER, Remark TEXT"_s},

    {u"RepaymentDetail"_s, u"ID KEY, BillID INTEGER, ReplyDate DATE,"
    " ReplyMoney MONEY, ReplyMan TEXT, Remark TEXT, UserNum INTEGER"_s},

    {u"IntegralChange"_s, u"ChangeID KEY, CardID INTEGER,"
    " ChangeDate DATE, GoodsName TEXT, Integral INTEGER, AddDate DATE, Remark TEXT"_s},

    {u"BalanceType"_s, u"BalanceTypeID KEY, BalanceTypeName TEXT,"
    " ParentBalanceTypeID INTEGER, Type INTEGER, SortNum INTEGER, IsStat INTEGER, IsSystemType INTEGER,"
    " Remark TEXT"_s},

    {u"MoneyType"_s, u"MoneyTypeID KEY, MoneyTypeName TEXT, Rate REAL,"
    " Remark TEXT"_s},

    {u"BankInfo"_s, u"BankID KEY, BankName TEXT, SortNum REAL,"
    " Remark TEXT"_s},

    {u"DaysDic"_s, u"DayID INTEGER PRIMARY KEY, DayName TEXT, OrderNo INTEGER"_s},

    {u"SwingCardMan"_s, u"ManID KEY, ManName TEXT"_s},

    {u"UserInfo"_s, u"UserID KEY, UserName TEXT, LoginName TEXT,"
    " PassWord TEXT, IsValid INTEGER, DeptID INTEGER, UserType INTEGER"_s},

    {u"NoteType"_s, u"TypeID KEY, ParentTypeID INTEGER, TypeName TEXT,"
    " UserNum INTEGER, PassWord TEXT"_s},

    {u"NoteMain"_s, u"NoteID KEY, NoteTypeID INTEGER, Subject TEXT,"
    " NoteDate DATE, Property TEXT, Content BYTES, OrderNum INTEGER, Remark TEXT"_s},

    {u"EmpInfo"_s, u"UserID KEY, UserName TEXT, Remark TEXT"_s},
};

// MoneyType rows, inserted in this order by insertNames, each with Rate 1 and an empty remark.
const QStringList Currencies = {
    u"人民币"_s, u"美元"_s, u"港币"_s, u"欧元"_s, u"日元"_s, u"英镑"_s, u"澳门元"_s, u"新台币"_s,
};

// BankInfo rows, inserted in this order with an empty remark and no SortNum.
const QStringList Banks = {
    u"中国工商银行"_s, u"中国农业银行"_s, u"中国银行"_s, u"中国建设银行"_s, u"交通银行"_s,
    u"中国邮政储蓄银行"_s, u"招商银行"_s, u"中信银行"_s, u"中国光大银行"_s, u"华夏银行"_s,
    u"中国民生银行"_s, u"广发银行"_s, u"平安银行"_s, u"兴业银行"_s, u"上海浦东发展银行"_s,
    u"浙商银行"_s, u"渤海银行"_s, u"恒丰银行"_s, u"北京银行"_s, u"上海银行"_s, u"江苏银行"_s,
    u"宁波银行"_s, u"南京银行"_s, u"杭州银行"_s,
};

// Built-in categories: the card user's everyday spending, and the two kinds of money coming back.
struct Category
{
    QString name;
    // 2 marks a spending category and 1 a kind of money coming back, as Categories uses them.
    int type;
};

// Inserted in list order, so SortNum follows this list: the first entry gets 1 and the last gets
// 21.
const QList<Category> Categories = {
    {u"餐饮美食"_s, 2}, {u"超市购物"_s, 2}, {u"服饰美容"_s, 2}, {u"日用百货"_s, 2},
    {u"数码家电"_s, 2}, {u"交通出行"_s, 2}, {u"汽车加油"_s, 2}, {u"住房物业"_s, 2},
    {u"水电燃气"_s, 2}, {u"通讯话费"_s, 2}, {u"医疗健康"_s, 2}, {u"教育培训"_s, 2},
    {u"休闲娱乐"_s, 2}, {u"旅游酒店"_s, 2}, {u"网上购物"_s, 2}, {u"POS刷卡"_s, 2},
    {u"取现"_s, 2}, {u"年费利息"_s, 2}, {u"其他支出"_s, 2},
    {u"还款"_s, 1}, {u"退款"_s, 1},
};

// Fills DaysDic with the day-of-month choices: IDs 1 to 31 use their own number as OrderNo, and
// the month-end row takes ID 0 with OrderNo 99.
void insertDays(Database &db)
{
    // DaysDic declares a plain INTEGER PRIMARY KEY rather than KEY, so every DayID is bound here
    // and none is generated.
    Statement insert = db.prepare(u"INSERT INTO DaysDic (DayID, DayName, OrderNo) VALUES (?, ?, ?)"_s);
    // Month end sorts after the 31st in the choices.
    insert.bindAll(0, u"每月最后一天"_s, 99).run();
    for (int day = 1; day <= 31; ++day) {
        // Reset before each rebinding so that the one prepared statement, already run once for
        // month end, can run again.
        insert.reset();
        // For example, day 5 inserts (5, "每月5日", 5).
        insert.bindAll(day, u"每月"_s + QString::number(day) + u"日"_s, day).run();
    }
}

// Runs the prepared sql once for each name, in list order; its single placeholder receives the
// name.
void insertNames(Database &db, const QString &sql, const QStringList &names)
{
    Statement insert = db.prepare(sql);
    for (const QString &name : names) {
        insert.reset();
        insert.bindAll(name).run();
    }
}

void insertCategories(Database &db)
{
    // Every category gets parent 0, IsStat 1, IsSystemType 1 and an empty remark; only the name,
    // type and sort number change from row to row.
    Statement insert = db.prepare(
            u"INSERT INTO BalanceType (BalanceTypeName, ParentBalanceTypeID, Type, SortNum, IsStat,"
            " IsSystemType, Remark) VALUES (?, 0, ?, ?, 1, 1, '')"_s);
    int sortNum = 0;
    for (const Category &category : Categories) {
        insert.reset();
        // The pre-increment numbers rows from 1: the first category gets SortNum 1 and "还款", the
        // twentieth, gets 20.
        insert.bindAll(category.name, category.type, ++sortNum).run();
    }
}

} // namespace

namespace TemplateSchema {

// The statements carry no IF NOT EXISTS, so none of these tables may exist yet.
void create(Database &db)
{
    Transaction transaction(db);
    // The collation statement runs only on a server database, before any table is created.
    if (db.isServer())
        db.exec(PgDialect::createPinyinCollation());
    for (const BaseTable &table : BaseTables)
        db.exec(u"CREATE TABLE "_s + table.name + u" ("_s + db.dialect().columnDefinitions(table.columns) + u')');
    insertDays(db);
    insertNames(db, u"INSERT INTO MoneyType (MoneyTypeName, Rate, Remark) VALUES (?, 1, '')"_s, Currencies);
    insertNames(db, u"INSERT INTO BankInfo (BankName, Remark) VALUES (?, '')"_s, Banks);
    insertCategories(db);
    transaction.commit();
}

void createOnServer(Database &db)
{
    // Any table in the connection's current schema blocks creation, whether it belongs to this
    // program or not; tables in other schemas are not checked.
    if (db.hasRow(u"SELECT 1 FROM information_schema.tables WHERE table_schema = current_schema()"_s))
        throw DatabaseError(NotEmptyServerMessage);
    create(db);
    // Runs after create has committed and brings the base tables to their full shape, the same way
    // older databases are upgraded.
    UpgradeSchema(db);
}

void writeFile(const QString &path)
{
    // Removing the file first means open starts a new file instead of reusing one that already
    // holds tables.
    QFile::remove(path);
    Database db;
    // No UpgradeSchema follows, so the file keeps the base shape, and UpgradeSchema later
    // completes every database made from it.
    db.open(path, databaseKey(), true);
    create(db);
}

} // namespace TemplateSchema
