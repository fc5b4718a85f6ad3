/*
 * Builds SQL text for the shared Dialect helpers and for SqlCipherDialect. Most methods return a
 * fragment or statement that callers splice into their own SQL. Only the methods taking a Database
 * run anything on the connection. The exact-sum helpers are built on moneyUnits(), so they follow
 * whatever conversion the dialect gives it. SettingRestore carries an undo action out of
 * enlargeSortCache() and trySessionLock().
 */
#include "dialect.h"

#include "database.h"
#include "textorder.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

// Runs the undo action at most once: a default-constructed object holds none, and the move
// constructor empties its source, so only the last owner runs it.
SettingRestore::~SettingRestore()
{
    if (m_restore)
        m_restore();
}

// Each NULL amount becomes 0 before conversion, so it adds 0 units instead of being skipped; over
// no rows at all, SUM itself still yields NULL.
QString Dialect::exactSum(const QString &amount) const
{
    return u"SUM("_s + moneyUnits(u"COALESCE("_s + amount + u", 0)"_s) + u')';
}

// The amount text appears twice, so any `?` inside it needs one bound value per appearance. Per
// row, division and remainder give back the units as high*SplitUnits+low: 5*2^32+7 units give high
// 5, low 7; -1 unit gives high 0, low -1, since SQLite truncates toward zero.
QString Dialect::exactSumParts(const QString &amount) const
{
    const QString units = moneyUnits(amount);
    const QString split = QString::number(SplitUnits);
    return u"SUM(%1 / %2), SUM(%1 % %2)"_s.arg(units, split);
}

// Both the multiply and the add are checked for 64-bit overflow, and either one gives nullopt;
// high 3, low -2 gives 3*2^32-2.
std::optional<qint64> Dialect::joinSumParts(qint64 high, qint64 low)
{
    qint64 shifted = 0;
    qint64 units = 0;
    if (qMulOverflow(high, SplitUnits, &shifted) || qAddOverflow(shifted, low, &units))
        return std::nullopt;
    return units;
}

// Splits on every comma and rejoins with a bare comma, so spacing is kept. In each piece whose
// second word is a type word, in any case, only that word is swapped. 'CardID key, Note TEXT NOT
// NULL' becomes 'CardID INTEGER PRIMARY KEY AUTOINCREMENT, Note TEXT NOT NULL'.
QString Dialect::columnDefinitions(const QString &declared) const
{
    static const QHash<QString, ColumnType> words = {
        {u"KEY"_s, ColumnType::Key},   {u"INTEGER"_s, ColumnType::Integer}, {u"REAL"_s, ColumnType::Real},
        {u"MONEY"_s, ColumnType::Money}, {u"DATE"_s, ColumnType::Date},     {u"TEXT"_s, ColumnType::Text},
        {u"BYTES"_s, ColumnType::Bytes},
    };
    QStringList columns = declared.split(u',');
    for (QString &column : columns) {
        // "Name TYPE [constraint…]": the word after the name is the type.
        static const QRegularExpression typeWord(u"^(\\s*\\w+\\s+)(\\w+)"_s);
        const QRegularExpressionMatch match = typeWord.match(column);
        const auto type = match.hasMatch() ? words.constFind(match.captured(2).toUpper()) : words.cend();
        if (type != words.cend())
            column.replace(match.capturedStart(2), match.capturedLength(2), columnType(*type));
    }
    return columns.join(u',');
}

