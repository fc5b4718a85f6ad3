/*
 * Builds the list of transactions that one statement counts and shows it in a list dialog with an
 * export command and an exit command. The grid's query comes from StatementBook for the given
 * statement id. The footers sum the spent amount and the bonus points.
 */
#include "statementdetaildialog.h"

#include "shell/appcontext.h"
#include "statements/statementbook.h"
#include "widgets/datagrid.h"

using namespace Qt::StringLiterals;

namespace {

// A StatementBook is built only to get the detail query for this statement. The points footer uses
// the format "0", so its sum shows with no decimals.
GridDefinition detailGrid(AppContext &app, qint64 billId)
{
    return GridDefinition{
        .screenName = u"Fm_BillDetail"_s,
        .query = StatementBook(app.db(), app.ledger).detailQuery(billId),
        .columns = {
            GridColumn::recId(),
            {.field = u"BalanceDate"_s, .caption = u"交易日期"_s, .kind = ColumnKind::DateTime, .width = 135},
            {.field = u"RecordDate"_s, .caption = u"记帐日期"_s, .kind = ColumnKind::Date, .width = 85},
            {.field = u"BalanceTypeName"_s, .caption = u"支出类别"_s, .width = 90},
            {.field = u"Money"_s, .caption = u"消费金额"_s, .kind = ColumnKind::Amount, .width = 90,
             .footer = FooterKind::Sum},
            {.field = u"PosName"_s, .caption = u"POS机"_s, .width = 110},
            {.field = u"MoneyTypeName"_s, .caption = u"币种"_s, .width = 60},
            {.field = u"Integral"_s, .caption = u"赠送积分"_s, .kind = ColumnKind::Integer, .width = 65,
             .footer = FooterKind::Sum, .footerFormat = u"0"_s},
            {.field = u"Title"_s, .caption = u"交易描述"_s, .width = 160},
            {.field = u"Remark"_s, .caption = u"备注"_s, .width = 160},
        },
        .defaultSort = {u"BalanceDate"_s, true},
    };
}

} // namespace

// The grid definition is built before the ListDialog base exists, so detailGrid takes the context
// and the id as arguments rather than reading members.
StatementDetailDialog::StatementDetailDialog(AppContext &app, qint64 billId, QWidget *parent)
    : ListDialog(app, u"帐单详细"_s, detailGrid(app, billId), parent)
{
    list()->addExportCommand(u"导出(&D) "_s);
    list()->addExitCommand();
    // The fixed size leaves room for the ten columns, whose widths add up to just over 1000
    // pixels.
    resize(980, 520);
}
