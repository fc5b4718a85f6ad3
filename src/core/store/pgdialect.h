/*
 * Declares PostgreSQL's answer to each Dialect request. There are two kinds: builders that return
 * SQL text for callers to splice in or prepare, and methods given a Database that query the
 * server's catalogs, planner or session settings. Statements built with ? must pass through
 * placeholders() before they reach the server, which numbers the parameters as $1, $2 and so on.
 */
#pragma once

#include "dialect.h"

// A PostgreSQL 15 server.
class PgDialect final : public Dialect
{
public:
    // The ICU collation the schema creates for pinyin order (numbers in a text by their value).
    static inline const QString PinyinCollation = QStringLiteral("lumo_pinyin");
    // Returns the statement text for the schema to run; nothing is applied here.
    static QString createPinyinCollation();

    // A ? inside quoted text or a -- comment is left as it is.
    QString placeholders(const QString &sql) const override;
    QString name(const QString &name) const override;
    QString daysBetween(const QString &from, const QString &to) const override;
    QString addDays(const QString &date, const QString &days) const override;
    QString datePart(DatePart part, const QString &date) const override;
    QString formatDate(const QString &date, DateFormat format) const override;
    QString dateIsEmpty(const QString &date) const override;
    QString dateIsSet(const QString &date) const override;
    // Pairs with dateListValue, whose array text fills this fragment's ?.
    QString datesOnOrBefore(const QString &column) const override;
    QString dateListValue(const QStringList &dates) const override;
    QString moneyUnits(const QString &amount) const override;
    QString exactSumParts(const QString &amount) const override;
    QString sortTerm(const QString &expression, bool ascending) const override;
    QString pinyinOrder() const override;
    QString temporaryTable(const QString &table) const override;
    QStringList createTemporaryTable(const QString &table, const QString &columns) const override;
    QString upsert(const QString &table, const QStringList &columns, const QStringList &keyColumns) const override;
    QString returningKey(const QString &keyColumn) const override;
    QString unmergedSubquery(const QString &select) const override;
    QString lockRows(const QString &table, const QString &keyColumn, int count) const override;
    QString notification() const override;
    bool sortsKeysInMemory() const override { return false; }
    bool prefersGroupedSums() const override { return true; }
    qint64 lastInsertId(Database &db) const override;
    bool sortsForOrderBy(Database &db, const QString &select) const override;
    // The returned restorer puts work_mem back to its earlier value.
    SettingRestore enlargeSortCache(Database &db, qint64 kib) const override;
    void setBusyTimeout(Database &db, int milliseconds) const override;
    QString quickCheckFinding(Database &db) const override;
    // Gives nullopt when another session already holds the key.
    std::optional<SettingRestore> trySessionLock(Database &db, qint64 key) const override;
    QString columnType(ColumnType type) const override;
    bool tableExists(Database &db, const QString &table) const override;
    QStringList columnNames(Database &db, const QString &table) const override;
    QStringList indexColumns(Database &db, const QString &index) const override;
    QString sortIndexColumn(const QString &column) const override;
    bool sortsLikeSortTerm(Database &db, const QString &index) const override;
    QStringList tableNames(Database &db) const override;
    QStringList amountColumns(Database &db, const QString &table) const override;
    void restartKeys(Database &db, const QString &table) const override;
    void refreshStatistics(Database &db) const override;
};
