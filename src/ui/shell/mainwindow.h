#pragma once

#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <optional>

#include "store/datamodule.h"

class QAction;
class QDockWidget;
class QLabel;
class QMdiArea;
class QMenu;
class QSystemTrayIcon;
class QThread;
class AboutDialog;
class ManualViewer;
class NavigationBar;
class OptionsDialog;
struct AppContext;
struct PendingBill;
struct ServerAddress;

// The frame of the program: menus, toolbar, navigation bar, status bar and tray icon around the
// child windows, all fed by one command map whose commands follow the login state.
class MainWindow final : public QMainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainWindow)

public:
    static inline const QString ProductTitle = QStringLiteral("卢摩信用卡管理软件专业版");
    static inline const QString ExitQuestion = QStringLiteral("您确认退出本系统吗?");
    static inline const QString SupportAddress = QStringLiteral("https://www.lumosoft.cn/support");
    static inline const QString HelpFileName = QStringLiteral("LumoCreditCard_Help.pdf");
    static inline const QString HelpTextFileName = QStringLiteral("LumoCreditCard_Help.md");
    static inline const QString HelpMissingMessage = QStringLiteral("找不到帮助文件：");
    static inline const QString ReadOnlyMessage =
            QStringLiteral("数据库文件或其所在文件夹不可写入，数据库以只读方式打开：可以查看，但无法保存任何修改。");

    static inline const QString OpenLocalFileChoice = QStringLiteral("打开本机文件");
    static inline const QString QuitChoice = QStringLiteral("退出");
    // A server that does not answer is given up after this long at start, not after the network's
    // own minutes.
    static constexpr int ServerStartTimeoutSeconds = 10;

    enum class LoginOutcome { LoggedIn, Cancelled, Closed, NotConnected };

    explicit MainWindow(AppContext &context, QWidget *parent = nullptr);
    ~MainWindow() override;

    // Opens the database when needed and shows the login dialog; a login not completed logs out.
    LoginOutcome runLogin();
    // Closes every child window (last opened first) and switches to the logged-out state.
    void logOut();
    bool isLoggedIn() const;

    // The statement run: due installments, the pending statements, then the two reminders. An
    // engine error ends it in the error box.
    void runStatementRun();
    // Each shows its dialog only when there is something to show, or, asked from the menu, says
    // that there is nothing; false after an engine error.
    enum class WhenNothing { Quiet, Say };
    bool showStatementDayReminder(WhenNothing whenNothing = WhenNothing::Quiet);
    bool showPaymentDayReminder(WhenNothing whenNothing = WhenNothing::Quiet);

    // Opens a registered screen; a child window that is open already comes to the front.
    // Opens the screen (a child window already open comes to the front) and gives back a child
    // window's or modeless screen's widget; null for a modal dialog, which has closed by then.
    QWidget *openScreen(const QString &key);
    // Re-reads which screens are registered and the login state into every command.
    void updateCommandStates();

    void setTrayIconVisible(bool visible);
    void restoreFromTray();

    QMdiArea *mdiArea() const { return m_mdiArea; }
    NavigationBar *navigationBar() const { return m_navigationBar; }
    QDockWidget *navigationDock() const { return m_navigationDock; }
    QSystemTrayIcon *trayIcon() const { return m_trayIcon; }
    QMenu *trayMenu() const { return m_trayMenu; }
    QTimer *statementRunTimer() { return &m_statementRunTimer; }
    QList<QLabel *> statusPanes() const { return {m_loginTimePane, m_userPane, m_databasePane}; }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // Three tries at the database password; false when the user gave up or failed thrice.
    bool askDatabasePassword(DataModule::ConnectResult &connection);
    // Connects to the server the settings name, asking for its password when libpq found none.
    // When it cannot be reached, the user chooses the folder's local file for this run or to quit.
    enum class ServerStart { Connected, LocalFile, Quit };
    ServerStart connectServer(const QString &settingsUri);
    void askServerPassword(const ServerAddress &address, const QString &uri, DataModule::ConnectResult &connection);
    struct CommandAction
    {
        QAction *action = nullptr;
        QString key;
        bool loginBound = false;
    };

    QAction *addCommand(QMenu *menu, const QString &place, const QString &key, const QString &text,
                        bool loginBound, const QKeySequence &shortcut = {});
    void runCommand(const QString &key);
    void createMenus();
    void createToolBar();
    void createNavigationBar();
    void createStatusBar();
    void createTrayIcon();
    void setLoggedIn(bool loggedIn);
    void firstShow();
    void fillWindowMenu();
    void tileChildWindows(Qt::Orientation orientation);
    void moveNavigationBar();
    void openOptions();
    void openAbout();
    void changePassword();
    // The manual in the desktop's PDF reader, or its text in the program's own viewer without one.
    void openHelp();
    // The support site in the desktop's browser, or the address and what to install without one.
    void openSupport();
    void runAutoBackup();
    // Empty when the user logged out before it was done.
    std::optional<QList<PendingBill>> postInstallmentsApart();
    // The first start in a new year recounts every card's yearly swipes, apart like the postings.
    void recountYearApart();
    // Runs `work` on a thread of its own while the window keeps answering; its failure is thrown here.
    void runApart(const std::function<void()> &work);

    AppContext &m_context;
    QMdiArea *m_mdiArea = nullptr;
    NavigationBar *m_navigationBar = nullptr;
    QDockWidget *m_navigationDock = nullptr;
    QMenu *m_windowMenu = nullptr;
    QList<QAction *> m_windowListActions;
    QLabel *m_loginTimePane = nullptr;
    QLabel *m_userPane = nullptr;
    QLabel *m_databasePane = nullptr;
    QSystemTrayIcon *m_trayIcon = nullptr;
    QMenu *m_trayMenu = nullptr;
    QAction *m_showBarAction = nullptr;
    QList<CommandAction> m_commands;
    // Class name and caption of each open kind of child window, to find it again.
    QHash<QString, QPair<QByteArray, QString>> m_childScreens;
    QPointer<OptionsDialog> m_optionsDialog;
    QPointer<AboutDialog> m_aboutDialog;
    QPointer<ManualViewer> m_manualViewer;
    QTimer m_statementRunTimer;
    QThread *m_startupWork = nullptr; // the start-up recount or postings while they run
    quint64 m_logOuts = 0;
    // The user chose the local file when the server did not answer: so for the rest of this run.
    bool m_serverDeclined = false;
    QString m_serverLabel; // the server connected to, as the status bar names it
};
