#pragma once

#include "widgets/editdialog.h"

class QLabel;
class QLineEdit;

// "分期费用计算": the plan's amount, number of installments and fee, and a monthly rate. Each change
// of the rate sets the fee; the other fields are the plan's own, so whatever they hold when the
// calculator closes goes back into the plan.
class FeeCalculatorDialog final : public EditDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FeeCalculatorDialog)

public:
    FeeCalculatorDialog(AppContext &app, const QString &amount, const QString &times, const QString &fee,
                        QWidget *parent = nullptr);

    QLineEdit *amountField() const { return m_amount; }
    QLineEdit *timesField() const { return m_times; }
    QLineEdit *rateField() const { return m_rate; }
    QLineEdit *feeField() const { return m_fee; }
    // Says when the typed rate is no number; empty otherwise.
    QLabel *rateNote() const { return m_rateNote; }

protected:
    void save() override {}

private:
    void onRateEdited(const QString &text);
    void showRateNote(const QString &text);

    QLineEdit *m_amount = nullptr;
    QLineEdit *m_times = nullptr;
    QLineEdit *m_rate = nullptr;
    QLineEdit *m_fee = nullptr;
    QLabel *m_rateNote = nullptr;
};
