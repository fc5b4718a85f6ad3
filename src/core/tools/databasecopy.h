#pragma once

#include "store/money.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

class Database;

// A whole database copied into another, on the file or on a server in either direction: every table
// with its rows and their keys (notes, layouts and users included), in one transaction on the target,
// checked row by row count and amount by amount before it commits.
namespace DatabaseCopy {

inline const QString TargetNotEmptyMessage =
        QStringLiteral("目标数据库中已有数据，数据迁移只能写入空数据库（新文件、刚创建的数据库或空的服务器数据库）。");
inline const QString CancelledMessage = QStringLiteral("数据迁移已取消，目标数据库未作任何改动。");
inline const QString CheckFailedMessage = QStringLiteral("数据迁移校验失败，目标数据库未作任何改动：");

// What one table holds: its rows and the exact sum of all its amount columns.
struct TableSummary
{
    QString table;
    qint64 rows = 0;
    Money amountSum;
};

// Rows of `table` copied so far; false stops the copy (nothing is kept).
using Progress = std::function<bool(const QString &table, qint64 rows)>;

// Whether a database is named by a server connection URI rather than a file path.
bool isServerAddress(const QString &text);

// Whether the database holds anything beyond what a new one starts with (its lists of banks,
// currencies, days and categories, the first administrator).
bool holdsData(Database &db);

enum class Into {
    EmptyDatabase,   // a target that holds data is refused
    ReplacedContents // every row of the target goes (a restore)
};

// Copies every table of `source` into `target`, which may be an empty database of any engine: the
// tables are created there when it has none. Rows keep their keys, and the target's keys continue
// after the highest. Before the commit the row counts and amount sums of every table are compared
// on both sides. Throws DatabaseError (Invalid when the target already holds data); the target is
// then as it was. Gives the summary of every table copied, by table name.
QList<TableSummary> copyDatabase(Database &source, Database &target, const Progress &progress = {},
                                 Into into = Into::EmptyDatabase);

inline const QString TargetExistsMessage = QStringLiteral("目标文件已存在，数据迁移不覆盖已有文件：");

enum class ExistingFile {
    Refused, // a migration never overwrites
    Replaced // a backup replaces an older one of the same name
};

// The key a file copy of `source` is written under: the source file's own (a copy keeps its
// protection), the built-in one for a server's (it opens on any desk).
QByteArray fileKeyFor(const Database &source);

// Copies `source` into a new encrypted database file under `key`, written under a temporary name
// and put at `path` only once complete and checked. Throws DatabaseError, leaving nothing behind.
QList<TableSummary> copyToNewFile(Database &source, const QString &path, const QByteArray &key,
                                  const Progress &progress = {}, ExistingFile existing = ExistingFile::Refused);

// Copies `source` into the empty server database at the connection URI (`password` empty: libpq's
// own sources). Throws DatabaseError.
QList<TableSummary> copyToServer(Database &source, const QString &uri, const QString &password,
                                 const Progress &progress = {});

} // namespace DatabaseCopy
