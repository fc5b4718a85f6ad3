/*
 * Exercises the main window end to end through its real menus, toolbar, tray menu, navigation bar
 * and dialogs. Each test gets a fresh fixture, message recorder and window from init(), and
 * cleanup() tears them down in reverse order. Screens are supplied through RegisteredScreen
 * objects that live only for their test. Login goes through the real login dialog, which the logIn
 * helper fills in from a whenDialogShown handler before runLogin() opens it. Messages the window
 * would show are captured by MessageRecorder and compared as texts or kinds.
 */
#include "shelltestsupport.h"

#include "shell/aboutdialog.h"
#include "shell/logindialog.h"
#include "shell/mainwindow.h"
#include "shell/manualviewer.h"
#include "shell/navigationbar.h"
#include "shell/passworddialog.h"
#include "shell/statementrundialogs.h"
#include "shell/useraccounts.h"
#include "overview/overviewmodel.h"
#include "overview/overviewwindow.h"
#include "statements/statementwindow.h"

#include "shell/desktopprograms.h"
#include "shell/useraccounts.h"
#include "store/clock.h"
#include "store/filecheck.h"
#include "tools/backup.h"
#include "widgets/messageservice.h"
#include "widgets/windowhelpers.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTextBrowser>
#include <QTimer>
#include <QMenuBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolBar>

using namespace Qt::StringLiterals;

namespace {

class HolderScreen final : public QWidget
{
    Q_OBJECT

public:
    // Sets the caption at construction, before the main window wraps the widget in a sub-window.
    explicit HolderScreen(QWidget *parent = nullptr) : QWidget(parent) { setWindowTitle(u"户主信息管理"_s); }
};

class SavingsScreen final : public QWidget
{
    Q_OBJECT

public:
    explicit SavingsScreen(QWidget *parent = nullptr) : QWidget(parent) { setWindowTitle(u"储蓄卡管理"_s); }
};

// Key of every screen the window can open (25 in all). Registering a factory for each one keeps a
// command from being disabled only because its screen has no factory.
const QStringList AllScreenKeys = {
    u"cardHolders"_s,     u"cardAccounts"_s,     u"transactions"_s,      u"installmentPlans"_s, u"statements"_s,
    u"statementQuery"_s,  u"pointsExchange"_s,   u"monthlyStatistics"_s, u"categorySummary"_s,
    u"cardStatistics"_s,  u"unpaidStatements"_s, u"posStatistics"_s,     u"savingsReceipts"_s,  u"banks"_s,
    u"expenseCategories"_s, u"currencies"_s,     u"cardSwipers"_s,       u"posTerminals"_s,     u"savingsCards"_s,
    u"posIndustries"_s,   u"notes"_s,            u"backup"_s,            u"restore"_s,          u"compact"_s,
    u"onlineUpdate"_s,
};

// Flattens actions into their texts so a whole menu or toolbar can be compared as one list in its
// order.
QStringList actionTexts(const QList<QAction *> &actions)
{
    QStringList texts;
    for (const QAction *action : actions)
        texts << (action->isSeparator() ? u"-"_s : action->text());
    return texts;
}

// Logs in through the real dialog as `loginName` with `password`; a refused login is cancelled.
MainWindow::LoginOutcome logIn(MainWindow &window, const QString &loginName = u"Admin"_s,
                               const QString &password = {})
{
    // The handler is registered before runLogin() so it can act on the dialog once it is shown. A
    // refused login leaves the dialog open, and the cancel click then ends it, so a wrong password
    // gives LoginOutcome::Cancelled instead of blocking the test.
    whenDialogShown<LoginDialog>([loginName, password](LoginDialog *dialog) {
        auto *users = dialog->findChild<QComboBox *>(u"userList"_s);
        // findText returns -1 for an unknown login name, which clears the selection, so that login
        // fails.
        users->setCurrentIndex(users->findText(loginName));
        dialog->findChild<QLineEdit *>(u"passwordEdit"_s)->setText(password);
        dialog->findChild<QPushButton *>(u"okButton"_s)->click();
        if (dialog->isVisible())
            dialog->findChild<QPushButton *>(u"cancelButton"_s)->click();
    });
    // runLogin blocks until the dialog closes, so its outcome already reflects the handler's
    // clicks.
    return window.runLogin();
}

} // namespace

