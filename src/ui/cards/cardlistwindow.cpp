/*
 * Sets up the credit card list screen. cardGrid describes the grid over CardAccounts' list query,
 * and the constructor registers the commands, search fields and the ledger connection. Each
 * handler calls CardAccounts and then re-reads the grid. search builds a new query and filter from
 * the search texts and m_showClosed, while reloadKeepingCard reloads what the grid already holds.
 * Bursts of cardFiguresChanged signals are merged by scheduleReload into one reload after the
 * current event has been handled.
 */
#include "cardlistwindow.h"

#include "carddialog.h"
#include "ledger/duestate.h"
#include "reports/displayformat.h"
#include "reports/reportlayout.h"
#include "shell/appcontext.h"
#include "widgets/datagrid.h"

#include <QAction>
#include <QLineEdit>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// Builds the column layout once, for the window's construction. preAlertDays is captured by the
// standing lambda, so a later change of that setting does not reach an open window.
GridDefinition cardGrid(const Dialect &dialect, int preAlertDays)
{
    // The oldest unpaid statement's state; nothing when the card owes nothing on an issued statement.
    const auto standing = [preAlertDays](const QVariant &daysToPay) {
        // A null DueDays means no unpaid issued statement, and the cell stays empty. Otherwise the
        // day count goes to StatementStanding together with the pre-alert days.
        if (daysToPay.isNull())
            return QString();
        const int days = daysToPay.toInt();
        return StatementStanding::standingText(StatementStanding::state(true, true, days, preAlertDays), days);
    };
    // Every amount column shares width 85 and a summed footer. Only the footer format, and whether
    // the column starts hidden, differ.
    const auto amount = [](const QString &field, const QString &caption, const QString &footerFormat,
                           bool visible = true) {
        return GridColumn{.field = field, .caption = caption, .kind = ColumnKind::Amount, .width = 85,
                          .visible = visible, .footer = FooterKind::Sum, .footerFormat = footerFormat};
    };
    const QString plain = DisplayFormat::Amount;
    const QString grouped = DisplayFormat::GroupedAmount;
    // The first query passes false, which matches m_showClosed's initial value. Columns with
    // visible false start hidden.
    return GridDefinition{
        .screenName = CardListWindow::ScreenName,
        .query = CardAccounts::listQuery(dialect, false),
        .columns = {
            GridColumn::recId(),
            {.field = u"CardName"_s, .caption = u"帐户名称"_s, .width = 120},
            {.field = u"CardNo"_s, .caption = u"卡号"_s, .width = 165},
            {.field = u"Owner"_s, .caption = u"用卡人"_s, .width = 70},
            {.field = u"BankName"_s, .caption = u"发卡银行"_s, .width = 110},
            amount(u"Overdraft"_s, u"卡片额度"_s, plain),
            amount(u"TempOverdraft"_s, u"临时额度"_s, plain),
            {.field = u"TempOverdraftDate"_s, .caption = u"临时额度到期日"_s, .kind = ColumnKind::Date, .width = 95},
            amount(u"StartConsumeMoney"_s, u"期初欠款"_s, plain),
            amount(u"ConsumeMoney"_s, u"欠款"_s, plain),
            {.field = u"DueDays"_s, .caption = u"还款状态"_s, .width = 95, .text = standing},
            amount(u"Balance"_s, u"可用余额"_s, grouped),
            {.field = u"StatementDayName"_s, .caption = u"帐单日"_s, .width = 90, .sortField = u"StatementDayOrder"_s},
            {.field = u"PayDayName"_s, .caption = u"还款日"_s, .width = 90, .sortField = u"PayDayOrder"_s},
            {.field = u"Integral"_s, .caption = u"积分"_s, .kind = ColumnKind::Integer, .width = 60},
            {.field = u"Remark"_s, .caption = u"备注"_s, .width = 150},
            {.field = u"MoneyTypeName1"_s, .caption = u"币种1"_s, .width = 60, .visible = false},
            {.field = u"MoneyTypeName2"_s, .caption = u"币种2"_s, .width = 60, .visible = false},
            {.field = u"SendDate"_s, .caption = u"开卡日期"_s, .kind = ColumnKind::Date, .width = 85, .visible = false},
            {.field = u"UsefulLife"_s, .caption = u"有效期止"_s, .kind = ColumnKind::Date, .width = 85, .visible = false},
            amount(u"CashMoney"_s, u"提现额"_s, grouped, false),
            {.field = u"ThisYearTimes"_s, .caption = u"刷卡次数"_s, .kind = ColumnKind::Integer, .width = 60,
             .visible = false},
            {.field = u"IsLogout"_s, .caption = u"是否销户"_s, .kind = ColumnKind::Flag, .width = 60, .visible = false},
        },
    };
}

} // namespace

