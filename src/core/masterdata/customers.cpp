/*
 * Backs the holder screens over the CustomerInfo table. It builds the list query with the
 * statement and payment day names joined from DaysDic, the search filters for the list and the
 * picker, and the column map through which RecordMap loads and stores a CustomerRecord. save()
 * checks the name and every edited text width before it opens a transaction, then inserts or
 * updates through that map. birthDateFromIdCard() reads a date from fixed positions of an identity
 * number and needs no database.
 */
#include "customers.h"

#include "store/inputchecks.h"

using namespace Qt::StringLiterals;

namespace {

// A run of digits as a number; -1 when any character is not a digit.
int digitsValue(QStringView text)
{
    // Starts at 0, so an empty view would give 0 rather than -1; the only caller always passes two
    // or four characters.
    int value = 0;
    for (const QChar c : text) {
        // Only ASCII digits count: a full-width digit or a letter anywhere makes the whole run -1.
        if (c < u'0' || c > u'9')
            return -1;
        // Example: "85" gives 0 * 10 + 8 = 8, then 8 * 10 + 5 = 85.
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

} // namespace

// The LEFT JOINs keep a holder whose day keys are null or match no DaysDic row, with null names
// and orders; CustomerID is handed over as the list's key column.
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
    // Unlike pickerFilter(), this also matches the identity number.
    return ListFilter::containing({u"CustomerName"_s, u"CardNo"_s, u"IDCard"_s}, searchText);
}

ListFilter Customers::pickerFilter(const QString &searchText)
{
    return ListFilter::containing({u"CustomerName"_s, u"CardNo"_s}, searchText);
}

const RecordMap<CustomerRecord> &Customers::columns()
{
    // Built on the first call and shared by every Customers object; the key column CustomerID maps
    // to customerId, which is 0 for a record not yet stored.
    static const RecordMap<CustomerRecord> map{
            u"CustomerInfo"_s, u"CustomerID"_s, &CustomerRecord::customerId,
            {{u"CustomerName"_s, &CustomerRecord::customerName},
             {u"Sex"_s, &CustomerRecord::sex},
             {u"IDCard"_s, &CustomerRecord::idCard},
             {u"IDCardExpirationDate"_s, &CustomerRecord::idCardExpirationDate},
             {u"BirthDay"_s, &CustomerRecord::birthDay},
             {u"ResidentialAddress"_s, &CustomerRecord::residentialAddress},
             {u"MobilePhone"_s, &CustomerRecord::mobilePhone},
             {u"HomeAddress"_s, &CustomerRecord::homeAddress},
             {u"HomePhone"_s, &CustomerRecord::homePhone},
             {u"CorpName"_s, &CustomerRecord::corpName},
             {u"CorpAddress"_s, &CustomerRecord::corpAddress},
             {u"CorpPhone"_s, &CustomerRecord::corpPhone},
             {u"ContactMan1"_s, &CustomerRecord::contactMan1},
             {u"ContactMan1Phone"_s, &CustomerRecord::contactMan1Phone},
             {u"ContactMan2"_s, &CustomerRecord::contactMan2},
             {u"ContactMan2Phone"_s, &CustomerRecord::contactMan2Phone},
             {u"Email"_s, &CustomerRecord::email},
             {u"QQ"_s, &CustomerRecord::qq},
             {u"Introducer"_s, &CustomerRecord::introducer},
             {u"Operator"_s, &CustomerRecord::operatorName},
             {u"Remark"_s, &CustomerRecord::remark},
             {u"BankName"_s, &CustomerRecord::bankName, FieldKind::LoadedOnly},
             {u"CardNo"_s, &CustomerRecord::cardNo, FieldKind::LoadedOnly},
             {u"CardVerificationCode"_s, &CustomerRecord::cardVerificationCode, FieldKind::LoadedOnly},
             {u"QueryPass"_s, &CustomerRecord::queryPass, FieldKind::LoadedOnly},
             {u"ChargePass"_s, &CustomerRecord::chargePass, FieldKind::LoadedOnly},
             {u"CardDate"_s, &CustomerRecord::cardDate, FieldKind::LoadedOnly},
             {u"CardExpirationDate"_s, &CustomerRecord::cardExpirationDate, FieldKind::LoadedOnly},
             {u"BillDate"_s, &CustomerRecord::billDate, FieldKind::LoadedOnly},
             {u"PayDate"_s, &CustomerRecord::payDate, FieldKind::LoadedOnly},
             {u"RepaymentAccount"_s, &CustomerRecord::repaymentAccount, FieldKind::LoadedOnly},
             {u"AmountOfCard"_s, &CustomerRecord::amountOfCard, FieldKind::LoadedOnly},
             {u"TheTemporaryLimit"_s, &CustomerRecord::theTemporaryLimit, FieldKind::LoadedOnly}}};
    return map;
}

CustomerRecord Customers::load(qint64 customerId)
{
    // The text is handed to RecordMap::load for a key with no row.
    return columns().load(m_db, customerId, u"客户不存在或已被删除。"_s);
}

QString Customers::save(CustomerRecord &c)
{
    // Only a truly empty name is refused here, before any width is checked.
    if (c.customerName.isEmpty())
        return EmptyNameMessage;
    using InputChecks::NameLength, InputChecks::TitleLength, InputChecks::RemarkLength;
    // The fields are tried in this order and only the first one over its width is reported; the
    // identity number and several phone fields use NameLength, and the two dates are not checked.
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

    // Opened only after every check passed, so a refusal leaves the database untouched.
    Transaction transaction(m_db);
    // Only the columns the dialog edits: the card data stays as it was.
    CustomerRecord stored = c;
    // A customerId of 0 marks a holder not yet stored, so it is inserted; any other key is
    // updated.
    if (stored.isNew())
        columns().insert(m_db, stored);
    else
        columns().update(m_db, stored);
    transaction.commit();
    // The key is copied back only after the commit, so if the insert throws, the caller's record
    // stays new.
    c.customerId = stored.customerId;
    return {};
}

void Customers::remove(qint64 customerId)
{
    // A delete of a key with no row changes nothing and still commits.
    Transaction transaction(m_db);
    m_db.prepare(u"DELETE FROM CustomerInfo WHERE CustomerID = ?"_s).bindAll(customerId).run();
    transaction.commit();
}

std::optional<QDate> Customers::birthDateFromIdCard(const QString &idCard)
{
    // Blanks around the number are dropped before the length is tested, so " 110105850321123 "
    // counts as 15 characters.
    const QString text = idCard.trimmed();
    int year = -1;
    int month = -1;
    int day = -1;
    // 15 characters: two year digits at 6 to 7, read as 19xx, then month at 8 to 9 and day at 10
    // to 11; "110105850321123" gives 85, so 1985, month 3, day 21.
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
    // year <= 0 catches a -1 from non-digits and a year of 0000; QDate::isValid() then refuses a
    // -1 month or day, month 13 or day 30 of February.
    if (year <= 0 || !QDate::isValid(year, month, day))
        return std::nullopt;
    return QDate(year, month, day);
}
