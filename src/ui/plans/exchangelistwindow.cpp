/*
 * Lists points exchanges in a grid and adds, changes or deletes them through PointsExchanges. Add
 * and change both go through editExchange, which opens ExchangeDialog and, on OK, reloads the grid
 * and selects the saved exchange by its id. Delete asks first, removes the current row's exchange
 * and keeps a nearby row selected.
 */
#include "exchangelistwindow.h"

#include "exchangedialog.h"
#include "shell/appcontext.h"
#include "widgets/datagrid.h"
#include "widgets/gridmodel.h"

#include <QTableView>

using namespace Qt::StringLiterals;

namespace {

GridDefinition exchangeGrid()
{
    // The Integral column's footer sums the points of the listed rows.
    return GridDefinition{
        .screenName = ExchangeListWindow::ScreenName,
        .query = PointsExchanges::listQuery(),
        .columns = {
            GridColumn::recId(),
            {.field = u"CardName"_s, .caption = u"帐户名称"_s, .width = 130},
            {.field = u"ChangeDate"_s, .caption = u"兑换日期"_s, .kind = ColumnKind::Date, .width = 85},
            {.field = u"GoodsName"_s, .caption = u"兑换物品"_s, .width = 180},
            {.field = u"Integral"_s, .caption = u"消费积分"_s, .kind = ColumnKind::Integer, .width = 80,
             .footer = FooterKind::Sum},
            {.field = u"Remark"_s, .caption = u"备注"_s, .width = 220},
        },
        .defaultSort = PointsExchanges::listSort(),
    };
}

} // namespace

ExchangeListWindow::ExchangeListWindow(AppContext &app, QWidget *parent)
    : ListWindow(app, u"积分兑换"_s, exchangeGrid(), parent)
    , m_exchanges(app.db(), app.ledger)
{
    // Delete and change need a current row; the change command is also registered as the edit
    // command.
    addCommand(u"添加(&A)"_s, u"添加(&A)"_s, Everywhere, [this] { onAdd(); });
    addCommand(u"删除(&D)"_s, u"删除(&D)"_s, Everywhere, [this] { onDelete(); }, NeedsRow);
    setEditCommand(addCommand(u"修改(&E)"_s, u"修改(&E)"_s, Everywhere, [this] { onEdit(); }, NeedsRow));
    addExitCommand();
}

qint64 ExchangeListWindow::currentChangeId() const
{
    return grid()->currentKey().toLongLong();
}

void ExchangeListWindow::onAdd()
{
    // A default record starts the dialog blank.
    editExchange({});
}

void ExchangeListWindow::onEdit()
{
    editExchange(m_exchanges.load(currentChangeId()));
}

void ExchangeListWindow::editExchange(const ExchangeRecord &exchange)
{
    ExchangeDialog dialog(app(), exchange, this);
    // On cancel the grid is not reloaded and the selection stays as it was.
    if (dialog.exec() != QDialog::Accepted)
        return;
    grid()->reload();
    grid()->selectKey(dialog.changeId());
}

void ExchangeListWindow::onDelete()
{
    if (!confirmDelete(PointsExchanges::DeleteQuestion))
        return;
    // The row number is taken before the reload, because the reload replaces the rows it refers
    // to.
    const int row = grid()->currentRow();
    m_exchanges.remove(currentChangeId());
    grid()->reload();
    // The row that took the deleted one's place becomes current.
    const int rows = grid()->model()->rowCount();
    // Example: deleting row 4 (0-based) of 5 leaves 4 rows, so qMin(4, 3) selects row 3, the new
    // last row. When no rows are left, nothing is selected.
    if (rows > 0)
        grid()->view()->selectRow(qMin(row, rows - 1));
}
