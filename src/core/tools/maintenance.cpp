#include "maintenance.h"

#include "backup.h"

#include "store/datamodule.h"
#include "store/dbkey.h"
#include "store/keyedfile.h"
#include "store/paths.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace DatabaseMaintenance {

namespace {

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

QString defaultBackupPath(const QString &programFolder, const QDate &today)
{
    return programFolder + u"Backup/LumoCreditCard"_s + today.toString(u"yyyyMMdd"_s) + u".MDB"_s;
}

QString overwriteQuestion(const QString &path)
{
    return u"文件名为\""_s + native(path) + u"\"的备份文件已经存在,是否覆盖?"_s;
}

QList<QFileInfo> backupFiles(const QString &folder)
{
    QList<QFileInfo> files;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files);
    for (const QFileInfo &entry : entries) {
        if (entry.fileName().endsWith(u".mdb"_s, Qt::CaseInsensitive))
            files.append(entry);
    }
    std::stable_sort(files.begin(), files.end(), [](const QFileInfo &a, const QFileInfo &b) {
        return a.lastModified() != b.lastModified() ? a.lastModified() > b.lastModified()
                                                    : a.fileName() > b.fileName();
    });
    return files;
}

QString setAsideName(const QString &databasePath, int n)
{
    const QFileInfo database(databasePath);
    QString name = database.fileName().toLower();
    const QString replacement = u"_"_s + QString::number(n) + u".MDB"_s;
    if (name.endsWith(u".mdb"_s))
        name = name.chopped(4) + replacement;
    else
        name += replacement;
    return withTrailingSlash(database.absolutePath()) + name;
}

QString compactWorkPath(const QString &databasePath, const QDate &today)
{
    return withTrailingSlash(QFileInfo(databasePath).absolutePath()) + u"LumoCreditCard"_s
            + today.toString(u"yyyyMMdd"_s) + u".Mdb"_s;
}

Outcome backup(DataModule &data, const QString &target)
{
    if (!data.IsConnected())
        return {false, NotConnectedMessage, {}};
    // One missing folder level is made, as the dialog proposes a Backup folder beside the database.
    const QFileInfo file(target);
    if (!file.dir().exists() && !QDir().mkdir(file.absolutePath()))
        return {false, BackupFailedMessage + u"无法创建文件夹 "_s + native(file.absolutePath()), {}};
    try {
        DatabaseBackup::writeCopy(data.db(), file.absoluteFilePath());
    } catch (const DatabaseError &error) {
        return {false, BackupFailedMessage + error.message(), {}};
    }
    return {true, BackupDoneMessage, file.absoluteFilePath()};
}

Outcome restore(DataModule &data, const QString &databasePath, const QString &backupFile,
                const std::function<void()> &beforeClose, const std::function<int()> &draw,
                const std::optional<QString> &backupPassword)
{
    if (backupFile.trimmed().isEmpty())
        return {false, ChooseBackupMessage, {}};
    if (!QFileInfo(backupFile).isFile())
        return {false, BackupMissingMessage, {}};
    if (QFileInfo(backupFile).canonicalFilePath() == QFileInfo(databasePath).canonicalFilePath())
        return {false, SameFileMessage, {}};
    const QByteArray databaseKey = data.currentKey();
    const QByteArray backupKey = backupPassword ? keyForPassword(*backupPassword) : databaseKey;
    // Another password and a file of another kind look alike: both are unreadable under this key.
    if (!KeyedFile::opensWith(backupFile, backupKey))
        return {false, NotABackupMessage, {}, true};
    try {
        DatabaseBackup::verifyFile(backupFile, backupKey);
    } catch (const DatabaseError &error) {
        return {false, NotABackupMessage + u"\n"_s + error.message(), {}};
    }

    // An earlier set-aside file is never overwritten.
    QString setAside;
    for (int attempt = 0; attempt < 10000; ++attempt) {
        setAside = setAsideName(databasePath, draw ? draw() : QRandomGenerator::global()->bounded(1000));
        if (!QFileInfo::exists(setAside))
            break;
    }
    if (QFileInfo::exists(setAside))
        return {false, RestoreFailedMessage + u"无法为当前数据库取得备用文件名"_s, {}};

    if (beforeClose)
        beforeClose();
    data.close();

    // Put back whatever was there and reconnect; the reason says why the restore did not happen.
    const auto giveBack = [&](const QString &reason) -> Outcome {
        QString message = RestoreFailedMessage + reason;
        try {
            if (!setAside.isEmpty() && QFileInfo::exists(setAside))
                DatabaseBackup::renameOver(setAside, databasePath);
        } catch (const DatabaseError &error) {
            message = u"数据恢复失败，原数据库保存在 "_s + native(setAside) + u"："_s + error.message();
        }
        const auto connection = data.ConnectDatabase(databasePath);
        if (!connection.connected)
            message += u"\n"_s + connection.message;
        return {false, message, {}};
    };

    // A missing or unreadable database is what a restore is for: there is nothing to set aside then.
    if (QFileInfo::exists(databasePath)) {
        try {
            DatabaseBackup::renameOver(databasePath, setAside);
        } catch (const DatabaseError &error) {
            return giveBack(error.message());
        }
    } else {
        setAside.clear();
    }
    const QString incoming = databasePath + u".restore"_s;
    QFile::remove(incoming);
    // A backup under another password is written anew under the database's key.
    try {
        if (backupKey != databaseKey)
            KeyedFile::convertCopy(backupFile, backupKey, incoming, databaseKey);
        else if (!QFile::copy(backupFile, incoming))
            throw DatabaseError(u"无法复制备份文件到 "_s + native(incoming));
    } catch (const DatabaseError &error) {
        QFile::remove(incoming);
        return giveBack(error.message());
    }
    // A read-only backup (a CD, a protected folder) would come over read-only.
    QFile::setPermissions(incoming, QFile::permissions(incoming) | QFile::WriteOwner | QFile::ReadOwner);
    try {
        DatabaseBackup::verifyFile(incoming, databaseKey);
        DatabaseBackup::renameOver(incoming, databasePath);
    } catch (const DatabaseError &error) {
        QFile::remove(incoming);
        return giveBack(error.message());
    }
    const auto connection = data.ConnectDatabase(databasePath);
    if (!connection.connected) {
        data.close();
        QFile::remove(databasePath);
        return giveBack(connection.message + u" "_s + connection.detail);
    }
    return {true, RestoreDoneMessage, setAside};
}

Outcome compact(DataModule &data, const QString &databasePath, const QDate &today)
{
    if (!data.IsConnected())
        return {false, NotConnectedMessage, {}};
    const QString work = compactWorkPath(databasePath, today);
    QString reason;
    try {
        QFile::remove(work);
        DatabaseBackup::writeCopy(data.db(), work);
        data.close();
        DatabaseBackup::renameOver(work, databasePath);
    } catch (const DatabaseError &error) {
        QFile::remove(work);
        reason = error.message();
    }
    const auto connection = data.ConnectDatabase(databasePath);
    if (!reason.isEmpty())
        return {false, CompactFailedMessage + reason, {}};
    if (!connection.connected)
        return {false, connection.message + u" "_s + connection.detail, {}};
    return {true, CompactDoneMessage, {}};
}

} // namespace DatabaseMaintenance
