/*
 * Main application frame: an MDI area for child screens, menus, a toolbar, a dockable navigation
 * bar, a status bar and a tray icon. Every command action is made by addCommand, recorded in
 * m_commands and routed by string key to runCommand. Keys in ScreenKeys open a registered screen
 * through openScreen; the frame handles the other keys itself. runLogin connects to a server or
 * the local file, runs LoginDialog and fills the status panes. logOut closes child windows, and
 * through setLoggedIn and updateCommandStates it re-enables only the commands allowed while logged
 * out. The first show starts a timer for the startup statement run (year recount and installment
 * postings on worker threads via runApart, then reminders). closeEvent waits for that work, may
 * back up the file, logs out and quits.
 */
#include "mainwindow.h"

#include "aboutdialog.h"
#include "backgroundfilecheck.h"
#include "dbpassworddialog.h"
#include "logindialog.h"
#include "manualviewer.h"
#include "navigationbar.h"
#include "optionsdialog.h"
#include "passworddialog.h"
#include "screenregistry.h"
#include "shellicons.h"
#include "statementrundialogs.h"

#include "shell/appcontext.h"
#include "shell/desktopprograms.h"
#include "shell/startuptasks.h"
#include "store/clock.h"
#include "store/dates.h"
#include "store/serveraddress.h"
#include "tools/backup.h"
#include "widgets/messageservice.h"
#include "widgets/windowhelpers.h"
#include "importing/importdialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QDockWidget>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QScopeGuard>
#include <QScrollArea>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QThread>
#include <QToolBar>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

// Commands that open a registered screen; every other command is handled by the frame itself.
const QStringList ScreenKeys = {
    u"cardHolders"_s,       u"cardAccounts"_s,     u"transactions"_s,     u"installmentPlans"_s,
    u"statements"_s,        u"statementQuery"_s,   u"pointsExchange"_s,   u"monthlyStatistics"_s,
    u"categorySummary"_s,   u"cardStatistics"_s,   u"unpaidStatements"_s, u"posStatistics"_s,
    u"savingsReceipts"_s,   u"banks"_s,            u"expenseCategories"_s, u"currencies"_s,
    u"cardSwipers"_s,       u"posTerminals"_s,     u"savingsCards"_s,     u"posIndustries"_s,
    u"notes"_s,             u"backup"_s,           u"restore"_s,          u"compact"_s,
    u"onlineUpdate"_s,      u"cardOverview"_s,     u"repaymentCalendar"_s, u"dataMigration"_s,
};

// The statement run starts this long after the window is first shown.
constexpr int StatementRunDelayMs = 1000;
// While another program (an import, `lumocard`) writes the file, the statement run is tried again.
constexpr int StatementRunRetryMs = 60000;

} // namespace

MainWindow::MainWindow(AppContext &context, QWidget *parent)
    : QMainWindow(parent)
    , m_context(context)
{
    setObjectName(u"mainWindow"_s);
    setWindowIcon(ShellIcons::appIcon());
    setWindowTitle(MessageService::ApplicationTitle);
    // Closing the frame does not delete it; the object lives on until its owner destroys it.
    setAttribute(Qt::WA_DeleteOnClose, false);

    m_mdiArea = new QMdiArea(this);
    m_mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(m_mdiArea);

    // The order matters. The dock's visibilityChanged handler in createNavigationBar uses
    // m_showBarAction, which createMenus makes.
    createMenus();
    createToolBar();
    createNavigationBar();
    createStatusBar();
    createTrayIcon();

    m_statementRunTimer.setSingleShot(true);
    m_statementRunTimer.setInterval(StatementRunDelayMs);
    connect(&m_statementRunTimer, &QTimer::timeout, this, &MainWindow::runStatementRun);

    // The shared context gets callbacks into this window; the destructor clears them so that
    // nothing can call into a destroyed frame.
    m_context.logOut = [this] { logOut(); };
    m_context.openChildScreen = [this](const QString &key) { return openScreen(key); };
    ApplyFontSize(this, m_context.settings);
    // The frame starts logged out, with the dock hidden and login-bound commands disabled. This
    // must come after the create calls, since setLoggedIn uses the dock and m_showBarAction.
    setLoggedIn(false);
}

MainWindow::~MainWindow()
{
    m_context.logOut = nullptr;
    m_context.openChildScreen = nullptr;
}

// One key may appear in several places, for example "menu:cardOverview", "tool:cardOverview" and
// "bar:cardOverview". Each is a separate action in m_commands, so updateCommandStates enables or
// disables every copy. With a null menu, the caller places the action itself.
QAction *MainWindow::addCommand(QMenu *menu, const QString &place, const QString &key, const QString &text,
                                bool loginBound, const QKeySequence &shortcut)
{
    auto *action = new QAction(ShellIcons::icon(key), text, this);
    action->setObjectName(place + u':' + key);
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    // The key is captured by value, so each action routes to runCommand with its own key whatever
    // menu it sits in.
    connect(action, &QAction::triggered, this, [this, key] { runCommand(key); });
    if (menu)
        menu->addAction(action);
    m_commands.append({action, key, loginBound});
    return action;
}

