/*
 * Builds "选择帐户" as a list dialog over StatementBook's card-picker query. pickerGrid sets the
 * columns; the amount helper gives every money column grouped figures and no footer. Several
 * columns start hidden. The search box and button narrow the grid through cardPickerFilter.
 * choose() keeps the current row's key and accepts, and it is reached from the command or by
 * activating a row.
 */
#include "cardpicker.h"

#include "statementcolumns.h"
#include "statements/statementbook.h"
#include "widgets/datagrid.h"

#include <QLineEdit>

using namespace Qt::StringLiterals;

namespace {

GridDefinition pickerGrid()
{
    const auto amount = [](const QString &field, const QString &caption, bool visible = true) {
        return amountColumn(field, caption, visible, FooterKind::None, DisplayFormat::GroupedAmount);
    };
    return GridDefinition{
        .screenName = u"Fm_SelectAccount"_s,
        .query = StatementBook::cardPickerQuery(),
        .columns = {
            GridColumn::recId(),
            {.field = u"CardName"_s, .caption = u"帐户名称"_s, .width = 120},
            {.field = u"CardNo"_s, .caption = u"卡号"_s, .width = 160},
            {.field = u"Owner"_s, .caption = u"用卡人"_s, .width = 70},
            {.field = u"BankName"_s, .caption = u"发卡银行"_s, .width = 110},
            amount(u"Overdraft"_s, u"透支额"_s),
            amount(u"Balance"_s, u"可用余额"_s),
            {.field = u"Integral"_s, .caption = u"积分"_s, .kind = ColumnKind::Integer, .width = 60},
            {.field = u"MoneyTypeName1"_s, .caption = u"币种1"_s, .width = 60, .visible = false},
            {.field = u"MoneyTypeName2"_s, .caption = u"币种2"_s, .width = 60, .visible = false},
            {.field = u"SendDate"_s, .caption = u"开卡日期"_s, .kind = ColumnKind::Date, .width = 85, .visible = false},
            {.field = u"UsefulLife"_s, .caption = u"有效期止"_s, .kind = ColumnKind::Date, .width = 85, .visible = false},
            amount(u"CashMoney"_s, u"提现额"_s, false),
            {.field = u"ThisYearTimes"_s, .caption = u"本年刷卡次数"_s, .kind = ColumnKind::Integer, .width = 80,
             .visible = false},
            {.field = u"IsLogout"_s, .caption = u"是否销户"_s, .kind = ColumnKind::Flag, .width = 60, .visible = false},
        },
        .defaultSort = {u"CardName"_s, true, true},
    };
}

} // namespace

CardPicker::CardPicker(AppContext &app, QWidget *parent, const QString &search)
    : ListDialog(app, u"选择帐户"_s, pickerGrid(), parent)
{
    // The command needs a current row, so it is unavailable on an empty result.
    list()->addCommand(u"选择(&S)"_s, u"选择(&S)"_s, ListWindow::Everywhere | ListWindow::Reads, [this] { choose(); },
                       ListWindow::NeedsRow);
    m_search = list()->addSearchField(u"检索："_s, 240);
    m_search->setPlaceholderText(u"帐户名称、卡号或用卡人"_s);
    m_search->setText(search);
    m_searchButton = list()->addSearchButton(
            u"快速检索"_s, [this] { grid()->setFilter(StatementBook::cardPickerFilter(m_search->text())); });
    // The picker opens already narrowed by the text it was given.
    grid()->setFilter(StatementBook::cardPickerFilter(search));
    connect(grid(), &DataGrid::rowActivated, this, [this] { choose(); });
    resize(860, 460);
}

void CardPicker::choose()
{
    // With no current row nothing happens: the dialog stays open and no card is chosen.
    if (!grid()->hasCurrentRow())
        return;
    m_chosen = grid()->currentKey().toLongLong();
    accept();
}
