#pragma once

#include "store/clock.h"
#include "store/database.h"

#include <QStringList>

// Stores one row of a table whose rows carry the day they were added: a new row (key 0) is
// inserted with today's AddDate, an existing one updated by its key. `values` are bound to
// `columns` in order. Returns the row's key.
template<typename... Values>
qint64 storeDatedRow(Database &db, const QString &table, const QString &keyColumn, qint64 key,
                     QStringList columns, Values &&...values)
{
    const bool isNew = key == 0;
    const int next = int(columns.size()) + 1;
    if (isNew)
        columns << QStringLiteral("AddDate");
    Statement store = db.prepare(isNew ? insertSql(table, columns) : updateSql(table, columns, keyColumn));
    store.bindAll(std::forward<Values>(values)...);
    if (isNew)
        store.bind(next, Clock::today());
    else
        store.bind(next, key);
    store.run();
    return isNew ? db.lastInsertId() : key;
}
