/*
 * Builds the holder picker: a ListDialog over the same customer query, with the card fields ahead
 * of the other holder fields and sorted by name. Its toolbar is hidden. A search box and button
 * narrow the rows through Customers::pickerFilter. Activating a row calls choose, which stores the
 * row's key in m_chosen and accepts the dialog.
 */
#include "holderpicker.h"

#include "customercolumns.h"
#include "masterdata/customers.h"
#include "widgets/datagrid.h"

#include <QLineEdit>
#include <QToolBar>

using namespace Qt::StringLiterals;

namespace {

GridDefinition pickerGrid()
{
    // The card data first: that is what the picker copies into the card.
    const QStringList fields = {
        u"CustomerName"_s, u"Sex"_s, u"BirthDay"_s, u"IDCard"_s, u"BankName"_s, u"CardNo"_s,
        u"CardVerificationCode"_s, u"QueryPass"_s, u"ChargePass"_s, u"CardDate"_s, u"CardExpirationDate"_s,
        u"BillDateName"_s, u"PayDateName"_s, u"RepaymentAccount"_s, u"AmountOfCard"_s, u"TheTemporaryLimit"_s,
        u"MobilePhone"_s, u"IDCardExpirationDate"_s, u"ResidentialAddress"_s, u"HomeAddress"_s, u"HomePhone"_s,
        u"CorpName"_s, u"CorpAddress"_s, u"CorpPhone"_s, u"ContactMan1"_s, u"ContactMan1Phone"_s,
        u"ContactMan2"_s, u"ContactMan2Phone"_s, u"Email"_s, u"QQ"_s, u"Introducer"_s, u"Operator"_s,
        u"Remark"_s,
    };
    return GridDefinition{
        .screenName = u"Fm_SelectCustomer"_s,
        .query = Customers::listQuery(),
        .columns = customerColumns(fields),
        .defaultSort = {u"CustomerName"_s, true, true},
    };
}

} // namespace

HolderPicker::HolderPicker(AppContext &app, QWidget *parent)
    : ListDialog(app, u"选择客户(双击选择)"_s, pickerGrid(), parent)
{
    // Choosing is the picker's only command: a double click or Enter on a row.
    list()->toolBar()->hide();
    m_search = list()->addSearchField(u"检索："_s, 240);
    m_search->setPlaceholderText(u"姓名或卡号"_s);
    m_searchButton = list()->addSearchButton(
        u"快速检索"_s, [this] { grid()->setFilter(Customers::pickerFilter(m_search->text())); });
    connect(grid(), &DataGrid::rowActivated, this, &HolderPicker::choose);
    resize(900, 480);
}

void HolderPicker::choose(int row)
{
    // The row is checked against the model's row count before its key is read. For example,
    // choose(-1) or choose(rowCount) yields an invalid QVariant, so the picker stays open and
    // m_chosen keeps its earlier value.
    const QVariant key = row >= 0 && row < grid()->model()->rowCount() ? grid()->model()->key(row) : QVariant();
    if (!key.isValid())
        return;
    m_chosen = key.toLongLong();
    accept();
}
