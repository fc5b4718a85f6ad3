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

void verifyFile(const QString &path, const QByteArray &key)
{
    const QFileInfo file(path);
    if (!file.isFile() || file.size() == 0 || file.size() % 4096 != 0)
        throw DatabaseError(u"文件不完整: "_s + QDir::toNativeSeparators(path));
    Database copy;
    copy.open(path, key);
    if (!copy.tableExists(u"CreditCardInfo"_s))
        throw DatabaseError(u"不是本软件的数据库: "_s + QDir::toNativeSeparators(path));
    Statement check = copy.prepare(u"PRAGMA quick_check(1)"_s);
    if (!check.step() || check.toText(0) != u"ok")
        throw DatabaseError(u"数据库文件校验失败: "_s + check.toText(0));
}

void renameOver(const QString &from, const QString &to)
{
    std::error_code error;
    std::filesystem::rename(QFile::encodeName(from).toStdString(), QFile::encodeName(to).toStdString(), error);
    if (error)
        throw DatabaseError(u"无法写入文件 "_s + QDir::toNativeSeparators(to) + u": "_s
                            + QString::fromLocal8Bit(error.message()));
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