CardListWindow::CardListWindow(AppContext &app, QWidget *parent)
    : ListWindow(app, u"帐户管理"_s, cardGrid(app.db().dialect(), app.settings.preAlertDays()), parent)
    , m_cards(app.db(), app.ledger)
{
    // Add, delete and edit appear everywhere. NeedsRow keeps delete, edit, close and reopen tied
    // to having a current row.
    addCommand(u"添加(&A)"_s, u"添加(&A)"_s, Everywhere, [this] { onAdd(); });
    addCommand(u"删除(&D)"_s, u"删除(&D)"_s, Everywhere, [this] { onDelete(); }, NeedsRow);
    setEditCommand(addCommand(u"修改(&E)"_s, u"修改(&E)"_s, Everywhere, [this] { onEdit(); }, NeedsRow));
    addCommand(u"刷新(&R)"_s, QString(), OnToolBar | Reads, [this] { search(); });
    // Closing and reopening a card are offered only in the context menu.
    m_closeCard = addCommand(QString(), u"注销帐户"_s, InContextMenu, [this] { onCloseCard(); }, NeedsRow);
    m_reopenCard = addCommand(QString(), u"取消注销"_s, InContextMenu, [this] { onReopenCard(); }, NeedsRow);
    addPrintCommand(&CardListWindow::printLayout, u"打印(&P)"_s, Everywhere);
    // The checked state of this toggle is read into m_showClosed by onShowAll.
    m_showAll = addCommand(u"显示全部(&C)"_s, QString(), OnToolBar | Reads, [this] { onShowAll(); });
    m_showAll->setCheckable(true);
    m_showAll->setToolTip(u"显示注销记录"_s);
    addExitCommand();

    m_cardName = addSearchField(u"帐户名称"_s);
    m_cardNo = addSearchField(u"卡号"_s, 150);
    m_owner = addSearchField(u"用卡人"_s, 90);
    addSearchButton(u"检索(&S)"_s, [this] { search(); });

    // Figures changed by the ledger engine re-read the list through scheduleReload instead of
    // reloading once per signal.
    connect(&app.ledger, &Ledger::cardFiguresChanged, this, &CardListWindow::scheduleReload);
}

// The nine print columns add up to 266.7 mm on landscape Letter. Columns with wrap break long text
// over several lines instead of cutting it.
ReportLayout CardListWindow::printLayout()
{
    using Align = ReportColumn::Align;
    ReportLayout layout;
    layout.paper = ReportLayout::Paper::Letter;
    layout.orientation = ReportLayout::Orientation::Landscape;
    layout.title = u"帐户列表"_s;
    layout.columns = {
        {.caption = u"序号"_s, .field = u"RecID"_s, .widthMm = 12, .align = Align::Center},
        {.caption = u"帐户名称"_s, .field = u"CardName"_s, .widthMm = 36, .wrap = true},
        {.caption = u"卡号"_s, .field = u"CardNo"_s, .widthMm = 42, .wrap = true},
        {.caption = u"户主"_s, .field = u"Owner"_s, .widthMm = 20, .wrap = true},
        {.caption = u"发卡银行"_s, .field = u"BankName"_s, .widthMm = 34, .wrap = true},
        {.caption = u"币种1"_s, .field = u"MoneyTypeName1"_s, .widthMm = 15},
        {.caption = u"开卡日期"_s, .field = u"SendDate"_s, .widthMm = 22, .format = DisplayFormat::Date},
        {.caption = u"有效期止"_s, .field = u"UsefulLife"_s, .widthMm = 22, .format = DisplayFormat::Date},
        {.caption = u"备注"_s, .field = u"Remark"_s, .widthMm = 63.7, .wrap = true},
    };
    layout.pageFooter = u"打印日期："_s + ReportLayout::DateToken;
    return layout;
}

void CardListWindow::search()
{
    // The query is set anew so that "欠款" follows today's date even in a window left open overnight.
    grid()->setQuery(CardAccounts::listQuery(app().db().dialect(), m_showClosed),
                     CardAccounts::searchFilter({m_cardName->text(), m_cardNo->text(), m_owner->text()}));
}

// Reloads with the grid's current query and filter. Unlike search, it does not pick up new search
// texts or the show-all state.
void CardListWindow::reloadKeepingCard()
{
    grid()->reload();
}

// QTimer::singleShot with 0 runs the reload after the current event has been handled. The flag is
// cleared before reloading, so a signal raised during the reload schedules one more.
void CardListWindow::scheduleReload()
{
    // One engine command announces several figures; the list reads itself once afterwards.
    if (m_reloadScheduled)
        return;
    m_reloadScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_reloadScheduled = false;
        reloadKeepingCard();
    });
}

qint64 CardListWindow::currentCardId() const
{
    // A missing or unreadable key converts to 0.
    return grid()->currentKey().toLongLong();
}

void CardListWindow::onAdd()
{
    editCard(CardAccounts::newCard());
}

// The row commands run only with a current row (ListWindow::NeedsRow).
void CardListWindow::onEdit()
{
    editCard(m_cards.load(currentCardId()));
}

void CardListWindow::editCard(const CardRecord &card)
{
    // The grid is reloaded before selectKey, so a newly added card already has a row to select.
    CardDialog dialog(app(), card, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    reloadKeepingCard();
    grid()->selectKey(dialog.cardId());
}

void CardListWindow::onDelete()
{
    // Nothing is removed unless the question is confirmed.
    if (!confirmDelete(CardAccounts::DeleteQuestion))
        return;
    m_cards.remove(currentCardId());
    reloadKeepingCard();
}

void CardListWindow::onShowAll()
{
    // The query itself depends on this flag, so search is run again instead of only re-filtering.
    m_showClosed = m_showAll->isChecked();
    search();
}

void CardListWindow::onCloseCard()
{
    // Closing asks first. Reopening, below, does not.
    if (!confirm(CardAccounts::CloseQuestion))
        return;
    m_cards.close(currentCardId());
    reloadKeepingCard();
}

void CardListWindow::onReopenCard()
{
    m_cards.reopen(currentCardId());
    reloadKeepingCard();
}
