#include "customers.h"

#include "store/inputchecks.h"

using namespace Qt::StringLiterals;

namespace {

const QString Select = u"SELECT * FROM CustomerInfo"_s;

// A run of digits as a number; -1 when any character is not a digit.
int digitsValue(QStringView text)
{
    int value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

} // namespace

ListQuery Customers::listQuery()
{
    // The statement and payment days are DaysDic keys; the lists show their names.
    return {u"SELECT ci.*, bd.DayName AS BillDateName, pd.DayName AS PayDateName,"
            " bd.OrderNo AS BillDateOrder, pd.OrderNo AS PayDateOrder FROM CustomerInfo ci"
            " LEFT JOIN DaysDic bd ON bd.DayID = ci.BillDate LEFT JOIN DaysDic pd ON pd.DayID = ci.PayDate"_s,
            {}, u"CustomerID"_s};
}

ListFilter Customers::listFilter(const QString &searchText)
{
    return ListFilter::containing({u"CustomerName"_s, u"CardNo"_s, u"IDCard"_s}, searchText);
}

ListFilter Customers::pickerFilter(const QString &searchText)
{
    return ListFilter::containing({u"CustomerName"_s, u"CardNo"_s}, searchText);
}

CustomerRecord Customers::load(qint64 customerId)
{
    Statement row = m_db.prepare(Select + u" WHERE CustomerID = ?"_s);
    row.bindAll(customerId);
    if (!row.step())
        throw NotFound(u"客户不存在或已被删除。"_s);
    CustomerRecord c;
    c.customerId = customerId;
    c.customerName = row.toText(u"CustomerName"_s);
    c.sex = row.toText(u"Sex"_s);
    c.idCard = row.toText(u"IDCard"_s);
    c.idCardExpirationDate = row.toDate(u"IDCardExpirationDate"_s);
    c.birthDay = row.toDate(u"BirthDay"_s);
    c.residentialAddress = row.toText(u"ResidentialAddress"_s);
    c.mobilePhone = row.toText(u"MobilePhone"_s);
    c.homeAddress = row.toText(u"HomeAddress"_s);
    c.homePhone = row.toText(u"HomePhone"_s);
    c.corpName = row.toText(u"CorpName"_s);
    c.corpAddress = row.toText(u"CorpAddress"_s);
    c.corpPhone = row.toText(u"CorpPhone"_s);
    c.contactMan1 = row.toText(u"ContactMan1"_s);
    c.contactMan1Phone = row.toText(u"ContactMan1Phone"_s);
    c.contactMan2 = row.toText(u"ContactMan2"_s);
    c.contactMan2Phone = row.toText(u"ContactMan2Phone"_s);
    c.email = row.toText(u"Email"_s);
    c.qq = row.toText(u"QQ"_s);
    c.introducer = row.toText(u"Introducer"_s);
    c.operatorName = row.toText(u"Operator"_s);
    c.remark = row.toText(u"Remark"_s);
    c.bankName = row.toText(u"BankName"_s);
    c.cardNo = row.toText(u"CardNo"_s);
    c.cardVerificationCode = row.toText(u"CardVerificationCode"_s);
    c.queryPass = row.toText(u"QueryPass"_s);
    c.chargePass = row.toText(u"ChargePass"_s);
    c.cardDate = row.toDate(u"CardDate"_s);
    c.cardExpirationDate = row.toDate(u"CardExpirationDate"_s);
    c.billDate = row.toOptionalInt<int>(u"BillDate"_s);
    c.payDate = row.toOptionalInt<int>(u"PayDate"_s);
    c.repaymentAccount = row.toText(u"RepaymentAccount"_s);
    c.amountOfCard = row.toOptionalMoney(u"AmountOfCard"_s);
    c.theTemporaryLimit = row.toOptionalMoney(u"TheTemporaryLimit"_s);
    return c;
}

QString Customers::save(CustomerRecord &c)
{
    if (c.customerName.isEmpty())
        return EmptyNameMessage;
    using InputChecks::NameLength, InputChecks::TitleLength, InputChecks::RemarkLength;
    if (const auto tooLong = InputChecks::textTooLong({{u"姓名"_s, c.customerName, NameLength},
                                                       {u"性别"_s, c.sex, SexLength},
                                                       {u"身份证号"_s, c.idCard, NameLength},
                                                       {u"现居住地"_s, c.residentialAddress, ResidentialAddressLength},
                                                       {u"手机号码"_s, c.mobilePhone, PhoneLength},
                                                       {u"家庭地址"_s, c.homeAddress, TitleLength},
                                                       {u"家庭电话"_s, c.homePhone, PhoneLength},
                                                       {u"单位名称"_s, c.corpName, TitleLength},
                                                       {u"单位地址"_s, c.corpAddress, TitleLength},
                                                       {u"单位电话"_s, c.corpPhone, NameLength},
                                                       {u"联系人1"_s, c.contactMan1, NameLength},
                                                       {u"联系人1电话"_s, c.contactMan1Phone, NameLength},
                                                       {u"联系人2"_s, c.contactMan2, NameLength},
                                                       {u"联系人2电话"_s, c.contactMan2Phone, NameLength},
                                                       {u"邮箱"_s, c.email, TitleLength},
                                                       {u"QQ号"_s, c.qq, NameLength},
                                                       {u"介绍人"_s, c.introducer, NameLength},
                                                       {u"经办人"_s, c.operatorName, NameLength},
                                                       {u"备注"_s, c.remark, RemarkLength}}))
        return *tooLong;

    Transaction transaction(m_db);
    // Only the columns the dialog edits: the card data stays as it was.
    const QStringList columns = {
        u"CustomerName"_s, u"Sex"_s, u"IDCard"_s, u"IDCardExpirationDate"_s, u"BirthDay"_s,
        u"ResidentialAddress"_s, u"MobilePhone"_s, u"HomeAddress"_s, u"HomePhone"_s, u"CorpName"_s,
        u"CorpAddress"_s, u"CorpPhone"_s, u"ContactMan1"_s, u"ContactMan1Phone"_s, u"ContactMan2"_s,
        u"ContactMan2Phone"_s, u"Email"_s, u"QQ"_s, u"Introducer"_s, u"Operator"_s, u"Remark"_s,
    };
    Statement store = m_db.prepare(c.isNew() ? insertSql(u"CustomerInfo"_s, columns)
                                             : updateSql(u"CustomerInfo"_s, columns, u"CustomerID"_s));
    store.bindAll(c.customerName, c.sex, c.idCard, c.idCardExpirationDate, c.birthDay, c.residentialAddress,
                  c.mobilePhone, c.homeAddress, c.homePhone, c.corpName, c.corpAddress, c.corpPhone,
                  c.contactMan1, c.contactMan1Phone, c.contactMan2, c.contactMan2Phone, c.email, c.qq,
                  c.introducer, c.operatorName, c.remark);
    if (!c.isNew())
        store.bind(int(columns.size()) + 1, c.customerId);
    store.run();
    const qint64 id = c.isNew() ? m_db.lastInsertId() : c.customerId;
    transaction.commit();
    c.customerId = id;
    return {};
}

void Customers::remove(qint64 customerId)
{
    Transaction transaction(m_db);
    m_db.prepare(u"DELETE FROM CustomerInfo WHERE CustomerID = ?"_s).bindAll(customerId).run();
    transaction.commit();
}

std::optional<QDate> Customers::birthDateFromIdCard(const QString &idCard)
{
    const QString text = idCard.trimmed();
    int year = -1;
    int month = -1;
    int day = -1;
    if (text.size() == 15) {
        const int shortYear = digitsValue(QStringView(text).mid(6, 2));
        year = shortYear < 0 ? -1 : 1900 + shortYear;
        month = digitsValue(QStringView(text).mid(8, 2));
        day = digitsValue(QStringView(text).mid(10, 2));
    } else if (text.size() == 18) {
        year = digitsValue(QStringView(text).mid(6, 4));
        month = digitsValue(QStringView(text).mid(10, 2));
        day = digitsValue(QStringView(text).mid(12, 2));
    } else {
        return std::nullopt;
    }
    if (year <= 0 || !QDate::isValid(year, month, day))
        return std::nullopt;
    return QDate(year, month, day);
}
