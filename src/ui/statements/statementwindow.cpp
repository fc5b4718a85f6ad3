/*
 * Manages one card's statements. The top grid lists the statements of the card chosen in the
 * selector. Below it, two tabs hold the repayments and the installment schedule of the selected
 * statement. Choosing a card sets a new statement query. Moving the current statement row reloads
 * both lower lists for that statement's id, and reloading the statement grid keeps the selection
 * and so refreshes them too. Every edit goes through the StatementBook member and is followed by a
 * reload, so recomputed figures show. A ledger signal for the shown card schedules one deferred
 * reload.
 */
#include "statementwindow.h"

#include "billinstallmentdialog.h"
#include "cardpicker.h"
#include "repaymentdialog.h"
#include "shell/appcontext.h"
#include "statementcolumns.h"
#include "statementdetaildialog.h"
#include "widgets/datagrid.h"
#include "widgets/messageservice.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The grid starts on card 0, which has no statements. The constructor sets the real card's query
// at its end through onCardChanged. Sorting BillDate with false lists the newest statement first.
GridDefinition statementGrid()
{
    return GridDefinition{
        .screenName = StatementWindow::ScreenName,
        .query = StatementBook::statementsQuery(0),
        .columns = {
            GridColumn::recId(),
            {.field = u"BillDate"_s, .caption = u"帐单日"_s, .kind = ColumnKind::Date, .width = 85},
            amountColumn(u"Money1"_s, u"本期消费"_s, true, FooterKind::Sum),
            amountColumn(u"LastArreras"_s, u"上期欠款"_s),
            amountColumn(u"EarlyReplyment"_s, u"提前还款"_s, false),
            amountColumn(u"BillAmount"_s, u"本期帐单"_s, false),
            amountColumn(u"InstalmentAmount"_s, u"分期金额"_s),
            amountColumn(u"AlreadyPay"_s, u"已还"_s),
            amountColumn(u"Retain"_s, u"剩余应还"_s),
            amountColumn(u"MinPayment"_s, u"最低还款"_s),
            amountColumn(u"Money2"_s, u"美元"_s, false),
            {.field = u"Times"_s, .caption = u"刷卡次数"_s, .kind = ColumnKind::Integer, .width = 60},
            {.field = u"PayDate"_s, .caption = u"到期还款日"_s, .kind = ColumnKind::Date, .width = 85},
            {.field = u"IsPub"_s, .caption = u"已出帐单"_s, .kind = ColumnKind::Flag, .width = 60},
            {.field = u"IsPay"_s, .caption = u"是否还款"_s, .kind = ColumnKind::Flag, .width = 60},
            {.field = u"InstalmentTimes"_s, .caption = u"分期期数"_s, .kind = ColumnKind::Integer, .width = 60},
            amountColumn(u"Charge"_s, u"分期费用"_s),
            {.field = u"IsOnePay"_s, .caption = u"一次性支付"_s, .kind = ColumnKind::Flag, .width = 70},
        },
        .defaultSort = {u"BillDate"_s, false},
    };
}

// Like the statement grid, this starts on statement 0 and gets its real query in reloadLowerLists.
// It keeps the window's screen name but has a grid name of its own.
GridDefinition repaymentGrid()
{
    return GridDefinition{
        .screenName = StatementWindow::ScreenName,
        .gridName = u"dxDBGrid2"_s,
        .query = StatementBook::repaymentsQuery(0),
        .columns = {
            GridColumn::recId(),
            {.field = u"ReplyDate"_s, .caption = u"还款日期"_s, .kind = ColumnKind::Date, .width = 90},
            {.field = u"ReplyMan"_s, .caption = u"还款人"_s, .width = 90},
            {.field = u"ReplyMoney"_s, .caption = u"还款金额 "_s, .kind = ColumnKind::Amount, .width = 100,
             .format = DisplayFormat::GroupedAmount, .footer = FooterKind::Sum},
            {.field = u"Remark"_s, .caption = u"备注"_s, .width = 240},
        },
        .defaultSort = {u"ReplyDate"_s, true},
    };
}

