/*
 * Lists installment plans in a grid and handles add, change and delete. Add and change both go
 * through editPlan, which runs a PlanDialog on either a fresh record from newPlan or the plan
 * loaded for the current row. After OK, the grid reloads and selects the plan the dialog stored.
 * Delete asks first, removes the plan through the InstallmentPlans member that lives as long as
 * the window, then reloads.
 */
#include "planlistwindow.h"

#include "plandialog.h"
#include "reports/displayformat.h"
#include "shell/appcontext.h"
#include "widgets/datagrid.h"

using namespace Qt::StringLiterals;

namespace {

GridDefinition planGrid()
{
    // Both money columns share this layout and show their sum in the footer.
    const auto amount = [](const QString &field, const QString &caption) {
        return GridColumn{.field = field, .caption = caption, .kind = ColumnKind::Amount, .width = 90,
                          .format = DisplayFormat::GroupedAmount, .footer = FooterKind::Sum};
    };
    return GridDefinition{
        .screenName = PlanListWindow::ScreenName,
        .query = InstallmentPlans::listQuery(),
        .columns = {
            GridColumn::recId(),
            {.field = u"CardName"_s, .caption = u"分期帐户"_s, .width = 130},
            {.field = u"PlanDate"_s, .caption = u"分期日期"_s, .kind = ColumnKind::Date, .width = 85},
            amount(u"TotalMoney"_s, u"分期金额"_s),
            amount(u"Charge"_s, u"分期费用"_s),
            {.field = u"IsOnePay"_s, .caption = u"是否一次性支付"_s, .kind = ColumnKind::Flag, .width = 95},
            {.field = u"Times"_s, .caption = u"分期期数"_s, .kind = ColumnKind::Integer, .width = 65},
            {.field = u"BalanceTypeName"_s, .caption = u"消费类别"_s, .width = 100},
            {.field = u"MoneyTypeName"_s, .caption = u"币种"_s, .width = 60},
            {.field = u"Remark"_s, .caption = u"备注"_s, .width = 200},
        },
    };
}

} // namespace

PlanListWindow::PlanListWindow(AppContext &app, QWidget *parent)
    : ListWindow(app, u"分期付款"_s, planGrid(), parent)
    , m_plans(app.db(), app.ledger)
{
    addCommand(u"添加(&A)"_s, u"添加(&A)"_s, Everywhere, [this] { onAdd(); });
    // Delete and change are marked NeedsRow, since both act on the current row's key.
    addCommand(u"删除(&D)"_s, u"删除(&D)"_s, Everywhere, [this] { onDelete(); }, NeedsRow);
    setEditCommand(addCommand(u"修改(&E)"_s, u"修改(&E)"_s, Everywhere, [this] { onEdit(); }, NeedsRow));
    addExitCommand();
}

qint64 PlanListWindow::currentPlanId() const
{
    // The grid's key column is read as a 64-bit plan id.
    return grid()->currentKey().toLongLong();
}

void PlanListWindow::onAdd()
{
    editPlan(InstallmentPlans::newPlan());
}

void PlanListWindow::onEdit()
{
    editPlan(m_plans.load(currentPlanId()));
}

void PlanListWindow::editPlan(const PlanRecord &plan)
{
    PlanDialog dialog(app(), plan, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    grid()->reload();
    // Reload first, then select: after an add, the new plan's row exists only once the grid has
    // reloaded.
    grid()->selectKey(dialog.planId());
}

void PlanListWindow::onDelete()
{
    if (!confirmDelete(InstallmentPlans::DeleteQuestion))
        return;
    m_plans.remove(currentPlanId());
    grid()->reload();
}
