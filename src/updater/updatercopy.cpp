/*
 * Puts an update in place: copyAll walks the download folder, copies each file to the same
 * relative path under the program folder through the Hooks copy, and retries while the copy fails.
 * realHooks wires in replaceFile and a real sleep. The copy goes to a temporary file beside the
 * target and is then renamed over it.
 */
#include "updatercopy.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace UpdaterCopy {

bool replaceFile(const QString &from, const QString &to)
{
    QDir().mkpath(QFileInfo(to).absolutePath());
    const QString temporary = to + u".updating"_s;
    // QFile::copy will not overwrite, so a leftover temporary file from an earlier run is removed
    // first.
    QFile::remove(temporary);
    if (!QFile::copy(from, temporary))
        return false;
    QFile::setPermissions(temporary, QFile::permissions(from) | QFile::WriteOwner);
    // A rename replaces even a running program's file; where it cannot (Windows), remove it first.
    if (QFile::rename(temporary, to))
        return true;
    if (QFile::remove(to) && QFile::rename(temporary, to))
        return true;
    QFile::remove(temporary);
    return false;
}

Hooks realHooks()
{
    return {replaceFile, [](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); }};
}

Result copyAll(const QString &downloadFolder, const QString &programFolder, const Hooks &hooks)
{
    Result result;
    const QDir source(downloadFolder);
    // A missing download folder gives a result with both lists empty.
    if (!source.exists())
        return result;
    QStringList names;
    QDirIterator files(source.absolutePath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext())
        names << source.relativeFilePath(files.next());
    // Sorting makes the copy order, and both result lists, follow the names.
    std::sort(names.begin(), names.end());
    for (const QString &name : std::as_const(names)) {
        const QString from = source.filePath(name);
        const QString to = QDir(programFolder).filePath(name);
        bool copied = false;
        // `waited` is checked after each attempt and pause, so a file still failing at the limit
        // is tried 60000 / 100 + 1 = 601 times before it is listed as failed.
        for (int waited = 0;; waited += RetryPauseMs) {
            copied = hooks.copy(from, to);
            hooks.sleep(RetryPauseMs);
            if (copied || waited >= GiveUpAfterMs)
                break;
        }
        (copied ? result.copied : result.failed) << name;
    }
    return result;
}

} // namespace UpdaterCopy
