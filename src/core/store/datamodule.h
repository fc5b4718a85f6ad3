#pragma once

#include "database.h"
#include "dbkey.h"
#include "filecheck.h"

#include <QList>
#include <QString>

#include <optional>

// Owns the program's one long-lived database connection (opening a key costs tens of milliseconds).
class DataModule
{
public:
    static inline const QString MissingFileMessage = QStringLiteral("数据库文件不存在！");
    static inline const QString CannotConnectMessage = QStringLiteral("数据库无法连接!");

    static inline const QString ReadOnlyUpgradeMessage =
            QStringLiteral("数据库需要升级，但它所在的位置不可写入，无法在此升级。请把它复制到可写的文件夹后再打开。");

    struct ConnectResult
    {
        bool connected = false;
        QString message; // for the user; empty on success
        QString detail;  // what failed and why, with the engine's own words after it
        // The file did not open under the key tried: it has a database password (or another one).
        bool passwordRequired = false;
        // The file or its folder cannot be written; it was opened read-only.
        bool readOnly = false;
        // The server did not answer; `detail` names it and the cause.
        bool serverUnreachable = false;
    };

    Database &db() { return m_db; }

    bool IsConnected() const { return m_db.isOpen(); }
    // Closes the connection, opens the file under the database password (the built-in key when it is
    // empty), checks that it really is one of the program's databases and upgrades it. A file it
    // refuses is left as it was. A file that cannot be written is opened read-only when it needs no
    // upgrade.
    // Without a password given, the one of the last connection is used (a restore reconnects so).
    ConnectResult ConnectDatabase(const QString &path, const std::optional<QString> &password = std::nullopt);
    // Closes the connection, connects to the PostgreSQL database at `uri` (a libpq connection URI;
    // without a password libpq looks in PGPASSWORD and ~/.pgpass), checks that it is one of the
    // program's databases and upgrades it. `passwordRequired` when the server wants a password.
    ConnectResult ConnectServer(const QString &uri, const QString &password = {});
    void close();
    // Whether ConnectDatabase already read the whole file; when not, the caller checks it later.
    bool wholeFileChecked() const { return m_wholeFileChecked; }
    // After a run that did not end cleanly the whole file is read before it opens; with this set, it
    // opens at once instead (the engine has rolled back the unfinished write) and every write waits
    // until the caller's check reports through wholeFileCheckEnded.
    void setCheckAfterCrashLater(bool later) { m_checkAfterCrashLater = later; }
    // The caller's whole-file check has ended; empty when the file is sound. Writes held for it go on,
    // or, when it found damage, stay refused with the damage.
    void wholeFileCheckEnded(const QString &finding);

    // Sets, changes or (empty) removes the open database's password: a copy under the new key is
    // written, opened with the new key alone and checked, then renamed over the file while other
    // programs are kept from writing; the database is connected again under the new password.
    // Throws DatabaseError, the file then still under the old key and connected.
    void setDatabasePassword(const QString &newPassword);

    struct PasswordChange
    {
        bool changed = false;
        QString message; // for the user, also on success
    };
    // The options dialog's command: the current password (when one is set) must be given, the new
    // one typed twice alike; an empty new one removes the password. Throws DatabaseError when the
    // file cannot be re-encrypted (it then stays under the old key).
    PasswordChange changeDatabasePassword(const QString &current, const QString &newPassword, const QString &confirm);
    static inline const QString WrongCurrentPasswordMessage = QStringLiteral("当前数据库密码不正确。");
    static inline const QString PasswordMismatchMessage = QStringLiteral("两次输入的新密码不一致。");
    static inline const QString PasswordSetMessage =
            QStringLiteral("数据库密码已设置。以后每次打开数据库都要输入它；忘记密码将无法恢复数据，请牢记。");
    static inline const QString PasswordRemovedMessage = QStringLiteral("数据库密码已取消。");
    // The key the database opens with: the last connection's password, or the built-in key.
    QByteArray currentKey() const { return keyForPassword(m_password); }
    // The password the database is under when it cannot be opened to show it (a damaged database
    // about to be restored keeps its protection).
    void assumePassword(const QString &password) { m_password = password; }
    bool hasDatabasePassword() const { return m_db.isOpen() && !m_db.isServer() && m_db.key() != databaseKey(); }

private:
    // What the upgrade could not bring to the columns the services read and write, for the user;
    // empty when nothing is missing.
    QString missingColumnsDetail();
    void openChecked(const QString &path, const QByteArray &key, bool readOnly);
    void releaseHeldWrites();

    OpenMark m_openMark; // outlives the connection
    Database m_db;
    QString m_password;
    bool m_wholeFileChecked = false;
    bool m_checkAfterCrashLater = false;
    bool m_writesHeld = false;
};

// One choice of a lookup list: the key as text and the text shown.
struct LookupEntry
{
    QString key;
    QString text;
};

enum class LookupOrder { Key, TextInPinyin };

// The query half of a lookup list: the rows of `table` (optionally narrowed by a filter written by the
// program, never by the user), led by a blank "all" entry keyed "-99" when asked. Names (banks,
// terminals, people) are listed in pinyin order, codes in the order of their keys.
QList<LookupEntry> lookupEntries(Database &db, const QString &table, bool withAllEntry, const QString &filter,
                                 const QString &displayColumn, const QString &keyColumn,
                                 LookupOrder order = LookupOrder::Key);
inline const QString LookupAllKey = QStringLiteral("-99");