void MainWindow::createMenus()
{
    QMenu *system = menuBar()->addMenu(u"系统(&Y)"_s);
    // Login is not login-bound; updateCommandStates gives it the opposite rule, enabled only while
    // logged out.
    addCommand(system, u"menu"_s, u"login"_s, u"登录(&L)"_s, false, Qt::Key_F9);
    addCommand(system, u"menu"_s, u"changePassword"_s, u"修改密码(&E)"_s, true);
    addCommand(system, u"menu"_s, u"logout"_s, u"注销(&O)"_s, true, Qt::Key_F10);
    system->addSeparator();
    addCommand(system, u"menu"_s, u"moveBar"_s, u"导航栏切换(左/右)"_s, true);
    m_showBarAction = addCommand(system, u"menu"_s, u"showBar"_s, u"导航栏(&H)"_s, true);
    m_showBarAction->setCheckable(true);
    // The check mark, not an icon, shows whether the bar is visible.
    m_showBarAction->setIcon(QIcon());
    addCommand(system, u"menu"_s, u"exit"_s, u"退出系统(&X)"_s, false);

    QMenu *cards = menuBar()->addMenu(u"信用卡管理(&F)"_s);
    addCommand(cards, u"menu"_s, u"cardOverview"_s, u"卡片总览(&V)"_s, true);
    addCommand(cards, u"menu"_s, u"cardHolders"_s, u"户主信息管理"_s, false);
    addCommand(cards, u"menu"_s, u"cardAccounts"_s, u"帐户管理(&A)"_s, true);
    addCommand(cards, u"menu"_s, u"transactions"_s, u"消费登记(&I)"_s, true);
    addCommand(cards, u"menu"_s, u"importTransactions"_s, u"导入消费记录"_s, true);
    addCommand(cards, u"menu"_s, u"installmentPlans"_s, u"分期付款"_s, false);
    cards->addSeparator();
    addCommand(cards, u"menu"_s, u"statements"_s, u"帐单管理(&C)"_s, true);
    addCommand(cards, u"menu"_s, u"statementQuery"_s, u"帐单查询(&S)"_s, false);
    addCommand(cards, u"menu"_s, u"pointsExchange"_s, u"积分兑换(&D)"_s, true);
    cards->addSeparator();
    addCommand(cards, u"menu"_s, u"statementReminder"_s, u"帐单日提醒"_s, false);
    addCommand(cards, u"menu"_s, u"paymentReminder"_s, u"还款日提醒"_s, false);
    addCommand(cards, u"menu"_s, u"repaymentCalendar"_s, u"导出还款日历"_s, true);

    QMenu *reports = menuBar()->addMenu(u"统计报表(&R)"_s);
    addCommand(reports, u"menu"_s, u"monthlyStatistics"_s, u"月度消费统计"_s, true);
    addCommand(reports, u"menu"_s, u"categorySummary"_s, u"分类汇总"_s, true);
    addCommand(reports, u"menu"_s, u"cardStatistics"_s, u"按信用卡统计"_s, false);
    addCommand(reports, u"menu"_s, u"unpaidStatements"_s, u"未还帐单统计"_s, false);
    addCommand(reports, u"menu"_s, u"posStatistics"_s, u"POS机消费统计"_s, false);
    addCommand(reports, u"menu"_s, u"savingsReceipts"_s, u"储蓄卡到帐明细"_s, false);

    QMenu *masterData = menuBar()->addMenu(u"基础数据维护(&B)"_s);
    addCommand(masterData, u"menu"_s, u"banks"_s, u"银行管理"_s, true);
    addCommand(masterData, u"menu"_s, u"expenseCategories"_s, u"支出类别管理"_s, true);
    addCommand(masterData, u"menu"_s, u"currencies"_s, u"币种管理"_s, true);
    addCommand(masterData, u"menu"_s, u"cardSwipers"_s, u"刷卡人管理"_s, false);
    addCommand(masterData, u"menu"_s, u"posTerminals"_s, u"POS机管理"_s, false);
    addCommand(masterData, u"menu"_s, u"savingsCards"_s, u"储蓄卡管理"_s, false);
    addCommand(masterData, u"menu"_s, u"posIndustries"_s, u"POS行业"_s, false);

    QMenu *tools = menuBar()->addMenu(u"工具(&T)"_s);
    addCommand(tools, u"menu"_s, u"notes"_s, u"资料管理"_s, true);
    addCommand(tools, u"menu"_s, u"calculator"_s, u"计算器"_s, false);
    addCommand(tools, u"menu"_s, u"textEditor"_s, u"记事本"_s, false);
    tools->addSeparator();
    addCommand(tools, u"menu"_s, u"dataMigration"_s, u"数据迁移"_s, true);

    QMenu *functions = menuBar()->addMenu(u"系统功能(&G)"_s);
    addCommand(functions, u"menu"_s, u"backup"_s, u"数据备份(&B)"_s, true);
    addCommand(functions, u"menu"_s, u"restore"_s, u"数据恢复(&R)"_s, true);
    addCommand(functions, u"menu"_s, u"compact"_s, u"数据库压缩"_s, true);
    functions->addSeparator();
    addCommand(functions, u"menu"_s, u"options"_s, u"选项(&O)"_s, false);

    m_windowMenu = menuBar()->addMenu(u"窗口(&W)"_s);
    addCommand(m_windowMenu, u"menu"_s, u"cascade"_s, u"层叠"_s, false);
    addCommand(m_windowMenu, u"menu"_s, u"tileHorizontally"_s, u"水平"_s, false);
    addCommand(m_windowMenu, u"menu"_s, u"tileVertically"_s, u"垂直"_s, false);
    // The window list is rebuilt each time the menu is about to show, so it always matches the
    // open child windows.
    connect(m_windowMenu, &QMenu::aboutToShow, this, &MainWindow::fillWindowMenu);

    QMenu *help = menuBar()->addMenu(u"帮助(&H)"_s);
    addCommand(help, u"menu"_s, u"help"_s, u"帮助"_s, false, Qt::Key_F1);
    help->addSeparator();
    addCommand(help, u"menu"_s, u"onlineUpdate"_s, u"在线升级"_s, false);
    help->addSeparator();
    addCommand(help, u"menu"_s, u"support"_s, u"技术支持(&S)"_s, false);
    addCommand(help, u"menu"_s, u"about"_s, u"关于(&A)"_s, false);
}

