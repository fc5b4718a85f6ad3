/*
 * Keeps the program's files private on POSIX systems. The process umask strips group and other
 * rights from everything created later, and restrict() strips them from existing files one by one.
 */
#include "privatefiles.h"

#include "paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace PrivateFiles {

// umask 077 clears those bits from every later creation mode: 0666 becomes 0600 and 0777 becomes
// 0700.
void restrictNewFiles()
{
    ::umask(077);
}

void restrict(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat status {};
    // lstat and the link test leave symbolic links alone, so chmod never reaches a link's target;
    // a failed chmod is ignored.
    if (::lstat(name.constData(), &status) != 0 || S_ISLNK(status.st_mode))
        return;
    // Keeps the owner and special bits: 0644 becomes 0600.
    if ((status.st_mode & 077) != 0)
        ::chmod(name.constData(), status.st_mode & 07700);
}

bool makeFolder(const QString &folder)
{
    if (!QDir().mkpath(folder))
        return false;
    restrict(folder);
    return true;
}

namespace {

void restrictTree(const QString &folder)
{
    if (!QFileInfo(folder).isDir())
        return;
    restrict(folder);
    // Covers only the folder's direct files, hidden ones included; subfolders are not entered.
    QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    while (files.hasNext())
        restrict(files.next());
}

} // namespace

void tightenExisting(const AppPaths &paths, const QString &backupFolder)
{
    restrict(paths.databasePath());
    restrict(paths.databasePath() + u"-journal"_s);
    restrict(paths.settingsPath());
    restrictTree(paths.layoutFolder());
    restrictTree(paths.defaultBackupFolder());
    if (!backupFolder.isEmpty())
        restrictTree(backupFolder);
}

} // namespace PrivateFiles
