/*
 * Builds the card overview screen. One OverviewModel behind one OverviewFilter feeds both a
 * sortable table and a tile list in a QStackedWidget, beside a ranking of today's best cards and
 * above a totals line. reload reads the rows for today, refills the holder and bank choices, the
 * totals and the ranking, restores the selected card, and arms a timer for just after midnight.
 * Ledger changes and reactivation of the sub-window go through scheduleReload, so a burst of them
 * costs one read. Header widths and the splitter are saved to the grid layout file on destruction
 * and restored on construction.
 */
#include "overviewwindow.h"

#include "cards/cardaccounts.h"
#include "cards/carddialog.h"
#include "overviewmodel.h"
#include "overviewtiles.h"
#include "shell/appcontext.h"
#include "statements/statementwindow.h"
#include "store/clock.h"
#include "store/dates.h"
#include "store/textorder.h"
#include "widgets/messageservice.h"
#include "widgets/windowhelpers.h"

#include <QAction>
#include <QEvent>
#include <QActionGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QMdiSubWindow>
#include <QMenu>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// This entry is always at index 0 of both filter boxes, and index 0 or less means no filter.
const QString AllChoice = u"（全部）"_s;

QTableWidgetItem *cell(const QString &text, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    // The item is created without an owner; QTableWidget::setItem takes ownership of it.
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(align);
    return item;
}

} // namespace