void MainWindow::createToolBar()
{
    QToolBar *toolBar = addToolBar(u"工具栏"_s);
    toolBar->setObjectName(u"mainToolBar"_s);
    toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolBar->setIconSize(QSize(32, 32));
    toolBar->setMovable(false);
    toolBar->setContextMenuPolicy(Qt::PreventContextMenu);
    // All toolbar entries except exit are login-bound, so the toolbar is inert until someone logs
    // in.
    toolBar->addAction(addCommand(nullptr, u"tool"_s, u"cardOverview"_s, u"卡片总览(&V)"_s, true));
    toolBar->addAction(addCommand(nullptr, u"tool"_s, u"cardAccounts"_s, u"帐户管理(&A)"_s, true));
    toolBar->addAction(addCommand(nullptr, u"tool"_s, u"transactions"_s, u"消费登记(&C)"_s, true));
    // The toolbar's "帐单查询" opens the statement list, not the statement query.
    toolBar->addAction(addCommand(nullptr, u"tool"_s, u"statements"_s, u"帐单查询(&S)"_s, true));
    toolBar->addAction(addCommand(nullptr, u"tool"_s, u"pointsExchange"_s, u"积分兑换(&P)"_s, true));
    toolBar->addSeparator();
    toolBar->addAction(addCommand(nullptr, u"tool"_s, u"expenseCategories"_s, u"支出类别管理(&T)"_s, true));
    toolBar->addSeparator();
    QAction *exit = addCommand(nullptr, u"tool"_s, u"exit"_s, u"退出系统(&X)"_s, false);
    exit->setToolTip(u"退出系统"_s);
    toolBar->addAction(exit);
}

void MainWindow::createNavigationBar()
{
    m_navigationBar = new NavigationBar;
    m_navigationBar->setObjectName(u"navigationBar"_s);
    // Placed in the frame while still empty: a filled bar would be measured at once, its captions laid
    // out in fonts the login window does not need; filled now, it is measured when the frame shows.
    auto *scroller = new QScrollArea;
    scroller->setWidget(m_navigationBar);
    scroller->setWidgetResizable(true);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    m_navigationDock = new QDockWidget(u"导航栏"_s, this);
    m_navigationDock->setObjectName(u"navigationDock"_s);
    m_navigationDock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    m_navigationDock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    m_navigationDock->setTitleBarWidget(new QWidget(m_navigationDock));
    m_navigationDock->setWidget(scroller);
    m_navigationDock->setMinimumWidth(170);
    addDockWidget(Qt::LeftDockWidgetArea, m_navigationDock);
    // The check mark follows the dock whenever its visibility changes, including changes made by
    // setLoggedIn and moveNavigationBar.
    connect(m_navigationDock, &QDockWidget::visibilityChanged, this,
            [this] { m_showBarAction->setChecked(m_navigationDock->isVisibleTo(this)); });

    // Bar entries are added with loginBound false. While logged out they stay enabled, but
    // setLoggedIn keeps the whole dock hidden then.
    const auto items = [this](const QList<QPair<QString, QString>> &entries) {
        QList<QAction *> actions;
        for (const auto &[key, text] : entries)
            actions << addCommand(nullptr, u"bar"_s, key, text, false);
        return actions;
    };
    m_navigationBar->addGroup(u"信用卡管理"_s,
                              items({{u"cardOverview"_s, u"卡片总览"_s},
                                     {u"cardHolders"_s, u"户主信息管理"_s},
                                     {u"cardAccounts"_s, u"帐户管理"_s},
                                     {u"transactions"_s, u"消费登记"_s},
                                     {u"installmentPlans"_s, u"分期付款"_s},
                                     {u"statements"_s, u"帐单管理"_s},
                                     {u"statementQuery"_s, u"帐单查询"_s},
                                     {u"pointsExchange"_s, u"积分兑换"_s}}),
                              true);
    m_navigationBar->addGroup(u"基础数据维护"_s,
                              items({{u"banks"_s, u"银行管理"_s},
                                     {u"expenseCategories"_s, u"支出类别管理"_s},
                                     {u"currencies"_s, u"币种管理"_s},
                                     {u"cardSwipers"_s, u"刷卡人管理"_s},
                                     {u"posTerminals"_s, u"POS机管理"_s},
                                     {u"savingsCards"_s, u"储蓄卡管理"_s},
                                     {u"posIndustries"_s, u"POS行业"_s}}),
                              false);
    m_navigationBar->addGroup(u"工具"_s,
                              items({{u"notes"_s, u"资料管理"_s},
                                     {u"calculator"_s, u"计算器"_s},
                                     {u"textEditor"_s, u"记事本"_s}}),
                              true);
    m_navigationBar->addGroup(u"帮助"_s,
                              items({{u"help"_s, u"帮助"_s}, {u"support"_s, u"技术支持"_s}, {u"about"_s, u"关于"_s}}),
                              true);
}

void MainWindow::createStatusBar()
{
    // A width of 0 sets no minimum. The database pane is instead stretched (factor 1) over the
    // rest of the status bar.
    const auto pane = [this](int width) {
        auto *label = new QLabel(this);
        // At least its designed width; wider when a large font needs it.
        if (width > 0)
            label->setMinimumWidth(width);
        return label;
    };
    m_loginTimePane = pane(210);
    m_userPane = pane(136);
    m_databasePane = pane(0);
    statusBar()->addWidget(m_loginTimePane);
    statusBar()->addWidget(m_userPane);
    statusBar()->addWidget(m_databasePane, 1);
    statusBar()->setSizeGripEnabled(true);
}

void MainWindow::createTrayIcon()
{
    m_trayMenu = new QMenu(this);
    m_trayMenu->setObjectName(u"trayMenu"_s);
    auto *showHide = new QAction(u"显示/隐藏主窗口(&F)"_s, this);
    showHide->setObjectName(u"tray:showHide"_s);
    // This is a toggle: a minimised or hidden window is brought back, and a shown one is
    // minimised, which may in turn hide it to the tray in changeEvent.
    connect(showHide, &QAction::triggered, this, [this] {
        if (isMinimized() || !isVisible())
            restoreFromTray();
        else
            showMinimized();
    });
    m_trayMenu->addAction(showHide);
    m_trayMenu->addSeparator();
    m_trayMenu->addAction(addCommand(nullptr, u"tray"_s, u"options"_s, u"选项(&O)"_s, false));
    m_trayMenu->addSeparator();
    m_trayMenu->addAction(addCommand(nullptr, u"tray"_s, u"support"_s, u"技术支持网站"_s, false));
    m_trayMenu->addAction(addCommand(nullptr, u"tray"_s, u"help"_s, u"帮助(&H)"_s, false));
    m_trayMenu->addAction(addCommand(nullptr, u"tray"_s, u"about"_s, u"关于(&A)"_s, false));
    m_trayMenu->addSeparator();
    m_trayMenu->addAction(addCommand(nullptr, u"tray"_s, u"exit"_s, u"退出(&X)"_s, false));

    m_trayIcon = new QSystemTrayIcon(ShellIcons::appIcon(), this);
    m_trayIcon->setToolTip(ProductTitle);
    m_trayIcon->setContextMenu(m_trayMenu);
    // Only a double click restores the window; a single click does nothing here, and the context
    // menu opens on its own.
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick) {
            m_trayIcon->setToolTip(ProductTitle);
            restoreFromTray();
        }
    });
}

