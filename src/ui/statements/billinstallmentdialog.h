#pragma once

#include "statements/statementbook.h"
#include "widgets/editdialog.h"

class DateBox;
class QCheckBox;
class QComboBox;
class QLineEdit;

// "填加帐单分期": turns part of a statement into monthly payments. OK stores the statement's
// installment fields with a new schedule (asking first when paid months would be replaced) and
// has the statement refreshed; Cancel stores nothing.
class BillInstallmentDialog final : public EditDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BillInstallmentDialog)

public:
    BillInstallmentDialog(AppContext &app, const BillInstallmentRecord &installment, QWidget *parent = nullptr);

    DateBox *dateField() const { return m_date; }
    QLineEdit *amountField() const { return m_amount; }
    QComboBox *timesField() const { return m_times; }
    QLineEdit *feeField() const { return m_fee; }
    QCheckBox *feeAtOnceField() const { return m_feeAtOnce; }
    QLineEdit *remarkField() const { return m_remark; }

protected:
    bool validate() override;
    void save() override;

private:
    BillInstallmentRecord currentInstallment() const;

    BillInstallmentRecord m_installment;
    DateBox *m_date = nullptr;
    QLineEdit *m_amount = nullptr;
    QComboBox *m_times = nullptr;
    QLineEdit *m_fee = nullptr;
    QCheckBox *m_feeAtOnce = nullptr;
    QLineEdit *m_remark = nullptr;
};