OverviewWindow::OverviewWindow(AppContext &app, QWidget *parent)
    : QWidget(parent)
    , m_app(app)
    , m_overview(app.db())
{
    setWindowTitle(Caption);

    // Both views share this one filter, so filtering and sorting apply to both. Each view keeps
    // its own current index, which is why setTilesShown carries the current card across by id.
    m_model = new OverviewModel(this);
    m_filter = new OverviewFilter(this);
    m_filter->setSourceModel(m_model);

    m_table = new QTableView;
    m_table->setObjectName(u"overviewTable"_s);
    m_table->setModel(m_filter);
    m_table->setSortingEnabled(true);
    // No sort indicator at first: the rows keep the overview's own order, debts by due date.
    m_table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    m_table->horizontalHeader()->setSortIndicatorShown(true);
    m_table->horizontalHeader()->setHighlightSections(false);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setAlternatingRowColors(true);
    m_table->setWordWrap(false);
    m_table->setItemDelegateForColumn(OverviewModel::UsedShare, new UsedShareDelegate(m_table));

    m_tiles = new QListView;
    m_tiles->setObjectName(u"overviewTiles"_s);
    m_tiles->setModel(m_filter);
    m_tiles->setViewMode(QListView::IconMode);
    m_tiles->setFlow(QListView::LeftToRight);
    m_tiles->setWrapping(true);
    m_tiles->setResizeMode(QListView::Adjust);
    m_tiles->setMovement(QListView::Static);
    // Uniform sizes hold because CardTileDelegate's size depends only on the font.
    m_tiles->setUniformItemSizes(true);
    m_tiles->setSpacing(2);
    m_tiles->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tiles->setItemDelegate(new CardTileDelegate(m_tiles));
    m_tiles->setStyleSheet(u"QListView#overviewTiles { background: #eef1f5; }"_s);

    m_views = new QStackedWidget;
    m_views->addWidget(m_table);
    m_views->addWidget(m_tiles);

    for (QAbstractItemView *view : {static_cast<QAbstractItemView *>(m_table), static_cast<QAbstractItemView *>(m_tiles)}) {
        connect(view, &QAbstractItemView::activated, this, [this](const QModelIndex &index) {
            // The views hold proxy indexes, which must be mapped to the source before m_model->row
            // can use them.
            const QModelIndex source = m_filter->mapToSource(index);
            if (source.isValid())
                openStatements(m_model->row(source.row()).cardId);
        });
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint &position) {
            // A right-click on empty space does nothing. On a card, the card first becomes
            // current, because the menu actions act on currentCardId.
            const QModelIndex index = view->indexAt(position);
            if (!index.isValid())
                return;
            view->setCurrentIndex(index);
            QMenu menu(this);
            menu.addAction(u"打开帐户(&O)"_s, this, [this] { openCard(currentCardId()); });
            menu.addAction(u"设置年度刷卡目标(&T)…"_s, this, &OverviewWindow::onSetTarget)
                ->setEnabled(!m_app.db().isReadOnly());
            menu.exec(view->viewport()->mapToGlobal(position));
        });
    }

    buildToolBar();

    m_totals = new QLabel;
    m_totals->setObjectName(u"overviewTotals"_s);
    m_totals->setTextFormat(Qt::RichText);
    m_totals->setMargin(4);
    m_totals->setStyleSheet(u"QLabel#overviewTotals { background: #f6f6f6; border-top: 1px solid #d0d0d0; }"_s);

    // Before the first card the list is empty: the hint says how to add one and opens 帐户管理.
    m_emptyHint = new QLabel(EmptyHint);
    m_emptyHint->setObjectName(u"overviewEmptyHint"_s);
    m_emptyHint->setWordWrap(true);
    m_emptyHint->setMargin(12);
    m_emptyHint->setTextFormat(Qt::RichText);
    m_emptyHint->setStyleSheet(u"QLabel#overviewEmptyHint { background: #fff8dc; border: 1px solid #e0d090; }"_s);
    m_emptyHint->hide();
    connect(m_emptyHint, &QLabel::linkActivated, this, [this] {
        // When no child-screen opener is set, the link does nothing.
        if (m_app.openChildScreen)
            m_app.openChildScreen(u"cardAccounts"_s);
    });
    auto *viewsPane = new QWidget;
    auto *viewsLayout = new QVBoxLayout(viewsPane);
    viewsLayout->setContentsMargins(0, 0, 0, 0);
    viewsLayout->addWidget(m_emptyHint);
    viewsLayout->addWidget(m_views, 1);

    auto *splitter = m_splitter = new QSplitter(Qt::Horizontal);
    splitter->addWidget(viewsPane);
    splitter->addWidget(buildBestPanel());
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    // The panes cannot be collapsed, and any extra width goes to the views pane rather than to the
    // ranking.
    splitter->setChildrenCollapsible(false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_toolBar);
    layout->addWidget(buildFilterBar());
    layout->addWidget(splitter, 1);
    layout->addWidget(m_totals);

    // Every part exists now, so the user's font size reaches all of them before rows are measured.
    ApplyFontSize(this, app.settings);
    fitTablesToFont();

    // The view is chosen before the first reload, so that reload's selectCard sets the current row
    // in the view actually shown.
    setTilesShown(app.settings.cardOverviewTiles());
    connect(&app.ledger, &Ledger::cardFiguresChanged, this, &OverviewWindow::scheduleReload);
    // Days left and the best card change at midnight, also in a window left open overnight.
    m_nextDay = new QTimer(this);
    m_nextDay->setSingleShot(true);
    // reload re-arms this single-shot timer every time, so only one timer is ever pending.
    connect(m_nextDay, &QTimer::timeout, this, &OverviewWindow::reload);
    reload();
    const IniFile saved(app.paths.gridLayoutFile(ScreenName));
    const QByteArray header = QByteArray::fromBase64(saved.read(ScreenName, u"Header"_s).toLatin1());
    // The header is fitted to its contents when nothing was saved or the saved state cannot be
    // restored.
    if (header.isEmpty() || !m_table->horizontalHeader()->restoreState(header))
        m_table->resizeColumnsToContents();
    // Widths saved at a smaller font size would cut captions and values.
    widenColumnsToContents();
    // When the saved panel state is empty or unreadable, restoreState fails and the splitter keeps
    // its stretch-based sizes.
    m_splitter->restoreState(QByteArray::fromBase64(saved.read(ScreenName, u"Panels"_s).toLatin1()));
}

OverviewWindow::~OverviewWindow()
{
    // The child views still exist in the destructor body, because QWidget deletes its children
    // only after this body has run.
    const IniFile saved(m_app.paths.gridLayoutFile(ScreenName));
    saved.write(ScreenName, u"Header"_s, QString::fromLatin1(m_table->horizontalHeader()->saveState().toBase64()));
    saved.write(ScreenName, u"Panels"_s, QString::fromLatin1(m_splitter->saveState().toBase64()));
}

