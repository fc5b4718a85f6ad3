#pragma once

#include "database.h"
#include "dbkey.h"

#include <QList>
#include <QString>

// Owns the program's one long-lived database connection (opening a key costs tens of milliseconds).
class DataModule
{
public:
    static inline const QString MissingFileMessage = QStringLiteral("数据库文件不存在！");
    static inline const QString CannotConnectMessage = QStringLiteral("数据库无法连接!");

    static inline const QString WrongPasswordMessage = QStringLiteral("数据库密码错误");
    static inline const QString ReadOnlyUpgradeMessage =
            QStringLiteral("数据库需要升级，但它所在的位置不可写入，无法在此升级。请把它复制到可写的文件夹后再打开。");

    struct ConnectResult
    {
        bool connected = false;
        QString message; // for the user; empty on success
        QString detail;  // the engine's own words, for logs and the command line
        // The file did not open under the key tried: it has a database password (or another one).
        bool passwordRequired = false;
        // The file or its folder cannot be written; it was opened read-only.
        bool readOnly = false;
    };

    Database &db() { return m_db; }

    bool IsConnected() const { return m_db.isOpen(); }
    // Closes the connection, opens the file under the database password (the built-in key when it is
    // empty), checks that it really is one of the program's databases and upgrades it. A file it
    // refuses is left as it was. A file that cannot be written is opened read-only when it needs no
    // upgrade.
    ConnectResult ConnectDatabase(const QString &path, const QString &password = {});
    void close() { m_db.close(); }

    // Sets, changes or (empty) removes the open database's password. Throws DatabaseError.
    void setDatabasePassword(const QString &newPassword);
    bool hasDatabasePassword() const { return m_db.isOpen() && m_db.key() != databaseKey(); }

private:
    void openChecked(const QString &path, const QByteArray &key, bool readOnly);

    Database m_db;
};

// One choice of a lookup list: the key as text and the text shown.
struct LookupEntry
{
    QString key;
    QString text;
};

// The query half of a lookup list: the rows of `table` (optionally narrowed by a filter written by the
// program, never by the user), led by a blank "all" entry keyed "-99" when asked.
QList<LookupEntry> lookupEntries(Database &db, const QString &table, bool withAllEntry, const QString &filter,
                                 const QString &displayColumn, const QString &keyColumn);
inline const QString LookupAllKey = QStringLiteral("-99");
