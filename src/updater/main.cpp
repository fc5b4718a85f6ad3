// The updater: started by the program's online update after the program has ended, it copies the
// downloaded files over the installed ones and starts the program again.
//
//     LumoUpdate (Update.exe on Windows) "DOWNLOAD_FOLDER/" "PROGRAM_FOLDER/" "PROGRAM_PATH" [PROGRAM_ARGUMENTS...]

#include "updatercopy.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTextStream>
#include <QThread>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.size() < 2) {
        QTextStream(stderr) << "用法: LumoUpdate 下载文件夹 程序文件夹 [程序路径 [参数...]]\n";
        return 2;
    }
    // The program ends right after starting us; the copy retries cover what it still holds.
    QThread::msleep(1000);
    const auto result = UpdaterCopy::copyAll(arguments.at(0), arguments.at(1));
    QTextStream err(stderr);
    for (const QString &name : result.failed)
        err << "无法替换文件: " << name << '\n';
    if (arguments.size() >= 3 && !arguments.at(2).isEmpty())
        QProcess::startDetached(arguments.at(2), arguments.mid(3));
    return result.failed.isEmpty() ? 0 : 1;
}
