#include "keyedfile.h"

#include "database.h"
#include "privatefiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

using namespace Qt::StringLiterals;

namespace KeyedFile {

namespace {

const QString AttachedName = u"lumo_copy"_s;
const QString JournalSuffix = u"-journal"_s;

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

[[noreturn]] void throwFileError(const QString &what, const QString &path, int error = errno)
{
    throw DatabaseError(what + u" "_s + native(path) + u": "_s + QString::fromLocal8Bit(std::strerror(error)),
                        error == ENOSPC ? SQLITE_FULL : SQLITE_IOERR);
}

// Flushes a file, or a folder's list of names, to the disk.
void sync(const QString &path, bool folder)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | (folder ? O_DIRECTORY : 0));
    if (fd < 0)
        throwFileError(u"无法打开"_s, path);
    const bool synced = ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    if (!synced)
        throwFileError(u"无法写入磁盘"_s, path, error);
}

void syncFolderOf(const QString &path)
{
    sync(QFileInfo(path).absolutePath(), true);
}

void renameOver(const QString &from, const QString &to)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throwFileError(u"无法写入文件"_s, to);
}

void checkCopy(const QString &path, const QByteArray &key)
{
    Database copy;
    copy.open(path, key);
    const QString finding = copy.dialect().quickCheckFinding(copy);
    if (!finding.isEmpty())
        throw DatabaseError(u"备份文件校验失败: "_s + finding);
}

void exportTo(Database &source, const QString &path, const QByteArray &key)
{
    // The connection may not create files, so the attached copy starts as an empty private file.
    {
        QFile empty(path);
        if (!empty.open(QIODevice::WriteOnly))
            throw DatabaseError(u"无法写入文件 "_s + native(path) + u": "_s + empty.errorString());
    }
    PrivateFiles::restrict(path);
    source.attach(path, AttachedName, key);
    try {
        // Same page size as every file the program opens, set before the first write. A copy that
        // fails half-way is thrown away, so it needs no journal; it is synced once, when checked.
        source.exec(u"PRAGMA "_s + AttachedName + u".cipher_page_size = 4096"_s);
        source.exec(u"PRAGMA "_s + AttachedName + u".journal_mode = OFF"_s);
        source.exec(u"PRAGMA "_s + AttachedName + u".synchronous = OFF"_s);
        // One read transaction: the copy is of one moment, whatever other programs write meanwhile.
        source.exec(u"BEGIN"_s);
        try {
            source.prepare(u"SELECT sqlcipher_export(?)"_s).bindAll(AttachedName).run();
            source.exec(u"COMMIT"_s);
        } catch (...) {
            try {
                source.exec(u"ROLLBACK"_s);
            } catch (const DatabaseError &) {
                // Already rolled back by the engine (a full disk does that).
            }
            throw;
        }
    } catch (...) {
        source.detach(AttachedName);
        throw;
    }
    source.detach(AttachedName);
}

// A second name for the file where the file system has links, else a copy.
void keepOldFile(const QString &databasePath, const QString &keepAs, const QByteArray &key)
{
    const QByteArray from = QFile::encodeName(databasePath);
    const QByteArray journal = QFile::encodeName(databasePath + JournalSuffix);
    // A journal still there belongs to a file that could not be opened: it goes along with it.
    if (QFileInfo::exists(databasePath + JournalSuffix)
        && ::link(journal.constData(), QFile::encodeName(keepAs + JournalSuffix).constData()) != 0)
        throwFileError(u"无法保留原数据库的日志文件"_s, keepAs + JournalSuffix);
    if (::link(from.constData(), QFile::encodeName(keepAs).constData()) == 0)
        return;
    if (errno == EEXIST || key.isEmpty())
        throwFileError(u"无法保留原数据库"_s, keepAs);
    writeCopy(databasePath, key, keepAs, key);
}

} // namespace

QString restoreWorkPath(const QString &databasePath)
{
    return databasePath + u".restore"_s;
}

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

void writeCopy(const QString &source, const QByteArray &sourceKey, const QString &target,
               const QByteArray &targetKey)
{
    const QString partial = target + PartSuffix;
    const auto removePartial = [&] {
        QFile::remove(partial);
        QFile::remove(partial + JournalSuffix);
    };
    removePartial();
    try {
        {
            Database reader;
            reader.openForCopying(source, sourceKey);
            exportTo(reader, partial, targetKey);
        }
        checkCopy(partial, targetKey);
        sync(partial, false);
        renameOver(partial, target);
        syncFolderOf(target);
    } catch (...) {
        removePartial();
        throw;
    }
}

void foldInLog(Database &db)
{
    Statement mode = db.prepare(u"PRAGMA main.journal_mode = DELETE"_s);
    if (!mode.step() || mode.toText(0).compare(u"delete"_s, Qt::CaseInsensitive) != 0)
        throw Conflict(DatabaseBusyMessage);
}

void replaceFile(const QString &databasePath, const QString &replacement, const QString &keepAs,
                 const QByteArray &key)
{
    if (QFileInfo::exists(databasePath + u"-wal"_s))
        throw Conflict(DatabaseBusyMessage);
    const QString journal = databasePath + JournalSuffix;
    const bool present = QFileInfo::exists(databasePath);
    if (present && !keepAs.isEmpty()) {
        keepOldFile(databasePath, keepAs, key);
        syncFolderOf(keepAs);
    }
    // A journal left now would be played onto the new file at its first opening. The old file
    // keeps it under its kept name; with no kept name nothing of the old file is wanted.
    if (QFileInfo::exists(journal) && !QFile::remove(journal))
        throwFileError(u"无法移走日志文件"_s, journal);
    renameOver(replacement, databasePath);
    syncFolderOf(databasePath);
}

void removeLeftovers(const QString &databasePath)
{
    const QFileInfo database(databasePath);
    struct stat live {};
    const bool liveKnown = ::stat(QFile::encodeName(databasePath).constData(), &live) == 0;
    for (const QString &folder : QStringList{database.absolutePath(), database.absolutePath() + u"/Backup"_s}) {
        const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden);
        for (const QFileInfo &entry : entries) {
            const QString name = entry.fileName();
            const QString path = entry.absoluteFilePath();
            if (name.endsWith(PartSuffix) || name.endsWith(PartSuffix + JournalSuffix)
                || path == restoreWorkPath(database.absoluteFilePath())
                || path == restoreWorkPath(database.absoluteFilePath()) + JournalSuffix) {
                QFile::remove(path);
                continue;
            }
            struct stat status {};
            if (liveKnown && path != database.absoluteFilePath()
                && ::stat(QFile::encodeName(path).constData(), &status) == 0 && status.st_dev == live.st_dev
                && status.st_ino == live.st_ino) {
                QFile::remove(path);
                QFile::remove(path + JournalSuffix);
            }
        }
    }
}

} // namespace KeyedFile
