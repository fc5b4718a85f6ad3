#pragma once

#include <QString>

class Database;

// The template database: the base tables every database starts from, with their starting rows. The
// tables and columns that came later are left out on purpose, so that each new database reaches its
// full shape through UpgradeSchema, the same road every older file takes.
namespace TemplateSchema {

// Creates the base tables and rows in an empty, open database.
void create(Database &db);
// Writes a new encrypted template file; an existing file at `path` is replaced.
void writeFile(const QString &path);

} // namespace TemplateSchema
