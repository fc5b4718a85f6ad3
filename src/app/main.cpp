// The desktop program's entry: one copy per user, the splash, the first database, the login and the
// main window, in that order.

#include "shell/appcontext.h"
#include "shell/mainwindow.h"
#include "shell/shellicons.h"
#include "shell/singleinstance.h"
#include "shell/skin.h"
#include "shell/splashwindow.h"

#include "store/firstrun.h"
#include "store/privatefiles.h"
#include "widgets/messageservice.h"
#include "widgets/windowhelpers.h"
#include "widgets/windowplacement.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    // Dates Qt shows in the system's format (the file chooser's) read as Chinese like the rest.
    qputenv("LC_TIME", "zh_CN.UTF-8");
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"LumoCreditCard"_s);
    QApplication::setWindowIcon(ShellIcons::appIcon());
    Skin::apply(app);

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

    AppContext context(paths);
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
