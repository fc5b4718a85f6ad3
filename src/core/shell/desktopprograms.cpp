/*
 * Lists, for each platform, the programs that can act as calculator or text editor, and starts the
 * first one that is installed. canOpen asks the desktop whether any application is registered for
 * a type. Windows and macOS get one candidate each, macOS through open -a; elsewhere several
 * common desktop programs are tried in order.
 */
#include "desktopprograms.h"

#include <QProcess>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace DesktopPrograms {

namespace {

// Wraps bare program names as candidates with no arguments.
QList<Candidate> plain(const QStringList &programs)
{
    QList<Candidate> candidates;
    for (const QString &program : programs)
        candidates.append({program, {}});
    return candidates;
}

} // namespace

QList<Candidate> calculators()
{
#if defined(Q_OS_WIN)
    return plain({u"calc.exe"_s});
#elif defined(Q_OS_MACOS)
    return {{u"open"_s, {u"-a"_s, u"Calculator"_s}}};
#else
    return plain({u"gnome-calculator"_s, u"kcalc"_s, u"mate-calc"_s, u"galculator"_s, u"qalculate-gtk"_s,
                  u"xfce4-calculator"_s, u"deepin-calculator"_s, u"xcalc"_s});
#endif
}

QList<Candidate> textEditors()
{
#if defined(Q_OS_WIN)
    return plain({u"notepad.exe"_s});
#elif defined(Q_OS_MACOS)
    return {{u"open"_s, {u"-a"_s, u"TextEdit"_s}}};
#else
    return plain({u"gnome-text-editor"_s, u"gedit"_s, u"kate"_s, u"kwrite"_s, u"mousepad"_s, u"xed"_s, u"pluma"_s,
                  u"featherpad"_s, u"leafpad"_s, u"deepin-editor"_s});
#endif
}

bool startFirst(const QList<Candidate> &candidates)
{
    // A candidate that is not on the PATH, or that fails to start, falls through to the next; the
    // first one that starts ends the search.
    for (const Candidate &candidate : candidates) {
        const QString executable = QStandardPaths::findExecutable(candidate.program);
        if (!executable.isEmpty() && QProcess::startDetached(executable, candidate.arguments))
            return true;
    }
    return false;
}

bool canOpen(const QString &mimeType)
{
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    Q_UNUSED(mimeType)
    return true;
#else
    if (QStandardPaths::findExecutable(u"xdg-open"_s).isEmpty())
        return false;
    const QString query = QStandardPaths::findExecutable(u"xdg-mime"_s);
    if (query.isEmpty())
        return true; // it cannot be told; xdg-open will try
    QProcess process;
    process.start(query, {u"query"_s, u"default"_s, mimeType});
    // A query that hangs past five seconds is killed and counted as openable, so the check never
    // blocks longer than that.
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished();
        return true;
    }
    // xdg-mime prints the default application's desktop file, or nothing when none is set.
    return !process.readAllStandardOutput().trimmed().isEmpty();
#endif
}

} // namespace DesktopPrograms