namespace {

// Words that cannot stand as a name in SQLite or in standard SQL.
const QSet<QString> &reservedWords()
{
    static const QSet<QString> words = {
        u"ALL"_s, u"ALTER"_s, u"AND"_s, u"AS"_s, u"ASC"_s, u"BETWEEN"_s, u"BY"_s, u"CASE"_s, u"CAST"_s,
        u"CHECK"_s, u"COLLATE"_s, u"COLUMN"_s, u"CONSTRAINT"_s, u"CREATE"_s, u"CROSS"_s, u"CURRENT_DATE"_s,
        u"CURRENT_TIME"_s, u"CURRENT_TIMESTAMP"_s, u"DEFAULT"_s, u"DELETE"_s, u"DESC"_s, u"DISTINCT"_s,
        u"DROP"_s, u"ELSE"_s, u"END"_s, u"ESCAPE"_s, u"EXCEPT"_s, u"EXISTS"_s, u"FOREIGN"_s, u"FROM"_s,
        u"FULL"_s, u"GROUP"_s, u"HAVING"_s, u"IN"_s, u"INDEX"_s, u"INNER"_s, u"INSERT"_s, u"INTERSECT"_s,
        u"INTO"_s, u"IS"_s, u"ISNULL"_s, u"JOIN"_s, u"LEFT"_s, u"LIKE"_s, u"LIMIT"_s, u"NATURAL"_s,
        u"NOT"_s, u"NOTNULL"_s, u"NULL"_s, u"OFFSET"_s, u"ON"_s, u"OR"_s, u"ORDER"_s, u"OUTER"_s,
        u"PRIMARY"_s, u"REFERENCES"_s, u"RIGHT"_s, u"SELECT"_s, u"SET"_s, u"TABLE"_s, u"THEN"_s, u"TO"_s,
        u"UNION"_s, u"UNIQUE"_s, u"UPDATE"_s, u"USER"_s, u"USING"_s, u"VALUES"_s, u"WHEN"_s, u"WHERE"_s,
        u"WITH"_s,
    };
    return words;
}

bool isPlainName(const QString &name)
{
    static const QRegularExpression plain(u"^[A-Za-z_][A-Za-z0-9_]*$"_s);
    // 'Amount_2' stays bare; '2Amount', 'Card ID' and 'order' are quoted.
    return plain.match(name).hasMatch() && !reservedWords().contains(name.toUpper());
}

QString quotedIdentifier(QString name)
{
    // Doubles each double quote before wrapping, so a"b becomes "a""b" and reads as one
    // identifier.
    return u'"' + name.replace(u'"', u"\"\""_s) + u'"';
}

} // namespace

QString Dialect::plainOrQuotedName(const QString &name)
{
    return isPlainName(name) ? name : quotedIdentifier(name);
}

QString SqlCipherDialect::placeholders(const QString &sql) const
{
    return sql;
}

QString SqlCipherDialect::name(const QString &name) const
{
    return plainOrQuotedName(name);
}

QString SqlCipherDialect::daysBetween(const QString &from, const QString &to) const
{
    // The fractional Julian-day difference is rounded before the cast, so 18 hours apart counts as
    // 1 day and 6 hours as 0.
    return u"CAST(ROUND(julianday(%1) - julianday(%2)) AS INTEGER)"_s.arg(to, from);
}

QString SqlCipherDialect::addDays(const QString &date, const QString &days) const
{
    // The days expression is parenthesised because || binds tighter than + or -. It becomes a
    // modifier such as '5 days' or '-3 days', and datetime() returns 'YYYY-MM-DD HH:MM:SS'.
    return u"datetime(%1, (%2) || ' days')"_s.arg(date, days);
}

QString SqlCipherDialect::datePart(DatePart part, const QString &date) const
{
    const QString format = part == DatePart::Year ? u"%Y"_s : part == DatePart::Month ? u"%m"_s : u"%d"_s;
    return u"CAST(strftime('%1', %2) AS INTEGER)"_s.arg(format, date);
}

QString SqlCipherDialect::formatDate(const QString &date, DateFormat format) const
{
    return u"strftime('%1', %2)"_s.arg(format == DateFormat::Day ? u"%Y-%m-%d"_s : u"%Y-%m"_s, date);
}

QString SqlCipherDialect::dateIsEmpty(const QString &date) const
{
    return u"(%1 IS NULL OR %1 = '')"_s.arg(date);
}

QString SqlCipherDialect::dateIsSet(const QString &date) const
{
    // Every date text sorts after the empty one; NULL compares as nothing.
    return u"%1 > ''"_s.arg(date);
}