// Each private slot is a test case. Qt Test calls init() before it and cleanup() after it, so no
// window, database or clock setting carries over between tests.
class MainWindowTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // Built first because the window is constructed from the fixture's context.
        m_fixture = std::make_unique<ShellFixture>();
        m_messages = std::make_unique<MessageRecorder>();
        m_window = std::make_unique<MainWindow>(m_fixture->context());
    }
    void cleanup()
    {
        // The window goes first because it refers to the context and messages owned by the objects
        // reset after it.
        m_window.reset();
        m_messages.reset();
        m_fixture.reset();
        // Undoes any Clock::setNow or Clock::setToday a test made, so later tests see the real
        // time again.
        Clock::reset();
    }

    // Pins the order, texts, accelerators, shortcuts and icons of every menu, the toolbar, the
    // tray menu and the navigation bar's group count.
    void menusToolbarAndBarInTheirOrder()
    {
        const QList<QAction *> menus = m_window->menuBar()->actions();
        QCOMPARE(actionTexts(menus),
                 (QStringList{u"系统(&Y)"_s, u"信用卡管理(&F)"_s, u"统计报表(&R)"_s, u"基础数据维护(&B)"_s, u"工具(&T)"_s,
                              u"系统功能(&G)"_s, u"窗口(&W)"_s, u"帮助(&H)"_s}));
        QCOMPARE(actionTexts(menus[0]->menu()->actions()),
                 (QStringList{u"登录(&L)"_s, u"修改密码(&E)"_s, u"注销(&O)"_s, u"-"_s, u"导航栏切换(左/右)"_s, u"导航栏(&H)"_s,
                              u"退出系统(&X)"_s}));
        QCOMPARE(actionTexts(menus[1]->menu()->actions()),
                 (QStringList{u"卡片总览(&V)"_s, u"户主信息管理"_s, u"帐户管理(&A)"_s, u"消费登记(&I)"_s, u"导入消费记录"_s, u"分期付款"_s, u"-"_s, u"帐单管理(&C)"_s,
                              u"帐单查询(&S)"_s, u"积分兑换(&D)"_s, u"-"_s, u"帐单日提醒"_s, u"还款日提醒"_s, u"导出还款日历"_s}));
        // Indexes 5 and 7 follow the top-level order checked just above; a change to that order
        // moves these checks to other menus.
        QCOMPARE(actionTexts(menus[5]->menu()->actions()),
                 (QStringList{u"数据备份(&B)"_s, u"数据恢复(&R)"_s, u"数据库压缩"_s, u"-"_s, u"选项(&O)"_s}));
        QCOMPARE(actionTexts(menus[7]->menu()->actions()),
                 (QStringList{u"帮助"_s, u"-"_s, u"在线升级"_s, u"-"_s, u"技术支持(&S)"_s, u"关于(&A)"_s}));
        QCOMPARE(m_window->findChild<QAction *>(u"menu:help"_s)->shortcut(), QKeySequence(Qt::Key_F1));
        QCOMPARE(m_window->findChild<QAction *>(u"menu:login"_s)->shortcut(), QKeySequence(Qt::Key_F9));
        QCOMPARE(m_window->findChild<QAction *>(u"menu:logout"_s)->shortcut(), QKeySequence(Qt::Key_F10));

        auto *toolBar = m_window->findChild<QToolBar *>(u"mainToolBar"_s);
        QCOMPARE(toolBar->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        QCOMPARE(actionTexts(toolBar->actions()),
                 (QStringList{u"卡片总览(&V)"_s, u"帐户管理(&A)"_s, u"消费登记(&C)"_s, u"帐单查询(&S)"_s, u"积分兑换(&P)"_s, u"-"_s,
                              u"支出类别管理(&T)"_s, u"-"_s, u"退出系统(&X)"_s}));
        // Every toolbar button except a separator must have an icon that renders at 32 pixels; the
        // failure message names the action.
        for (QAction *action : toolBar->actions())
            QVERIFY2(action->isSeparator() || !action->icon().pixmap(32).isNull(), qPrintable(action->text()));

        QCOMPARE(actionTexts(m_window->trayMenu()->actions()),
                 (QStringList{u"显示/隐藏主窗口(&F)"_s, u"-"_s, u"选项(&O)"_s, u"-"_s, u"技术支持网站"_s, u"帮助(&H)"_s,
                              u"关于(&A)"_s, u"-"_s, u"退出(&X)"_s}));
        QCOMPARE(m_window->navigationBar()->groupCount(), 4);
    }

    // Table-driven: each row names an action by object name and gives whether it is enabled when
    // logged out and when logged in.
    void commandsFollowTheLoginState()
    {
        // One expected state per action; the prefix menu:, tool: or bar: picks the copy of the
        // command in the menu bar, toolbar or navigation bar.
        struct Case
        {
            const char *action;
            bool loggedOut;
            bool loggedIn;
        };
        const Case cases[] = {
            {"menu:login", true, false},
            {"menu:changePassword", false, true},
            {"menu:logout", false, true},
            {"menu:moveBar", false, true},
            {"menu:showBar", false, true},
            {"menu:cardHolders", true, true},
            {"menu:cardAccounts", false, true},
            {"tool:cardAccounts", false, true},
            {"bar:cardAccounts", true, true},
            {"menu:transactions", false, true},
            {"menu:installmentPlans", true, true},
            {"menu:statements", false, true},
            {"tool:statements", false, true},
            {"menu:statementQuery", true, true},
            {"menu:pointsExchange", false, true},
            {"tool:pointsExchange", false, true},
            {"menu:statementReminder", true, true},
            {"menu:monthlyStatistics", false, true},
            {"menu:categorySummary", false, true},
            {"menu:cardStatistics", true, true},
            {"menu:banks", false, true},
            {"bar:banks", true, true},
            {"menu:expenseCategories", false, true},
            {"tool:expenseCategories", false, true},
            {"menu:currencies", false, true},
            {"menu:cardSwipers", true, true},
            {"menu:notes", false, true},
            {"menu:calculator", true, true},
            {"menu:backup", false, true},
            {"menu:restore", false, true},
            {"menu:compact", false, true},
            {"menu:options", true, true},
            {"menu:cascade", true, true},
            {"menu:help", true, true},
            {"menu:onlineUpdate", true, true},
            {"tool:exit", true, true},
            {"tray:about", true, true},
        };
        // Factories for all keys, so the expected states depend only on the login state.
        std::vector<std::unique_ptr<RegisteredScreen>> screens;
        for (const QString &key : AllScreenKeys)
            screens.push_back(std::make_unique<RegisteredScreen>(key, true, [](QWidget *) { return new QWidget; }));
        // Called after registering so commands recompute with the new screens present.
        m_window->updateCommandStates();

        // The navigation dock is visible only while logged in. isVisibleTo is used because the
        // window itself is never shown here.
        const auto check = [this, &cases](bool loggedIn) {
            QCOMPARE(m_window->navigationDock()->isVisibleTo(m_window.get()), loggedIn);
            for (const Case &c : cases) {
                QAction *command = m_window->findChild<QAction *>(QString::fromLatin1(c.action));
                // A renamed action fails here with its name, before it could be dereferenced as
                // null.
                QVERIFY2(command, c.action);
                QVERIFY2(command->isEnabled() == (loggedIn ? c.loggedIn : c.loggedOut), c.action);
            }
        };
        // Checks three states in order: before login, after login and after logging out through
        // the menu.
        check(false);
        QCOMPARE(logIn(*m_window), MainWindow::LoginOutcome::LoggedIn);
        check(true);
        m_window->findChild<QAction *>(u"menu:logout"_s)->trigger();
        check(false);
    }

    // Reopens the fixture's database read-only: writing commands must be disabled, reading
    // commands enabled, and start-up work must report nothing.
    void readOnlyDatabaseKeepsOnlyTheReadingCommands()
    {
        Database &db = m_fixture->context().db();
        UserAccounts(db).prepareLoginNames(); // the administrator, who cannot be added later
        // Key and path are read before close() so the read-only open uses the same file and key.
        const QByteArray key = db.key();
        const QString path = db.path();
        db.close();
        db.openReadOnly(path, key);
        // Registered after the reopen; each factory returns a plain widget, as in the login-state
        // test.
        std::vector<std::unique_ptr<RegisteredScreen>> screens;
        for (const QString &key : AllScreenKeys)
            screens.push_back(std::make_unique<RegisteredScreen>(key, true, [](QWidget *) { return new QWidget; }));
        QCOMPARE(logIn(*m_window), MainWindow::LoginOutcome::LoggedIn);

        // Commands that would write, so they must stay disabled on a read-only file even while
        // logged in.
        const char *writing[] = {"menu:changePassword", "menu:restore", "menu:compact", "menu:onlineUpdate",
            "menu:importTransactions", "menu:expenseCategories", "tool:expenseCategories"};
        const char *reading[] = {"menu:cardOverview", "menu:cardAccounts", "bar:cardAccounts", "menu:transactions",
            "menu:statements", "menu:statementQuery", "menu:statementReminder", "menu:paymentReminder",
            "menu:monthlyStatistics", "menu:banks", "menu:notes", "menu:backup", "menu:options", "menu:logout",
            "tool:exit"};
        for (const char *name : writing)
            QVERIFY2(!m_window->findChild<QAction *>(QString::fromLatin1(name))->isEnabled(), name);
        for (const char *name : reading)
            QVERIFY2(m_window->findChild<QAction *>(QString::fromLatin1(name))->isEnabled(), name);

        // Start-up work and the statement run write nothing, so they report no failure.
        m_window->show();
        m_window->runStatementRun();
        // The joined texts go into the failure message so an unexpected report can be read at
        // once.
        QVERIFY2(m_messages->messages.isEmpty(), qPrintable(m_messages->texts().join(u'\n')));
    }

    // An empty factory counts as no screen, so both of its commands stay disabled after login,
    // while a registered screen's command is enabled.
    void missingScreensStayDisabled()
    {
        RegisteredScreen missing(u"cardHolders"_s, true, {});
        RegisteredScreen present(u"savingsCards"_s, true, [](QWidget *) { return new SavingsScreen; });
        m_window->updateCommandStates();
        QCOMPARE(logIn(*m_window), MainWindow::LoginOutcome::LoggedIn);
        QVERIFY(!m_window->findChild<QAction *>(u"menu:cardHolders"_s)->isEnabled());
        QVERIFY(!m_window->findChild<QAction *>(u"bar:cardHolders"_s)->isEnabled());
        QVERIFY(m_window->findChild<QAction *>(u"menu:savingsCards"_s)->isEnabled());
    }

    // The screen is registered with false and returns a dialog. The zero-delay timer runs inside
    // that dialog's own event loop, logs out and then accepts. The window must then show the login
    // dialog, which is rejected here, leaving it logged out.
    void aCommandThatLogsOutEndsAtTheLoginDialog()
    {
        // As 数据恢复 does when it replaces the file.
        RegisteredScreen restore(u"restore"_s, false, [this](QWidget *parent) {
            auto *dialog = new QDialog(parent);
            QTimer::singleShot(0, dialog, [this, dialog] {
                m_fixture->context().logOut();
                dialog->accept();
            });
            return dialog;
        });
        QCOMPARE(logIn(*m_window), MainWindow::LoginOutcome::LoggedIn);
        // Set by the handler, which runs only if a login dialog actually appears after the
        // command.
        bool loginShown = false;
        whenDialogShown<LoginDialog>([&](LoginDialog *dialog) {
            loginShown = true;
            dialog->reject();
        });
        m_window->findChild<QAction *>(u"menu:restore"_s)->trigger();
        QVERIFY(loginShown);
        QVERIFY(!m_window->isLoggedIn());
    }

    // Opening two screens gives two maximised sub-windows, with the last one active. Triggering an
    // open screen again brings it forward instead of building a second one.
    void childWindowsOpenOnceMaximised()
    {
        int holdersCreated = 0;
        RegisteredScreen holders(u"cardHolders"_s, true, [&](QWidget *) {
            ++holdersCreated;
            return new HolderScreen;
        });
        RegisteredScreen savings(u"savingsCards"_s, true, [](QWidget *) { return new SavingsScreen; });
        m_window->updateCommandStates();
        m_window->show();

        m_window->findChild<QAction *>(u"menu:cardHolders"_s)->trigger();
        m_window->findChild<QAction *>(u"menu:savingsCards"_s)->trigger();
        QMdiArea *area = m_window->mdiArea();
        // One sub-window per screen; the second trigger makes SavingsScreen the active one.
        QCOMPARE(area->subWindowList().size(), 2);
        QVERIFY(area->activeSubWindow()->widget()->inherits("SavingsScreen"));
        QVERIFY(area->activeSubWindow()->isMaximized());

        // The bar's command is the same screen: the open list comes to the front, also after the
        // list changed its caption.
        area->subWindowList().first()->widget()->setWindowTitle(u"户主信息管理 (3)"_s);
        m_window->findChild<QAction *>(u"bar:cardHolders"_s)->trigger();
        // The count stays at 1 although the caption no longer matches the command text, so the
        // open window is found by something other than its caption.
        QCOMPARE(holdersCreated, 1);
        QCOMPARE(area->subWindowList().size(), 2);
        QVERIFY(area->activeSubWindow()->widget()->inherits("HolderScreen"));
        QCOMPARE(area->activeSubWindow()->windowTitle(), u"户主信息管理 (3)"_s);

        // Card holders are not bound to a login: logging out closes them, and they open again.
        m_window->logOut();
        // QTRY_COMPARE keeps polling because sub-windows close through the event loop, not at
        // once.
        QTRY_COMPARE(area->subWindowList().size(), 0);
        m_window->findChild<QAction *>(u"menu:cardHolders"_s)->trigger();
        // A second creation shows that logging out destroyed the first instance instead of hiding
        // it.
        QCOMPARE(holdersCreated, 2);
        QCOMPARE(area->subWindowList().size(), 1);
    }

    // After login the card overview opens as the only sub-window, unless the setting turns it off.
    // It closes again on logout.
    void cardOverviewOpensAfterLoginUnlessTurnedOff()
    {
        m_window->show();
        QMdiArea *area = m_window->mdiArea();
        QCOMPARE(logIn(*m_window), MainWindow::LoginOutcome::LoggedIn);
        QCOMPARE(area->subWindowList().size(), 1);
        QVERIFY(area->subWindowList().first()->widget()->inherits("OverviewWindow"));
        m_window->logOut();
        QTRY_COMPARE(area->subWindowList().size(), 0);

        // The setting is read at each login, so changing it between logins takes effect at the
        // next one.
        m_fixture->context().settings.setShowCardOverview(false);
        QCOMPARE(logIn(*m_window), MainWindow::LoginOutcome::LoggedIn);
        QCOMPARE(area->subWindowList().size(), 0);
    }

    // Activating a card's row in the overview opens the statement window for that card.
    void overviewDoubleClickOpensTheCardsStatements()
    {
        Database &db = m_fixture->context().db();
        db.exec(u"INSERT INTO CreditCardInfo (CardName, Owner, Overdraft, StatementDay, PayDay, IsLogout)"
                " VALUES ('甲卡', '张三', 5000, 10, 28, 0), ('乙卡', '李四', 8000, 15, 5, 0)"_s);
        // The card's ID is read back from the database instead of assumed, because it is assigned
        // on insert.
        const qint64 second = db.scalarInt(u"SELECT CardID FROM CreditCardInfo WHERE CardName = '乙卡'"_s);
        m_window->show();
        QCOMPARE(logIn(*m_window), MainWindow::LoginOutcome::LoggedIn);
        QMdiArea *area = m_window->mdiArea();
        auto *overview = qobject_cast<OverviewWindow *>(area->subWindowList().first()->widget());
        QVERIFY(overview);
        QAbstractItemModel *rows = overview->table()->model();
        QModelIndex card;
        // The row is found by card name, so the test does not depend on the order in which the
        // overview model sorts its rows.
        for (int row = 0; row < rows->rowCount(); ++row) {
            if (rows->index(row, OverviewModel::CardName).data().toString() == u"乙卡"_s)
                card = rows->index(row, OverviewModel::CardName);
        }
        // Fails here if the overview did not list the inserted card.
        QVERIFY(card.isValid());
        // The signal is emitted directly, as a double click or Enter would, without synthesising
        // mouse input.
        Q_EMIT overview->table()->activated(card);
        auto *statements = qobject_cast<StatementWindow *>(area->activeSubWindow()->widget());
        QVERIFY(statements);
        // The active sub-window must be the statement window, showing the second card and not the
        // first.
        QCOMPARE(statements->currentCardId(), second);
    }

    // A factory that throws DatabaseError while opening a screen registered with false: the window
    // catches the error and shows its text, unchanged, as the only message.
    void modalScreenFailureReachesTheErrorBox()
    {
        RegisteredScreen failing(u"cardStatistics"_s, false,
                                 [](QWidget *) -> QWidget * { throw DatabaseError(u"no such table: Balance"_s); });
        m_window->updateCommandStates();
        m_window->findChild<QAction *>(u"menu:cardStatistics"_s)->trigger();
        QCOMPARE(m_messages->texts(), QStringList{u"no such table: Balance"_s});
    }

    // Start-up login: a wrong password is refused with a message and the typed text is kept; an
    // empty password then logs in with Return. The status panes show the login time, the user and
    // the data file.
    void loginAtStartUp()
    {
        // A wrong password keeps the dialog open with the text typed.
        whenDialogShown<LoginDialog>([this](LoginDialog *dialog) {
            QCOMPARE(dialog->windowTitle(), u"用户登录"_s);
            auto *users = dialog->findChild<QComboBox *>(u"userList"_s);
            QCOMPARE(users->currentText(), u"Admin"_s);
            // QTRY_VERIFY waits because the tip is shown only once the dialog has appeared and the
            // user's password has been looked up.
            QTRY_VERIFY(dialog->findChild<QLabel *>(u"firstRunTip"_s)->isVisible()); // Admin's password is empty
            auto *password = dialog->findChild<QLineEdit *>(u"passwordEdit"_s);
            password->setText(u"x"_s);
            dialog->findChild<QPushButton *>(u"okButton"_s)->click();
            // Exactly one message so far, so the refusal is reported once and nothing else was
            // shown before it.
            QCOMPARE(m_messages->texts(), QStringList{UserAccounts::WrongPasswordMessage});
            QVERIFY(dialog->isVisible());
            QCOMPARE(password->text(), u"x"_s);
            password->clear();
            QTest::keyClick(password, Qt::Key_Return);
        });
        // Fixes the clock, so the login time in the first status pane can be compared as exact
        // text.
        Clock::setNow(QDateTime(QDate(2024, 5, 3), QTime(8, 5, 9)));
        QCOMPARE(m_window->runLogin(), MainWindow::LoginOutcome::LoggedIn);
        QVERIFY(m_window->isLoggedIn());
        // The session holds the user's display name, not the login name typed or selected in the
        // dialog.
        QCOMPARE(m_fixture->context().session.userName, u"系统管理员"_s);
        const QList<QLabel *> panes = m_window->statusPanes();
        QCOMPARE(panes[0]->text(), u"登录时间:2024-05-03 08:05:09"_s);
        QCOMPARE(panes[1]->text(), u"当前用户:系统管理员"_s);
        QCOMPARE(panes[2]->text(), u"数据文件路径:"_s + QDir::toNativeSeparators(m_fixture->context().paths.databasePath()));
        // The login name is stored in the registry, which lets a later login dialog preselect it.
        QCOMPARE(ReadRegistryString(LoginDialog::LoginNameValue), u"Admin"_s);
    }

    // Corrupts the closed database file, then checks that login still succeeds and that the damage
    // is reported afterwards as a single error.
    void damageFoundAfterLoginIsReported()
    {
        AppContext &context = m_fixture->context();
        const QString path = context.paths.databasePath();
        // Closed first, so the file can be rewritten without the open connection holding stale
        // pages.
        context.data.close();
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QByteArray bytes = file.readAll();
            // Lands 100 bytes into the second-to-last 4096-byte block; for a file of 40960 bytes
            // that is byte 32868. The file must be at least 8092 bytes long for the index to be
            // valid.
            const qsizetype at = bytes.size() - 4096 * 2 + 100;
            // Flips some bits of that one byte, which leaves the file's size the same.
            bytes[at] = char(bytes[at] ^ 0x5A);
            // Rewinds so the changed buffer overwrites the file from the start instead of being
            // appended.
            file.seek(0);
            file.write(bytes);
        }
        QCOMPARE(logIn(*m_window), MainWindow::LoginOutcome::LoggedIn);
        // Polled because the check runs after login returns and reports through the event loop.
        QTRY_COMPARE(m_messages->messages.size(), 1);
        QCOMPARE(m_messages->messages[0].kind, MessageService::Kind::Error);
        QVERIFY(m_messages->texts().constFirst().startsWith(FileCheck::DamagedMessage));
    }

    // Logs in as a user whose stored password is scrambled rather than hashed and checks that the
    // stored value is upgraded at login. A second login dialog must then preselect that user, and
    // show the first-run tip only for a user with an empty password.
    void lastUserIsPreselectedAndTipFollowsTheUsersPassword()
    {
        m_fixture->context().db().exec(
                u"INSERT INTO UserInfo (UserName, LoginName, PassWord, IsValid) VALUES ('张三', 'zhang', 'ege', 1),"
                " ('李四', 'li', '', 1)"_s);
        // Logs in with spaces around the typed password against the scrambled stored value.
        QCOMPARE(logIn(*m_window, u"zhang"_s, u" abc "_s), MainWindow::LoginOutcome::LoggedIn);
        {
            // Scoped so the prepared statement is finalised before the logout that follows.
            Statement stored = m_fixture->context().db().prepare(
                    u"SELECT PassWord FROM UserInfo WHERE LoginName = 'zhang'"_s);
            QVERIFY(stored.step());
            QVERIFY2(PasswordStore::isHashed(stored.toText(0)), "the scrambled password is upgraded at login");
        }
        m_window->logOut();

        QString preselected;
        QList<bool> tipShown;
        // Records the tip's visibility twice: once for the preselected user and once after
        // switching to the user with an empty password.
        whenDialogShown<LoginDialog>([&](LoginDialog *dialog) {
            auto *users = dialog->findChild<QComboBox *>(u"userList"_s);
            auto *tip = dialog->findChild<QLabel *>(u"firstRunTip"_s);
            preselected = users->currentText();
            tipShown << tip->isVisible();
            users->setCurrentText(u"li"_s);
            QTRY_VERIFY(tip->isVisible());
            tipShown << tip->isVisible();
            dialog->findChild<QPushButton *>(u"cancelButton"_s)->click();
        });
        // The outcome is not checked because the handler always cancels.
        m_window->runLogin();
        QCOMPARE(preselected, u"zhang"_s);
        QCOMPARE(tipShown, (QList<bool>{false, true}));
    }

    // Two rows: the cancel button must give Cancelled and the close box Closed. The outcome is
    // stored as int because the enum is not registered for QFETCH.
    void loginNotCompleted_data()
    {
        QTest::addColumn<bool>("closeBox");
        QTest::addColumn<int>("outcome");
        QTest::newRow("cancel button") << false << int(MainWindow::LoginOutcome::Cancelled);
        QTest::newRow("close box") << true << int(MainWindow::LoginOutcome::Closed);
    }

    void loginNotCompleted()
    {
        QFETCH(bool, closeBox);
        QFETCH(int, outcome);
        // At start-up the program ends only for "取消(&C)" (main() checks the outcome before the
        // window was shown); later both leave it running logged out.
        for (bool shown : {false, true}) {
            m_fixture->context().mainWindowShown = shown;
            whenDialogShown<LoginDialog>([closeBox](LoginDialog *dialog) {
                if (closeBox)
                    dialog->close();
                else
                    dialog->findChild<QPushButton *>(u"cancelButton"_s)->click();
            });
            QCOMPARE(int(m_window->runLogin()), outcome);
            QVERIFY(!m_window->isLoggedIn());
            // The login command is enabled again, so the user can retry from the menu.
            QVERIFY(m_window->findChild<QAction *>(u"menu:login"_s)->isEnabled());
        }
    }

    // Changes the password through the menu dialog and checks that a wrong old password and a
    // mismatched confirmation are refused, and that the login afterwards needs the new password.
    void passwordChangeThroughTheMenu()
    {
        QCOMPARE(logIn(*m_window), MainWindow::LoginOutcome::LoggedIn);
        // Each call registers its own handler before the trigger. The handler fills in the dialog
        // and presses OK; if the dialog is still open after OK it is rejected, so a refused change
        // does not block the test.
        const auto change = [this](const QString &oldPassword, const QString &newPassword, const QString &confirm) {
            whenDialogShown<PasswordDialog>([=](PasswordDialog *dialog) {
                QCOMPARE(dialog->findChild<QLineEdit *>(u"userNameEdit"_s)->text(), u"系统管理员"_s);
                dialog->findChild<QLineEdit *>(u"oldPasswordEdit"_s)->setText(oldPassword);
                dialog->findChild<QLineEdit *>(u"newPasswordEdit"_s)->setText(newPassword);
                dialog->findChild<QLineEdit *>(u"confirmPasswordEdit"_s)->setText(confirm);
                dialog->findChild<QPushButton *>(u"okButton"_s)->click();
                if (dialog->isVisible())
                    dialog->reject();
            });
            m_window->findChild<QAction *>(u"menu:changePassword"_s)->trigger();
        };
        change(u"x"_s, u"a"_s, u"a"_s);
        change(QString(), u"a"_s, u"b"_s);
        // The confirmation differs from the new password only by a trailing space, and the change
        // is still accepted.
        change(QString(), u"Neu"_s, u"Neu "_s);
        QCOMPARE(m_messages->texts(), (QStringList{UserAccounts::WrongOldPasswordMessage, UserAccounts::MismatchMessage,
                                                   UserAccounts::ChangedMessage}));
        m_window->logOut();
        // Differs from the new password only in case, and is refused, so passwords compare
        // case-sensitively.
        QCOMPARE(logIn(*m_window, u"Admin"_s, u"neu"_s), MainWindow::LoginOutcome::Cancelled);
        QCOMPARE(m_messages->texts().last(), UserAccounts::WrongPasswordMessage);
        QCOMPARE(logIn(*m_window, u"Admin"_s, u"Neu"_s), MainWindow::LoginOutcome::LoggedIn);

        // Back to an empty password, which logs in with nothing typed.
        m_messages->messages.clear();
        change(u"Neu"_s, QString(), QString());
        QCOMPARE(m_messages->texts(), QStringList{UserAccounts::ChangedMessage});
        m_window->logOut();
        QCOMPARE(logIn(*m_window), MainWindow::LoginOutcome::LoggedIn);
    }

    // The statement run lists the statements still to be built. Later builds none of them;
    // generate builds them and then shows the statement reminder.
    void statementRunShowsTheDueStatementsAndReminders()
    {
        AppContext &context = m_fixture->context();
        addCardBilledToFebruary();
        QList<int> months;
        whenDialogShown<PendingBillsDialog>([&](PendingBillsDialog *dialog) {
            const QAbstractItemModel *rows = dialog->table()->model();
            for (int row = 0; row < rows->rowCount(); ++row)
                months << rows->index(row, 4).data().toInt();
            QCOMPARE(rows->headerData(1, Qt::Horizontal).toString(), u"帐户名称"_s);
            dialog->findChild<QPushButton *>(u"laterButton"_s)->click();
        });
        m_window->runStatementRun();
        // The three statements owed after the card's last billed month, in ascending order.
        QCOMPARE(months, (QList<int>{3, 4, 5}));
        QCOMPARE(context.db().scalarInt(u"SELECT COUNT(*) FROM BillInfo"_s), 0);
        QVERIFY(m_messages->texts().isEmpty());

        // "现在生成" builds them in order; the statement of the 15th is reminded that day.
        Clock::setToday(QDate(2024, 4, 15));
        QString footer;
        whenDialogShown<PendingBillsDialog>(
                [](PendingBillsDialog *dialog) { dialog->findChild<QPushButton *>(u"generateButton"_s)->click(); });
        whenDialogShown<StatementReminderDialog>([&](StatementReminderDialog *dialog) {
            footer = dialog->footerText();
            QCOMPARE(dialog->windowTitle(), u"帐单提醒"_s);
            dialog->accept();
        });
        m_window->runStatementRun();
        QVERIFY2(m_messages->texts().isEmpty(), qPrintable(m_messages->texts().join(u'\n')));
        // Two statements are built although three were listed when the clock was later.
        QCOMPARE(context.db().scalarInt(u"SELECT COUNT(*) FROM BillInfo"_s), 2);
        QVERIFY(footer.startsWith(u"帐单金额合计："_s));
    }

    // Asked from the menu, a reminder with nothing to show says so; the statement run stays quiet.
    void remindersFromTheMenuSayWhenNothingIsDue()
    {
        QCOMPARE(logIn(*m_window), MainWindow::LoginOutcome::LoggedIn);
        m_window->runStatementRun();
        QVERIFY(m_messages->texts().isEmpty());
        m_window->findChild<QAction *>(u"menu:statementReminder"_s)->trigger();
        m_window->findChild<QAction *>(u"menu:paymentReminder"_s)->trigger();
        QCOMPARE(m_messages->texts(),
                 (QStringList{u"今天没有到帐单日的信用卡"_s, PaymentReminderDialog::NothingDueMessage}));
    }

    // The statement run must keep the window's event loop running while it posts. The open write
    // transaction stalls the postings, the queued timer runs meanwhile and commits, and only then
    // do the postings land.
    void statementRunLeavesTheWindowAnswering()
    {
        AppContext &context = m_fixture->context();
        addCardBilledToFebruary();
        // An installment plan, which gives the run entries to post in addition to the statements.
        context.db().exec(u"INSERT INTO InstallmentPlan (CardID, PlanDate, EndDate, Times, TotalMoney, Charge,"
                          " IsOnePay, MoneyType, BalanceTypeID) VALUES (1, '2024-03-01 00:00:00',"
                          " '2024-05-01 00:00:00', 3, 300, 0, 0, 1, 7)"_s);
        // The window's connection holds the write lock, so the postings wait on their own thread
        // until the window's event loop has run this.
        context.db().exec(u"BEGIN IMMEDIATE"_s);
        bool answered = false;
        qint64 postedMeanwhile = -1;
        // Runs only if the window's event loop turns while runStatementRun is still working.
        QTimer::singleShot(0, m_window.get(), [&] {
            answered = true;
            postedMeanwhile = context.db().scalarInt(u"SELECT COUNT(*) FROM Balance WHERE OperType = 101"_s);
            context.db().exec(u"COMMIT"_s);
        });
        bool answeredBeforeTheList = false;
        whenDialogShown<PendingBillsDialog>([&](PendingBillsDialog *dialog) {
            // Shows that the timer had already run before the list of pending statements appeared.
            answeredBeforeTheList = answered;
            dialog->findChild<QPushButton *>(u"laterButton"_s)->click();
        });
        m_window->runStatementRun();
        QVERIFY(answeredBeforeTheList);
        // Zero means nothing had been posted while the lock was held.
        QCOMPARE(postedMeanwhile, 0);
        // After the commit both entries of that type are present.
        QCOMPARE(context.db().scalarInt(u"SELECT COUNT(*) FROM Balance WHERE OperType = 101"_s), 2);
        QVERIFY2(m_messages->texts().isEmpty(), qPrintable(m_messages->texts().join(u'\n')));
    }

    // The first start in a new year recounts the yearly swipes with the statement run, off the window's thread.
    void firstRunOfANewYearRecountsTheYearlySwipes()
    {
        AppContext &context = m_fixture->context();
        addCardBilledToFebruary();
        // One of these rows falls in the previous year and is not counted. With this year's row
        // from addCardBilledToFebruary the count becomes 2, replacing the stale 9.
        context.db().exec(u"INSERT INTO Balance (CardID, Type, BalanceDate, Money, MoneyType)"
                          " VALUES (1, 2, '2023-12-20 10:00:00', 5, 1), (1, 2, '2024-03-20 10:00:00', 5, 1);"
                          "UPDATE CreditCardInfo SET ThisYearTimes = 9"_s);
        context.settings.setLastStartDate(QDate(2023, 12, 30));
        QList<qint64> announced;
        // Records every card whose figures the ledger reports as changed, so the recount must
        // announce card 1.
        connect(&context.ledger, &Ledger::cardFiguresChanged, [&](qint64 cardId) { announced << cardId; });
        whenDialogShown<PendingBillsDialog>(
                [](PendingBillsDialog *dialog) { dialog->findChild<QPushButton *>(u"laterButton"_s)->click(); });
        m_window->runStatementRun();
        QCOMPARE(context.db().scalarInt(u"SELECT ThisYearTimes FROM CreditCardInfo WHERE CardID = 1"_s), 2);
        // The stored start date moves to the clock's day set by addCardBilledToFebruary, so the
        // next run in the same year does not recount.
        QCOMPARE(context.settings.lastStartDate(), QDate(2024, 4, 20));
        QVERIFY(announced.contains(1));
        QVERIFY2(m_messages->texts().isEmpty(), qPrintable(m_messages->texts().join(u'\n')));
    }

    // With the table dropped the run cannot complete; it ends in exactly one error message instead
    // of several.
    void statementRunEndsAtAnEngineError()
    {
        AppContext &context = m_fixture->context();
        // A damaged table makes the engine fail; the run stops in the error box.
        context.db().exec(u"DROP TABLE InstallmentPlan"_s);
        m_window->runStatementRun();
        QCOMPARE(m_messages->messages.size(), 1);
        QCOMPARE(m_messages->messages[0].kind, MessageService::Kind::Error);
    }

    // Close asks only when the exit tip is on. A No answer keeps the window open and makes no
    // backup. A backup is written only when auto-backup is on and the window really closes.
    void closeCheck_data()
    {
        QTest::addColumn<bool>("exitTip");
        QTest::addColumn<bool>("answerYes");
        QTest::addColumn<bool>("autoBack");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<int>("backups");
        QTest::newRow("no question, no backup") << false << false << false << true << 0;
        QTest::newRow("asked, no") << true << false << true << false << 0;
        QTest::newRow("asked, yes, backup") << true << true << true << true << 1;
        QTest::newRow("backup without asking") << false << false << true << true << 1;
    }

    void closeCheck()
    {
        QFETCH(bool, exitTip);
        QFETCH(bool, answerYes);
        QFETCH(bool, autoBack);
        QFETCH(bool, closes);
        QFETCH(int, backups);
        AppContext &context = m_fixture->context();
        context.settings.setExitTip(exitTip);
        context.settings.setAutoBack(autoBack);
        // A nested folder, so the backup must create its own directories.
        context.autoBackFolder = m_fixture->folder() + u"deep/Backup/"_s;
        // The recorder gives this answer to any question the window asks.
        m_messages->answer = answerYes ? MessageService::Answer::Yes : MessageService::Answer::No;
        // Fixes the date that appears in the backup file name.
        Clock::setToday(QDate(2024, 5, 3));
        m_window->show();

        QCOMPARE(m_window->close(), closes);
        // The exit question is the only message when the tip is on; otherwise nothing is shown.
        QCOMPARE(m_messages->texts(), exitTip ? QStringList{MainWindow::ExitQuestion} : QStringList{});
        const QStringList files = QDir(context.autoBackFolder).entryList(QDir::Files);
        QCOMPARE(files.size(), backups);
        if (backups)
            QCOMPARE(files.first(), u"LumoCreditCard20240503.MDB"_s);
    }

    // The tray menu works while a list's dialog is open; exiting then waits for the dialog, as
    // closing the list under it would free the dialog inside its own loop.
    void exitWaitsForAnOpenDialog()
    {
        RegisteredScreen holders(u"cardHolders"_s, true, [](QWidget *) { return new HolderScreen; });
        m_window->updateCommandStates();
        // Keeps the overview from opening at login, so the list is the only sub-window.
        m_fixture->context().settings.setShowCardOverview(false);
        QCOMPARE(logIn(*m_window), MainWindow::LoginOutcome::LoggedIn);
        m_window->show();
        m_window->findChild<QAction *>(u"menu:cardHolders"_s)->trigger();
        QMdiArea *area = m_window->mdiArea();
        QCOMPARE(area->subWindowList().size(), 1);

        bool keptDuringDialog = false;
        // Runs inside dialog.exec(): the tray's exit is triggered while the dialog is up, and the
        // state is recorded before the dialog is rejected.
        whenDialogShown<QDialog>([&](QDialog *dialog) {
            m_window->findChild<QAction *>(u"tray:exit"_s)->trigger();
            keptDuringDialog = dialog->isVisible() && area->subWindowList().size() == 1 && m_window->isLoggedIn();
            dialog->reject();
        });
        // Parented to the list's widget, so closing that list during the exit would destroy this
        // dialog.
        QDialog dialog(area->subWindowList().first()->widget());
        dialog.exec();
        QVERIFY(keptDuringDialog);

        // With no dialog open, exit logs out and the sub-windows close through the event loop.
        m_window->findChild<QAction *>(u"tray:exit"_s)->trigger();
        QVERIFY(!m_window->isLoggedIn());
        QTRY_COMPARE(area->subWindowList().size(), 0);
    }

    // Auto-backup with an empty folder: the window still closes, and the only message is the
    // folder message.
    void backupOnExitWithAnUnusableFolder()
    {
        AppContext &context = m_fixture->context();
        context.settings.setAutoBack(true);
        context.autoBackFolder = QString();
        QVERIFY(m_window->close());
        QCOMPARE(m_messages->texts(), QStringList{DatabaseBackup::AutoBackFolderMessage});
    }

    void desktopProgramsThatAreMissing()
    {
        // With nothing on the search path no calculator or editor can start.
        const QByteArray path = qgetenv("PATH");
        // PATH is replaced with the fixture's folder; the code expects no calculator or editor
        // there.
        qputenv("PATH", m_fixture->folder().toLocal8Bit());
        m_window->findChild<QAction *>(u"menu:calculator"_s)->trigger();
        m_window->findChild<QAction *>(u"bar:textEditor"_s)->trigger();
        // Restored before any comparison, because a failing QCOMPARE returns at once and would
        // leave PATH changed for later tests.
        qputenv("PATH", path);
        QCOMPARE(m_messages->texts(),
                 (QStringList{DesktopPrograms::CalculatorFailedMessage, DesktopPrograms::TextEditorFailedMessage}));
    }

    // Without a help file in the program folder, help gives a single error that begins with the
    // missing-help text and ends with the file name.
    void helpWithoutTheManualSaysSo()
    {
        m_window->findChild<QAction *>(u"menu:help"_s)->trigger();
        QCOMPARE(m_messages->messages.size(), 1);
        QCOMPARE(m_messages->messages[0].kind, MessageService::Kind::Error);
        QVERIFY2(m_messages->messages[0].text.startsWith(MainWindow::HelpMissingMessage),
                 qPrintable(m_messages->messages[0].text));
        QVERIFY(m_messages->messages[0].text.endsWith(MainWindow::HelpFileName));
    }

    // With the text manual in place but nothing on the search path, help falls back to the
    // window's own manual viewer, and support reports which kind of program to install, naming the
    // support address.
    void helpAndSupportWithoutAViewerSayWhatToInstall()
    {
        // Written into the program folder, where help looks for the text form of the manual.
        QFile text(m_fixture->context().paths.programFolder() + MainWindow::HelpTextFileName);
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("# 第1章 开始使用\n\n随时按 F1 打开本手册。\n");
        text.close();
        // Nothing on the search path opens a PDF or a web page.
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", m_fixture->folder().toLocal8Bit());
        m_window->findChild<QAction *>(u"menu:help"_s)->trigger();
        m_window->findChild<QAction *>(u"menu:support"_s)->trigger();
        // Restored before the checks for the same reason as in the desktop programs test.
        qputenv("PATH", path);

        // The viewer is a child of the window, so findChild can locate it after help ran.
        auto *viewer = m_window->findChild<ManualViewer *>();
        QVERIFY(viewer && viewer->isVisible());
        QVERIFY(viewer->text()->toPlainText().contains(u"随时按 F1 打开本手册。"_s));
        QCOMPARE(m_messages->texts(), QStringList{DesktopPrograms::NoBrowserMessage.arg(MainWindow::SupportAddress)});
    }

    // The about box takes its font from the settings, and a second request while it is open does
    // not build another box.
    void aboutBoxExistsOnce()
    {
        m_fixture->context().settings.setFontSizeStyle(u"1"_s);
        m_fixture->context().settings.setFontSizeText(u"12"_s);
        int boxes = 0;
        whenDialogShown<AboutDialog>([&](AboutDialog *dialog) {
            QCOMPARE(dialog->font().pointSize(), 12);
            // The tray's command while the box is open only brings it to the front.
            m_window->findChild<QAction *>(u"tray:about"_s)->trigger();
            // Counted while the first box is still open, after the tray command, so a second box
            // would give 2.
            boxes = int(m_window->findChildren<AboutDialog *>().size());
            QCOMPARE(dialog->windowTitle(), MessageService::ApplicationTitle);
            QVERIFY(!dialog->findChild<QLabel *>(u"versionLabel"_s)->text().isEmpty());
            dialog->accept();
        });
        m_window->findChild<QAction *>(u"menu:about"_s)->trigger();
        // Stays 0 if the handler never ran, which the comparison also catches.
        QCOMPARE(boxes, 1);
    }

    // The navigation bar's context menu must use the user's font size.
    void navigationMenuTakesTheUsersFontSize()
    {
        SetFontSize(m_window.get(), 13);
        NavigationBar *bar = m_window->navigationBar();
        int menuPointSize = 0;
        // The zero-delay timer runs inside the popup's own event loop, reads the open menu's font
        // and closes it so sendEvent can return. If no popup is open the size stays 0 and the
        // check fails.
        QTimer::singleShot(0, this, [&] {
            if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                menuPointSize = menu->font().pointSize();
                menu->close();
            }
        });
        // A synthetic right click at the bar's local point, with its global position mapped from
        // the bar.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), bar->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(bar, &event);
        QCOMPARE(menuPointSize, 13);
    }

    // Checks the bar's menu items, which groups each presentation opens, and that moving the bar
    // works while it is hidden and keeps it hidden.
    void navigationBarPresentations()
    {
        NavigationBar *bar = m_window->navigationBar();
        QCOMPARE(actionTexts(bar->menuActions()),
                 (QStringList{u"分类视图"_s, u"OutLook"_s, u"任务列表"_s, u"大图标"_s, u"小图标"_s}));
        bar->setPresentation(NavigationBar::Presentation::Outlook);
        // Outlook opens only the first group.
        QVERIFY(bar->isGroupOpen(0));
        QVERIFY(!bar->isGroupOpen(1));
        bar->setPresentation(NavigationBar::Presentation::Categories);
        for (int group = 0; group < bar->groupCount(); ++group)
            QVERIFY(bar->isGroupOpen(group));

        // The bar's dock is visible only when logged in, so the dock checks below need a login and
        // a shown window.
        QCOMPARE(logIn(*m_window), MainWindow::LoginOutcome::LoggedIn);
        m_window->show();
        QCOMPARE(m_window->dockWidgetArea(m_window->navigationDock()), Qt::LeftDockWidgetArea);
        m_window->findChild<QAction *>(u"menu:moveBar"_s)->trigger();
        QCOMPARE(m_window->dockWidgetArea(m_window->navigationDock()), Qt::RightDockWidgetArea);
        QAction *showBar = m_window->findChild<QAction *>(u"menu:showBar"_s);
        QVERIFY(showBar->isChecked());
        showBar->trigger();
        QVERIFY(!m_window->navigationDock()->isVisible());
        QVERIFY(!showBar->isChecked());
        // Moving the hidden bar changes its side without showing it or checking the show command.
        m_window->findChild<QAction *>(u"menu:moveBar"_s)->trigger();
        QCOMPARE(m_window->dockWidgetArea(m_window->navigationDock()), Qt::LeftDockWidgetArea);
        QVERIFY(!m_window->navigationDock()->isVisible());
        QVERIFY(!showBar->isChecked());
    }