void MainWindow::runCommand(const QString &key)
{
    if (ScreenKeys.contains(key)) {
        // m_logOuts is a counter: if it changed during openScreen, the screen logged the user out.
        const quint64 logOuts = m_logOuts;
        openScreen(key);
        // 数据恢复 logs out as it replaces the file: the user logs in again to the restored data.
        if (logOuts != m_logOuts && !isLoggedIn())
            runLogin();
    } else if (key == u"login")
        runLogin();
    else if (key == u"changePassword")
        changePassword();
    else if (key == u"logout")
        logOut();
    else if (key == u"moveBar")
        moveNavigationBar();
    else if (key == u"showBar")
        m_navigationDock->setVisible(!m_navigationDock->isVisibleTo(this));
    else if (key == u"exit")
        close();
    else if (key == u"statementReminder")
        showStatementDayReminder(WhenNothing::Say);
    else if (key == u"paymentReminder")
        showPaymentDayReminder(WhenNothing::Say);
    else if (key == u"calculator") {
        // startFirst is given the candidate programs, and the error appears only when none of them
        // could be started.
        if (!DesktopPrograms::startFirst(DesktopPrograms::calculators()))
            MessageService::error(this, DesktopPrograms::CalculatorFailedMessage);
    } else if (key == u"textEditor") {
        if (!DesktopPrograms::startFirst(DesktopPrograms::textEditors()))
            MessageService::error(this, DesktopPrograms::TextEditorFailedMessage);
    } else if (key == u"options")
        openOptions();
    else if (key == u"cascade")
        m_mdiArea->cascadeSubWindows();
    else if (key == u"tileHorizontally")
        tileChildWindows(Qt::Vertical);
    else if (key == u"tileVertically")
        tileChildWindows(Qt::Horizontal);
    else if (key == u"importTransactions")
        ImportDialog(m_context, 0, this).exec();
    else if (key == u"help")
        openHelp();
    else if (key == u"support")
        openSupport();
    else if (key == u"about")
        openAbout();
}

bool MainWindow::isLoggedIn() const
{
    return m_context.session.loggedIn;
}

void MainWindow::setLoggedIn(bool loggedIn)
{
    m_context.session.loggedIn = loggedIn;
    m_navigationDock->setVisible(loggedIn);
    m_showBarAction->setChecked(loggedIn);
    updateCommandStates();
}

void MainWindow::updateCommandStates()
{
    const bool loggedIn = isLoggedIn();
    // Commands that only write or replace data; screens that also show data guard their own commands.
    static const QStringList WritingKeys{u"changePassword"_s, u"restore"_s, u"compact"_s, u"onlineUpdate"_s,
        u"importTransactions"_s, u"expenseCategories"_s};
    // Read-only counts only when a database is open, so before the first connection no writing
    // command is held back for it.
    const bool readOnly = m_context.db().isOpen() && m_context.db().isReadOnly();
    for (const CommandAction &command : std::as_const(m_commands)) {
        // For example, while logged out, "cardHolders" (not login-bound) is enabled,
        // "cardAccounts" (login-bound) is disabled and "login" is enabled. After login, "login"
        // turns off and all others turn on.
        bool enabled = command.key == u"login" ? !loggedIn : loggedIn || !command.loginBound;
        // A screen key with no registry entry stays disabled in every state.
        if (ScreenKeys.contains(command.key) && !ScreenRegistry::find(command.key))
            enabled = false;
        if (readOnly && WritingKeys.contains(command.key))
            enabled = false;
        command.action->setEnabled(enabled);
    }
}

