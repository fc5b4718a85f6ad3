/*
 * Lists transactions in a grid that opens on this month, with toolbar commands, a card selector
 * menu and a quick filter bar of dates, description and card user. Quick searches, card choices,
 * presets and advanced searches all end in showRows, which swaps the grid's query and paints rows
 * before the footer sums are turned back on in a queued call. The ledger's cardFiguresChanged
 * signal feeds scheduleReload, which folds a burst of signals into one reload. Headings for
 * printing and export come from the last advanced search while m_searchShown is set, otherwise
 * from the quick filter. Rows are added and changed through TransactionDialog, after which the
 * list reloads and selects the stored row.
 */
#include "transactionregister.h"

#include "importing/importdialog.h"

#include "advancedsearchdialog.h"
#include "ledger/ledger.h"
#include "reports/displayformat.h"
#include "shell/appcontext.h"
#include "shell/screenregistry.h"
#include "store/clock.h"
#include "transactiondialog.h"
#include "transactions/transactionreport.h"
#include "widgets/datagrid.h"
#include "widgets/datebox.h"
#include "widgets/gridexport.h"
#include "widgets/gridmodel.h"
#include "widgets/messageservice.h"
#include "widgets/reportpreview.h"

#include <QActionGroup>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Serves as the window title, the base of the "（查询结果）" title and the heading used when a layout
// has no title.
const QString RegisterTitle = u"消费明细"_s;

// Turns a period into heading text, treating an invalid date as absent: both dates give "from 至
// to", only the start gives "from 起", only the end gives "至 to", and neither gives "全部日期".
QString periodText(const QDate &from, const QDate &to)
{
    const auto day = [](const QDate &date) { return date.toString(u"yyyy-MM-dd"_s); };
    if (from.isValid() && to.isValid())
        return u"%1 至 %2"_s.arg(day(from), day(to));
    if (from.isValid())
        return u"%1 起"_s.arg(day(from));
    if (to.isValid())
        return u"至 %1"_s.arg(day(to));
    return u"全部日期"_s;
}

} // namespace

// The amount helper makes 80-wide amount columns; Rest, Integral and BalanceID start hidden, and
// Money, TotalRate, AccountMoney and Integral carry Sum footers.
GridDefinition TransactionRegister::gridDefinition()
{
    const auto amount
        = [](const QString &field, const QString &caption, FooterKind footer = FooterKind::None, bool visible = true) {
              return GridColumn { .field = field,
                  .caption = caption,
                  .kind = ColumnKind::Amount,
                  .width = 80,
                  .visible = visible,
                  .footer = footer };
          };
    // Must give the same range that the constructor puts in the date boxes, so the first rows
    // match the filter bar.
    const auto [from, to] = DatePresets::range(DatePreset::ThisMonth, Clock::today());
    return GridDefinition{
        .screenName = TransactionRegister::ScreenName,
        .query = Transactions::registerQuery({.from = from, .to = to}),
        .columns = {
            GridColumn::recId(),
            {.field = u"CardName"_s, .caption = u"交易帐户"_s, .width = 110},
            {.field = u"CardOwner"_s, .caption = u"持卡人"_s, .width = 60},
            {.field = u"BankName"_s, .caption = u"开户行"_s, .width = 100},
            {.field = u"CardNo"_s, .caption = u"卡号"_s, .width = 140},
            amount(u"Rest"_s, u"可用余额"_s, FooterKind::None, false),
            {.field = u"BalanceDate"_s, .caption = u"交易日期"_s, .kind = ColumnKind::DateTime, .width = 130},
            {.field = u"RecordDate"_s, .caption = u"记帐日期"_s, .kind = ColumnKind::Date, .width = 80},
            {.field = u"BalanceTypeName"_s, .caption = u"支出类别"_s, .width = 80},
            amount(u"Money"_s, u"消费金额"_s, FooterKind::Sum),
            GridColumn::ratePercent(),
            amount(u"TotalRate"_s, u"总费率"_s, FooterKind::Sum),
            amount(u"ShouldReceive"_s, u"应收"_s),
            amount(u"RealReceive"_s, u"实收"_s),
            amount(u"AccountMoney"_s, u"到帐金额"_s, FooterKind::Sum),
            {.field = u"MoneyTypeName"_s, .caption = u"币种"_s, .width = 50},
            {.field = u"Integral"_s, .caption = u"赠送积分"_s, .kind = ColumnKind::Integer, .width = 60,
             .visible = false, .footer = FooterKind::Sum},
            {.field = u"Title"_s, .caption = u"交易描述"_s, .width = 140},
            {.field = u"Owner"_s, .caption = u"刷卡人"_s, .width = 60},
            {.field = u"PosName"_s, .caption = u"POS机"_s, .width = 100},
            {.field = u"Remark"_s, .caption = u"备注"_s, .width = 120},
            {.field = u"BalanceID"_s, .caption = u"ID"_s, .kind = ColumnKind::Integer, .width = 50, .visible = false},
            {.field = u"Remark2"_s, .caption = u"备注2"_s, .width = 100},
        },
        .defaultSort = Transactions::DateOrder,
    };
}

