/*
 * Writes copies of the open database and checks finished backup files. A server database is
 * exported through DatabaseCopy under the key fileKeyFor picks; a file database is copied by
 * KeyedFile under its own key, after refusing a target that is the database itself. autoBackup
 * reports an unconnected database or unusable folder as an outcome, but lets a failed copy throw.
 */
#include "backup.h"

#include "databasecopy.h"

#include "store/database.h"
#include "store/keyedfile.h"
#include "store/paths.h"
#include "store/privatefiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace DatabaseBackup {

namespace {

// Equal device and inode numbers mean one file reached by two paths, such as a hard link; if
// either stat fails, the files count as different.
bool sameFile(const QFileInfo &a, const QFileInfo &b)
{
    struct stat first {};
    struct stat second {};
    return ::stat(QFile::encodeName(a.absoluteFilePath()).constData(), &first) == 0
            && ::stat(QFile::encodeName(b.absoluteFilePath()).constData(), &second) == 0
            && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

} // namespace

QString freeAutoBackupName(const QString &folder, const QDate &date)
{
    const QString stem = withTrailingSlash(folder) + u"LumoCreditCard"_s + date.toString(u"yyyyMMdd"_s);
    QString candidate = stem + u".MDB"_s;
    // The counter is appended straight to the date, so after the plain name the next tries are
    // stem + "1.MDB", then stem + "2.MDB".
    for (int counter = 1; QFileInfo::exists(candidate); ++counter)
        candidate = stem + QString::number(counter) + u".MDB"_s;
    return candidate;
}

void writeCopy(Database &db, const QString &target)
{
    if (!db.isOpen())
        throw DatabaseError(u"数据库未连接"_s);
    if (db.isServer()) {
        // Today's encrypted file, which opens on any desk.
        DatabaseCopy::copyToNewFile(db, target, DatabaseCopy::fileKeyFor(db), {}, DatabaseCopy::ExistingFile::Replaced);
        return;
    }
    // Also through another name of the same file: the copy would be renamed over the open database.
    const QFileInfo database(db.path());
    const QFileInfo copy(target);
    // Canonical paths catch symbolic links and relative paths; sameFile also catches hard links. A
    // target that does not exist yet cannot be the database.
    if (copy.exists() && (copy.canonicalFilePath() == database.canonicalFilePath() || sameFile(copy, database)))
        throw Invalid(u"path"_s, TargetIsDatabaseMessage);
    KeyedFile::writeCopy(db.path(), db.key(), target, db.key());
}

void verifyFile(const QString &path, const QByteArray &key)
{
    const QFileInfo file(path);
    // A truncated or empty file is rejected before any attempt to open it.
    if (!file.isFile() || file.size() == 0 || file.size() % 4096 != 0)
        throw Damaged(u"文件不完整: "_s + QDir::toNativeSeparators(path));
    Database copy;
    copy.open(path, key);
    if (!copy.tableExists(u"CreditCardInfo"_s))
        throw DatabaseError(u"不是本软件的数据库: "_s + QDir::toNativeSeparators(path));
    const QString finding = copy.dialect().quickCheckFinding(copy);
    if (!finding.isEmpty())
        throw Damaged(u"数据库文件校验失败: "_s + finding);
}

AutoBackupResult autoBackup(Database &db, const QString &folder, const QDate &date)
{
    if (!db.isOpen())
        return {AutoBackupResult::Outcome::NotConnected, {}, {}};
    // The folder is created with its parents first, then confirmed to be a directory, since the
    // path might name an existing file.
    if (folder.trimmed().isEmpty() || !PrivateFiles::makeFolder(folder) || !QFileInfo(folder).isDir())
        return {AutoBackupResult::Outcome::FolderInvalid, {}, AutoBackFolderMessage};
    const QString path = freeAutoBackupName(folder, date);
    writeCopy(db, path);
    return {AutoBackupResult::Outcome::Written, path, {}};
}

} // namespace DatabaseBackup