MainWindow::LoginOutcome MainWindow::runLogin()
{
    // The server is tried only while nothing is connected and the user has not chosen the local
    // file before; after that choice, later logins go straight to the file.
    if (!m_context.data.IsConnected() && !m_serverDeclined) {
        if (const QString server = m_context.settings.databaseServer().trimmed(); !server.isEmpty()) {
            const ServerStart start = connectServer(server);
            // Choosing Quit in connectServer ends the login as cancelled, without touching the
            // local file.
            if (start == ServerStart::Quit)
                return LoginOutcome::Cancelled;
            m_serverDeclined = start == ServerStart::LocalFile;
        }
    }
    if (!m_context.data.IsConnected()) {
        // When no server connected, the local database file is opened, with a password prompt if
        // the file needs one.
        auto connection = m_context.data.ConnectDatabase(m_context.paths.databasePath());
        if (connection.passwordRequired && !askDatabasePassword(connection))
            return LoginOutcome::Cancelled;
        if (!connection.connected) {
            MessageService::error(this, connection.detail.isEmpty() ? connection.message
                                                                    : connection.message + u'\n' + connection.detail);
            // The frame is logged out even if no one was logged in, so the commands and panes show
            // the unconnected state.
            logOut();
            return LoginOutcome::NotConnected;
        }
        if (connection.readOnly)
            MessageService::information(this, ReadOnlyMessage);
    }
    LoginDialog::Outcome outcome = LoginDialog::Outcome::Closed;
    LoginSession session;
    try {
        // The dialog is built inside the try because its constructor throws when the users cannot
        // be read. Then outcome stays Closed, and the frame logs out and returns Closed.
        LoginDialog dialog(m_context, this);
        dialog.exec();
        outcome = dialog.outcome();
        session = dialog.session();
    } catch (const std::exception &failure) {
        MessageService::showError(this, failure);
    }
    if (outcome != LoginDialog::Outcome::LoggedIn) {
        logOut();
        return outcome == LoginDialog::Outcome::Cancelled ? LoginOutcome::Cancelled : LoginOutcome::Closed;
    }
    // The session is copied before setLoggedIn because setLoggedIn writes session.loggedIn. The
    // other order would overwrite the flag with the dialog's copy.
    m_context.session = session;
    setLoggedIn(true);
    // Remote-change listening starts only once someone is logged in.
    m_context.remoteChanges.listen();
    m_loginTimePane->setText(u"登录时间:"_s + Dates::toDbText(session.loginTime));
    m_userPane->setText(u"当前用户:"_s + session.userName);
    if (m_context.db().isServer())
        m_databasePane->setText(u"数据库服务器:"_s + m_serverLabel);
    else
        m_databasePane->setText(u"数据文件路径:"_s + QDir::toNativeSeparators(m_context.paths.databasePath())
                                + (m_context.db().isReadOnly() ? u"（只读）"_s : QString()));
    m_databasePane->setToolTip(m_databasePane->text());
    if (m_context.settings.showCardOverview())
        openScreen(u"cardOverview"_s);
    // A server checks its own storage.
    if (!m_context.db().isServer() && !m_context.data.wholeFileChecked()) {
        // The file check is parented to the frame and runs only for a local file that has not been
        // checked whole yet.
        auto *check = new BackgroundFileCheck(this, m_context.paths.databasePath(), m_context.data.currentKey());
        connect(check, &BackgroundFileCheck::finished, this, [this](const QString &finding) {
            m_context.data.wholeFileCheckEnded(finding);
            // A statement run that found the writes held waits no longer than the check.
            if (finding.isEmpty() && m_statementRunTimer.isActive())
                m_statementRunTimer.start(0);
        });
    }
    return LoginOutcome::LoggedIn;
}

bool MainWindow::askDatabasePassword(DataModule::ConnectResult &connection)
{
    DbPasswordDialog dialog(this);
    // If Attempts were 3, the user would be prompted with left at 3, 2 and 1, and only the second
    // and third prompts show the remaining count. The loop stops early once the file opens or no
    // longer asks for a password.
    for (int left = DbPasswordDialog::Attempts; left > 0 && !connection.connected && connection.passwordRequired; --left) {
        if (left < DbPasswordDialog::Attempts)
            dialog.setRemainingAttempts(left);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        connection = m_context.data.ConnectDatabase(m_context.paths.databasePath(), dialog.password());
    }
    // Still asking for a password after the last try counts as giving up. A failure of another
    // kind returns true, and runLogin's connected check reports it.
    if (connection.passwordRequired) {
        MessageService::error(this, DbPasswordDialog::GiveUpMessage);
        return false;
    }
    return true;
}

MainWindow::ServerStart MainWindow::connectServer(const QString &settingsUri)
{
    QString failure;
    try {
        const ServerAddress address = ServerAddress::fromUri(settingsUri);
        // The address from the settings is rebuilt with the start-up timeout, so an unreachable
        // server fails within that many seconds.
        const QString uri = address.toUri(ServerStartTimeoutSeconds);
        DataModule::ConnectResult connection;
        {
            QApplication::setOverrideCursor(Qt::BusyCursor);
            // The guard restores the cursor even if ConnectServer throws.
            const auto restoreCursor = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
            connection = m_context.data.ConnectServer(uri);
        }
        // askServerPassword updates connection in place; whether it connected is checked below
        // either way.
        if (connection.passwordRequired)
            askServerPassword(address, uri, connection);
        if (connection.connected) {
            m_serverLabel = address.label();
            return ServerStart::Connected;
        }
        const QString reason = connection.detail.isEmpty() ? connection.message : connection.detail;
        // An unreachable server is reported by its reason alone; other failures are prefixed with
        // the server's label.
        failure = connection.serverUnreachable ? reason : u"无法连接数据库服务器 %1\n%2"_s.arg(address.label(), reason);
    } catch (const Invalid &invalid) {
        failure = u"设置文件中的数据库服务器连接地址无法使用：%1"_s.arg(invalid.message());
    }
    const QString text = failure + u"\n\n可以改为打开本机文件（%1）继续工作，或退出程序。"_s.arg(
                                 QDir::toNativeSeparators(m_context.paths.databasePath()));
    // A true answer selects the local-file choice; any other answer quits.
    return MessageService::choose(this, MessageService::Kind::Error, text, OpenLocalFileChoice, QuitChoice)
            ? ServerStart::LocalFile
            : ServerStart::Quit;
}

// The password lives in this dialog and the connection only: never in the settings or any file.
void MainWindow::askServerPassword(const ServerAddress &address, const QString &uri,
                                   DataModule::ConnectResult &connection)
{
    DbPasswordDialog dialog(this, DbPasswordDialog::ServerTitle, DbPasswordDialog::serverPrompt(address));
    // Unlike the file loop, this one stops only on success or when the attempts run out. From the
    // second prompt on, it shows the previous failure. Cancelling returns with the connection
    // still unconnected.
    for (int left = DbPasswordDialog::Attempts; left > 0 && !connection.connected; --left) {
        if (left < DbPasswordDialog::Attempts)
            dialog.showFailure(connection.detail.isEmpty() ? connection.message : connection.detail, left);
        if (dialog.exec() != QDialog::Accepted)
            return;
        QApplication::setOverrideCursor(Qt::BusyCursor);
        // The guard is scoped to one iteration, so the normal cursor is back before the next
        // prompt shows.
        const auto restoreCursor = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        connection = m_context.data.ConnectServer(uri, dialog.password());
    }
}

