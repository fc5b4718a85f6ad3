/*
 * Turns the dialect's portable requests into PostgreSQL. The string builders return SQL fragments
 * or whole statements for callers to splice in or prepare, and placeholders() rewrites ? and LIKE
 * into the server's forms. The methods given a Database run catalog, planner and session-setting
 * queries directly. Session settings and advisory locks are undone through the SettingRestore
 * returned, which holds a reference to the Database and so must not outlive it. Catalog lookups
 * search only current_schema() and match names in any case.
 */
#include "pgdialect.h"

#include "database.h"

using namespace Qt::StringLiterals;

namespace {

// Letters, digits and underscore make up a keyword or identifier, so they decide where a word
// ends.
bool isWordCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

// Whether `word` stands at `at` as a word of its own, in any case.
bool isWordAt(const QString &sql, qsizetype at, QStringView word)
{
    // mid() clips at the end of the text, so a word running past it compares shorter and fails.
    if (QStringView(sql).mid(at, word.size()).compare(word, Qt::CaseInsensitive) != 0)
        return false;
    const qsizetype end = at + word.size();
    // Both neighbours must be non-word characters or the text's edges: in "UNLIKELY" or "ILIKE"
    // the LIKE has a letter beside it and is left alone.
    return (at == 0 || !isWordCharacter(sql.at(at - 1))) && (end >= sql.size() || !isWordCharacter(sql.at(end)));
}

} // namespace

QString PgDialect::createPinyinCollation()
{
    // IF NOT EXISTS lets the schema step run again on a database that already has the collation.
    return u"CREATE COLLATION IF NOT EXISTS %1 (provider = icu, locale = 'zh-u-co-pinyin-kn')"_s.arg(PinyinCollation);
}

QString PgDialect::placeholders(const QString &sql) const
{
    // `?` outside quoted text and comments becomes $1, $2, …, and LIKE the server's match that takes
    // letters in either case, as SQLite's does.
    QString text;
    text.reserve(sql.size() + 16);
    // Counts the ? replaced so far: "a LIKE ? AND b = ?" becomes "a ILIKE $1 AND b = $2".
    int parameter = 0;
    QChar quote;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        // Inside quotes every character is copied as is, ? and LIKE included; a doubled quote
        // closes and at once reopens, so 'it''s' stays one quoted run.
        if (!quote.isNull()) {
            text += c;
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u'-' && sql.mid(i, 2) == u"--") {
            const qsizetype end = sql.indexOf(u'\n', i);
            const qsizetype stop = end < 0 ? sql.size() : end;
            text += sql.mid(i, stop - i);
            i = stop - 1;
            continue;
        } else if (c == u'?') {
            text += u'$' + QString::number(++parameter);
            continue;
        } else if (isWordAt(sql, i, u"LIKE")) {
            text += u"ILIKE"_s;
            // With the loop's own ++i, i moves past all four letters of the original word.
            i += 3;
            continue;
        }
        text += c;
    }
    return text;
}

QString PgDialect::name(const QString &name) const
{
    return plainOrQuotedName(name);
}

QString PgDialect::daysBetween(const QString &from, const QString &to) const
{
    // %1 is `to`, so a later `to` gives a positive count; the epoch seconds of the difference are
    // divided by a day's 86400 and rounded, so 30 hours gives 1.25 and then 1.
    return u"CAST(ROUND(EXTRACT(EPOCH FROM (CAST(%1 AS timestamp) - CAST(%2 AS timestamp))) / 86400) AS bigint)"_s
            .arg(to, from);
}

QString PgDialect::addDays(const QString &date, const QString &days) const
{
    // The day count is cast to integer before it scales the one-day interval, so a text or bigint
    // argument works as well.
    return u"(CAST(%1 AS timestamp) + CAST(%2 AS integer) * INTERVAL '1 day')"_s.arg(date, days);
}

QString PgDialect::datePart(DatePart part, const QString &date) const
{
    // Any part other than Year or Month takes the day.
    const QString field = part == DatePart::Year ? u"YEAR"_s : part == DatePart::Month ? u"MONTH"_s : u"DAY"_s;
    return u"CAST(EXTRACT(%1 FROM CAST(%2 AS timestamp)) AS integer)"_s.arg(field, date);
}

QString PgDialect::formatDate(const QString &date, DateFormat format) const
{
    // DateFormat::Day yields year-month-day; any other format yields year-month.
    return u"to_char(CAST(%1 AS timestamp), '%2')"_s.arg(date, format == DateFormat::Day ? u"YYYY-MM-DD"_s : u"YYYY-MM"_s);
}

