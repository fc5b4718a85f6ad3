// The desktop program's entry: one copy per user, the splash, the first database, the login and the
// main window, in that order.

#include "shell/appcontext.h"
#include "shell/mainwindow.h"
#include "shell/shellicons.h"
#include "shell/singleinstance.h"
#include "shell/skin.h"
#include "shell/splashwindow.h"

#include "store/dbkey.h"
#include "store/firstrun.h"
#include "store/keyderivation.h"
#include "store/privatefiles.h"
#include "widgets/messageservice.h"
#include "widgets/windowhelpers.h"
#include "widgets/windowplacement.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QEvent>
#include <QFileInfo>

#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

// startup_bench times a start up to the login window: with LUMO_EXIT_AT_LOGIN set, the program ends
// as soon as that window has painted.
class ExitAtLogin final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->objectName() == u"loginDialog")
            std::_Exit(0);
        return false;
    }
};

// The database the command line points at, read before Qt starts, so that the file's key is derived
// while Qt and the window start. A guess that misses only wastes that work.
QString earlyDatabasePath(int argc, char *argv[])
{
    QString folder;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument == u"--folder"_s && i + 1 < argc)
            folder = QString::fromLocal8Bit(argv[i + 1]);
        else if (argument.startsWith(u"--folder="_s))
            folder = argument.mid(9);
    }
    const QString executable = QFileInfo(u"/proc/self/exe"_s).symLinkTarget();
    return AppPaths::resolve(QFileInfo(executable).absolutePath(), folder).databasePath();
}

} // namespace

int main(int argc, char *argv[])
{
    KeyDerivation::startFor(earlyDatabasePath(argc, argv), databaseKey());
    // Dates Qt shows in the system's format (the file chooser's) read as Chinese like the rest.
    qputenv("LC_TIME", "zh_CN.UTF-8");
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"LumoCreditCard"_s);
    QApplication::setWindowIcon(ShellIcons::appIcon());
    Skin::apply(app);
    if (qEnvironmentVariableIsSet("LUMO_EXIT_AT_LOGIN"))
        app.installEventFilter(new ExitAtLogin(&app));

    SingleInstance instance;
    if (!instance.tryAcquire()) {
        MessageService::information(nullptr, MainWindow::ProductTitle + SingleInstance::AlreadyRunningText);
        return 0;
    }

    QCommandLineParser parser;
    parser.setApplicationDescription(MainWindow::ProductTitle);
    parser.addHelpOption();
    const QCommandLineOption folderOption(u"folder"_s, u"程序文件夹（数据库、设置文件所在处）"_s, u"DIR"_s);
    parser.addOption(folderOption);
    parser.process(app);

    SplashWindow splash;
    splash.show();
    QCoreApplication::processEvents();

    if (parser.isSet(folderOption) && parser.value(folderOption).trimmed().isEmpty()) {
        splash.close();
        MessageService::error(nullptr, u"--folder 的值不能为空"_s);
        return 2;
    }
    PrivateFiles::restrictNewFiles();
    const AppPaths paths = AppPaths::resolve(QApplication::applicationDirPath(), parser.value(folderOption));
    const FirstRun::DatabaseFile database = FirstRun::prepareFolder(paths);
    if (const QString failure = FirstRun::messageFor(database); !failure.isEmpty()) {
        splash.close();
        MessageService::error(nullptr, failure);
        return 1;
    }
    // A file the first start has just made gets its key derived now (one with a password of its own
    // waits for the password dialog).
    KeyDerivation::startFor(paths.databasePath(), databaseKey());

    AppContext context(paths);
    // After a crash the window opens at once; the file is read in the background after login.
    context.data.setCheckAfterCrashLater(true);
    RememberFileFolders(&context.settings);
    SetDefaultFontSize(context.settings.effectiveFontSize());
    const WindowPlacement placement(context.settings);
    context.autoBackFolder = FirstRun::autoBackFolder(context.settings, paths);
    PrivateFiles::tightenExisting(paths, context.autoBackFolder);

    MainWindow window(context);
    splash.close();

    if (window.runLogin() == MainWindow::LoginOutcome::Cancelled && !context.mainWindowShown)
        return 0;
    placement.showMainWindow(&window);
    const int exitCode = app.exec();
    placement.rememberMainWindow(&window);
    return exitCode;
}
