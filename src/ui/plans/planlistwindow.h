#pragma once

#include "plans/installmentplans.h"
#include "widgets/listwindow.h"

// "分期付款": the installment plans with add, change and delete. Saving a plan posts what has
// fallen due through the engine, which tells the open register and card list to reload.
class PlanListWindow final : public ListWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PlanListWindow)

public:
    static inline const QString ScreenName = QStringLiteral("Fm_InstallmentPlan");

    explicit PlanListWindow(AppContext &app, QWidget *parent = nullptr);

private:
    void onAdd();
    void onEdit();
    void onDelete();
    void editPlan(const PlanRecord &plan);
    qint64 currentPlanId() const;

    InstallmentPlans m_plans;
};
