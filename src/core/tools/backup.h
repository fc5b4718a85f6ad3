#pragma once

#include <QDate>
#include <QString>

class Database;

// Copies of the database file. A copy is always made with sqlcipher_export into a new file keyed like
// the original, checked, and only then renamed to its name: it is consistent even while the program
// writes, and as encrypted as the database itself. (SQLCipher's backup API would write plain text,
// and a byte copy may catch a half-written file.)
namespace DatabaseBackup {

inline const QString AutoBackFolderMessage = QStringLiteral("文件自动备份目录有误,请在选项窗口修改!");

// "LumoCreditCard" + yyyyMMdd + ".MDB" in `folder`, or with 1, 2, 3, … before ".MDB" while taken.
QString freeAutoBackupName(const QString &folder, const QDate &date);

inline const QString TargetIsDatabaseMessage = QStringLiteral("备份文件不能是当前数据库文件本身，请另选文件名");

// Writes the encrypted copy of the open database to `target`, replacing a file of that name only
// once the copy is complete and checked; the database itself is never a target. Throws
// DatabaseError; a failed copy leaves nothing behind.
void writeCopy(Database &db, const QString &target);

struct AutoBackupResult
{
    enum class Outcome { Written, FolderInvalid, NotConnected };
    Outcome outcome = Outcome::NotConnected;
    QString path;    // the file written
    QString message; // for the user, when the folder is unusable
};

// The backup on exit: the folder (created with its parents) gets the first free dated name.
// Throws DatabaseError when the copy itself fails.
AutoBackupResult autoBackup(Database &db, const QString &folder, const QDate &date);

// Throws DatabaseError unless the file is whole (a multiple of the page size), opens with `key`,
// holds the card tables and passes the integrity check.
void verifyFile(const QString &path, const QByteArray &key);

} // namespace DatabaseBackup
