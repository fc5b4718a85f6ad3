#pragma once

#include <QString>

class Database;

// The template database: the base tables every database starts from, with their starting rows. The
// tables and columns that came later are left out on purpose, so that each new database reaches its
// full shape through UpgradeSchema, the same road every older file takes.
namespace TemplateSchema {

// Creates the base tables and rows in an empty, open database.
void create(Database &db);
// Creates the base tables and rows on a server database that has no table yet, and brings them to
// their full shape (UpgradeSchema). Throws DatabaseError (NotEmptyServerMessage) on any other.
void createOnServer(Database &db);
inline const QString NotEmptyServerMessage =
        QStringLiteral("数据库服务器上的这个数据库已有数据表，未创建。请指定一个新建的空数据库");
// Writes a new encrypted template file; an existing file at `path` is replaced.
void writeFile(const QString &path);

} // namespace TemplateSchema