// Each recursive step cuts 10 characters plus a comma, so every entry must be exactly 10
// characters long. For list A,B,C and a row date between B and C, the rows are (A,B,C;0), (B,C;1),
// (C;2), then the walk stops, giving 2. An empty list or a NULL column gives 0. A date-and-time
// equal in its date sorts after the bare date, so that day counts.
QString SqlCipherDialect::datesOnOrBefore(const QString &column) const
{
    // The list is walked from its start while its dates are not past the row's.
    return u"(WITH RECURSIVE walked(rest, count) AS (SELECT ?, 0 UNION ALL SELECT substr(rest, 12), count + 1"
           " FROM walked WHERE rest <> '' AND substr(rest, 1, 10) <= %1) SELECT MAX(count) FROM walked)"_s.arg(column);
}

QString SqlCipherDialect::dateListValue(const QStringList &dates) const
{
    return dates.join(u',');
}

QString SqlCipherDialect::moneyUnits(const QString &amount) const
{
    // NULL stays NULL through the arithmetic; 12.34567 gives 123456.7, which rounds to 123457
    // units.
    return u"CAST(ROUND((%1) * 10000) AS INTEGER)"_s.arg(amount);
}

QString SqlCipherDialect::sortTerm(const QString &expression, bool ascending) const
{
    return expression + (ascending ? u" ASC"_s : u" DESC"_s); // SQLite's own NULL order
}

QString SqlCipherDialect::pinyinOrder() const
{
    return TextOrder::collateClause();
}

QString SqlCipherDialect::temporaryTable(const QString &table) const
{
    return u"temp."_s + table;
}

QStringList SqlCipherDialect::createTemporaryTable(const QString &table, const QString &columns) const
{
    // Dropping first lets a connection that already has the table make it again with other
    // columns; the statements run in list order.
    return {u"DROP TABLE IF EXISTS temp."_s + table, u"CREATE TEMP TABLE %1 (%2)"_s.arg(table, columns)};
}

QString SqlCipherDialect::upsert(const QString &table, const QStringList &columns, const QStringList &) const
{
    // SQLite 3.15 has no ON CONFLICT clause: REPLACE goes by the table's own unique keys.
    QStringList names;
    for (const QString &column : columns)
        names << name(column);
    // Each name goes through name() and gets one `?`, so ID and Order give INSERT OR REPLACE INTO
    // T (ID, "Order") VALUES (?, ?). REPLACE deletes the conflicting row first, so columns left
    // out take their defaults.
    return u"INSERT OR REPLACE INTO "_s + name(table) + u" ("_s + names.join(u", "_s) + u") VALUES ("_s
            + QStringList(columns.size(), u"?"_s).join(u", "_s) + u')';
}

QString SqlCipherDialect::returningKey(const QString &) const
{
    return {}; // the key comes from lastInsertId()
}

QString SqlCipherDialect::unmergedSubquery(const QString &select) const
{
    // The planner never merges a subquery that has a LIMIT; -1 is no limit.
    return select + u" LIMIT -1"_s;
}

QString SqlCipherDialect::lockRows(const QString &, const QString &, int) const
{
    return {}; // BEGIN IMMEDIATE already holds the whole file for one writer
}

QString SqlCipherDialect::notification() const
{
    return {}; // one program writes the file at a time and reloads its own screens
}

qint64 SqlCipherDialect::lastInsertId(Database &db) const
{
    return db.isOpen() ? sqlite3_last_insert_rowid(db.handle()) : 0;
}

bool SqlCipherDialect::sortsForOrderBy(Database &db, const QString &select) const
{
    // The select is only planned, never run, so its `?` need no values. The last column holds each
    // step's detail text, and only a temp B-tree step for ORDER BY counts; one for GROUP BY or
    // DISTINCT does not.
    Statement plan = db.prepare(u"EXPLAIN QUERY PLAN "_s + select);
    const int detail = plan.columnCount() - 1;
    while (plan.step()) {
        const QString step = plan.toText(detail);
        if (step.contains(u"TEMP B-TREE"_s) && step.contains(u"ORDER BY"_s))
            return true;
    }
    return false;
}

