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

} // namespace DesktopPrograms