void OverviewWindow::buildToolBar()
{
    m_toolBar = new QToolBar(this);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_toolBar->setMovable(false);
    m_toolBar->addAction(u"刷新(&R)"_s, this, &OverviewWindow::reload);
    m_toolBar->addSeparator();
    auto *modes = new QActionGroup(this);
    // QActionGroup is exclusive by default, so checking one mode unchecks the other.
    m_tableMode = m_toolBar->addAction(u"表格(&L)"_s, this, [this] { setTilesShown(false); });
    m_tileMode = m_toolBar->addAction(u"卡片(&K)"_s, this, [this] { setTilesShown(true); });
    for (QAction *mode : {m_tableMode, m_tileMode}) {
        mode->setCheckable(true);
        modes->addAction(mode);
    }
    m_toolBar->addSeparator();
    m_toolBar->addAction(u"打开帐户(&O)"_s, this, [this] { openCard(currentCardId()); });
    m_toolBar->addAction(u"刷卡目标(&T)"_s, this, &OverviewWindow::onSetTarget)
        ->setEnabled(!m_app.db().isReadOnly());
    m_toolBar->addSeparator();
    // Inside an MDI area the sub-window frame is closed; otherwise the widget closes itself.
    m_toolBar->addAction(u"退出(&X)"_s, this, [this] {
        if (auto *window = qobject_cast<QMdiSubWindow *>(parentWidget()))
            window->close();
        else
            close();
    });
}

QWidget *OverviewWindow::buildFilterBar()
{
    auto *bar = new QWidget;
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(6, 2, 6, 2);
    m_holder = new QComboBox;
    m_holder->setObjectName(u"holderFilter"_s);
    m_holder->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_holder->setMinimumContentsLength(6);
    m_bank = new QComboBox;
    m_bank->setObjectName(u"bankFilter"_s);
    m_bank->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_bank->setMinimumContentsLength(8);
    layout->addWidget(new QLabel(u"户主:"_s));
    layout->addWidget(m_holder);
    layout->addSpacing(12);
    layout->addWidget(new QLabel(u"银行:"_s));
    layout->addWidget(m_bank);
    layout->addStretch(1);
    m_today = new QLabel;
    layout->addWidget(m_today);

    const auto choose = [this](QComboBox *box, void (OverviewFilter::*apply)(const QString &)) {
        connect(box, &QComboBox::currentIndexChanged, this, [this, box, apply] {
            (m_filter->*apply)(box->currentIndex() <= 0 ? QString() : box->currentText());
            showTotals();
            showBestCards();
        });
    };
    choose(m_holder, &OverviewFilter::setHolder);
    choose(m_bank, &OverviewFilter::setBank);
    return bar;
}

QWidget *OverviewWindow::buildBestPanel()
{
    auto *panel = new QWidget;
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(2, 0, 0, 0);
    m_bestCaption = new QLabel;
    m_bestCaption->setObjectName(u"bestCardsCaption"_s);
    m_bestCaption->setWordWrap(true);
    layout->addWidget(m_bestCaption);
    m_best = new QTableWidget(0, 4);
    m_best->setObjectName(u"bestCards"_s);
    m_best->setHorizontalHeaderLabels({u"帐户"_s, u"免息天数"_s, u"还款日"_s, u"可用额度"_s});
    m_best->verticalHeader()->setVisible(true);
    m_best->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_best->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_best->setSelectionMode(QAbstractItemView::SingleSelection);
    m_best->setWordWrap(false);
    // A narrow panel shortens the card names, never the figures. The other columns are fitted once
    // per fill: fitting them to their contents on every new cell costs seconds with many cards.
    m_best->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_best->setTextElideMode(Qt::ElideRight);
    connect(m_best, &QTableWidget::itemActivated, this, [this](QTableWidgetItem *item) {
        openCard(m_best->item(item->row(), 0)->data(Qt::UserRole).toLongLong());
    });
    layout->addWidget(m_best, 1);
    return panel;
}