GridDefinition scheduleGrid()
{
    return GridDefinition{
        .screenName = StatementWindow::ScreenName,
        .gridName = u"dxDBGrid3"_s,
        .query = StatementBook::scheduleQuery(0),
        .columns = {
            {.field = u"InstallmentNo"_s, .caption = u"序号"_s, .kind = ColumnKind::Integer, .width = 45},
            {.field = u"PayDate"_s, .caption = u"还款日期"_s, .kind = ColumnKind::Date, .width = 90},
            {.field = u"PayAmount"_s, .caption = u"应还金额 "_s, .kind = ColumnKind::Amount, .width = 100,
             .format = DisplayFormat::GroupedAmount, .footer = FooterKind::Sum},
            {.field = u"IsPay"_s, .caption = u"已还"_s, .kind = ColumnKind::Flag, .width = 50},
            {.field = u"RealPayDate"_s, .caption = u"实际还款日期"_s, .kind = ColumnKind::Date, .width = 90},
        },
        .defaultSort = {u"InstallmentNo"_s, true},
    };
}

} // namespace

StatementWindow::StatementWindow(AppContext &app, QWidget *parent)
    : ListWindow(app, u"帐单管理"_s, statementGrid(), parent)
    , m_book(app.db(), app.ledger)
{
    // Rebuild, installment, remove installment and detail all act on the statement selected in the
    // top grid, which currentBillId reads.
    m_rebuild = addCommand(u"重新生成(&G)"_s, u"重新生成(&G)"_s, Everywhere, [this] { onRebuild(); }, NeedsRow);
    addCommand(u"刷新(&R)"_s, u"刷新(&R)"_s, Everywhere | Reads, [this] { reloadStatements(); });
    m_installment = addCommand(u"帐单分期"_s, u"帐单分期"_s, Everywhere, [this] { onInstallment(); }, NeedsRow);
    m_removeInstallment = addCommand(u"取消分期"_s, u"取消分期"_s, Everywhere, [this] { onRemoveInstallment(); },
                                     NeedsRow);
    m_detail = addCommand(u"明细(&D) "_s, u"明细(&D) "_s, Everywhere | Reads, [this] { onDetail(); }, NeedsRow);
    // A statement is never edited in this window: the list's edit command opens its transaction
    // detail instead.
    setEditCommand(m_detail);
    addExitCommand();

    // The card selector in the search bar.
    QHBoxLayout *bar = searchBar();
    // The three widgets are parented to the search bar's widget and inserted at positions 0 to 2,
    // so they come before whatever the bar already holds.
    auto *caption = new QLabel(u"交易帐户"_s, bar->parentWidget());
    m_cardSelector = new QComboBox(bar->parentWidget());
    m_cardSelector->setMinimumContentsLength(36);
    m_cardSelector->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    caption->setBuddy(m_cardSelector);
    m_pickCard = new QPushButton(u"检索(&S)"_s, bar->parentWidget());
    m_pickCard->setAutoDefault(false);
    bar->insertWidget(0, caption);
    bar->insertWidget(1, m_cardSelector);
    bar->insertWidget(2, m_pickCard);
    connect(m_pickCard, &QPushButton::clicked, this, [this] { guarded([this] { onPickCard(); }); });

    // The lower half: the selected statement's repayments and installment schedule.
    m_repayments = new ListWindow(app, u"帐单还款明细"_s, repaymentGrid());
    // Adding a repayment has no row requirement on the repayment list, because a statement may
    // have no repayments yet. onAddRepayment checks the statement grid itself.
    m_addRepayment = m_repayments->addCommand(u"还款(&R)"_s, u"还款(&R)"_s, Everywhere, [this] { onAddRepayment(); });
    m_repayments->setEditCommand(m_repayments->addCommand(u"修改(&M)"_s, u"修改(&M)"_s, Everywhere,
                                                          [this] { onEditRepayment(); }, NeedsRow));
    m_repayments->addCommand(u"删除(&R)"_s, u"删除(&R)"_s, Everywhere, [this] { onDeleteRepayment(); }, NeedsRow);
    m_schedule = new ListWindow(app, u"帐单分期明细"_s, scheduleGrid());
    m_paySchedule = m_schedule->addCommand(u"还款(&R)"_s, u"还款(&R)"_s, Everywhere, [this] { onPaySchedule(); }, NeedsRow);
    // The tab widget is created without a parent and is reparented when the splitter takes it.
    m_tabs = new QTabWidget;
    m_tabs->addTab(m_repayments, m_repayments->windowTitle());
    m_tabs->addTab(m_schedule, m_schedule->windowTitle());

    auto *splitter = new QSplitter(Qt::Vertical, this);
    // This assumes the ListWindow base lays itself out with a QVBoxLayout. The base grid is taken
    // out of that layout and put in the splitter above the tabs.
    auto *layout = static_cast<QVBoxLayout *>(this->layout());
    layout->removeWidget(grid());
    splitter->addWidget(grid());
    splitter->addWidget(m_tabs);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    // The halves start at a 3:2 ratio. They cannot be collapsed, so neither the statements nor the
    // lower lists can be dragged away to nothing.
    splitter->setChildrenCollapsible(false);
    layout->addWidget(splitter, 1);

    // Each change of the current statement row points both lower lists at that statement.
    connect(grid(), &DataGrid::currentRowChanged, this, [this] { guarded([this] { reloadLowerLists(); }); });
    // Figures changed by another screen (a transaction, an installment posting) show here too.
    connect(&app.ledger, &Ledger::cardFiguresChanged, this, [this](qint64 cardId) {
        // Signals for other cards are ignored. While a reload is pending, further signals for this
        // card collapse into it, because the flag stays set until the timer fires.
        if (cardId != currentCardId() || m_reloadScheduled)
            return;
        m_reloadScheduled = true;
        // A zero-delay timer runs the reload after the current event finishes, so the change that
        // emitted the signal is complete before the list reads it.
        QTimer::singleShot(0, this, [this] {
            m_reloadScheduled = false;
            guarded([this] { reloadStatements(); });
        });
    });

    // The selector is filled with its signals blocked and before the connection exists.
    // onCardChanged is therefore called directly once, to load the first card's statements.
    fillCardSelector();
    connect(m_cardSelector, &QComboBox::currentIndexChanged, this, [this] { guarded([this] { onCardChanged(); }); });
    onCardChanged();
}

