/*
 * Records a repayment on a statement. The card, month, remaining balance and minimum payment are
 * read once when the dialog opens and shown as selectable labels. They do not change while the
 * user types. validate() runs only the date-text check and StatementBook's field rules, with no
 * comparison against what is owed. save() stores through StatementBook and keeps the saved record.
 */
#include "repaymentdialog.h"

#include "shell/appcontext.h"
#include "store/dates.h"
#include "store/inputchecks.h"
#include "widgets/datebox.h"

#include <QLabel>
#include <QLineEdit>

using namespace Qt::StringLiterals;

RepaymentDialog::RepaymentDialog(AppContext &app, const RepaymentRecord &repayment, QWidget *parent)
    : EditDialog(app, u"还款登记"_s, parent)
    , m_repayment(repayment)
{
    const StatementSummary bill = StatementBook(app.db(), app.ledger).summary(repayment.billId);
    const auto addInfo = [this](const QString &caption, const QString &text) {
        auto *label = new QLabel(text, this);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        addField(caption, label);
        return label;
    };
    // trimmed() drops the stray space when the card name or number is empty.
    addInfo(u"信用卡"_s, QStringList{bill.cardName, bill.cardNo}.join(u' ').trimmed());
    addInfo(u"帐单月份"_s, u"%1年%2月（到期还款日 %3）"_s.arg(bill.billYear).arg(bill.billMonth).arg(
                                   bill.payDate.toString(Dates::DateFormat)));
    m_owed = addInfo(u"剩余应还"_s, bill.owed.toString(2, true));
    m_minPayment = addInfo(u"最低还款"_s, bill.minPayment.toString(2, true));
    m_date = addDateField(u"还款时间"_s, true);
    m_amount = addAmountField(u"还款金额"_s, true);
    m_payer = addTextField(u"还款人"_s, InputChecks::NameLength);
    m_remark = addTextField(u"备注"_s, InputChecks::RemarkLength);
    m_date->setDate(repayment.replyDate);
    m_amount->setText(amountText(repayment.replyMoney));
    m_payer->setText(repayment.replyMan);
    m_remark->setText(repayment.remark);
}

RepaymentRecord RepaymentDialog::currentRepayment() const
{
    // Starts from the given record, so fields not on the form, such as billId, are kept.
    RepaymentRecord repayment = m_repayment;
    repayment.replyDate = m_date->date();
    repayment.replyMoney = amountOf(m_amount);
    repayment.replyMan = m_payer->text();
    repayment.remark = m_remark->text();
    return repayment;
}

bool RepaymentDialog::validate()
{
    if (!checkDateText(m_date, u"还款时间"_s))
        return false;
    if (const auto failure = StatementBook::check(currentRepayment())) {
        // Each failing field is mapped to its widget; any other field falls to the amount box.
        QWidget *field = failure->field == StatementField::ReplyDate ? static_cast<QWidget *>(m_date)
                         : failure->field == StatementField::ReplyMan ? static_cast<QWidget *>(m_payer)
                         : failure->field == StatementField::Remark   ? static_cast<QWidget *>(m_remark)
                                                                      : m_amount;
        return refuse(field, failure->message);
    }
    return true;
}

void RepaymentDialog::save()
{
    RepaymentRecord repayment = currentRepayment();
    StatementBook book(app().db(), app().ledger);
    if (const auto failure = book.saveRepayment(repayment))
        throw Invalid(StatementBook::columnOf(failure->field), failure->message); // validate() ran the same checks
    // Kept only after a successful save, so m_repayment holds what was stored.
    m_repayment = repayment;
}
