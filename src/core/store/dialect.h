#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

class Database;

// Undoes a change to a connection's settings when it goes out of scope.
class SettingRestore
{
public:
    SettingRestore() = default;
    explicit SettingRestore(std::function<void()> restore) : m_restore(std::move(restore)) {}
    SettingRestore(SettingRestore &&other) noexcept : m_restore(std::exchange(other.m_restore, nullptr)) {}
    SettingRestore &operator=(SettingRestore &&) = delete;
    SettingRestore(const SettingRestore &) = delete;
    SettingRestore &operator=(const SettingRestore &) = delete;
    ~SettingRestore();

private:
    std::function<void()> m_restore;
};

// What differs between database engines. Services write portable SQL: `?` for every value, names
// unquoted, COALESCE, CASE; for everything else they ask the connection's dialect (`db.dialect()`), so
// the same services run on any engine that has one. Expressions are SQL texts the caller composes
// (column names, `?`), never values.
class Dialect
{
public:
    virtual ~Dialect() = default;

    // --- statement text ---

    // The text the engine runs for a statement written with `?` placeholders. Services write LIKE for
    // SQLite's match, which takes ASCII letters in either case; an engine whose LIKE does not gets its own.
    virtual QString placeholders(const QString &sql) const = 0;
    // A table or column name as it goes into a statement: as it is where the engine reads it so,
    // quoted where it is not a plain name.
    virtual QString name(const QString &name) const = 0;

    // Whole days from one date (or date-and-time) to another, as an integer.
    virtual QString daysBetween(const QString &from, const QString &to) const = 0;
    // A date moved by a number of days, as a stored date text ("yyyy-MM-dd HH:mm:ss").
    virtual QString addDays(const QString &date, const QString &days) const = 0;
    enum class DatePart { Year, Month, Day };
    // A part of a date as an integer.
    virtual QString datePart(DatePart part, const QString &date) const = 0;
    enum class DateFormat { Day, Month }; // "yyyy-MM-dd", "yyyy-MM"
    virtual QString formatDate(const QString &date, DateFormat format) const = 0;

    // Whether a stored date is empty, or set. The file may hold an empty text for no date, a server
    // only NULL.
    virtual QString dateIsEmpty(const QString &date) const = 0;
    virtual QString dateIsSet(const QString &date) const = 0;
    // How many days of an ascending list ("yyyy-MM-dd") lie on or before the date in `column`: the
    // position of the period holding it among periods that start on those days. The list is bound
    // to the expression's one parameter as dateListValue() makes it.
    virtual QString datesOnOrBefore(const QString &column) const = 0;
    virtual QString dateListValue(const QStringList &dates) const = 0;

    // An amount as a 64-bit integer of 1/10,000 (NULL stays NULL): sums and comparisons of it are
    // exact, whatever type holds the amount.
    virtual QString moneyUnits(const QString &amount) const = 0;
    // The exact sum of an amount column in 1/10,000 (Money::fromUnits reads it), an empty one as 0.
    QString exactSum(const QString &amount) const;
    // The same sum of an amount (empty ones left out, NULL when none is summed) as two integer
    // columns, `high, low`, each read exactly whatever the sum: it is high * SplitUnits + low, so that
    // a total beyond 64 bits is seen and none above 2^53 loses a unit through a double.
    static constexpr qint64 SplitUnits = qint64(1) << 32;
    virtual QString exactSumParts(const QString &amount) const;
    // The sum those two columns hold; none when it is beyond 64 bits.
    static std::optional<qint64> joinSumParts(qint64 high, qint64 low);
    // An ORDER BY term in which NULL comes first ascending and last descending, as the lowest value.
    virtual QString sortTerm(const QString &expression, bool ascending) const = 0;
    // What follows a text expression to compare it in pinyin order (李娜 before 张三, 卡2 before 卡10).
    virtual QString pinyinOrder() const = 0;

    // Temporary tables live until the connection closes and only it sees them.
    virtual QString temporaryTable(const QString &table) const = 0;
    // The statements that (re)create one, `columns` as in CREATE TABLE.
    virtual QStringList createTemporaryTable(const QString &table, const QString &columns) const = 0;
    // Inserts a row, or replaces the one with the same key columns; names as they are (see name()).
    virtual QString upsert(const QString &table, const QStringList &columns, const QStringList &keyColumns) const = 0;
    // What follows an INSERT so that Database::insertedKey() gives the new row's key.
    virtual QString returningKey(const QString &keyColumn) const = 0;
    // A subquery the planner runs as written instead of merging it into the query around it.
    virtual QString unmergedSubquery(const QString &select) const = 0;
    // A SELECT that locks the rows of `table` whose `keyColumn` is one of `count` bound keys, in key
    // order, until the transaction ends, so writers on the same rows queue instead of mixing their
    // work; empty where the engine already lets one writer at a time in.
    virtual QString lockRows(const QString &table, const QString &keyColumn, int count) const = 0;
    // A statement that tells every listening connection `channel` the text bound second, once the
    // transaction it runs in commits; empty where no other connection can listen.
    virtual QString notification() const = 0;

    // --- capabilities ---

    // Whether the list engine may read a list's keys unordered and sort them in memory in the
    // engine's own order of values (NULL, numbers, texts); without it the list is sorted by SQL.
    virtual bool sortsKeysInMemory() const = 0;
    // Whether a figure over many rows (a statement period's sums) is better summed and grouped by the
    // engine than read row by row: on a server each row read crosses the connection, while the file's
    // engine runs in the process, where reading the rows in index order beats grouping them.
    virtual bool prefersGroupedSums() const = 0;