SettingRestore SqlCipherDialect::enlargeSortCache(Database &db, qint64 kib) const
{
    // A negative cache_size is in KiB, a positive one in pages.
    const qint64 cacheSize = db.scalarInt(u"PRAGMA cache_size"_s);
    // With cache_size -8000 and kib 4000, the cache is left alone and an empty restore is
    // returned. A positive setting in pages is always replaced.
    if (cacheSize < 0 && -cacheSize >= kib)
        return {};
    db.exec(u"PRAGMA cache_size = -"_s + QString::number(kib));
    // db is captured by reference, so the Database must outlive the returned object. The earlier
    // value is written back exactly, whether pages or KiB.
    return SettingRestore([&db, cacheSize] {
        try {
            db.exec(u"PRAGMA cache_size = "_s + QString::number(cacheSize));
        } catch (const DatabaseError &) {
            // Only the size of the page cache; the connection works as before.
        }
    });
}

void SqlCipherDialect::setBusyTimeout(Database &db, int milliseconds) const
{
    if (db.isOpen())
        sqlite3_busy_timeout(db.handle(), milliseconds);
}

QString SqlCipherDialect::quickCheckFinding(Database &db) const
{
    // The argument 1 stops the check after one problem, so a single row answers: 'ok' or the first
    // finding.
    Statement check = db.prepare(u"PRAGMA quick_check(1)"_s);
    if (!check.step())
        return u"quick_check gave no answer"_s;
    const QString finding = check.toText(0);
    return finding == u"ok" ? QString() : finding;
}

std::optional<SettingRestore> SqlCipherDialect::trySessionLock(Database &, qint64) const
{
    // An engaged optional whose restore holds no action, so releasing it does nothing.
    return SettingRestore{};
}

QString SqlCipherDialect::columnType(ColumnType type) const
{
    switch (type) {
    case ColumnType::Key:
        return u"INTEGER PRIMARY KEY AUTOINCREMENT"_s;
    case ColumnType::Integer:
        return u"INTEGER"_s;
    case ColumnType::Real:
    case ColumnType::Money:
        return u"REAL"_s;
    case ColumnType::Date:
    case ColumnType::Text:
        return u"TEXT"_s;
    case ColumnType::Bytes:
        return u"BLOB"_s;
    }
    return {};
}

bool SqlCipherDialect::tableExists(Database &db, const QString &table) const
{
    // The name is bound, not spliced, and upper() on both sides matches it in any ASCII case.
    return db.hasRow(u"SELECT 1 FROM sqlite_master WHERE type = 'table' AND upper(name) = upper(?)"_s, table);
}

QStringList SqlCipherDialect::columnNames(Database &db, const QString &table) const
{
    // PRAGMA arguments cannot be bound; the name goes in quoted as an identifier instead.
    return db.columnTexts(1, u"PRAGMA table_info("_s + quotedIdentifier(table) + u')');
}

QStringList SqlCipherDialect::indexColumns(Database &db, const QString &index) const
{
    return db.columnTexts(2, u"PRAGMA index_info("_s + quotedIdentifier(index) + u')');
}

QStringList SqlCipherDialect::tableNames(Database &db) const
{
    // The escape makes '_' literal, so only names starting with sqlite_ are left out, while a name
    // like 'sqliteX' is kept.
    return db.columnTexts(
            0, u"SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name"_s);
}

QStringList SqlCipherDialect::amountColumns(Database &db, const QString &table) const
{
    QStringList names;
    Statement info = db.prepare(u"PRAGMA table_info("_s + quotedIdentifier(table) + u')');
    while (info.step()) {
        // SQLite's rule for a column of REAL affinity.
        const QString type = info.toText(2).toUpper();
        // Goes by the declared type text, so 'DOUBLE PRECISION' and 'FLOAT' count, as do the REAL
        // columns that columnType() makes for MONEY.
        if (type.contains(u"REAL"_s) || type.contains(u"FLOA"_s) || type.contains(u"DOUB"_s))
            names << info.toText(1);
    }
    return names;
}

void SqlCipherDialect::restartKeys(Database &, const QString &) const
{
    // An AUTOINCREMENT counter moves past every key inserted by itself.
}

void SqlCipherDialect::refreshStatistics(Database &) const
{
    // The file's plans come from its indexes alone, as they were measured.
}
