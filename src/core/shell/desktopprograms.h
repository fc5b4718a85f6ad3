#pragma once

#include <QString>
#include <QStringList>

// The desktop's own calculator and text editor, started as separate programs.
namespace DesktopPrograms {

inline const QString CalculatorFailedMessage = QStringLiteral("运行计算器失败！");
inline const QString TextEditorFailedMessage = QStringLiteral("运行记事本失败！");

struct Candidate
{
    QString program;
    QStringList arguments;
};

// The programs to try, best first, for the platform the program runs on.
QList<Candidate> calculators();
QList<Candidate> textEditors();

// Starts the first candidate that is installed; false when none could be started.
bool startFirst(const QList<Candidate> &candidates);

inline const QString NoPdfViewerMessage = QStringLiteral(
        "本机没有可以打开PDF文件的阅读器，下面显示的是手册的文字。要查看排版好的手册，请安装PDF阅读器，"
        "例如：sudo apt-get install evince");
inline const QString NoBrowserMessage = QStringLiteral(
        "本机没有可以打开网页的浏览器。请安装浏览器（例如：sudo apt-get install firefox-esr），或在其他电脑上访问：%1");

// Whether the desktop has a program for this type, a MIME type such as "application/pdf" or
// "x-scheme-handler/https" (asked of xdg-mime on Linux). False when nothing could open it.
bool canOpen(const QString &mimeType);

} // namespace DesktopPrograms
