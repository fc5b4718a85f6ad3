/*
 * Edits one holder record in a two-column form. The constructor makes a field per holder column,
 * capped by lengths from InputChecks and Customers, and fills it from the given record. Leaving
 * the ID-card field fills the birth date from it. validate checks the name and both date texts.
 * save builds the record with currentCustomer, hands it to Customers and throws Invalid on a
 * refusal, keeping the record only when it was stored.
 */
#include "customerdialog.h"

#include "shell/appcontext.h"
#include "store/database.h"
#include "store/inputchecks.h"
#include "widgets/datebox.h"

#include <QComboBox>
#include <QLineEdit>

using namespace Qt::StringLiterals;

CustomerDialog::CustomerDialog(AppContext &app, const CustomerRecord &customer, QWidget *parent)
    : EditDialog(app, u"户主信息编辑"_s, parent)
    , m_customer(customer)
{
    setFieldColumns(2);
    // Widths are those of the CustomerInfo columns, as the service checks them.
    using InputChecks::NameLength, InputChecks::TitleLength, InputChecks::RemarkLength;
    m_name = addTextField(u"姓名"_s, NameLength, true);
    m_sex = new QComboBox(this);
    // Editable, so a text other than 男 or 女 can be entered, within Customers::SexLength.
    m_sex->setEditable(true);
    m_sex->addItems({u"男"_s, u"女"_s});
    m_sex->lineEdit()->setMaxLength(Customers::SexLength);
    addField(u"性别"_s, m_sex);
    m_idCard = addTextField(u"身份证号"_s, NameLength);
    m_idCardExpirationDate = addDateField(u"身份证有效期"_s);
    m_birthDay = addDateField(u"出生日期"_s);
    m_residentialAddress = addTextField(u"现居住地"_s, Customers::ResidentialAddressLength);
    m_mobilePhone = addTextField(u"手机号码"_s, Customers::PhoneLength);
    m_homeAddress = addTextField(u"家庭地址"_s, TitleLength);
    m_homePhone = addTextField(u"家庭电话"_s, Customers::PhoneLength);
    m_corpName = addTextField(u"单位名称"_s, TitleLength);
    m_corpAddress = addTextField(u"单位地址"_s, TitleLength);
    m_corpPhone = addTextField(u"单位电话"_s, NameLength);
    m_contactMan1 = addTextField(u"联系人1"_s, NameLength);
    m_contactMan1Phone = addTextField(u"联系人1电话"_s, NameLength);
    m_contactMan2 = addTextField(u"联系人2"_s, NameLength);
    m_contactMan2Phone = addTextField(u"联系人2电话"_s, NameLength);
    m_email = addTextField(u"邮箱"_s, TitleLength);
    m_qq = addTextField(u"QQ号"_s, NameLength);
    m_introducer = addTextField(u"介绍人"_s, NameLength);
    m_operator = addTextField(u"经办人"_s, NameLength);
    m_remark = addTextField(u"备注"_s, RemarkLength, false, 2);

    m_name->setText(customer.customerName);
    // On an editable box this shows the stored text even when it is not one of the two items.
    m_sex->setCurrentText(customer.sex);
    m_idCard->setText(customer.idCard);
    m_idCardExpirationDate->setDate(customer.idCardExpirationDate);
    m_birthDay->setDate(customer.birthDay);
    m_residentialAddress->setText(customer.residentialAddress);
    m_mobilePhone->setText(customer.mobilePhone);
    m_homeAddress->setText(customer.homeAddress);
    m_homePhone->setText(customer.homePhone);
    m_corpName->setText(customer.corpName);
    m_corpAddress->setText(customer.corpAddress);
    m_corpPhone->setText(customer.corpPhone);
    m_contactMan1->setText(customer.contactMan1);
    m_contactMan1Phone->setText(customer.contactMan1Phone);
    m_contactMan2->setText(customer.contactMan2);
    m_contactMan2Phone->setText(customer.contactMan2Phone);
    m_email->setText(customer.email);
    m_qq->setText(customer.qq);
    m_introducer->setText(customer.introducer);
    m_operator->setText(customer.operatorName);
    m_remark->setText(customer.remark);

    // editingFinished fires on Return or when focus leaves, so the birth date is refreshed each
    // time the user leaves the ID field.
    connect(m_idCard, &QLineEdit::editingFinished, this, &CustomerDialog::onIdCardLeft);
}

CustomerRecord CustomerDialog::currentCustomer() const
{
    // Starting from the stored record keeps every member that has no field on the form.
    CustomerRecord c = m_customer;
    c.customerName = m_name->text();
    c.sex = m_sex->currentText();
    c.idCard = m_idCard->text();
    c.idCardExpirationDate = m_idCardExpirationDate->date();
    c.birthDay = m_birthDay->date();
    c.residentialAddress = m_residentialAddress->text();
    c.mobilePhone = m_mobilePhone->text();
    c.homeAddress = m_homeAddress->text();
    c.homePhone = m_homePhone->text();
    c.corpName = m_corpName->text();
    c.corpAddress = m_corpAddress->text();
    c.corpPhone = m_corpPhone->text();
    c.contactMan1 = m_contactMan1->text();
    c.contactMan1Phone = m_contactMan1Phone->text();
    c.contactMan2 = m_contactMan2->text();
    c.contactMan2Phone = m_contactMan2Phone->text();
    c.email = m_email->text();
    c.qq = m_qq->text();
    c.introducer = m_introducer->text();
    c.operatorName = m_operator->text();
    c.remark = m_remark->text();
    return c;
}

void CustomerDialog::onIdCardLeft()
{
    // An ID number that yields no date leaves the birth date as it was. A readable one overwrites
    // a birth date typed earlier.
    if (const auto birthDay = Customers::birthDateFromIdCard(m_idCard->text()))
        m_birthDay->setDate(*birthDay);
}

bool CustomerDialog::validate()
{
    if (m_name->text().isEmpty())
        return refuse(m_name, Customers::EmptyNameMessage);
    // The checks run in order and stop at the first failure, so a bad expiry date is reported
    // before the birth date is checked.
    return checkDateText(m_idCardExpirationDate, u"身份证有效期"_s) && checkDateText(m_birthDay, u"出生日期"_s);
}

void CustomerDialog::save()
{
    CustomerRecord customer = currentCustomer();
    // A non-empty return is a refusal from Customers.
    const QString refusal = Customers(app().db()).save(customer);
    if (!refusal.isEmpty())
        throw Invalid(refusal == Customers::EmptyNameMessage ? u"CustomerName"_s : QString(), refusal);
    m_customer = customer;
}
