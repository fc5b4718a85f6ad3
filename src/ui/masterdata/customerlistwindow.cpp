/*
 * Builds the card-holder list screen on ListWindow: a grid over Customers::listQuery, commands to
 * add, delete and edit, export, a printed layout and a quick search box. Both add and edit go
 * through editCustomer. It runs CustomerDialog modally and, when the dialog is accepted, reloads
 * the grid and selects the saved holder by its id. Delete asks for confirmation, removes the
 * holder through the Customers object bound to the app's database, then reloads the grid.
 */
#include "customerlistwindow.h"

#include "customercolumns.h"
#include "customerdialog.h"
#include "reports/displayformat.h"
#include "reports/reportlayout.h"
#include "shell/appcontext.h"
#include "widgets/datagrid.h"

#include <QLineEdit>

using namespace Qt::StringLiterals;

namespace {

GridDefinition customerGrid()
{
    // The card field names are listed once and used twice: they are appended after the holder
    // fields in fields, and they are passed on their own as customerColumns' second argument.
    const QStringList cardData = {
        u"BankName"_s, u"CardNo"_s, u"CardVerificationCode"_s, u"QueryPass"_s, u"ChargePass"_s, u"CardDate"_s,
        u"CardExpirationDate"_s, u"BillDateName"_s, u"PayDateName"_s, u"RepaymentAccount"_s, u"AmountOfCard"_s,
        u"TheTemporaryLimit"_s,
    };
    const QStringList fields = QStringList{
        u"CustomerName"_s, u"Sex"_s, u"IDCard"_s, u"IDCardExpirationDate"_s, u"BirthDay"_s,
        u"ResidentialAddress"_s, u"MobilePhone"_s, u"HomeAddress"_s, u"HomePhone"_s, u"CorpName"_s,
        u"CorpAddress"_s, u"CorpPhone"_s, u"ContactMan1"_s, u"ContactMan1Phone"_s, u"ContactMan2"_s,
        u"ContactMan2Phone"_s, u"Email"_s, u"QQ"_s, u"Introducer"_s, u"Operator"_s, u"Remark"_s,
    } + cardData;
    return GridDefinition{
        .screenName = CustomerListWindow::ScreenName,
        .query = Customers::listQuery(),
        .columns = customerColumns(fields, cardData),
    };
}

} // namespace

CustomerListWindow::CustomerListWindow(AppContext &app, QWidget *parent)
    : ListWindow(app, u"户主信息管理"_s, customerGrid(), parent)
    , m_customers(app.db())
{
    addCommand(u"添加(&A)"_s, u"添加(&A)"_s, Everywhere, [this] { onAdd(); });
    addCommand(u"删除(&D)"_s, u"删除(&D)"_s, Everywhere, [this] { onDelete(); }, NeedsRow);
    // addCommand returns the command it creates, and that same command is also registered as the
    // list's edit command.
    setEditCommand(addCommand(u"修改(&E)"_s, u"修改(&E)"_s, Everywhere, [this] { onEdit(); }, NeedsRow));
    addExportCommand();
    addPrintCommand(&CustomerListWindow::printLayout);
    addExitCommand();

    // The box only holds the text; search() reads it and turns it into the grid filter through
    // Customers::listFilter.
    m_search = addSearchField(u"姓名/卡号/身份证号"_s, 180);
    addSearchButton(u"快速检索"_s, [this] { search(); });
}

ReportLayout CustomerListWindow::printLayout()
{
    using Align = ReportColumn::Align;
    ReportLayout layout;
    layout.paper = ReportLayout::Paper::Letter;
    layout.orientation = ReportLayout::Orientation::Landscape;
    layout.title = u"客户信息"_s;
    // The widths add up to 266.7 mm, against the 279.4 mm width of a landscape Letter page.
    layout.columns = {
        {.caption = u"序号"_s, .field = u"RecID"_s, .widthMm = 12, .align = Align::Center},
        {.caption = u"姓名"_s, .field = u"CustomerName"_s, .widthMm = 20, .wrap = true},
        {.caption = u"卡号"_s, .field = u"CardNo"_s, .widthMm = 38, .wrap = true},
        {.caption = u"身份证号"_s, .field = u"IDCard"_s, .widthMm = 38, .wrap = true},
        {.caption = u"领卡日期"_s, .field = u"CardDate"_s, .widthMm = 21, .format = DisplayFormat::Date},
        {.caption = u"卡到期日"_s, .field = u"CardExpirationDate"_s, .widthMm = 21, .format = DisplayFormat::Date},
        {.caption = u"邮箱"_s, .field = u"Email"_s, .widthMm = 36.7, .wrap = true},
        {.caption = u"手机号码"_s, .field = u"MobilePhone"_s, .widthMm = 25, .wrap = true},
        {.caption = u"介绍人"_s, .field = u"Introducer"_s, .widthMm = 17, .wrap = true},
        {.caption = u"额度"_s, .field = u"AmountOfCard"_s, .widthMm = 21, .align = Align::Right,
         .format = DisplayFormat::Amount},
        {.caption = u"经办人"_s, .field = u"Operator"_s, .widthMm = 17, .wrap = true},
    };
    layout.pageFooter = u"第"_s + ReportLayout::PageToken + u"页  共"_s + ReportLayout::PagesToken + u"页"_s;
    return layout;
}

void CustomerListWindow::search()
{
    grid()->setFilter(Customers::listFilter(m_search->text()));
}

void CustomerListWindow::onAdd()
{
    // A default-constructed record opens the dialog for a new holder.
    editCustomer({});
}

// The row commands run only with a current row (ListWindow::NeedsRow).
void CustomerListWindow::onEdit()
{
    // The grid's current key is the holder id, converted to qint64 for Customers::load.
    editCustomer(m_customers.load(grid()->currentKey().toLongLong()));
}

void CustomerListWindow::editCustomer(const CustomerRecord &customer)
{
    CustomerDialog dialog(app(), customer, this);
    // On cancel the grid is neither reloaded nor reselected, so it keeps its rows and selection.
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The reload has to come before selectKey, because a newly added holder's row exists only
    // after the reload.
    grid()->reload();
    grid()->selectKey(dialog.customerId());
}

void CustomerListWindow::onDelete()
{
    if (!confirmDelete(Customers::DeleteQuestion))
        return;
    // Nothing is reselected after the removal, so the selection is whatever the reload leaves.
    m_customers.remove(grid()->currentKey().toLongLong());
    grid()->reload();
}
