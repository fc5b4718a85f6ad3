#include "backup.h"

#include "store/database.h"
#include "store/keyedfile.h"
#include "store/paths.h"
#include "store/privatefiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace DatabaseBackup {

QString freeAutoBackupName(const QString &folder, const QDate &date)
{
    const QString stem = withTrailingSlash(folder) + u"LumoCreditCard"_s + date.toString(u"yyyyMMdd"_s);
    QString candidate = stem + u".MDB"_s;
    for (int counter = 1; QFileInfo::exists(candidate); ++counter)
        candidate = stem + QString::number(counter) + u".MDB"_s;
    return candidate;
}

void writeCopy(Database &db, const QString &target)
{
    KeyedFile::writeCopy(db, target, db.key());
}

AutoBackupResult autoBackup(Database &db, const QString &folder, const QDate &date)
{
    if (!db.isOpen())
        return {AutoBackupResult::Outcome::NotConnected, {}, {}};
    if (folder.trimmed().isEmpty() || !PrivateFiles::makeFolder(folder) || !QFileInfo(folder).isDir())
        return {AutoBackupResult::Outcome::FolderInvalid, {}, AutoBackFolderMessage};
    const QString path = freeAutoBackupName(folder, date);
    writeCopy(db, path);
    return {AutoBackupResult::Outcome::Written, path, {}};
}

} // namespace DatabaseBackup