    // --- the connection ---

    // The key given to the row the connection inserted last.
    virtual qint64 lastInsertId(Database &db) const = 0;
    // Whether this SELECT sorts its rows for its ORDER BY, no index giving that order.
    virtual bool sortsForOrderBy(Database &db, const QString &select) const = 0;
    // A big sort gets a cache that holds it in memory, until the result goes out of scope.
    [[nodiscard]] virtual SettingRestore enlargeSortCache(Database &db, qint64 kib) const = 0;
    // How long a writer waits for another one before it reports the database busy.
    virtual void setBusyTimeout(Database &db, int milliseconds) const = 0;
    // A quick look at the database's structure: empty when nothing is damaged, else what is.
    virtual QString quickCheckFinding(Database &db) const = 0;
    // Holds the lock named `key` for this connection until the result goes out of scope, so that
    // one connection at a time does some long work; nothing when another connection holds it.
    // Always granted where one program at a time writes.
    [[nodiscard]] virtual std::optional<SettingRestore> trySessionLock(Database &db, qint64 key) const = 0;

    // --- the schema (names matched case-insensitively) ---

    // The program's own column types: tables are declared once with these words (KEY, INTEGER, REAL,
    // MONEY, DATE, TEXT, BYTES after each column's name) and made in the engine's types.
    enum class ColumnType { Key, Integer, Real, Money, Date, Text, Bytes };
    virtual QString columnType(ColumnType type) const = 0;
    // A column list ("CardID KEY, Overdraft MONEY, …") in this engine's types.
    QString columnDefinitions(const QString &declared) const;

    virtual bool tableExists(Database &db, const QString &table) const = 0;
    virtual QStringList columnNames(Database &db, const QString &table) const = 0;
    // Empty when there is no such index.
    virtual QStringList indexColumns(Database &db, const QString &index) const = 0;
    // An index column kept in sortTerm's order (NULL first), so that a list sorted by the column
    // reads the index in order, either way; and whether an index's first column is kept so.
    virtual QString sortIndexColumn(const QString &column) const = 0;
    virtual bool sortsLikeSortTerm(Database &db, const QString &index) const = 0;

    // --- whole-database copies ---

    // The database's own tables (none of the engine's), by name.
    virtual QStringList tableNames(Database &db) const = 0;
    // The table's columns that hold amounts and rates (REAL on the file, NUMERIC on the server).
    virtual QStringList amountColumns(Database &db, const QString &table) const = 0;
    // After rows came in with their own keys: the table's generated keys continue after the highest.
    virtual void restartKeys(Database &db, const QString &table) const = 0;
    // After a whole database came in and was committed: the engine learns the tables' sizes, so that
    // its first plans over them are not those of empty tables, and marks the new rows as seen by all,
    // so that its first reads take them from the indexes alone. Runs outside a transaction.
    virtual void refreshStatistics(Database &db) const = 0;

protected:
    // As it is when it is a plain name and no reserved word, else quoted.
    static QString plainOrQuotedName(const QString &name);
};

// The embedded encrypted file: SQLCipher 3.4 (SQLite 3.15).
class SqlCipherDialect final : public Dialect
{
public:
    QString placeholders(const QString &sql) const override;
    QString name(const QString &name) const override;
    QString daysBetween(const QString &from, const QString &to) const override;
    QString addDays(const QString &date, const QString &days) const override;
    QString datePart(DatePart part, const QString &date) const override;
    QString formatDate(const QString &date, DateFormat format) const override;
    QString dateIsEmpty(const QString &date) const override;
    QString dateIsSet(const QString &date) const override;
    QString datesOnOrBefore(const QString &column) const override;
    QString dateListValue(const QStringList &dates) const override;
    QString moneyUnits(const QString &amount) const override;
    QString sortTerm(const QString &expression, bool ascending) const override;
    QString pinyinOrder() const override;
    QString temporaryTable(const QString &table) const override;
    QStringList createTemporaryTable(const QString &table, const QString &columns) const override;
    QString upsert(const QString &table, const QStringList &columns, const QStringList &keyColumns) const override;
    QString returningKey(const QString &keyColumn) const override;
    QString unmergedSubquery(const QString &select) const override;
    QString lockRows(const QString &table, const QString &keyColumn, int count) const override;
    QString notification() const override;
    bool sortsKeysInMemory() const override { return true; }
    bool prefersGroupedSums() const override { return false; }
    qint64 lastInsertId(Database &db) const override;
    bool sortsForOrderBy(Database &db, const QString &select) const override;
    SettingRestore enlargeSortCache(Database &db, qint64 kib) const override;
    void setBusyTimeout(Database &db, int milliseconds) const override;
    QString quickCheckFinding(Database &db) const override;
    std::optional<SettingRestore> trySessionLock(Database &db, qint64 key) const override;
    QString columnType(ColumnType type) const override;
    bool tableExists(Database &db, const QString &table) const override;
    QStringList columnNames(Database &db, const QString &table) const override;
    QStringList indexColumns(Database &db, const QString &index) const override;
    QString sortIndexColumn(const QString &column) const override { return column; }
    bool sortsLikeSortTerm(Database &, const QString &) const override { return true; }

    QStringList tableNames(Database &db) const override;
    QStringList amountColumns(Database &db, const QString &table) const override;
    void restartKeys(Database &db, const QString &table) const override;
    void refreshStatistics(Database &db) const override;
};
