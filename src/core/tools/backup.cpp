#include "backup.h"

#include "store/database.h"
#include "store/dbkey.h"
#include "store/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

using namespace Qt::StringLiterals;

namespace DatabaseBackup {

namespace {

const QString AttachedName = u"lumo_backup"_s;

void exportTo(Database &db, const QString &path)
{
    // The connection may not create files, so the attached copy starts as an empty file.
    {
        QFile empty(path);
        if (!empty.open(QIODevice::WriteOnly))
            throw DatabaseError(u"无法写入备份文件 "_s + QDir::toNativeSeparators(path) + u": "_s + empty.errorString());
    }
    // The key is bound, never written into the statement text.
    db.prepare(u"ATTACH DATABASE ? AS "_s + AttachedName + u" KEY ?"_s).bindAll(path, databaseKey()).run();
    try {
        // Same page size as every file the program opens, set before the first write.
        db.exec(u"PRAGMA "_s + AttachedName + u".cipher_page_size = 4096"_s);
        Statement exporter = db.prepare(u"SELECT sqlcipher_export(?)"_s);
        exporter.bindAll(AttachedName);
        while (exporter.step()) {
        }
    } catch (...) {
        db.exec(u"DETACH DATABASE "_s + AttachedName);
        throw;
    }
    db.exec(u"DETACH DATABASE "_s + AttachedName);
}

} // namespace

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
    if (!db.isOpen())
        throw DatabaseError(u"数据库未连接"_s);
    const QString partial = target + u".part"_s;
    QFile::remove(partial);
    try {
        exportTo(db, partial);
        verifyFile(partial);
        renameOver(partial, target);
    } catch (...) {
        QFile::remove(partial);
        throw;
    }
}

void verifyFile(const QString &path)
{
    const QFileInfo file(path);
    if (!file.isFile() || file.size() == 0 || file.size() % 4096 != 0)
        throw DatabaseError(u"文件不完整: "_s + QDir::toNativeSeparators(path));
    Database copy;
    copy.open(path, databaseKey());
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
    if (folder.trimmed().isEmpty() || !QDir().mkpath(folder) || !QFileInfo(folder).isDir())
        return {AutoBackupResult::Outcome::FolderInvalid, {}, AutoBackFolderMessage};
    const QString path = freeAutoBackupName(folder, date);
    writeCopy(db, path);
    return {AutoBackupResult::Outcome::Written, path, {}};
}

} // namespace DatabaseBackup