void OverviewWindow::fillChoices(QComboBox *box, const QStringList &values)
{
    // The choice is remembered by its text, because the list is rebuilt and re-sorted and indexes
    // may shift.
    const QString chosen = box->currentIndex() > 0 ? box->currentText() : QString();
    QSignalBlocker blocker(box);
    box->clear();
    box->addItem(AllChoice);
    box->addItems(values);
    const int keep = chosen.isEmpty() ? 0 : box->findText(chosen);
    box->setCurrentIndex(qMax(0, keep));
    // Suppose holder A was chosen and no longer appears. findText returns -1 and index 0 is set
    // while signals are blocked, so the signal is emitted by hand to clear the filter and refresh
    // the totals. If A is still listed, no signal is sent and the filter keeps A.
    if (keep < 0) {
        // The chosen holder or bank has no open card any more: show them all.
        blocker.unblock();
        Q_EMIT box->currentIndexChanged(0);
    }
}

void OverviewWindow::reload()
{
    const qint64 current = currentCardId();
    const QDate today = Clock::today();
    try {
        // If reading fails, the error is shown and the model keeps the rows it already had.
        m_rows = m_overview.rows(today, m_app.settings.preAlertDays());
    } catch (const std::exception &failure) {
        MessageService::showError(this, failure);
        return;
    }
    // m_rows keeps its own copy, which onSetTarget uses to find a card's current target and swipe
    // count.
    m_model->setRows(m_rows);
    m_emptyHint->setVisible(m_rows.empty());

    QStringList holders;
    QStringList banks;
    for (const CardOverviewRow &row : std::as_const(m_rows)) {
        // Empty names are skipped and duplicates are dropped before both lists are sorted with
        // TextOrder::collator.
        if (!row.owner.isEmpty() && !holders.contains(row.owner))
            holders << row.owner;
        if (!row.bankName.isEmpty() && !banks.contains(row.bankName))
            banks << row.bankName;
    }
    const QCollator pinyin = TextOrder::collator();
    std::sort(holders.begin(), holders.end(), pinyin);
    std::sort(banks.begin(), banks.end(), pinyin);
    fillChoices(m_holder, holders);
    fillChoices(m_bank, banks);
    m_today->setText(u"今天: "_s + Dates::toLongText(today));

    showTotals();
    showBestCards();
    widenColumnsToContents();
    // The model reset dropped the current index, so the card is reselected by id. When there was
    // no current card, the first shown row is selected; when the card is gone, no row becomes
    // current.
    selectCard(current);
    const QDateTime now = QDateTime::currentDateTime();
    const qint64 untilTomorrow = now.msecsTo(QDateTime(now.date().addDays(1), QTime(0, 0, 5)));
    // For example, at 23:59:50 the timer fires 15 s later, at 00:00:05. The delay is clamped to
    // between 1 s and 24 h.
    m_nextDay->start(int(std::clamp<qint64>(untilTomorrow, 1000, 24 * 3600 * 1000)));
}

void OverviewWindow::fitTablesToFont()
{
    for (QTableView *table : {m_table, static_cast<QTableView *>(m_best)})
        table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 8);
}

void OverviewWindow::widenColumnsToContents()
{
    QHeaderView *header = m_table->horizontalHeader();
    for (int column = 0; column < m_filter->columnCount(); ++column) {
        // Hidden sections are skipped. Columns are only widened, never narrowed, so a column the
        // user widened keeps its width.
        if (header->isSectionHidden(column))
            continue;
        const int needed
                = qMax(static_cast<QAbstractItemView *>(m_table)->sizeHintForColumn(column), header->sectionSizeHint(column));
        if (header->sectionSize(column) < needed)
            header->resizeSection(column, needed);
    }
}

void OverviewWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The tables take the new size after their window: they are measured once all have it.
    if (event->type() == QEvent::FontChange) {
        // The fitting is deferred to the next event-loop pass, when the child tables have taken
        // the new font.
        QTimer::singleShot(0, this, [this] {
            fitTablesToFont();
            widenColumnsToContents();
        });
    }
}

void OverviewWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Cards added or renamed in another window announce no figures: coming back to the overview
    // reads it again.
    auto *window = qobject_cast<QMdiSubWindow *>(parentWidget());
    // The m_followsActivation flag makes the connection only on the first show inside an MDI
    // sub-window; later shows add nothing.
    if (!window || m_followsActivation)
        return;
    m_followsActivation = true;
    connect(window, &QMdiSubWindow::windowStateChanged, this, [this](Qt::WindowStates before, Qt::WindowStates now) {
        // Only the change from inactive to active triggers a reload, not every state change.
        if (now.testFlag(Qt::WindowActive) && !before.testFlag(Qt::WindowActive))
            scheduleReload();
    });
}

void OverviewWindow::showTotals()
{
    // Totals are taken from the filtered rows, so choosing a holder or bank narrows them too.
    const QList<CardOverviewRow> shown = m_filter->shownRows();
    const OverviewTotals totals = CardOverview::totals(shown);
    const auto figure = [](const QString &caption, Money amount, const char *colour = nullptr) -> QString {
        const QString value = OverviewModel::moneyText(amount);
        return caption + u": <b"_s + (colour ? u" style=\"color:%1\""_s.arg(QLatin1StringView(colour)) : QString())
                + u'>' + value + u"</b>"_s;
    };
    m_totals->setText(QStringList{u"卡片: <b>%1</b> 张"_s.arg(shown.size()),
                                  figure(u"总额度"_s, totals.creditLimit),
                                  figure(u"可用额度"_s, totals.available),
                                  figure(u"本期应还"_s, totals.owedThisCycle),
                                  figure(u"7日内应还（含逾期）"_s, totals.owedWithinWeek,
                                         totals.owedWithinWeek > Money() ? "#cc2020" : nullptr)}
                              .join(u"&nbsp;&nbsp;&nbsp;&nbsp;"_s));
}

void OverviewWindow::showBestCards()
{
    // The filters narrow the choice too: the best card of the holder shown.
    const QList<CardOverviewRow> best = CardOverview::bestCards(m_filter->shownRows());
    m_bestCaption->setText(u"<b>今日最佳刷卡</b><br>按今天刷卡的免息天数排序，不列无可用额度的卡"_s);
    // setRowCount drops surplus rows, along with their items, before the remaining cells are
    // replaced.
    m_best->setRowCount(int(best.size()));
    for (int i = 0; i < best.size(); ++i) {
        const CardOverviewRow &row = best.at(i);
        QTableWidgetItem *name = cell(row.cardName + u" ("_s + row.lastFour + u')');
        name->setData(Qt::UserRole, row.cardId);
        name->setToolTip(row.owner + u" · "_s + row.bankName);
        m_best->setItem(i, 0, name);
        m_best->setItem(i, 1, cell(u"%1天"_s.arg(row.interestFreeDays), Qt::AlignCenter));
        // Within two months of today the year goes without saying.
        QTableWidgetItem *payDate = cell(row.freePayDate.toString(u"MM-dd"_s), Qt::AlignCenter);
        payDate->setToolTip(Dates::toLongText(row.freePayDate));
        m_best->setItem(i, 2, payDate);
        m_best->setItem(i, 3, cell(OverviewModel::moneyText(row.available), Qt::AlignRight | Qt::AlignVCenter));
    }
    // Column 0 stretches; the other columns are fitted once, after all rows are filled.
    for (int column = 1; column < m_best->columnCount(); ++column)
        m_best->resizeColumnToContents(column);
    // The ranking stays readable beside the wide table: its panel takes the columns' width.
    int width = m_best->verticalHeader()->sizeHint().width()
            + m_best->frameWidth() * 2 + m_best->verticalScrollBar()->sizeHint().width() + 8;
    for (int column = 0; column < m_best->columnCount(); ++column)
        width += qMax(static_cast<QAbstractItemView *>(m_best)->sizeHintForColumn(column),
                      m_best->horizontalHeader()->sectionSizeHint(column));
    const QScreen *screen = this->screen();
    // The width is capped at two fifths of the available screen width, for example 768 px on a
    // 1920 px screen, and set on the panel that the splitter holds.
    m_best->parentWidget()->setMinimumWidth(screen ? qMin(width, screen->availableGeometry().width() * 2 / 5) : width);
}

