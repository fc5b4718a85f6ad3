// The desktop program's entry: fixes the paths, prepares the first database and opens the main window.

#include "shell/mainwindow.h"

#include "store/datamodule.h"
#include "store/firstrun.h"
#include "store/paths.h"
#include "store/settings.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"LumoCreditCard"_s);
    QApplication::setApplicationDisplayName(u"卢摩信用卡管理软件"_s);

    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(QLocale::Chinese, QLocale::China), u"qtbase"_s, u"_"_s,
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption folderOption(u"folder"_s, u"程序文件夹（数据库、设置文件所在处）"_s, u"DIR"_s);
    parser.addOption(folderOption);
    parser.process(app);

    const AppPaths paths = AppPaths::resolve(QApplication::applicationDirPath(), parser.value(folderOption));
    const QString failure = FirstRun::messageFor(FirstRun::prepareFolder(paths));
    if (!failure.isEmpty()) {
        QMessageBox::critical(nullptr, QApplication::applicationDisplayName(), failure);
        return 1;
    }
    const Settings settings(paths.settingsPath());
    FirstRun::autoBackFolder(settings, paths);

    DataModule data;
    const auto connection = data.ConnectDatabase(paths.databasePath());
    if (!connection.connected)
        QMessageBox::information(nullptr, QApplication::applicationDisplayName(), connection.message);

    MainWindow window;
    window.showMaximized();
    return app.exec();
}
