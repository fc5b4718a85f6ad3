#pragma once

#include "plans/installmentplans.h"
#include "widgets/editdialog.h"

class DateBox;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QToolButton;

// "分期付款编辑": adds or changes one installment plan, with the fee calculator behind the "…" of
// the fee. OK checks the plan and stores it; the engine then posts what has fallen due.
class PlanDialog final : public EditDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PlanDialog)

public:
    PlanDialog(AppContext &app, const PlanRecord &plan, QWidget *parent = nullptr);

    // The key of the stored plan after OK.
    qint64 planId() const { return m_plan.planId; }

    DateBox *planDateField() const { return m_planDate; }
    QComboBox *cardField() const { return m_card; }
    QLineEdit *totalMoneyField() const { return m_totalMoney; }
    QComboBox *timesField() const { return m_times; }
    QLineEdit *chargeField() const { return m_charge; }
    QToolButton *calculatorButton() const { return m_calculator; }
    QCheckBox *onePayField() const { return m_onePay; }
    QComboBox *moneyTypeField() const { return m_moneyType; }
    QComboBox *categoryField() const { return m_category; }
    QLineEdit *remarkField() const { return m_remark; }

    // Opens "分期费用计算" on the plan's amount, number and fee, and takes them back when it closes.
    void openCalculator();

protected:
    bool validate() override;
    void save() override;

private:
    PlanRecord currentPlan() const;
    QWidget *fieldOf(PlanField field) const;
    void reloadCurrencies();

    PlanRecord m_plan;
    DateBox *m_planDate = nullptr;
    QComboBox *m_card = nullptr;
    QLineEdit *m_totalMoney = nullptr;
    QComboBox *m_times = nullptr;
    QLineEdit *m_charge = nullptr;
    QToolButton *m_calculator = nullptr;
    QCheckBox *m_onePay = nullptr;
    QComboBox *m_moneyType = nullptr;
    QComboBox *m_category = nullptr;
    QLineEdit *m_remark = nullptr;
};
