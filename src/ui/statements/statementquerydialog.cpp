/*
 * Shows, for one chosen year and month, the statements of all cards, with one DataGrid tab for
 * each entry of StatementQuery::tabs(). Each grid runs StatementQuery::tabQuery for its tab and
 * the month. The grids open on today's month. 查询 rebuilds every tab's query from the two combo
 * boxes. m_grids holds the grids in the order of StatementQuery::tabs(), and runQuery matches them
 * to the tabs by index, so that list must keep the same order between the constructor and every
 * run.
 */
#include "statementquerydialog.h"

#include "shell/appcontext.h"
#include "statementcolumns.h"
#include "statements/statementquery.h"
#include "store/clock.h"
#include "widgets/datagrid.h"
#include "widgets/messageservice.h"
#include "widgets/windowhelpers.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Every tab shares these columns. Only the debt amount starts visible; the other amounts are
// hidden until the user shows them.
GridDefinition tabGrid(StatementQuery::Tab tab, int year, int month)
{
    return GridDefinition{
        .query = StatementQuery::tabQuery(tab, year, month),
        .columns = {
            {.field = u"CardName"_s, .caption = u"帐户名称"_s, .width = 130},
            {.field = u"Owner"_s, .caption = u"户主"_s, .width = 80},
            {.field = u"CardNo"_s, .caption = u"卡号"_s, .width = 160},
            {.field = u"BillDate"_s, .caption = u"帐单日"_s, .kind = ColumnKind::Date, .width = 85},
            amountColumn(u"Retain"_s, u"欠款"_s, true),
            {.field = u"PayDate"_s, .caption = u"到期还款日"_s, .kind = ColumnKind::Date, .width = 85},
            amountColumn(u"Money1"_s, u"本期消费"_s, false),
            amountColumn(u"LastArreras"_s, u"上期欠款"_s, false),
            amountColumn(u"EarlyReplyment"_s, u"提前还款"_s, false),
            amountColumn(u"BillAmount"_s, u"本期帐单"_s, false),
            amountColumn(u"InstalmentAmount"_s, u"分期金额"_s, false),
            amountColumn(u"AlreadyPay"_s, u"已还"_s, false),
        },
        .defaultSort = {u"BillDate"_s, true},
    };
}

} // namespace

StatementQueryDialog::StatementQueryDialog(AppContext &app, QWidget *parent)
    : QDialog(parent)
    , m_app(app)
{
    setWindowTitle(u"帐单查询"_s);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::WindowMaximizeButtonHint);

    auto *choice = new QGroupBox(u"选择帐单月份"_s, this);
    auto *choiceLayout = new QHBoxLayout(choice);
    m_year = new QComboBox(choice);
    // Each item carries its year as data, so the box can be selected by value with findData and
    // read back with currentData.
    for (const int year : StatementQuery::years())
        m_year->addItem(QString::number(year), year);
    m_month = new QComboBox(choice);
    // The months show as two digits, "01" to "12", and carry the month number as data.
    for (int month = 1; month <= 12; ++month)
        m_month->addItem(u"%1"_s.arg(month, 2, 10, QChar(u'0')), month);
    const QDate today = Clock::today();
    // If today's year is not among StatementQuery::years(), findData gives -1 and the box shows no
    // selection. runQuery then reads an invalid value, which converts to year 0.
    m_year->setCurrentIndex(m_year->findData(today.year()));
    // The items were added in order from 1 to 12, so month m sits at index m - 1.
    m_month->setCurrentIndex(today.month() - 1);
    m_query = new QPushButton(u"查询"_s, choice);
    // Turning off auto-default keeps the button from becoming the dialog's default button when it
    // has focus.
    m_query->setAutoDefault(false);
    auto *yearLabel = new QLabel(u"年"_s, choice);
    auto *monthLabel = new QLabel(u"月"_s, choice);
    choiceLayout->addWidget(m_year);
    choiceLayout->addWidget(yearLabel);
    choiceLayout->addWidget(m_month);
    choiceLayout->addWidget(monthLabel);
    choiceLayout->addSpacing(16);
    choiceLayout->addWidget(m_query);
    choiceLayout->addStretch(1);

    m_tabs = new QTabWidget(this);
    for (const StatementQuery::TabInfo &tab : StatementQuery::tabs()) {
        // Each grid starts on today's year and month directly, not on what the combo boxes show.
        auto *grid = new DataGrid(app.db(), tabGrid(tab.tab, today.year(), today.month()), m_tabs);
        m_tabs->addTab(grid, tab.caption);
        m_grids << grid;
    }

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(choice);
    layout->addWidget(m_tabs, 1);
    ApplyFontSize(this, app.settings);
    resize(820, 480);

    connect(m_query, &QPushButton::clicked, this, &StatementQueryDialog::runQuery);
}

void StatementQueryDialog::runQuery()
{
    // Any exception raised while building or running a query is shown as an error message instead
    // of leaving the slot.
    try {
        const int year = m_year->currentData().toInt();
        const int month = m_month->currentData().toInt();
        // The tab list is fetched again and matched by position to m_grids. This works because the
        // constructor filled m_grids in the same order.
        const QList<StatementQuery::TabInfo> tabs = StatementQuery::tabs();
        for (int i = 0; i < tabs.size(); ++i)
            m_grids.at(i)->setQuery(StatementQuery::tabQuery(tabs.at(i).tab, year, month), {});
    } catch (const std::exception &failure) {
        MessageService::showError(this, failure);
    }
}
