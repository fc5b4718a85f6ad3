/*
 * Builds the base list screen: a widget holding a toolbar, a context menu and a DataGrid, with a
 * search bar created on first use and placed between the toolbar and the grid. Each command from
 * addCommand is one QAction, put on the toolbar, the menu or both. It runs inside guarded(), which
 * turns a thrown std::exception into a message box. updateCommandStates() sets which commands are
 * on from two things: whether the grid has a current row, and whether the database is read-only.
 * It runs when a command is added, when the current row changes, when rows are inserted and when
 * the context menu opens. ListDialog wraps one ListWindow in a modal dialog.
 */
#include "listwindow.h"

#include "datagrid.h"
#include "gridexport.h"
#include "messageservice.h"
#include "reportpreview.h"
#include "shell/appcontext.h"
#include "windowhelpers.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

ListWindow::ListWindow(AppContext &app, const QString &caption, GridDefinition definition, QWidget *parent)
    : QWidget(parent)
    , m_app(app)
{
    setWindowTitle(caption);
    ApplyFontSize(this, app.settings);

    // Taken before the definition is moved into the grid below.
    const QString screenName = definition.screenName;
    m_toolBar = new QToolBar(this);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_toolBar->setMovable(false);
    m_contextMenu = new QMenu(this);
    m_grid = new DataGrid(app.db(), std::move(definition), this);
    if (!screenName.isEmpty())
        m_grid->attachLayoutFile(app.paths.gridLayoutFile(screenName));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_toolBar);
    layout->addWidget(m_grid, 1);

    QTableView *view = m_grid->view();
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    // A right click first makes the clicked row current, so the command states match the row the
    // menu acts on. A click outside any row keeps the current row. An empty menu is not shown.
    connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint &position) {
        const QModelIndex index = view->indexAt(position);
        if (index.isValid())
            view->setCurrentIndex(index);
        updateCommandStates();
        if (!m_contextMenu->isEmpty())
            m_contextMenu->exec(view->viewport()->mapToGlobal(position));
    });
    // A double click or Enter runs the edit command only when one is set and enabled. With no
    // current row, or a read-only database, nothing happens.
    connect(m_grid, &DataGrid::rowActivated, this, [this] {
        if (m_editCommand && m_editCommand->isEnabled())
            m_editCommand->trigger();
    });
    connect(m_grid, &DataGrid::currentRowChanged, this, &ListWindow::updateCommandStates);
    // Inserted rows can change whether a current row exists, so the states are worked out again.
    connect(m_grid->model(), &QAbstractItemModel::rowsInserted, this, &ListWindow::updateCommandStates);
}

ListWindow::~ListWindow() = default;

QAction *ListWindow::addCommand(
    const QString &toolBarText, const QString &menuText, Places places, std::function<void()> run, Needs needs)
{
    auto *action = new QAction(menuText.isEmpty() ? toolBarText : menuText, this);
    action->setIconText(toolBarText);
    // Any command without Reads counts as a write. For example, Everywhere (0x3) & Reads (0x4) is
    // 0, so it is a write; OnToolBar | Reads is a read.
    const bool writes = !(places & Reads);
    // Checked again when run, because trigger() works on an action whatever its enabled state.
    connect(action, &QAction::triggered, this, [this, run = std::move(run), needs, writes] {
        // A command on the current row does nothing on an empty list.
        if (needs == NeedsRow && !m_grid->hasCurrentRow())
            return;
        if (writes && isReadOnly())
            return;
        guarded(run);
    });
    if (places & OnToolBar)
        m_toolBar->addAction(action);
    if (places & InContextMenu)
        m_contextMenu->addAction(action);
    if (needs == NeedsRow)
        m_rowCommands << action;
    if (writes)
        m_writeCommands << action;
    // A new action takes the present row and read-only state at once.
    updateCommandStates();
    return action;
}

void ListWindow::addSeparator(Places places)
{
    if (places & OnToolBar)
        m_toolBar->addSeparator();
    if (places & InContextMenu)
        m_contextMenu->addSeparator();
}

void ListWindow::setEditCommand(QAction *command)
{
    m_editCommand = command;
}

QAction *ListWindow::addExitCommand(const QString &text)
{
    // Marked Reads so that closing stays possible on a read-only database.
    return addCommand(text, text, OnToolBar | Reads, [this] { closeWindow(); });
}

QAction *ListWindow::addExportCommand(const QString &text, Places places)
{
    return addCommand(text, text, places | Reads, [this] { exportGrid(m_grid, this, windowTitle()); });
}

