#pragma once

#include "database.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <utility>
#include <variant>

enum class FieldKind {
    Stored, // loaded and written by the entity's save
    LoadedOnly, // loaded; another part of the program writes it
    Utf8Blob, // a text kept as UTF-8 bytes in a BLOB column
};

// A table's columns by name, for the check at start that the database has them all.
struct TableDeclaration
{
    QString table;
    QStringList columns; // the key first
};

// Values a save writes beside the record's own: names looked up, figures that start at 0.
using ExtraValues = QList<std::pair<QString, QVariant>>;

// One table's columns declared once: the column, the record's member holding it and its kind. The
// declaration gives the entity service its load, insert and update, so struct, statements and bind
// order cannot drift apart.
template<typename Record>
class RecordMap
{
public:
    using Member = std::variant<QString Record::*, int Record::*, qint64 Record::*, double Record::*, Money Record::*,
                                QDate Record::*, QDateTime Record::*, std::optional<int> Record::*,
                                std::optional<qint64> Record::*, std::optional<double> Record::*,
                                std::optional<Money> Record::*>;
    struct Column
    {
        QString name;
        Member member;
        FieldKind kind = FieldKind::Stored;
    };

    RecordMap(QString table, QString keyColumn, qint64 Record::*key, QList<Column> columns)
        : m_table(std::move(table)), m_keyColumn(std::move(keyColumn)), m_key(key), m_columns(std::move(columns))
    {
    }

    const QString &table() const { return m_table; }
    const QString &keyColumn() const { return m_keyColumn; }
    const QList<Column> &columns() const { return m_columns; }
    qint64 keyOf(const Record &record) const { return record.*m_key; }
    TableDeclaration declaration() const
    {
        QStringList names{m_keyColumn};
        for (const Column &column : m_columns)
            names << column.name;
        return {m_table, names};
    }

    // The row with the key; `goneMessage` is thrown when there is none.
    Record load(Database &db, qint64 key, const QString &goneMessage) const
    {
        std::optional<Record> record = find(db, key);
        if (!record)
            throw NotFound(goneMessage);
        return *record;
    }

    // The row with the key, or nothing when there is none.
    std::optional<Record> find(Database &db, qint64 key) const
    {
        QStringList names;
        for (const Column &column : m_columns)
            names << column.name;
        Statement row = db.prepare(QStringLiteral("SELECT ") + names.join(QStringLiteral(", "))
                                   + QStringLiteral(" FROM ") + m_table + QStringLiteral(" WHERE ") + m_keyColumn
                                   + QStringLiteral(" = ?"));
        row.bindAll(key);
        if (!row.step())
            return std::nullopt;
        Record record;
        record.*m_key = key;
        for (int i = 0; i < m_columns.size(); ++i) {
            const Column &column = m_columns.at(i);
            std::visit([&](auto member) { read(row, i, column.kind, record.*member); }, column.member);
        }
        return record;
    }

    // A new row from the stored columns and `extra`; the record then carries its key.
    void insert(Database &db, Record &record, const ExtraValues &extra = {}) const
    {
        Statement statement = db.prepare(insertSql(m_table, storedNames(extra)));
        bindStored(statement, record, extra);
        statement.run();
        record.*m_key = db.lastInsertId();
    }

    // Rewrites the stored columns and `extra` of the record's row.
    void update(Database &db, const Record &record, const ExtraValues &extra = {}) const
    {
        Statement statement = db.prepare(updateSql(m_table, storedNames(extra), m_keyColumn));
        const int next = bindStored(statement, record, extra);
        statement.bind(next, record.*m_key);
        statement.run();
    }

private:
    QStringList storedNames(const ExtraValues &extra) const
    {
        QStringList names;
        for (const Column &column : m_columns) {
            if (column.kind != FieldKind::LoadedOnly)
                names << column.name;
        }
        for (const auto &value : extra)
            names << value.first;
        return names;
    }

    // Binds in storedNames() order; returns the next position.
    int bindStored(Statement &statement, const Record &record, const ExtraValues &extra) const
    {
        int index = 0;
        for (const Column &column : m_columns) {
            if (column.kind == FieldKind::LoadedOnly)
                continue;
            ++index;
            std::visit(
                    [&](auto member) {
                        if constexpr (std::is_same_v<decltype(member), QString Record::*>) {
                            if (column.kind == FieldKind::Utf8Blob) {
                                statement.bind(index, (record.*member).toUtf8());
                                return;
                            }
                        }
                        statement.bind(index, record.*member);
                    },
                    column.member);
        }
        for (const auto &value : extra)
            statement.bind(++index, value.second);
        return index + 1;
    }

    static void read(const Statement &row, int column, FieldKind kind, QString &target)
    {
        target = kind == FieldKind::Utf8Blob ? QString::fromUtf8(row.toBytes(column)) : row.toText(column);
    }
    static void read(const Statement &row, int column, FieldKind, int &target) { target = int(row.toInt(column)); }
    static void read(const Statement &row, int column, FieldKind, qint64 &target) { target = row.toInt(column); }
    static void read(const Statement &row, int column, FieldKind, double &target) { target = row.toDouble(column); }
    static void read(const Statement &row, int column, FieldKind, Money &target) { target = row.toMoney(column); }
    static void read(const Statement &row, int column, FieldKind, QDate &target) { target = row.toDate(column); }
    static void read(const Statement &row, int column, FieldKind, QDateTime &target)
    {
        target = row.toDateTime(column);
    }
    // An empty value stays apart from 0, for fields the user may leave empty.
    template<typename T>
    static void read(const Statement &row, int column, FieldKind kind, std::optional<T> &target)
    {
        if (row.isNull(column)) {
            target.reset();
            return;
        }
        T value{};
        read(row, column, kind, value);
        target = value;
    }

    QString m_table;
    QString m_keyColumn;
    qint64 Record::*m_key;
    QList<Column> m_columns;
};

// The columns declared for the entities that the database lacks, as "Table.Column"; empty when it
// has them all.
QStringList missingDeclaredColumns(Database &db, const QList<TableDeclaration> &declarations);