void MainWindow::logOut()
{
    // Incrementing the counter lets runCommand and postInstallmentsApart detect a logout that
    // happened during their own work.
    ++m_logOuts;
    QList<QMdiSubWindow *> windows = m_mdiArea->subWindowList(QMdiArea::CreationOrder);
    // Windows close newest first, in reverse creation order.
    for (auto it = windows.crbegin(); it != windows.crend(); ++it)
        (*it)->close();
    setLoggedIn(false);
    // Nobody is logged in any more.
    m_loginTimePane->clear();
    m_userPane->clear();
}

QWidget *MainWindow::openScreen(const QString &key)
{
    const ScreenEntry *entry = ScreenRegistry::find(key);
    if (!entry)
        return nullptr;
    if (entry->kind == ScreenKind::Child) {
        // m_childScreens maps each key to the screen's class name and the caption it had when
        // opened. An existing window is reused instead of building a second one.
        const auto known = m_childScreens.constFind(key);
        if (known != m_childScreens.cend()) {
            // The class alone finds the window (its caption may change while it is open), unless
            // another command opens the same class; then the caption tells them apart.
            bool sharedClass = false;
            for (auto other = m_childScreens.cbegin(); other != m_childScreens.cend(); ++other)
                sharedClass = sharedClass || (other.key() != key && other->first == known->first);
            // When a window is found, its widget is returned and no new screen is built. Otherwise
            // the code falls through and builds a new one.
            if (QMdiSubWindow *open = FindChildWindow(m_mdiArea, known->first.constData(),
                                                      sharedClass ? known->second : QString(), true))
                return open->widget();
        }
    }
    QWidget *screen = nullptr;
    try {
        // Child screens are built without a parent because addSubWindow takes them; other screens
        // get the frame as parent.
        screen = entry->factory(m_context, entry->kind == ScreenKind::Child ? nullptr : this);
    } catch (const std::exception &failure) {
        MessageService::showError(this, failure);
        return nullptr;
    }
    if (!screen)
        return nullptr;

    if (entry->kind == ScreenKind::Child) {
        QMdiSubWindow *window = m_mdiArea->addSubWindow(screen);
        // Each sub-window deletes itself on close, and logOut relies on that when it closes them
        // all.
        window->setAttribute(Qt::WA_DeleteOnClose);
        if (!screen->testAttribute(Qt::WA_SetWindowIcon))
            window->setWindowIcon(ShellIcons::icon(key));
        // The caption is recorded at open time; a later opening of a shared class matches on it.
        m_childScreens.insert(key, {QByteArray(screen->metaObject()->className()), window->windowTitle()});
        window->showMaximized();
        return screen;
    }
    if (auto *dialog = qobject_cast<QDialog *>(screen)) {
        // A dialog screen runs modally to its end and is deleted here, so openScreen returns
        // nullptr for it, including to openChildScreen callers.
        dialog->exec();
        delete dialog;
        return nullptr;
    }
    // Any other screen becomes a self-deleting, application-modal top-level window.
    screen->setAttribute(Qt::WA_DeleteOnClose);
    screen->setWindowFlag(Qt::Window);
    screen->setWindowModality(Qt::ApplicationModal);
    screen->show();
    return screen;
}

void MainWindow::fillWindowMenu()
{
    // Only the list entries added last time are deleted; the three tiling commands stay in the
    // menu.
    qDeleteAll(m_windowListActions);
    m_windowListActions.clear();
    const QList<QMdiSubWindow *> windows = m_mdiArea->subWindowList(QMdiArea::CreationOrder);
    if (windows.isEmpty())
        return;
    m_windowListActions << m_windowMenu->addSeparator();
    int number = 0;
    for (QMdiSubWindow *window : windows) {
        ++number;
        // Only the first nine windows get a numbered mnemonic. The third reads "&3 " plus its
        // caption; the tenth and later show the caption alone.
        const QString text = number < 10 ? u"&"_s + QString::number(number) + u' ' + window->windowTitle()
                                         : window->windowTitle();
        QAction *action = m_windowMenu->addAction(text);
        action->setCheckable(true);
        action->setChecked(window == m_mdiArea->activeSubWindow());
        connect(action, &QAction::triggered, this, [this, window] {
            if (window->isMinimized())
                window->showNormal();
            m_mdiArea->setActiveSubWindow(window);
        });
        m_windowListActions << action;
    }
}

void MainWindow::tileChildWindows(Qt::Orientation orientation)
{
    QList<QMdiSubWindow *> windows;
    // Only visible, non-minimised windows are tiled, in stacking order.
    for (QMdiSubWindow *window : m_mdiArea->subWindowList(QMdiArea::StackingOrder)) {
        if (!window->isMinimized() && window->isVisible())
            windows << window;
    }
    if (windows.isEmpty())
        return;
    const QRect area = m_mdiArea->viewport()->rect();
    const int count = int(windows.size());
    for (int i = 0; i < count; ++i) {
        QMdiSubWindow *window = windows[i];
        window->showNormal();
        if (orientation == Qt::Vertical) {
            // Integer division spreads the remainder. With a height of 100 and 3 windows, the tops
            // are 0, 33 and 66 and the heights 33, 33 and 34, so the strips meet exactly and fill
            // the area.
            const int top = area.height() * i / count;
            window->setGeometry(0, top, area.width(), area.height() * (i + 1) / count - top);
        } else {
            const int left = area.width() * i / count;
            window->setGeometry(left, 0, area.width() * (i + 1) / count - left, area.height());
        }
    }
}

void MainWindow::moveNavigationBar()
{
    // The dock moves to whichever side it is not on now.
    const Qt::DockWidgetArea area =
            dockWidgetArea(m_navigationDock) == Qt::LeftDockWidgetArea ? Qt::RightDockWidgetArea : Qt::LeftDockWidgetArea;
    // Removing hides the bar; a bar the user had hidden stays hidden on its new side.
    const bool shown = m_navigationDock->isVisibleTo(this);
    removeDockWidget(m_navigationDock);
    addDockWidget(area, m_navigationDock);
    m_navigationDock->setVisible(shown);
}

