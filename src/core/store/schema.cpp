#include "schema.h"

#include "database.h"
#include "dbkey.h"

#include <QFile>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

// Types follow the program's mapping: AutoNumber → INTEGER PRIMARY KEY AUTOINCREMENT; Long, Short →
// INTEGER; Double, Currency → REAL; DateTime → TEXT "yyyy-MM-dd HH:mm:ss"; Text(n) → TEXT; Blob → BLOB.
const QStringList BaseTables = {
    u"CREATE TABLE CreditCardInfo (CardID INTEGER PRIMARY KEY AUTOINCREMENT, CardName TEXT, CardNo TEXT,"
    " Owner TEXT, BankID INTEGER, BankName TEXT, MoneyType1 INTEGER, MoneyType2 INTEGER, SendDate TEXT,"
    " UsefulLife TEXT, Overdraft REAL, CashMoney REAL, StatementDay INTEGER, IsMonthEnd INTEGER,"
    " PayDay INTEGER, ConsumePass TEXT, QueryPass TEXT, Remark TEXT, IsLogout INTEGER,"
    " StartIntegral INTEGER, Integral INTEGER, Balance REAL, ThisYearTimes INTEGER, LastBillTime INTEGER)"_s,

    u"CREATE TABLE Balance (BalanceID INTEGER PRIMARY KEY AUTOINCREMENT, CardID INTEGER, Type INTEGER,"
    " BalanceDate TEXT, RecordDate TEXT, AddDate TEXT, BalanceTypeID INTEGER, Title TEXT, Money REAL,"
    " MoneyType INTEGER, Owner TEXT, CardOwner TEXT, BankName TEXT, CardNo TEXT, Rest REAL,"
    " IntegralTimes INTEGER, Integral INTEGER, OperType INTEGER, PriKey INTEGER, Remark TEXT,"
    " AccountBalance REAL, TotalBalance REAL, SortNum INTEGER, Flag INTEGER, UserNum INTEGER,"
    " RecordType INTEGER, HasDetail INTEGER, ProjectID INTEGER, FlagColor TEXT, SwingCardMan TEXT)"_s,

    u"CREATE TABLE BillInfo (BillID INTEGER PRIMARY KEY AUTOINCREMENT, CardID INTEGER, BillYear INTEGER,"
    " BillMonth INTEGER, StartDate TEXT, EndDate TEXT, BillDate TEXT, PayDate TEXT, Money1 REAL,"
    " Money2 REAL, AlreadyPay REAL, Retain REAL, IsPub INTEGER, IsPay INTEGER, Remark TEXT)"_s,

    u"CREATE TABLE RepaymentDetail (ID INTEGER PRIMARY KEY AUTOINCREMENT, BillID INTEGER, ReplyDate TEXT,"
    " ReplyMoney REAL, ReplyMan TEXT, Remark TEXT, UserNum INTEGER)"_s,

    u"CREATE TABLE IntegralChange (ChangeID INTEGER PRIMARY KEY AUTOINCREMENT, CardID INTEGER,"
    " ChangeDate TEXT, GoodsName TEXT, Integral INTEGER, AddDate TEXT, Remark TEXT)"_s,

    u"CREATE TABLE BalanceType (BalanceTypeID INTEGER PRIMARY KEY AUTOINCREMENT, BalanceTypeName TEXT,"
    " ParentBalanceTypeID INTEGER, Type INTEGER, SortNum INTEGER, IsStat INTEGER, IsSystemType INTEGER,"
    " Remark TEXT)"_s,

    u"CREATE TABLE MoneyType (MoneyTypeID INTEGER PRIMARY KEY AUTOINCREMENT, MoneyTypeName TEXT, Rate REAL,"
    " Remark TEXT)"_s,

    u"CREATE TABLE BankInfo (BankID INTEGER PRIMARY KEY AUTOINCREMENT, BankName TEXT, SortNum REAL,"
    " Remark TEXT)"_s,

    u"CREATE TABLE DaysDic (DayID INTEGER PRIMARY KEY, DayName TEXT, OrderNo INTEGER)"_s,

    u"CREATE TABLE SwingCardMan (ManID INTEGER PRIMARY KEY AUTOINCREMENT, ManName TEXT)"_s,

    u"CREATE TABLE UserInfo (UserID INTEGER PRIMARY KEY AUTOINCREMENT, UserName TEXT, LoginName TEXT,"
    " PassWord TEXT, IsValid INTEGER, DeptID INTEGER, UserType INTEGER)"_s,

    u"CREATE TABLE NoteType (TypeID INTEGER PRIMARY KEY AUTOINCREMENT, ParentTypeID INTEGER, TypeName TEXT,"
    " UserNum INTEGER, PassWord TEXT)"_s,

    u"CREATE TABLE NoteMain (NoteID INTEGER PRIMARY KEY AUTOINCREMENT, NoteTypeID INTEGER, Subject TEXT,"
    " NoteDate TEXT, Property TEXT, Content BLOB, OrderNum INTEGER, Remark TEXT)"_s,

    u"CREATE TABLE EmpInfo (UserID INTEGER PRIMARY KEY AUTOINCREMENT, UserName TEXT, Remark TEXT)"_s,
};

