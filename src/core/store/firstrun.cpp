#include "firstrun.h"

#include <QDir>
#include <QFile>

FirstRun::DatabaseFile FirstRun::prepareFolder(const AppPaths &paths)
{
    QDir().mkpath(paths.programFolder());
    QDir().mkpath(paths.layoutFolder());
    if (QFile::exists(paths.databasePath()))
        return DatabaseFile::Existing;
    const QString templatePath = paths.templatePath();
    if (!QFile::exists(templatePath))
        return DatabaseFile::TemplateMissing;
    // QFile::copy never overwrites; the copy is made writable, as an installed template may not be.
    if (!QFile::copy(templatePath, paths.databasePath()))
        return DatabaseFile::CopyFailed;
    QFile::setPermissions(paths.databasePath(),
                          QFile::permissions(paths.databasePath()) | QFile::WriteOwner | QFile::ReadOwner);
    return DatabaseFile::Created;
}

QString FirstRun::messageFor(DatabaseFile result)
{
    switch (result) {
    case DatabaseFile::TemplateMissing:
        return TemplateMissingMessage;
    case DatabaseFile::CopyFailed:
        return CopyFailedMessage;
    case DatabaseFile::Existing:
    case DatabaseFile::Created:
        break;
    }
    return {};
}

QString FirstRun::autoBackFolder(const Settings &settings, const AppPaths &paths)
{
    if (settings.autoBackPath().isEmpty())
        settings.setAutoBackPath(paths.defaultBackupFolder());
    const QString stored = settings.autoBackPath();
    // A settings file that cannot be written still gives a usable folder.
    return stored.isEmpty() ? paths.defaultBackupFolder() : stored;
}

bool FirstRun::yearChangedSinceLastStart(const Settings &settings, const QDate &today)
{
    const QDate previous = settings.lastStartDate();
    settings.setLastStartDate(today);
    return previous.isValid() && previous.year() != today.year();
}