void MainWindow::setTrayIconVisible(bool visible)
{
    m_trayIcon->setVisible(visible);
    // Hiding the tray icon while the window is hidden in the tray brings the window back, because
    // otherwise nothing could reach it.
    if (!visible && isMinimized() && !isVisible())
        restoreFromTray();
}

void MainWindow::restoreFromTray()
{
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

void MainWindow::openOptions()
{
    // While the options dialog's exec loop runs, a second request (for example from the tray menu)
    // raises that dialog instead of opening another.
    if (m_optionsDialog) {
        m_optionsDialog->raise();
        m_optionsDialog->activateWindow();
        return;
    }
    OptionsDialog dialog(m_context, this);
    m_optionsDialog = &dialog;
    if (dialog.exec() == QDialog::Accepted) {
        // A size of 0 or less leaves both the frame's font and the default font unchanged.
        if (const int size = dialog.mainWindowFontSize(); size > 0) {
            SetFontSize(this, size);
            SetDefaultFontSize(size);
        }
        // The tray icon follows the setting only after the options are accepted.
        setTrayIconVisible(m_context.settings.trayOn());
    }
}

void MainWindow::openAbout()
{
    if (m_aboutDialog) {
        m_aboutDialog->raise();
        m_aboutDialog->activateWindow();
        return;
    }
    AboutDialog dialog(m_context.settings, this);
    m_aboutDialog = &dialog;
    dialog.exec();
}

void MainWindow::changePassword()
{
    try {
        PasswordDialog dialog(m_context, this);
        dialog.exec();
    } catch (const std::exception &failure) {
        MessageService::showError(this, failure);
    }
}

void MainWindow::openHelp()
{
    // The manual ships beside the program; a copy in the data folder wins.
    const auto besideProgram = [this](const QString &name) {
        const QString path = m_context.paths.programFolder() + name;
        return QFileInfo::exists(path) ? path : m_context.paths.executableFolder() + name;
    };
    const QString path = besideProgram(HelpFileName);
    // The PDF manual is opened only when the desktop has a handler for PDF.
    const bool hasViewer = DesktopPrograms::canOpen(u"application/pdf"_s);
    if (QFileInfo::exists(path) && hasViewer) {
        OpenWithDesktop(this, QUrl::fromLocalFile(path));
        return;
    }
    // Without a PDF reader the manual's text is shown here.
    QFile text(besideProgram(HelpTextFileName));
    // The text manual is used only when there is no PDF viewer. The viewer is made once and raised
    // on later requests.
    if (!hasViewer && text.open(QIODevice::ReadOnly)) {
        if (!m_manualViewer)
            m_manualViewer = new ManualViewer(QString::fromUtf8(text.readAll()), this);
        m_manualViewer->show();
        m_manualViewer->raise();
        m_manualViewer->activateWindow();
        return;
    }
    // With a PDF present but no viewer and no readable text, the missing viewer is reported. With
    // no PDF, the missing file is reported with its path, even when a viewer exists.
    MessageService::error(this, QFileInfo::exists(path) ? DesktopPrograms::NoPdfViewerMessage
                                                        : HelpMissingMessage + QDir::toNativeSeparators(path));
}

void MainWindow::openSupport()
{
    const QUrl address(SupportAddress);
    // The support address opens only if the desktop has a handler for its URL scheme; otherwise
    // the address is shown in a message.
    if (!DesktopPrograms::canOpen(u"x-scheme-handler/"_s + address.scheme())) {
        MessageService::information(this, DesktopPrograms::NoBrowserMessage.arg(SupportAddress));
        return;
    }
    OpenWithDesktop(this, address);
}

void MainWindow::runStatementRun()
{
    // Stopping first covers calls made by a queued start(0) or a pending retry, so the run never
    // fires twice.
    m_statementRunTimer.stop();
    if (!m_context.data.IsConnected())
        return;
    // A read-only file takes no postings or statements; the reminders only read.
    if (m_context.db().isReadOnly()) {
        if (showStatementDayReminder())
            showPaymentDayReminder();
        return;
    }
    try {
        // When holdStartupRun gives nothing, the postings are skipped and only the reminders are
        // shown.
        const std::optional<SettingRestore> startupRun = StartupTasks::holdStartupRun(m_context.db());
        if (!startupRun) {
            if (showStatementDayReminder())
                showPaymentDayReminder();
            return;
        }
        recountYearApart();
        // An empty optional means the user logged out during the postings, so nothing more is
        // asked or shown.
        const std::optional<QList<PendingBill>> pending = postInstallmentsApart();
        if (!pending)
            return;
        if (!pending->isEmpty()) {
            PendingBillsDialog dialog(m_context, *pending, this);
            // A failed pending-bills dialog ends the run without reminders.
            if (dialog.exec() == PendingBillsDialog::Failed)
                return;
        }
    } catch (const DatabaseError &failure) {
        // A busy file (another program writing) retries the whole run after StatementRunRetryMs,
        // 60 s. A clean background file check can cut the wait short in runLogin.
        if (failure.fileBusy()) {
            m_statementRunTimer.start(StatementRunRetryMs);
            return;
        }
        MessageService::showError(this, failure);
        return;
    } catch (const std::exception &failure) {
        MessageService::showError(this, failure);
        return;
    }
    // The payment reminder is shown only when the statement reminder did not fail.
    if (showStatementDayReminder())
        showPaymentDayReminder();
}

void MainWindow::runApart(const std::function<void()> &work)
{
    std::exception_ptr failure;
    // The worker catches each std::exception into failure, and it is rethrown below on the GUI
    // thread. Capturing by reference holds because this function waits for the thread before
    // returning.
    QThread *thread = QThread::create([&] {
        try {
            work();
        } catch (const std::exception &) {
            failure = std::current_exception();
        }
    });
    // m_startupWork lets closeEvent wait for this thread before it backs up the file.
    m_startupWork = thread;
    {
        QApplication::setOverrideCursor(Qt::BusyCursor);
        const auto restoreCursor = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        QEventLoop loop;
        connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
        thread->start();
        // The local event loop keeps the window answering while the work runs, and it quits when
        // the thread finishes. That is why a logout can happen meanwhile.
        loop.exec();
        // wait() makes sure the thread has fully ended before it is deleted.
        thread->wait();
    }
    m_startupWork = nullptr;
    delete thread;
    if (failure)
        std::rethrow_exception(failure);
}

void MainWindow::recountYearApart()
{
    QList<qint64> changed;
    try {
        // The recount callback runs through runApart with the database location captured by value.
        // The worker works from that location instead of sharing the frame's connection.
        StartupTasks::recountYearIfNeeded(m_context.settings, Clock::today(), [&] {
            runApart([&, where = m_context.db().location()] {
                StartupTasks::recountYearApart(where, changed);
            });
        });
    } catch (const std::exception &failure) {
        // Errors are shown here and not passed on; cards already recorded in changed are still
        // announced below.
        MessageService::showError(this, failure);
    }
    for (const qint64 cardId : std::as_const(changed))
        Q_EMIT m_context.ledger.cardFiguresChanged(cardId);
}

// Catching up months of installments takes a while on a large file: it runs on a thread and
// connection of its own, and the window keeps answering meanwhile.
std::optional<QList<PendingBill>> MainWindow::postInstallmentsApart()
{
    const quint64 logOuts = m_logOuts;
    QList<PendingBill> pending;
    QList<qint64> changed;
    {
        // The guard announces changed cards even if runApart rethrows a failure, because those
        // postings are already stored.
        const auto announce = qScopeGuard([&] {
            for (const qint64 cardId : std::as_const(changed))
                Q_EMIT m_context.ledger.cardFiguresChanged(cardId);
        });
        runApart([&, where = m_context.db().location()] {
            pending = StartupTasks::postInstallmentsApart(where, changed);
        });
    }
    // Logged out (or closing) meanwhile: the postings are stored, the questions are not asked.
    if (logOuts != m_logOuts)
        return std::nullopt;
    return pending;
}

bool MainWindow::showStatementDayReminder(WhenNothing whenNothing)
{
    try {
        const QList<StatementDayReminder> rows = m_context.ledger.statementDayReminders();
        if (!rows.isEmpty()) {
            StatementReminderDialog dialog(m_context, rows, this);
            dialog.exec();
        } else if (whenNothing == WhenNothing::Say) {
            MessageService::information(this, StatementReminderDialog::NothingDueMessage);
        }
    } catch (const std::exception &failure) {
        MessageService::showError(this, failure);
        // Returning false tells runStatementRun to skip the payment reminder.
        return false;
    }
    return true;
}

bool MainWindow::showPaymentDayReminder(WhenNothing whenNothing)
{
    try {
        // Payment days are looked ahead by the preAlertDays setting.
        const QList<PaymentReminder> rows = m_context.ledger.paymentDayReminders(m_context.settings.preAlertDays());
        if (!rows.isEmpty()) {
            PaymentReminderDialog dialog(m_context, rows, this);
            dialog.exec();
        } else if (whenNothing == WhenNothing::Say) {
            MessageService::information(this, PaymentReminderDialog::NothingDueMessage);
        }
    } catch (const std::exception &failure) {
        MessageService::showError(this, failure);
        return false;
    }
    return true;
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // The flag lives in the shared context, so firstShow runs once, even when the window is later
    // shown again from the tray.
    if (!m_context.mainWindowShown)
        firstShow();
}

void MainWindow::firstShow()
{
    m_context.mainWindowShown = true;
    setTrayIconVisible(m_context.settings.trayOn());
    setWindowTitle(ProductTitle);
    // The timer's interval was set in the constructor, so the statement run starts
    // StatementRunDelayMs after the first show.
    m_statementRunTimer.start();
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // With the tray icon on, a minimised program leaves the taskbar until it is restored; on a
    // desktop without a tray it stays there, or it could never be restored.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && m_trayIcon->isVisible()
        && QSystemTrayIcon::isSystemTrayAvailable())
        QTimer::singleShot(0, this, &QWidget::hide);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // The tray menu still works while a dialog is open; closing the child window under the dialog
    // would free the dialog in the middle of its own loop. The user finishes the dialog first.
    if (QWidget *dialog = QApplication::activeModalWidget()) {
        event->ignore();
        restoreFromTray();
        dialog->raise();
        dialog->activateWindow();
        return;
    }
    // The exit question appears only when the setting asks for it; saying no keeps the program
    // open.
    if (m_context.settings.exitTip() && !MessageService::confirm(this, ExitQuestion)) {
        event->ignore();
        return;
    }
    // Stopping the timer keeps a statement run from starting during shutdown.
    m_statementRunTimer.stop();
    // The backup copies a file no other connection is writing.
    if (m_startupWork)
        m_startupWork->wait();
    // The backup runs before logOut, while the database is still connected.
    if (m_context.settings.autoBack())
        runAutoBackup();
    // Child windows save their layouts as they close.
    logOut();
    // The tray icon is hidden so that no tray menu command can reach the frame while it shuts
    // down.
    m_trayIcon->hide();
    event->accept();
    // Closing a window hidden in the tray does not end the program by itself.
    QCoreApplication::quit();
}

void MainWindow::runAutoBackup()
{
    try {
        const auto result = DatabaseBackup::autoBackup(m_context.db(), m_context.autoBackFolder, Clock::today());
        // Only an invalid backup folder is reported here; other outcomes end silently.
        if (result.outcome == DatabaseBackup::AutoBackupResult::Outcome::FolderInvalid)
            MessageService::information(this, result.message);
    } catch (const DatabaseError &failure) {
        // Database failures are described as a failed backup; the program still closes afterwards.
        MessageService::error(this, describeFailure(u"备份"_s, failure));
    } catch (const std::exception &failure) {
        // The program still closes; the user learns that today's copy is missing.
        MessageService::showError(this, failure);
    }
}