void StatementWindow::fillCardSelector()
{
    // The blocker keeps clear and addItem from firing currentIndexChanged for each item. The
    // caller loads the statements once afterwards.
    const QSignalBlocker block(m_cardSelector);
    m_cardSelector->clear();
    for (const LookupEntry &entry : m_book.openCardChoices())
        m_cardSelector->addItem(entry.text, entry.key.toLongLong());
    // The first open card is chosen. With no open cards the index is -1, and currentCardId then
    // returns 0.
    m_cardSelector->setCurrentIndex(m_cardSelector->count() > 0 ? 0 : -1);
}

qint64 StatementWindow::currentCardId() const
{
    // 0 stands for "no card"; the card queries are then run for id 0.
    return m_cardSelector->currentIndex() >= 0 ? m_cardSelector->currentData().toLongLong() : 0;
}

qint64 StatementWindow::currentBillId() const
{
    // 0 stands for "no statement row". reloadLowerLists then queries both lower lists for
    // statement 0.
    return grid()->hasCurrentRow() ? grid()->currentKey().toLongLong() : 0;
}

bool StatementWindow::showCard(qint64 cardId)
{
    // The items hold each card id as data, so findData finds the card by its id.
    const int index = m_cardSelector->findData(cardId);
    if (index < 0)
        return false;
    m_cardSelector->setCurrentIndex(index); // reloads through currentIndexChanged
    return true;
}

