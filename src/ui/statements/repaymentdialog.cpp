#include "repaymentdialog.h"

#include "shell/appcontext.h"
#include "widgets/datebox.h"

#include <QLineEdit>

using namespace Qt::StringLiterals;

RepaymentDialog::RepaymentDialog(AppContext &app, const RepaymentRecord &repayment, QWidget *parent)
    : EditDialog(app, u"还款登记"_s, parent)
    , m_repayment(repayment)
{
    m_date = addDateField(u"还款时间"_s, true);
    m_amount = addAmountField(u"还款金额"_s, true);
    m_payer = addTextField(u"还款人"_s, 50);
    m_remark = addTextField(u"备注"_s, 255);
    m_date->setDate(repayment.replyDate);
    m_amount->setText(amountText(repayment.replyMoney));
    m_payer->setText(repayment.replyMan);
    m_remark->setText(repayment.remark);
}

RepaymentRecord RepaymentDialog::currentRepayment() const
{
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
    if (const auto failure = StatementBook::check(currentRepayment()))
        return refuse(failure->field == StatementField::ReplyDate ? static_cast<QWidget *>(m_date) : m_amount,
                      failure->message);
    return true;
}

void RepaymentDialog::save()
{
    RepaymentRecord repayment = currentRepayment();
    StatementBook book(app().db(), app().ledger);
    if (const auto failure = book.saveRepayment(repayment))
        throw DatabaseError(failure->message); // validate() ran the same checks
    m_repayment = repayment;
}