QString PgDialect::dateIsEmpty(const QString &date) const
{
    return u"(%1 IS NULL)"_s.arg(date);
}

QString PgDialect::dateIsSet(const QString &date) const
{
    return u"(%1 IS NOT NULL)"_s.arg(date);
}

// width_bucket returns how many entries of the bound array are at or before the column's date, 0
// when the date precedes them all; a date between the second and third entry gives 2. The array
// must be in ascending order and comes as text from dateListValue through the ?.
QString PgDialect::datesOnOrBefore(const QString &column) const
{
    // A binary search in the array, where a chain of comparisons would be evaluated step by step.
    return u"width_bucket(%1, CAST(? AS timestamp[]))"_s.arg(column);
}

QString PgDialect::dateListValue(const QStringList &dates) const
{
    // An array literal such as {a,b,c}, with the dates unquoted, which the ? in datesOnOrBefore
    // casts to timestamp[].
    return u'{' + dates.join(u',') + u'}';
}

QString PgDialect::moneyUnits(const QString &amount) const
{
    // numeric(19,4) keeps four decimals, so multiplying by 10000 gives a whole count: 12.3456
    // becomes 123456.
    return u"CAST(ROUND(CAST(%1 AS numeric) * 10000) AS bigint)"_s.arg(amount);
}

QString PgDialect::exactSumParts(const QString &amount) const
{
    // Amounts are exact decimals here: summed as they are, the units are taken once, of the sum.
    const QString units = u"ROUND(SUM(CAST(%1 AS numeric)) * 10000)"_s.arg(amount);
    // The two expressions share one rounded sum, split so that units = quotient * SplitUnits +
    // remainder.
    const QString split = QString::number(SplitUnits);
    return u"div(%1, %2), mod(%1, %2)"_s.arg(units, split);
}

QString PgDialect::sortTerm(const QString &expression, bool ascending) const
{
    // Nulls come first when ascending and last when descending, so either way they sort as if
    // smaller than every value.
    return expression + (ascending ? u" ASC NULLS FIRST"_s : u" DESC NULLS LAST"_s);
}

QString PgDialect::pinyinOrder() const
{
    // The leading space lets this be appended straight after a sort expression.
    return u" COLLATE "_s + PinyinCollation;
}

QString PgDialect::temporaryTable(const QString &table) const
{
    // pg_temp names the session's own temporary schema, so a permanent table of the same name is
    // never taken instead.
    return u"pg_temp."_s + table;
}

QStringList PgDialect::createTemporaryTable(const QString &table, const QString &columns) const
{
    // Two statements to run in order; the drop clears a table left from earlier in the session,
    // since temporary tables last until the session ends.
    return {u"DROP TABLE IF EXISTS pg_temp."_s + table,
            u"CREATE TEMP TABLE %1 (%2)"_s.arg(table, columnDefinitions(columns))};
}

QString PgDialect::upsert(const QString &table, const QStringList &columns, const QStringList &keyColumns) const
{
    QStringList names;
    QStringList updates;
    QStringList keys;
    for (const QString &column : columns) {
        names << name(column);
        // Key columns, matched in any case, stay out of the update list because they form the
        // conflict target.
        if (!keyColumns.contains(column, Qt::CaseInsensitive))
            updates << name(column) + u" = EXCLUDED."_s + name(column);
    }
    for (const QString &key : keyColumns)
        keys << name(key);
    // Columns (id, name) with key id give INSERT INTO t (id, name) VALUES (?, ?) ON CONFLICT (id)
    // DO UPDATE SET name = EXCLUDED.name; when every column is a key nothing is left to set, and
    // DO NOTHING is used.
    return u"INSERT INTO "_s + name(table) + u" ("_s + names.join(u", "_s) + u") VALUES ("_s
            + QStringList(columns.size(), u"?"_s).join(u", "_s) + u") ON CONFLICT ("_s + keys.join(u", "_s)
            + (updates.isEmpty() ? u") DO NOTHING"_s : u") DO UPDATE SET "_s + updates.join(u", "_s));
}

QString PgDialect::returningKey(const QString &keyColumn) const
{
    // Appended to an INSERT so that the new row's key comes back as a result row.
    return u" RETURNING "_s + keyColumn;
}

QString PgDialect::unmergedSubquery(const QString &select) const
{
    // The planner never pulls up a subquery with an OFFSET.
    return select + u" OFFSET 0"_s;
}