// Order matters: the commands go on the toolbar before the card button, buildFilterBar must create
// m_from and m_to before they are set, and showToday runs once the grid holds this month.
TransactionRegister::TransactionRegister(AppContext &app, QWidget *parent)
    : ListWindow(app, RegisterTitle, gridDefinition(), parent)
    , m_transactions(app.db(), app.ledger)
    , m_layout(TransactionReport::builtInLayout())
{
    m_add = addCommand(u" 添加(&A) "_s, u"添加"_s, Everywhere, [this] { onAdd(); });
    m_delete = addCommand(
        u"删除(&D)"_s, u"删除"_s, Everywhere, [this] { onDelete(); }, NeedsRow);
    m_edit = addCommand(
        u"修改(&E)"_s, u"修改"_s, Everywhere, [this] { onEdit(); }, NeedsRow);
    // The edit command is handed to the base list window as well as being one of the commands
    // above.
    setEditCommand(m_edit);
    m_search = addCommand(u"查询(&S)"_s, QString(), OnToolBar | Reads, [this] { onSearch(); });
    m_categories = addCommand(u"消费类别(&T)"_s, QString(), OnToolBar, [this] { onCategories(); });
    m_entryOrder = addCommand(u"录入顺序"_s, u"按录入顺序排列"_s, Everywhere | Reads, [this] { showEntryOrder(); });
    m_entryOrder->setToolTip(u"按录入顺序排列；点击“交易日期”或“序号”的列头回到按交易日期排列"_s);
    // Hands the import the card chosen in the selector, 0 while "所有帐户" is checked, and reloads
    // only when the import is accepted.
    m_import = addCommand(u"导入(&M)"_s, QString(), OnToolBar, [this] {
        ImportDialog dialog(this->app(), m_cardId, this);
        if (dialog.exec() == QDialog::Accepted)
            reload();
    });

    // "打印(&P)" prints with the layout held; its drop-down looks for the stored default first.
    m_print = addCommand(u"打印(&P)"_s, QString(), OnToolBar | Reads, [this] { preview(m_layout); });
    auto *printMenu = new QMenu(this);
    m_printList = printMenu->addAction(u"打印当前列表"_s, this, [this] { guarded([this] { printCurrentList(); }); });
    m_design = printMenu->addAction(u"报表设计"_s, this, [this] { guarded([this] { onDesign(); }); });
    // Report design stays disabled when the window is read-only.
    m_design->setEnabled(!isReadOnly());
    m_print->setMenu(printMenu);
    // MenuButtonPopup: a click on the button prints, and its arrow opens the menu.
    if (auto *button = qobject_cast<QToolButton *>(toolBar()->widgetForAction(m_print)))
        button->setPopupMode(QToolButton::MenuButtonPopup);
    addCommand(u"导出(&O)"_s, u"导出(&O)"_s, OnToolBar | Reads,
        [this] { exportGrid(grid(), this, windowTitle(), listHeading(RegisterTitle)); });
    buildCardSelector();
    addExitCommand();

    buildFilterBar();
    // The list opens on this month, as the grid's query already holds it.
    const auto [from, to] = DatePresets::range(DatePreset::ThisMonth, Clock::today());
    m_from->setDate(from);
    m_to->setDate(to);

    connect(&app.ledger, &Ledger::cardFiguresChanged, this, &TransactionRegister::scheduleReload);
    showToday();
}

// Acts only under date order; lastRowUpTo returns the key of the last row in the current query
// dated up to today, or an invalid value when there is none, which leaves the selection alone.
void TransactionRegister::showToday()
{
    // Rows dated ahead (installment months posted early) stay below.
    if (grid()->model()->currentSort() != Transactions::DateOrder)
        return;
    const QVariant key = m_transactions.lastRowUpTo(grid()->model()->reader().query(), Clock::today());
    if (key.isValid())
        grid()->selectKey(key);
}

