#pragma once

#include "statements/statementbook.h"
#include "widgets/editdialog.h"

class DateBox;
class QLabel;
class QLineEdit;

// "还款登记": adds a repayment to a statement or changes one, showing the card, the statement month,
// what is still owed and the minimum payment. OK stores it and has the statement refreshed; Cancel
// stores nothing.
class RepaymentDialog final : public EditDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RepaymentDialog)

public:
    RepaymentDialog(AppContext &app, const RepaymentRecord &repayment, QWidget *parent = nullptr);

    qint64 repaymentId() const { return m_repayment.id; }

    DateBox *dateField() const { return m_date; }
    QLineEdit *amountField() const { return m_amount; }
    QLineEdit *payerField() const { return m_payer; }
    QLineEdit *remarkField() const { return m_remark; }
    QLabel *owedLabel() const { return m_owed; }
    QLabel *minPaymentLabel() const { return m_minPayment; }

protected:
    bool validate() override;
    void save() override;

private:
    RepaymentRecord currentRepayment() const;

    RepaymentRecord m_repayment;
    DateBox *m_date = nullptr;
    QLineEdit *m_amount = nullptr;
    QLineEdit *m_payer = nullptr;
    QLineEdit *m_remark = nullptr;
    QLabel *m_owed = nullptr;
    QLabel *m_minPayment = nullptr;
};