QString PgDialect::lockRows(const QString &table, const QString &keyColumn, int count) const
{
    QStringList keys;
    // One ? per key: a count of 3 gives IN (?, ?, ?).
    for (int at = 0; at < count; ++at)
        keys << u"?"_s;
    const QString key = name(keyColumn);
    // Rows are locked as the sort hands them over, so two commands lock shared rows in the same order.
    return u"SELECT %1 FROM %2 WHERE %1 IN (%3) ORDER BY %1 FOR UPDATE"_s.arg(key, name(table), keys.join(u", "_s));
}

QString PgDialect::notification() const
{
    // pg_notify takes the channel and then the payload; listeners receive it when the sending
    // transaction commits.
    return u"SELECT pg_notify(?, ?)"_s;
}

qint64 PgDialect::lastInsertId(Database &db) const
{
    // lastval() is the value this session's latest nextval handed out, so this must follow an
    // insert that drew a generated key on the same connection.
    return db.scalarInt(u"SELECT lastval()"_s);
}

bool PgDialect::sortsForOrderBy(Database &db, const QString &select) const
{
    Statement plan = db.prepare(u"EXPLAIN "_s + select);
    // EXPLAIN returns the plan as one line of text per row; a Sort Key line anywhere means the
    // plan contains a Sort node, so no index delivers the order.
    while (plan.step()) {
        if (plan.toText(0).contains(u"Sort Key"_s))
            return true;
    }
    return false;
}

SettingRestore PgDialect::enlargeSortCache(Database &db, qint64 kib) const
{
    Statement current = db.prepare(u"SELECT current_setting('work_mem')"_s);
    // The session's value before the change, which the restorer sets back.
    const QString workMem = current.step() ? current.toText(0) : QString();
    // kib becomes setting text such as 65536kB; false makes the change last for the session rather
    // than only the transaction.
    db.prepare(u"SELECT set_config('work_mem', ?, false)"_s).bindAll(QString::number(kib) + u"kB"_s).run();
    // The lambda captures db by reference, so the restorer must run before db is destroyed.
    return SettingRestore([&db, workMem] {
        try {
            db.prepare(u"SELECT set_config('work_mem', ?, false)"_s).bindAll(workMem).run();
        } catch (const DatabaseError &) {
            // Only the memory of a sort; the connection works as before.
        }
    });
}

void PgDialect::setBusyTimeout(Database &db, int milliseconds) const
{
    // lock_timeout reads a plain number as milliseconds; on a closed database nothing is set.
    if (db.isOpen())
        db.prepare(u"SELECT set_config('lock_timeout', ?, false)"_s).bindAll(QString::number(milliseconds)).run();
}

QString PgDialect::quickCheckFinding(Database &) const
{
    return {}; // the server keeps its own files sound
}

std::optional<SettingRestore> PgDialect::trySessionLock(Database &db, qint64 key) const
{
    // pg_try_advisory_lock answers at once instead of waiting; 0 means another session holds the
    // key, and then no restorer is returned.
    if (db.scalarInt(u"SELECT CASE WHEN pg_try_advisory_lock(?) THEN 1 ELSE 0 END"_s, key) == 0)
        return std::nullopt;
    return SettingRestore([&db, key] {
        // A connection closed or lost meanwhile has let go of it with the session.
        if (!db.isOpen())
            return;
        try {
            // Session-level advisory locks stack, so each successful take is released by exactly
            // one unlock; a failure here is dropped.
            db.scalarInt(u"SELECT CASE WHEN pg_advisory_unlock(?) THEN 1 ELSE 0 END"_s, key);
        } catch (const DatabaseError &) {
        }
    });
}

QString PgDialect::columnType(ColumnType type) const
{
    switch (type) {
    case ColumnType::Key:
        // BY DEFAULT: a copy from another database keeps its keys.
        return u"bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY"_s;
    case ColumnType::Integer:
        return u"bigint"_s;
    case ColumnType::Real:
        return u"double precision"_s;
    case ColumnType::Money:
        // Four decimals, matching the factor of 10000 used in moneyUnits and exactSumParts.
        return u"numeric(19,4)"_s;
    case ColumnType::Date:
        return u"timestamp"_s;
    case ColumnType::Text:
        return u"text"_s;
    case ColumnType::Bytes:
        return u"bytea"_s;
    }
    // Reached only for a value outside the listed cases, and gives an empty type.
    return {};
}