QAction *ListWindow::addPrintCommand(std::function<ReportLayout()> layout, const QString &text, Places places)
{
    return addCommand(text, text, places | Reads, [this, layout = std::move(layout)] {
        // The layout is built on each print, and only the fields its columns name are read, for
        // all the listed rows.
        const ReportLayout report = layout();
        QStringList fields;
        for (const ReportColumn &column : report.columns)
            fields << column.field;
        ReportPreview::preview(report, m_grid->readAll(fields), this);
    });
}

QHBoxLayout *ListWindow::searchBar()
{
    if (!m_searchBar) {
        auto *bar = new QWidget(this);
        m_searchBar = new QHBoxLayout(bar);
        m_searchBar->setContentsMargins(6, 2, 6, 2);
        m_searchBar->addStretch(1);
        // Index 1 puts the bar after the toolbar and before the grid in the constructor's layout.
        // The stretch is added first; later widgets go in at count() - 1 so it stays last.
        static_cast<QVBoxLayout *>(layout())->insertWidget(1, bar);
    }
    return m_searchBar;
}

QLineEdit *ListWindow::addSearchField(const QString &caption, int width)
{
    QHBoxLayout *bar = searchBar();
    auto *label = new QLabel(caption, bar->parentWidget());
    auto *field = new QLineEdit(bar->parentWidget());
    // Its designed width, narrower only when the window is: a fixed width would let a tiled
    // window draw the captions over the fields. The stretch gives the fields the room before the
    // bar's closing spacer takes the rest.
    field->setMaximumWidth(width);
    // The minimum is 48, or the width when that is smaller. A width of 120 gives 48..120; a width
    // of 30 gives 30..30.
    field->setMinimumWidth(qMin(width, 48));
    field->setClearButtonEnabled(true);
    label->setBuddy(field);
    bar->insertWidget(bar->count() - 1, label);
    // The stretch factor equals the width, so wider fields get a proportionally larger share of
    // spare room.
    bar->insertWidget(bar->count() - 1, field, width);
    connect(field, &QLineEdit::returnPressed, this, [this] {
        // The button is looked up when Enter is pressed, so a button added after the field still
        // answers.
        if (m_searchButton)
            m_searchButton->click();
    });
    m_searchFields << field;
    return field;
}

QPushButton *ListWindow::addSearchButton(const QString &text, std::function<void()> run)
{
    QHBoxLayout *bar = searchBar();
    auto *button = new QPushButton(text, bar->parentWidget());
    // Off so the button does not become a dialog's default button inside a ListDialog; Enter
    // reaches it through returnPressed instead.
    button->setAutoDefault(false);
    bar->insertWidget(bar->count() - 1, button);
    connect(button, &QPushButton::clicked, this, [this, run = std::move(run)] { guarded(run); });
    m_searchButton = button;
    return button;
}

bool ListWindow::confirm(const QString &question)
{
    return MessageService::confirm(this, question);
}

bool ListWindow::confirmDelete(const QString &question)
{
    const QString row = m_grid->currentRowSummary();
    // The row summary goes under the question after a blank line, only when there is one.
    return confirm(row.isEmpty() ? question : question + u"\n\n"_s + row);
}

void ListWindow::closeWindow()
{
    // Inside an MDI area the sub-window closes. Otherwise the top-level window closes, which for a
    // ListDialog is the dialog.
    if (auto *subWindow = qobject_cast<QMdiSubWindow *>(parentWidget())) {
        subWindow->close();
        return;
    }
    window()->close();
}

bool ListWindow::guarded(const std::function<void()> &work)
{
    try {
        work();
        return true;
    } catch (const std::exception &failure) {
        MessageService::showError(this, failure);
        return false;
    }
}

void ListWindow::updateCommandStates()
{
    const bool hasRow = m_grid->hasCurrentRow();
    for (QAction *action : std::as_const(m_rowCommands))
        action->setEnabled(hasRow);
    // Write commands are switched off after the row rule, so a write command that needs a row
    // stays off on a read-only database.
    if (isReadOnly()) {
        for (QAction *action : std::as_const(m_writeCommands))
            action->setEnabled(false);
    }
}

bool ListWindow::isReadOnly() const
{
    // A closed database does not count as read-only.
    return m_app.db().isOpen() && m_app.db().isReadOnly();
}

ListDialog::ListDialog(AppContext &app, const QString &caption, GridDefinition definition, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(caption);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    m_list = new ListWindow(app, caption, std::move(definition), this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
    // The dialog takes the font that ApplyFontSize set on the list.
    setFont(m_list->font());
    resize(560, 420);
}

DataGrid *ListDialog::grid() const
{
    return m_list->grid();
}
