/*
 * Describes three lookup tables (banks, currencies, card swipers) and edits them generically. Each
 * static list holds a table name, its key column, the editable text columns, and per-column width
 * limits and captions that line up by index. The other methods build their SQL from these names.
 * Inserts and updates first pass a length check, then run in their own transaction.
 */
#include "codelists.h"

#include "store/database.h"
#include "store/inputchecks.h"

using namespace Qt::StringLiterals;

const CodeList &CodeList::banks()
{
    // Arguments go in order: table, key column, columns, widths, captions; index i of each of the
    // last three describes the same column.
    static const CodeList list { u"BankInfo"_s, u"BankID"_s, { u"BankName"_s }, { 120 }, { u"银行名称"_s } };
    return list;
}

const CodeList &CodeList::currencies()
{
    static const CodeList list { u"MoneyType"_s, u"MoneyTypeID"_s, { u"MoneyTypeName"_s, u"Remark"_s },
        { InputChecks::TitleLength, InputChecks::RemarkLength }, { u"币种名称"_s, u"备注"_s } };
    return list;
}

const CodeList &CodeList::swipers()
{
    static const CodeList list { u"SwingCardMan"_s, u"ManID"_s, { u"ManName"_s }, { InputChecks::NameLength },
        { u"刷卡人"_s } };
    return list;
}

ListQuery CodeList::listQuery() const
{
    return { u"SELECT * FROM "_s + table, {}, keyColumn };
}

bool CodeList::contains(Database &db, qint64 key) const
{
    return db.hasRow(u"SELECT 1 FROM "_s + table + u" WHERE "_s + keyColumn + u" = ?"_s, key);
}

QStringList CodeList::load(Database &db, qint64 key) const
{
    QStringList values;
    Statement statement
        = db.prepare(u"SELECT "_s + columns.join(u", "_s) + u" FROM "_s + table + u" WHERE "_s + keyColumn + u" = ?"_s);
    statement.bindAll(key);
    // When no row matches, every column still yields an empty string, so the list always has one
    // entry per column.
    const bool found = statement.step();
    for (int i = 0; i < columns.size(); ++i)
        values << (found ? statement.toText(i) : QString());
    return values;
}

std::optional<CodeCheckFailure> CodeList::check(const QStringList &values) const
{
    for (int i = 0; i < columns.size(); ++i) {
        // value(i) gives an empty caption or text, or a zero width, when a list is shorter than
        // columns. The first failing column is reported by its index.
        if (const auto tooLong = InputChecks::textTooLong({ { captions.value(i), values.value(i), widths.value(i) } }))
            return CodeCheckFailure { i, *tooLong };
    }
    return std::nullopt;
}

qint64 CodeList::insert(Database &db, const QStringList &values) const
{
    if (const auto failure = check(values))
        throw Invalid(columns.value(failure->column), failure->message);
    Transaction transaction(db);
    Statement statement = db.prepare(insertSql(table, columns));
    for (int i = 0; i < columns.size(); ++i)
        statement.bind(i + 1, values.value(i));
    statement.run();
    // The new key is read before commit, while the insert's transaction is still open.
    const qint64 key = db.lastInsertId();
    transaction.commit();
    return key;
}

void CodeList::update(Database &db, qint64 key, const QStringList &values) const
{
    if (const auto failure = check(values))
        throw Invalid(columns.value(failure->column), failure->message);
    Transaction transaction(db);
    Statement statement = db.prepare(updateSql(table, columns, keyColumn));
    for (int i = 0; i < columns.size(); ++i)
        statement.bind(i + 1, values.value(i));
    // Placeholders are 1-based, so the key takes the one right after the last column.
    statement.bind(int(columns.size()) + 1, key);
    statement.run();
    transaction.commit();
}

void CodeList::remove(Database &db, qint64 key) const
{
    Transaction transaction(db);
    Statement statement = db.prepare(u"DELETE FROM "_s + table + u" WHERE "_s + keyColumn + u" = ?"_s);
    statement.bindAll(key);
    statement.run();
    transaction.commit();
}