bool PgDialect::tableExists(Database &db, const QString &table) const
{
    // lower() on both sides matches names in any case, since the server folds unquoted names to
    // lower case; only current_schema() is searched, so pg_temp tables are not found.
    return db.hasRow(u"SELECT 1 FROM information_schema.tables WHERE table_schema = current_schema()"
                     " AND lower(table_name) = lower(?)"_s,
                     table);
}

QStringList PgDialect::columnNames(Database &db, const QString &table) const
{
    // ordinal_position returns the columns in their declared order.
    return db.columnTexts(0, u"SELECT column_name FROM information_schema.columns WHERE table_schema = current_schema()"
            " AND lower(table_name) = lower(?) ORDER BY ordinal_position"_s,
            table);
}

QStringList PgDialect::indexColumns(Database &db, const QString &index) const
{
    // indkey is cast to an array and unnested WITH ORDINALITY so the columns keep their order in
    // the index; an expression entry has attnum 0, matches no attribute and drops out.
    return db.columnTexts(0, u"SELECT a.attname FROM pg_index i JOIN pg_class c ON c.oid = i.indexrelid"
            " JOIN pg_namespace n ON n.oid = c.relnamespace AND n.nspname = current_schema()"
            " CROSS JOIN LATERAL unnest(CAST(i.indkey AS int2[])) WITH ORDINALITY AS k(attnum, position)"
            " JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = k.attnum"
            " WHERE lower(c.relname) = lower(?) ORDER BY k.position"_s,
            index);
}

QString PgDialect::sortIndexColumn(const QString &column) const
{
    // NULLS FIRST matches sortTerm's ascending order, so the index can serve that sort.
    return column + u" NULLS FIRST"_s;
}

// Checks only the index's first column, through indoption[0].
bool PgDialect::sortsLikeSortTerm(Database &db, const QString &index) const
{
    // indoption's bit 2 is NULLS FIRST.
    return db.hasRow(u"SELECT 1 FROM pg_index i JOIN pg_class c ON c.oid = i.indexrelid"
                     " JOIN pg_namespace n ON n.oid = c.relnamespace AND n.nspname = current_schema()"
                     " WHERE lower(c.relname) = lower(?) AND (CAST(i.indoption[0] AS integer) & 2) <> 0"_s,
                     index);
}

QStringList PgDialect::tableNames(Database &db) const
{
    // BASE TABLE leaves views out; the names come sorted.
    return db.columnTexts(0, u"SELECT table_name FROM information_schema.tables WHERE table_schema = current_schema()"
            " AND table_type = 'BASE TABLE' ORDER BY table_name"_s);
}

QStringList PgDialect::amountColumns(Database &db, const QString &table) const
{
    // numeric and both floating-point types count as amount columns.
    return db.columnTexts(0, u"SELECT column_name FROM information_schema.columns WHERE table_schema = current_schema()"
            " AND lower(table_name) = lower(?) AND data_type IN ('numeric', 'double precision', 'real')"
            " ORDER BY ordinal_position"_s,
            table);
}

void PgDialect::restartKeys(Database &db, const QString &table) const
{
    Statement identities = db.prepare(u"SELECT table_name, column_name FROM information_schema.columns WHERE"
                                      " table_schema = current_schema() AND lower(table_name) = lower(?)"
                                      " AND is_identity = 'YES'"_s);
    identities.bindAll(table);
    QList<std::pair<QString, QString>> keys;
    // The identity columns are read to the end before any restart statement runs on the
    // connection.
    while (identities.step())
        keys.append({identities.toText(0), identities.toText(1)});
    for (const auto &[stored, key] : std::as_const(keys)) {
        // The next key is one past the highest (1 in an empty table); rows copied in kept their own.
        Statement restart = db.prepare(u"SELECT setval(pg_get_serial_sequence(?, ?), COALESCE((SELECT MAX("_s + name(key)
                                       + u") FROM "_s + name(stored) + u"), 0) + 1, false)"_s);
        // pg_get_serial_sequence takes the table as written in SQL, hence name(), and the bare
        // column name; setval with false makes the next key exactly the value given, so a highest
        // key of 41 gives 42.
        restart.bindAll(name(stored), key);
        restart.step();
    }
}

// VACUUM cannot run inside a transaction block, so this must be called outside one.
void PgDialect::refreshStatistics(Database &db) const
{
    // VACUUM marks the pages all-visible, which index-only scans need to leave the table unread.
    db.exec(u"VACUUM (ANALYZE)"_s);
}
