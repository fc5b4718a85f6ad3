#pragma once

#include <QCollator>
#include <QString>

struct sqlite3;

// Chinese text in pinyin order (李娜 before 张三, 卡2 before 卡10), as a collation of the connection.
// Numbers and dates keep their own order: only text columns are sorted with it.
namespace TextOrder {

// What follows a text expression in SQL to compare it in this order.
QString collateClause();

// The collator behind the collation: its sort keys order texts exactly as the collation does.
QCollator collator();

// Registers the collation on a connection; the connection owns it from then on.
void registerOn(sqlite3 *connection);

} // namespace TextOrder
