#pragma once

#include "database.h"
#include "filecheck.h"

#include <QList>
#include <QString>

// Owns the program's one long-lived database connection (opening a key costs tens of milliseconds).
class DataModule
{
public:
    static inline const QString MissingFileMessage = QStringLiteral("数据库文件不存在！");
    static inline const QString CannotConnectMessage = QStringLiteral("数据库无法连接!");

    struct ConnectResult
    {
        bool connected = false;
        QString message; // for the user; empty on success
        QString detail;  // the engine's own words, for logs and the command line
    };

    Database &db() { return m_db; }

    bool IsConnected() const { return m_db.isOpen(); }
    // Closes the connection, opens the file with the program's key, checks that it really is one of
    // the program's databases and upgrades it. A file it refuses is left as it was.
    ConnectResult ConnectDatabase(const QString &path);
    void close();
    // Whether ConnectDatabase already read the whole file; when not, the caller checks it later.
    bool wholeFileChecked() const { return m_wholeFileChecked; }

private:
    void openCheckedAndUpgraded(const QString &path);

    OpenMark m_openMark; // outlives the connection
    Database m_db;
    bool m_wholeFileChecked = false;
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
