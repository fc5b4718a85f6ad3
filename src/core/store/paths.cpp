/*
 * Chooses the folder that holds the database, settings, layouts and backups, and builds each
 * file's path from it. resolve tries the command-line folder first, then the LUMOCARD_FOLDER
 * environment variable, then the executable's folder if a file can be created there, and otherwise
 * the per-user data folder. forFolder turns both folders into clean, absolute-or-given paths
 * ending in "/", and every path getter joins a file name directly onto them.
 */
#include "paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

using namespace Qt::StringLiterals;

namespace {

// Creates the folder when it is missing, then tries to create a temporary file in it, which is
// removed when the probe goes out of scope. The folder must already end with "/", as resolve
// passes it.
bool isWritableFolder(const QString &folder)
{
    if (!QDir().mkpath(folder))
        return false;
    QTemporaryFile probe(folder + u"write-probe-XXXXXX"_s);
    return probe.open();
}

} // namespace

QString withTrailingSlash(const QString &folder)
{
    QString path = QDir::fromNativeSeparators(folder);
    // An empty path stays empty instead of becoming "/", the root of the file system.
    if (!path.isEmpty() && !path.endsWith(u'/'))
        path += u'/';
    return path;
}

AppPaths AppPaths::resolve(const QString &executableFolder, const QString &requestedFolder)
{
    QString folder = requestedFolder;
    if (folder.isEmpty())
        folder = qEnvironmentVariable(FolderVariable.toLatin1().constData());
    if (folder.isEmpty()) {
        folder = executableFolder;
        if (!isWritableFolder(withTrailingSlash(folder)))
            folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    }
    // A relative folder is made absolute against the current directory.
    return forFolder(QFileInfo(folder).absoluteFilePath(), executableFolder);
}

AppPaths AppPaths::forFolder(const QString &programFolder, const QString &executableFolder)
{
    AppPaths paths;
    paths.m_programFolder = withTrailingSlash(QDir::cleanPath(programFolder));
    paths.m_executableFolder = withTrailingSlash(QDir::cleanPath(executableFolder));
    return paths;
}

QString AppPaths::templatePath() const
{
    // A template placed in the data folder itself wins, so a data set can carry its own.
    const QString own = m_programFolder + TemplateFileName;
    return QFile::exists(own) ? own : m_executableFolder + TemplateFileName;
}

QString AppPaths::gridLayoutFile(const QString &screenName) const
{
    // For example, screen "Card" gives "<program folder>Cfg/CardMainCfg.Ini".
    return layoutFolder() + screenName + u"MainCfg.Ini"_s;
}

QString AppPaths::gridLayoutSection(const QString &screenName, const QString &gridName)
{
    return screenName + u'_' + gridName;
}