// Sorting ascending on the key column lists rows in the order they were stored.
void TransactionRegister::showEntryOrder()
{
    // Through the header, so its indicator shows the order and the layout file keeps it.
    grid()->view()->horizontalHeader()->setSortIndicator(grid()->model()->columnOf(Transactions::KeyField),
                                                         Qt::AscendingOrder);
}

// An action group is exclusive by default, so checking one card unchecks the rest; each entry's
// data holds its card id, 0 standing for all cards. The card list is read once, when the window is
// built.
void TransactionRegister::buildCardSelector()
{
    m_cardMenu = new QMenu(this);
    auto *group = new QActionGroup(m_cardMenu);
    const auto addEntry = [&](qint64 cardId, const QString &caption) {
        QAction *entry = m_cardMenu->addAction(caption);
        entry->setCheckable(true);
        entry->setData(cardId);
        group->addAction(entry);
        connect(entry, &QAction::triggered, this, [this, cardId] { guarded([&] { selectCard(cardId); }); });
        return entry;
    };
    addEntry(0, u"所有帐户"_s)->setChecked(true);
    for (const CardChoice &card : m_transactions.cards())
        addEntry(card.cardId, card.cardName);

    // InstantPopup: any click on the button opens the card menu.
    m_cardButton = new QToolButton(toolBar());
    m_cardButton->setText(u"所有帐户"_s);
    m_cardButton->setToolTip(u"选择交易帐户"_s);
    m_cardButton->setMenu(m_cardMenu);
    m_cardButton->setPopupMode(QToolButton::InstantPopup);
    toolBar()->addSeparator();
    toolBar()->addWidget(m_cardButton);
    toolBar()->addSeparator();
}

// Widgets go in at count() - 1, just ahead of the bar's last item, so they appear in the order
// they are inserted.
void TransactionRegister::buildFilterBar()
{
    QHBoxLayout *bar = searchBar();
    QWidget *owner = bar->parentWidget();
    const auto insert = [&](QWidget *widget, int stretch = 0) { bar->insertWidget(bar->count() - 1, widget, stretch); };
    const auto caption = [&](const QString &text, QWidget *buddy) {
        auto *label = new QLabel(text, owner);
        label->setBuddy(buddy);
        insert(label);
    };
    m_from = new DateBox(owner);
    m_to = new DateBox(owner);
    caption(u"交易时间从"_s, m_from);
    insert(m_from);
    caption(u"到"_s, m_to);
    insert(m_to);
    m_title = addSearchField(u"交易描述"_s, 140);
    m_owner = addSearchField(u"刷卡人"_s, 90);
    addSearchButton(u"检索(&F)"_s, [this] { quickSearch(); });

    // Every preset fills both date boxes and searches at once; see applyPreset.
    auto *presets = new QMenu(this);
    for (DatePreset preset : { DatePreset::All, DatePreset::LastWeek, DatePreset::LastMonth, DatePreset::LastYear,
             DatePreset::ThisWeek, DatePreset::ThisMonth, DatePreset::ThisYear }) {
        presets->addAction(
            DatePresets::caption(preset), this, [this, preset] { guarded([&] { applyPreset(preset); }); });
    }
    m_presetButton = new QToolButton(owner);
    m_presetButton->setText(u"快速检索(&S)"_s);
    m_presetButton->setMenu(presets);
    // A click searches with the fields as typed; the arrow offers the presets.
    m_presetButton->setPopupMode(QToolButton::MenuButtonPopup);
    connect(m_presetButton, &QToolButton::clicked, this, [this] { guarded([this] { quickSearch(); }); });
    insert(m_presetButton);
    // Pressing Enter in either date box runs the quick search.
    for (DateBox *date : { m_from, m_to }) {
        connect(date, &QLineEdit::returnPressed, this, [this] { guarded([this] { quickSearch(); }); });
    }
}

// Gathers the card choice and the filter bar fields; quickSearch builds the grid's query from it
// and listConditions builds the heading from it.
RegisterFilter TransactionRegister::quickFilter() const
{
    return { .cardId = m_cardId,
        .from = m_from->date(),
        .to = m_to->date(),
        .title = m_title->text(),
        .owner = m_owner->text() };
}

