/*
 * Edits the installment of one statement. The constructor adds the fields through EditDialog's
 * helpers and fills them from the record given. currentInstallment() starts from that record and
 * overwrites only the edited fields, so values not on the form, such as billId, pass through
 * unchanged. validate() checks the date text, then StatementBook's field rules, then the amount
 * against what the statement owes. Last it asks before a schedule with paid months is replaced.
 * save() stores through StatementBook and turns a refusal into Invalid.
 */
#include "billinstallmentdialog.h"

#include "shell/appcontext.h"
#include "store/clock.h"
#include "store/inputchecks.h"
#include "widgets/datebox.h"
#include "widgets/messageservice.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

using namespace Qt::StringLiterals;

BillInstallmentDialog::BillInstallmentDialog(AppContext &app, const BillInstallmentRecord &installment,
                                             QWidget *parent)
    : EditDialog(app, u"填加帐单分期"_s, parent)
    , m_installment(installment)
{
    m_date = addDateField(u"分期日期"_s);
    m_amount = addAmountField(u"分期金额"_s, true);
    m_times = new QComboBox(this);
    // Each item carries its count as data, so currentData() gives the number whatever the text.
    for (int times = StatementBook::MinTimes; times <= StatementBook::MaxTimes; ++times)
        m_times->addItem(QString::number(times), times);
    addField(u"分期期数"_s, m_times, true);
    m_fee = addAmountField(u"分期费用"_s);
    m_feeAtOnce = new QCheckBox(this);
    addField(u"一次性支付"_s, m_feeAtOnce);
    m_remark = addTextField(u"备注"_s, InputChecks::RemarkLength);

    // A record without a valid date, as for a new installment, starts at today.
    m_date->setDate(installment.installmentDate.isValid() ? installment.installmentDate : Clock::today());
    m_amount->setText(amountText(installment.amount));
    const int index = m_times->findData(installment.times);
    // A count outside MinTimes–MaxTimes falls back to the first item, MinTimes.
    m_times->setCurrentIndex(index >= 0 ? index : 0);
    m_fee->setText(amountText(installment.fee));
    m_feeAtOnce->setChecked(installment.feeAtOnce);
    m_remark->setText(installment.remark);
}

BillInstallmentRecord BillInstallmentDialog::currentInstallment() const
{
    BillInstallmentRecord installment = m_installment;
    installment.installmentDate = m_date->date();
    installment.amount = amountOf(m_amount);
    installment.times = m_times->currentData().toInt();
    installment.fee = amountOf(m_fee);
    installment.feeAtOnce = m_feeAtOnce->isChecked();
    installment.remark = m_remark->text();
    return installment;
}

bool BillInstallmentDialog::validate()
{
    if (!checkDateText(m_date, u"分期日期"_s))
        return false;
    if (const auto failure = StatementBook::check(currentInstallment())) {
        // The failing field picks the widget to focus; any field not listed falls to the amount
        // box.
        QWidget *field = failure->field == StatementField::Charge            ? static_cast<QWidget *>(m_fee)
                         : failure->field == StatementField::InstalmentTimes ? static_cast<QWidget *>(m_times)
                         : failure->field == StatementField::Remark          ? static_cast<QWidget *>(m_remark)
                                                                             : m_amount;
        return refuse(field, failure->message);
    }
    StatementBook book(app().db(), app().ledger);
    if (const auto failure = book.checkAgainstOwed(currentInstallment()))
        return refuse(m_amount, failure->message);
    // Asks only when the statement's schedule has paid months; declining keeps the dialog open.
    return !book.hasPaidSchedule(m_installment.billId)
            || MessageService::confirm(this, StatementBook::ReplacePaidScheduleQuestion);
}

void BillInstallmentDialog::save()
{
    StatementBook book(app().db(), app().ledger);
    if (const auto failure = book.saveInstallment(currentInstallment()))
        throw Invalid(StatementBook::columnOf(failure->field), failure->message); // validate() ran the same checks
}
