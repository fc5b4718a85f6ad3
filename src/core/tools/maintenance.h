#pragma once

#include <QDate>
#include <QFileInfo>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class DataModule;

// The commands of 系统功能 that copy or replace the database file: manual backup, restore and
// compaction. None of them ever leaves the program without a database it can open: copies are
// written under a temporary name and checked before they take a file's place.
namespace DatabaseMaintenance {

inline const QString BackupDoneMessage = QStringLiteral("文件备份成功!");
inline const QString ChooseBackupMessage = QStringLiteral("请选择备份文件!");
inline const QString BackupMissingMessage = QStringLiteral("您输入的备份文件不存在,请重新选择!");
inline const QString RestoreDoneMessage = QStringLiteral("数据恢复完毕,请重新登录系统!");
inline const QString CompactDoneMessage = QStringLiteral("数据库压缩成功!");
inline const QString NotABackupMessage =
        QStringLiteral("所选文件不是本软件的有效备份文件（无法打开、密钥不同或已损坏），当前数据库未作任何改动。");
inline const QString SameFileMessage = QStringLiteral("所选文件就是当前数据库文件，请选择备份文件!");
inline const QString RestoreFailedMessage = QStringLiteral("数据恢复失败，原数据库已放回原处：");
inline const QString ServerRestoreFailedMessage = QStringLiteral("数据恢复失败，数据库服务器上的数据未作任何改动：");
inline const QString ServerRestoreQuestion =
        QStringLiteral("数据库服务器上的全部数据将被备份文件中的数据替换，所有用户都将看到恢复后的数据。是否继续?");
inline const QString CompactFailedMessage = QStringLiteral("数据库压缩失败，数据库未作任何改动：");
inline const QString BackupFailedMessage = QStringLiteral("文件备份失败：");
inline const QString NotConnectedMessage = QStringLiteral("数据库未连接!");
inline const QString BackupPasswordPrompt =
        QStringLiteral("该备份文件无法用当前的数据库密码打开。如果备份时数据库设有其他密码，请输入那时的密码:");

// Program folder + "Backup/LumoCreditCard" + yyyyMMdd + ".MDB".
QString defaultBackupPath(const QString &programFolder, const QDate &today);
// "文件名为\"…\"的备份文件已经存在,是否覆盖?"
QString overwriteQuestion(const QString &path);
// The restore list: the folder's files ending in .mdb in any letter case, newest first.
QList<QFileInfo> backupFiles(const QString &folder);
// What the restore list calls a file a restore set aside.
inline const QString SetAsideCaption = QStringLiteral("恢复前的数据库");
// The files earlier restores set aside beside the database (setAsideName), newest first.
QList<QFileInfo> setAsideFiles(const QString &databasePath);
// The set-aside name of a restore: the database's file name in lower case, ".mdb" replaced by
// "_" + n + ".MDB" (n from 0 to 999), in the database's folder; `draw` gives n.
QString setAsideName(const QString &databasePath, int n);
// Program folder + "LumoCreditCard" + yyyyMMdd + ".Mdb".
QString compactWorkPath(const QString &databasePath, const QDate &today);

struct Outcome
{
    bool done = false;
    QString message; // for the user, success or failure
    QString path;    // backup: the file written; restore: where the old database was set aside
    // Restore: the backup is under another database password; ask for it and restore again with it.
    bool passwordRequired = false;
};

// Writes the encrypted copy of the open database to `target`, creating its folder (one level).
Outcome backup(DataModule &data, const QString &target);

// On a server the backup is checked and upgraded the same way, and then replaces every row of the
// server database in one transaction (`databasePath` plays no part).
// Replaces the database at `databasePath` with the backup file after checking that the backup opens
// with the database's key (or `backupPassword`, when given) and passes the integrity check. The
// backup is copied under the database's key (a restore never lowers its protection), upgraded and
// checked beside the database, then takes its place while other programs are kept from writing;
// the old file stays under the set-aside name. A backup under another password comes back with
// `passwordRequired` and nothing changed. `beforeClose` runs once the copy is ready and before the
// file is replaced (the window logs out there). On success the database is connected again; on
// failure the old file is in place and connected. A kill at any moment leaves the old or the new
// file under the database's name.
Outcome restore(DataModule &data, const QString &databasePath, const QString &backupFile,
                const std::function<void()> &beforeClose = {}, const std::function<int()> &draw = {},
                const std::optional<QString> &backupPassword = std::nullopt);

// Rewrites the database into a compacted, checked copy and renames it over the database while other
// programs are kept from writing; the connection is open again afterwards, also after a failure,
// which leaves the file as it was. A file already under the work name is left alone.
Outcome compact(DataModule &data, const QString &databasePath, const QDate &today);

} // namespace DatabaseMaintenance