void StatementWindow::onCardChanged()
{
    // With no card the query asks for card 0, which has no statements.
    grid()->setQuery(StatementBook::statementsQuery(currentCardId()), {});
}

void StatementWindow::reloadStatements()
{
    grid()->reload(); // keeps the statement by its key and then reloads the lower lists
}

void StatementWindow::reloadLowerLists()
{
    const qint64 billId = currentBillId();
    // Both lower lists follow the same statement. Each gets a new query rather than a reload,
    // because the statement id is part of the query.
    m_repayments->grid()->setQuery(StatementBook::repaymentsQuery(billId), {});
    m_schedule->grid()->setQuery(StatementBook::scheduleQuery(billId), {});
}

void StatementWindow::onPickCard()
{
    CardPicker picker(app(), this);
    // Nothing happens if the picker is cancelled or accepted with no card.
    if (picker.exec() != QDialog::Accepted || !picker.chosenCardId())
        return;
    showCard(*picker.chosenCardId()); // a closed card is not in the selector: nothing changes
}

void StatementWindow::onRebuild()
{
    {
        // The scope guard restores the cursor even when rebuild throws. The inner block ends
        // before reloadStatements, so the cursor is normal again while the list reloads.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        m_book.rebuild(currentBillId());
    }
    reloadStatements();
}

void StatementWindow::onInstallment()
{
    const qint64 billId = currentBillId();
    // The dialog edits the installment that StatementBook loads for the selected statement.
    BillInstallmentDialog dialog(app(), m_book.loadInstallment(billId), this);
    // Accepting reloads the statement list, because an installment changes the statement's
    // figures. A cancelled dialog still refreshes the lower lists.
    if (dialog.exec() == QDialog::Accepted)
        reloadStatements();
    else
        reloadLowerLists();
}

void StatementWindow::onRemoveInstallment()
{
    const qint64 billId = currentBillId();
    // A statement without an installment gets a message instead of the confirmation question.
    if (!m_book.hasInstallment(billId)) {
        MessageService::information(this, StatementBook::NoInstallmentMessage);
        return;
    }
    if (!confirm(StatementBook::RemoveInstallmentQuestion))
        return;
    m_book.removeInstallment(billId);
    reloadStatements();
}

void StatementWindow::onDetail()
{
    StatementDetailDialog dialog(app(), currentBillId(), this);
    dialog.exec();
}

void StatementWindow::onAddRepayment()
{
    if (!grid()->hasCurrentRow())
        return;
    // The new repayment is tied to the selected statement and to the signed-in user.
    editRepayment(m_book.newRepayment(currentBillId(), app().session.userId));
}

void StatementWindow::onEditRepayment()
{
    if (!grid()->hasCurrentRow())
        return;
    // The statement row is checked, but the repayment to edit comes from the repayment list's
    // current key.
    editRepayment(m_book.loadRepayment(m_repayments->grid()->currentKey().toLongLong()));
}

void StatementWindow::editRepayment(const RepaymentRecord &repayment)
{
    RepaymentDialog dialog(app(), repayment, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The statement list is reloaded first, since a repayment changes what has been paid and what
    // remains. Then the repayment list selects the dialog's repayment id.
    reloadStatements();
    m_repayments->grid()->selectKey(dialog.repaymentId());
}

void StatementWindow::onDeleteRepayment()
{
    if (!m_repayments->confirmDelete(StatementBook::DeleteRepaymentQuestion))
        return;
    // The repayment is removed by the repayment list's current key. The whole statement list is
    // then reloaded so the paid and remaining figures follow.
    m_book.removeRepayment(m_repayments->grid()->currentKey().toLongLong());
    reloadStatements();
}

void StatementWindow::onPaySchedule()
{
    if (!grid()->hasCurrentRow())
        return;
    // Only the schedule list is reloaded afterwards; the statement list keeps its figures.
    m_book.paySchedule(m_schedule->grid()->currentKey().toLongLong());
    m_schedule->grid()->reload();
}