// A date box holding text that is not a date stops the search with a message and takes the focus,
// leaving the grid as it was.
void TransactionRegister::quickSearch()
{
    for (DateBox *date : { m_from, m_to }) {
        if (date->hasInvalidText()) {
            MessageService::information(this, u"交易时间不是有效的日期，请重新输入！"_s);
            date->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    // A quick search replaces any advanced search, so the title and the headings go back to the
    // quick filter.
    setSearchShown(false);
    showRows(Transactions::registerQuery(quickFilter()));
}

void TransactionRegister::setSearchShown(bool shown)
{
    m_searchShown = shown;
    setWindowTitle(shown ? u"%1（查询结果）"_s.arg(RegisterTitle) : RegisterTitle);
}

// With a quick filter of all cards, empty description and empty card user and no dates, the result
// is "全部日期"; a money bound of zero is left out just like an absent one.
QString TransactionRegister::listConditions() const
{
    QStringList parts;
    if (m_searchShown) {
        parts << u"查询结果"_s << periodText(m_lastSearch.from, m_lastSearch.to);
        if (!m_lastSearch.owner.trimmed().isEmpty())
            parts << u"刷卡人：%1"_s.arg(m_lastSearch.owner.trimmed());
        if (!m_lastSearch.remark.isEmpty())
            parts << u"说明：%1"_s.arg(m_lastSearch.remark);
        if (m_lastSearch.moneyAbove && !m_lastSearch.moneyAbove->isZero())
            parts << u"金额大于 %1"_s.arg(m_lastSearch.moneyAbove->toString());
        if (m_lastSearch.moneyBelow && !m_lastSearch.moneyBelow->isZero())
            parts << u"金额小于 %1"_s.arg(m_lastSearch.moneyBelow->toString());
        return parts.join(u"，"_s);
    }
    const RegisterFilter filter = quickFilter();
    parts << periodText(filter.from, filter.to);
    // The card name is read from the selector button, which selectCard keeps in step with
    // m_cardId.
    if (filter.cardId > 0)
        parts << u"交易帐户：%1"_s.arg(m_cardButton->text());
    if (!filter.title.isEmpty())
        parts << u"交易描述：%1"_s.arg(filter.title);
    if (!filter.owner.isEmpty())
        parts << u"刷卡人：%1"_s.arg(filter.owner);
    return parts.join(u"，"_s);
}

// With an empty title and no dates in the quick filter this gives "消费明细（全部日期）".
QString TransactionRegister::listHeading(const QString &title) const
{
    return u"%1（%2）"_s.arg(title.isEmpty() ? RegisterTitle : title, listConditions());
}

namespace {

// The busy pointer while the rows or sums of a long register are read.
class WaitCursor
{
public:
    // Each instance pushes a wait cursor that its destructor pops; copying is barred so one push
    // is never popped twice.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

} // namespace

void TransactionRegister::showRows(const ListQuery &query)
{
    const WaitCursor busy;
    // The first page is painted before the sums are read: over years of rows they take longer.
    GridModel *model = grid()->model();
    // Sums stay off while the query is swapped, so the rows come back without them; sumsAfterPaint
    // turns them on again.
    model->setFootersEnabled(false);
    grid()->setQuery(query, {});
    sumsAfterPaint();
}

void TransactionRegister::reload()
{
    const WaitCursor busy;
    GridModel *model = grid()->model();
    model->setFootersEnabled(false);
    grid()->reload();
    sumsAfterPaint();
}

// Returns at once, so the caller's wait cursor is restored first; the queued call then shows its
// own while the sums are read. With this as context object, the call is dropped if the register is
// destroyed before it runs.
void TransactionRegister::sumsAfterPaint()
{
    // Queued behind the repaint the new rows asked for.
    QMetaObject::invokeMethod(
        this,
        [this] {
            const WaitCursor busy;
            grid()->model()->setFootersEnabled(true);
        },
        Qt::QueuedConnection);
}

// If a command signals for three cards, the first call sets the flag and starts the timer and the
// other two return, so the list reloads once.
void TransactionRegister::scheduleReload()
{
    // One command announces several cards; the list reads itself once afterwards.
    if (m_reloadScheduled)
        return;
    m_reloadScheduled = true;
    QTimer::singleShot(0, this, [this] {
        // The flag is cleared before reloading, so a change signalled during the reload schedules
        // a new one.
        m_reloadScheduled = false;
        guarded([this] { reload(); });
    });
}

// Besides setting the dates, "All" also clears the description field.
void TransactionRegister::applyPreset(DatePreset preset)
{
    const auto [from, to] = DatePresets::range(preset, Clock::today());
    m_from->setDate(from);
    m_to->setDate(to);
    if (preset == DatePreset::All)
        m_title->clear();
    quickSearch();
}

// Checks the matching menu entry and copies its caption to the button, where listConditions reads
// the card name.
void TransactionRegister::selectCard(qint64 cardId)
{
    for (QAction *entry : m_cardMenu->actions()) {
        if (entry->data().toLongLong() == cardId) {
            entry->setChecked(true);
            m_cardButton->setText(entry->text());
        }
    }
    m_cardId = cardId;
    quickSearch();
}

// The search is stored even when empty, so the next search dialog opens with it; an empty search
// leaves the list and the title untouched.
void TransactionRegister::runAdvancedSearch(const AdvancedSearch &search)
{
    m_lastSearch = search;
    if (search.isEmpty())
        return;
    // The quick-filter bar shows the search's period, not dates that no longer apply.
    m_from->setDate(search.from);
    m_to->setDate(search.to);
    m_title->clear();
    m_owner->clear();
    setSearchShown(true);
    showRows(Transactions::advancedQuery(search));
}

// Starts the new row from the card picked in the selector, 0 when all cards are shown.
void TransactionRegister::onAdd()
{
    edit(m_transactions.newTransaction(2, m_cardId));
}

void TransactionRegister::onEdit()
{
    edit(m_transactions.load(grid()->currentKey().toLongLong()));
}

void TransactionRegister::edit(const TransactionRecord &record)
{
    TransactionDialog dialog(app(), record, this);
    dialog.exec();
    // "保存并添加(&A)" may have stored rows even when the dialog was then cancelled.
    if (dialog.savedId() == 0)
        return;
    // A reload is needed before selecting because the stored row may be new to the list.
    reload();
    // Finding a row is a lookup among the list's keys, however far down it lies.
    grid()->selectKey(dialog.savedId());
}

// Removes the current row only after the user confirms, then rereads the list.
void TransactionRegister::onDelete()
{
    if (!confirmDelete(Transactions::DeleteQuestion))
        return;
    m_transactions.remove(grid()->currentKey().toLongLong());
    reload();
}

void TransactionRegister::onSearch()
{
    AdvancedSearchDialog dialog(app(), m_lastSearch, this);
    if (dialog.exec() == QDialog::Accepted)
        runAdvancedSearch(dialog.search());
}

// The screen is looked up by name; the unique_ptr deletes it after it closes, and a screen that is
// not a dialog is deleted without being shown.
void TransactionRegister::onCategories()
{
    const ScreenEntry *entry = ScreenRegistry::find(u"expenseCategories"_s);
    if (!entry) {
        MessageService::information(this, u"此功能暂不可用。"_s);
        return;
    }
    std::unique_ptr<QWidget> screen(entry->factory(app(), this));
    if (auto *dialog = qobject_cast<QDialog *>(screen.get()))
        dialog->exec();
    // Renamed categories show at once.
    reload();
}

// Looked up and owned like the category screen, without a reload afterwards.
void TransactionRegister::onDesign()
{
    // The designer is its own screen; until it exists the register says so.
    const ScreenEntry *entry = ScreenRegistry::find(u"reportDesign"_s);
    if (!entry) {
        MessageService::information(this, u"报表设计器暂不可用。"_s);
        return;
    }
    std::unique_ptr<QWidget> screen(entry->factory(app(), this));
    if (auto *dialog = qobject_cast<QDialog *>(screen.get()))
        dialog->exec();
}

// A stored default layout replaces m_layout, so later clicks on "打印" use it as well; a read error
// warns and falls back to the built-in layout; with neither, the layout held stays.
void TransactionRegister::printCurrentList()
{
    const ReportStore::Loaded stored = TransactionReport::defaultReport(app().db());
    if (stored.layout)
        m_layout = *stored.layout;
    else if (!stored.error.isEmpty()) {
        MessageService::warning(this, stored.error);
        m_layout = TransactionReport::builtInLayout();
    }
    preview(m_layout);
}

// Reads every row of the current query, not just the rows painted, limited to the given fields.
ListTable TransactionRegister::reportRows(const QStringList &fields) const
{
    return grid()->readAll(fields);
}

// Adds a total line below the rows for the fields the grid definition marks as summed.
ListTable TransactionRegister::printedRows(const QStringList &fields) const
{
    ListTable rows = reportRows(fields);
    ReportRenderer::appendTotalLine(rows, ReportRenderer::columnTotals(rows, grid()->definition().summedFields()));
    return rows;
}

// The printed fields follow the layout's columns, and the heading swaps in the current conditions,
// taking "消费明细" when the layout's title is empty.
void TransactionRegister::preview(const ReportLayout &layout)
{
    QStringList fields;
    for (const ReportColumn &column : layout.columns)
        fields << column.field;
    ReportLayout titled = layout;
    titled.title = listHeading(layout.title);
    ReportPreview::preview(titled, printedRows(fields), this);
}
