#include "keyedfile.h"

#include "database.h"
#include "privatefiles.h"

#include <QDir>
#include <QFile>

#include <filesystem>
#include <system_error>

using namespace Qt::StringLiterals;

namespace KeyedFile {

namespace {

const QString AttachedName = u"lumo_copy"_s;

void checkCopy(const QString &path, const QByteArray &key)
{
    Database copy;
    copy.open(path, key);
    Statement check = copy.prepare(u"PRAGMA quick_check(1)"_s);
    if (!check.step() || check.toText(0) != u"ok")
        throw DatabaseError(u"备份文件校验失败: "_s + check.toText(0));
}

void exportTo(Database &db, const QString &path, const QByteArray &key)
{
    // The connection may not create files, so the attached copy starts as an empty private file.
    {
        QFile empty(path);
        if (!empty.open(QIODevice::WriteOnly))
            throw DatabaseError(u"无法写入文件 "_s + QDir::toNativeSeparators(path) + u": "_s + empty.errorString());
    }
    PrivateFiles::restrict(path);
    db.attach(path, AttachedName, key);
    try {
        // Same page size as every file the program opens, set before the first write.
        db.exec(u"PRAGMA "_s + AttachedName + u".cipher_page_size = 4096"_s);
        Statement exporter = db.prepare(u"SELECT sqlcipher_export(?)"_s);
        exporter.bindAll(AttachedName);
        while (exporter.step()) {
        }
    } catch (...) {
        db.detach(AttachedName);
        throw;
    }
    db.detach(AttachedName);
}

} // namespace

bool opensWith(const QString &path, const QByteArray &key)
{
    try {
        Database probe;
        probe.openReadOnly(path, key);
        probe.prepare(u"SELECT count(*) FROM sqlite_master"_s).step();
        return true;
    } catch (const DatabaseError &) {
        return false;
    }
}

void writeCopy(Database &db, const QString &target, const QByteArray &targetKey)
{
    if (!db.isOpen())
        throw DatabaseError(u"数据库未连接"_s);
    const QString partial = target + u".part"_s;
    QFile::remove(partial);
    try {
        exportTo(db, partial, targetKey);
        checkCopy(partial, targetKey);
        std::error_code error;
        std::filesystem::rename(QFile::encodeName(partial).toStdString(), QFile::encodeName(target).toStdString(),
                                error);
        if (error)
            throw DatabaseError(u"无法写入文件 "_s + QDir::toNativeSeparators(target) + u": "_s
                                + QString::fromLocal8Bit(error.message()));
    } catch (...) {
        QFile::remove(partial);
        throw;
    }
}

void convertCopy(const QString &source, const QByteArray &sourceKey, const QString &target,
                 const QByteArray &targetKey)
{
    // Not read-only: an attached copy takes the connection's mode. The source is only read.
    Database db;
    db.open(source, sourceKey);
    writeCopy(db, target, targetKey);
}

} // namespace KeyedFile