void OverviewWindow::setTilesShown(bool tiles)
{
    const qint64 current = currentCardId();
    m_views->setCurrentWidget(tiles ? static_cast<QWidget *>(m_tiles) : m_table);
    (tiles ? m_tileMode : m_tableMode)->setChecked(true);
    // The setting is written only when it actually changes.
    if (tiles != m_app.settings.cardOverviewTiles())
        m_app.settings.setCardOverviewTiles(tiles);
    selectCard(current);
}

bool OverviewWindow::tilesShown() const
{
    return m_views->currentWidget() == m_tiles;
}

void OverviewWindow::scheduleReload()
{
    // One engine command announces several cards; the overview reads itself once afterwards.
    if (m_reloadScheduled)
        return;
    m_reloadScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_reloadScheduled = false;
        reload();
    });
}

qint64 OverviewWindow::currentCardId() const
{
    // 0 means no card. It is also returned while the views do not exist yet.
    if (!m_views)
        return 0;
    const auto *view = qobject_cast<QAbstractItemView *>(m_views->currentWidget());
    const QModelIndex source = m_filter->mapToSource(view->currentIndex());
    return source.isValid() ? m_model->row(source.row()).cardId : 0;
}

void OverviewWindow::selectCard(qint64 cardId)
{
    auto *view = qobject_cast<QAbstractItemView *>(m_views->currentWidget());
    for (int shown = 0; shown < m_filter->rowCount(); ++shown) {
        const QModelIndex index = m_filter->index(shown, 0);
        // An id of 0 selects the first shown row. An id that matches no shown row leaves the
        // view's current index unchanged.
        if (m_model->row(m_filter->mapToSource(index).row()).cardId == cardId || (cardId == 0 && shown == 0)) {
            view->setCurrentIndex(index);
            return;
        }
    }
}

void OverviewWindow::openCard(qint64 cardId)
{
    // 0 is the "no card" value that currentCardId returns.
    if (cardId == 0)
        return;
    try {
        CardAccounts cards(m_app.db(), m_app.ledger);
        CardDialog dialog(m_app, cards.load(cardId), this);
        if (dialog.exec() == QDialog::Accepted)
            reload();
    } catch (const std::exception &failure) {
        MessageService::showError(this, failure);
    }
    // The signal is sent even when the dialog was cancelled or loading the card failed.
    Q_EMIT cardOpened(cardId);
}

void OverviewWindow::openStatements(qint64 cardId)
{
    QObject *screen = m_app.openChildScreen ? m_app.openChildScreen(u"statements"_s) : nullptr;
    // When the statements screen opens as a StatementWindow, it shows the card; otherwise the card
    // dialog opens instead.
    if (auto *statements = qobject_cast<StatementWindow *>(screen))
        statements->showCard(cardId);
    else
        openCard(cardId);
}

void OverviewWindow::onSetTarget()
{
    const qint64 cardId = currentCardId();
    if (cardId == 0)
        return;
    const auto row = std::find_if(m_rows.cbegin(), m_rows.cend(), [&](const auto &r) { return r.cardId == cardId; });
    QString text = row != m_rows.cend() && row->yearTimesTarget ? QString::number(*row->yearTimesTarget) : QString();
    const QString prompt = u"%1 本年已刷卡 %2 次。请输入本年刷卡目标次数（留空表示不设目标）:"_s
                                   .arg(row != m_rows.cend() ? row->cardName : QString())
                                   .arg(row != m_rows.cend() ? row->thisYearTimes : 0);
    // Cancelling the input box ends the loop. A refusal is shown and the prompt returns with the
    // text as typed. Success reloads the overview, and an exception ends the loop after showing
    // the error.
    while (InputBox(this, u"年度刷卡目标"_s, prompt, text)) {
        try {
            const auto refused = m_overview.setYearTimesTarget(cardId, text);
            if (!refused) {
                reload();
                return;
            }
            MessageService::information(this, *refused);
        } catch (const std::exception &failure) {
            MessageService::showError(this, failure);
            return;
        }
    }
}