private:
    // On 20 April 2024, a card whose statements of March, April and May are still to be built.
    void addCardBilledToFebruary()
    {
        // Fixes today for every test that uses this card, since the owed statements depend on it.
        Clock::setToday(QDate(2024, 4, 20));
        // Inserted into an empty table as the first card, so it gets CardID 1, which later queries
        // and inserts use directly.
        m_fixture->context().db().exec(
                u"INSERT INTO CreditCardInfo (CardName, CardNo, StatementDay, PayDay, IsMonthEnd, IsLogout,"
                " SendDate, LastBillTime, Overdraft) VALUES ('工行卡', '6222', 15, 5, 0, 0,"
                " '2023-01-10 00:00:00', 202402, 10000)"_s);
        // Its first activity, in the statement of March: statements are owed from there on.
        m_fixture->context().db().exec(u"INSERT INTO Balance (CardID, Type, BalanceDate, Money, MoneyType)"
                                       " VALUES (1, 2, '2024-02-20 10:00:00', 50, 1)"_s);
    }

    // Owned per test and reset in cleanup() in the reverse of the order init() builds them.
    std::unique_ptr<ShellFixture> m_fixture;
    std::unique_ptr<MessageRecorder> m_messages;
    std::unique_ptr<MainWindow> m_window;
};

// Generates main(), which runs every private slot as a test case with init() and cleanup() around
// each.
QTEST_MAIN(MainWindowTest)
#include "mainwindow_test.moc"