const QStringList Currencies = {
    u"人民币"_s, u"美元"_s, u"港币"_s, u"欧元"_s, u"日元"_s, u"英镑"_s, u"澳门元"_s, u"新台币"_s,
};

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
    int type;
};

const QList<Category> Categories = {
    {u"餐饮美食"_s, 2}, {u"超市购物"_s, 2}, {u"服饰美容"_s, 2}, {u"日用百货"_s, 2},
    {u"数码家电"_s, 2}, {u"交通出行"_s, 2}, {u"汽车加油"_s, 2}, {u"住房物业"_s, 2},
    {u"水电燃气"_s, 2}, {u"通讯话费"_s, 2}, {u"医疗健康"_s, 2}, {u"教育培训"_s, 2},
    {u"休闲娱乐"_s, 2}, {u"旅游酒店"_s, 2}, {u"网上购物"_s, 2}, {u"POS刷卡"_s, 2},
    {u"取现"_s, 2}, {u"年费利息"_s, 2}, {u"其他支出"_s, 2},
    {u"还款"_s, 1}, {u"退款"_s, 1},
};

void insertDays(Database &db)
{
    Statement insert = db.prepare(u"INSERT INTO DaysDic (DayID, DayName, OrderNo) VALUES (?, ?, ?)"_s);
    // Month end sorts after the 31st in the choices.
    insert.bindAll(0, u"每月最后一天"_s, 99).run();
    for (int day = 1; day <= 31; ++day) {
        insert.reset();
        insert.bindAll(day, u"每月"_s + QString::number(day) + u"日"_s, day).run();
    }
}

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
    Statement insert = db.prepare(
            u"INSERT INTO BalanceType (BalanceTypeName, ParentBalanceTypeID, Type, SortNum, IsStat,"
            " IsSystemType, Remark) VALUES (?, 0, ?, ?, 1, 1, '')"_s);
    int sortNum = 0;
    for (const Category &category : Categories) {
        insert.reset();
        insert.bindAll(category.name, category.type, ++sortNum).run();
    }
}

} // namespace

namespace TemplateSchema {

void create(Database &db)
{
    Transaction transaction(db);
    for (const QString &statement : BaseTables)
        db.exec(statement);
    insertDays(db);
    insertNames(db, u"INSERT INTO MoneyType (MoneyTypeName, Rate, Remark) VALUES (?, 1, '')"_s, Currencies);
    insertNames(db, u"INSERT INTO BankInfo (BankName, Remark) VALUES (?, '')"_s, Banks);
    insertCategories(db);
    transaction.commit();
}

void writeFile(const QString &path)
{
    QFile::remove(path);
    Database db;
    db.open(path, databaseKey(), true);
    create(db);
}

} // namespace TemplateSchema
