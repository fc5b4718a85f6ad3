#include "firstrun.h"

#include "database.h"
#include "dbkey.h"
#include "privatefiles.h"
#include "upgrade.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <unistd.h>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

FirstRun::DatabaseFile FirstRun::prepareFolder(const AppPaths &paths)
{
    PrivateFiles::makeFolder(paths.programFolder());
    PrivateFiles::makeFolder(paths.layoutFolder());
    if (QFile::exists(paths.databasePath()))
        return DatabaseFile::Existing;
    const QString templatePath = paths.templatePath();
    if (!QFile::exists(templatePath))
        return DatabaseFile::TemplateMissing;
    return createDatabase(templatePath, paths.databasePath());
}

FirstRun::DatabaseFile FirstRun::createDatabase(const QString &templatePath, const QString &target, QString *detail)
{
    if (QFile::exists(target))
        return DatabaseFile::Existing;
    if (!QFile::exists(templatePath))
        return DatabaseFile::TemplateMissing;
    const QString building = target + u".new"_s;
    const auto removeBuilding = [&] {
        QFile::remove(building + u"-journal"_s);
        QFile::remove(building);
    };
    const auto fail = [&](bool diskFull, const QString &why) {
        removeBuilding();
        // The disk-full message already names the cause; the engine's words would only repeat it.
        if (detail && !diskFull)
            *detail = why;
        return diskFull ? DatabaseFile::DiskFull : DatabaseFile::CopyFailed;
    };
    // Left over from a start that died half-way: never a usable database.
    removeBuilding();
    std::error_code error;
    std::filesystem::copy_file(QFile::encodeName(templatePath).toStdString(), QFile::encodeName(building).toStdString(),
                               error);
    if (error)
        return fail(error == std::errc::no_space_on_device || error == std::errc::file_too_large,
                    QString::fromLocal8Bit(error.message()));
    // An installed template may be read-only; the new database belongs to its user alone.
    QFile::setPermissions(building, QFile::ReadOwner | QFile::WriteOwner);
    try {
        Database db;
        db.open(building, databaseKey());
        UpgradeSchema(db);
    } catch (const DatabaseError &failure) {
        return fail(failure.code() == SQLITE_FULL, failure.message());
    }
    // A hard link puts the file in place only if the name is still free; where links are not
    // supported, a rename does it.
    const QByteArray from = QFile::encodeName(building);
    const QByteArray to = QFile::encodeName(target);
    if (::link(from.constData(), to.constData()) == 0) {
        removeBuilding();
        return DatabaseFile::Created;
    }
    if (errno == EEXIST) {
        removeBuilding();
        return DatabaseFile::Existing;
    }
    if (::rename(from.constData(), to.constData()) != 0)
        return fail(errno == ENOSPC, QString::fromLocal8Bit(std::strerror(errno)));
    return DatabaseFile::Created;
}

QString FirstRun::messageFor(DatabaseFile result)
{
    switch (result) {
    case DatabaseFile::TemplateMissing:
        return TemplateMissingMessage;
    case DatabaseFile::CopyFailed:
        return CopyFailedMessage;
    case DatabaseFile::DiskFull:
        return DiskFullMessage;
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
