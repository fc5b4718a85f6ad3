#pragma once

#include "database.h"

#include <functional>
#include <memory>

// What Database, Statement and Transaction ask of an engine. One pair per engine: the embedded
// encrypted file and the database server. Services never see these; they use Database.

// One prepared statement: bindings, rows, and the values of the current row.
class StatementBackend
{
public:
    virtual ~StatementBackend() = default;

    virtual void bindNull(int index) = 0;
    virtual void bindInt(int index, qint64 value) = 0;
    virtual void bindDouble(int index, double value) = 0;
    virtual void bindMoney(int index, Money value) = 0;
    virtual void bindText(int index, const QString &value) = 0;
    virtual void bindBytes(int index, const QByteArray &value) = 0;

    virtual bool step() = 0;
    virtual void reset() = 0;
    // See Statement::prefetch; an engine without round trips runs the query at the first step.
    virtual void prefetch() {}
    // See Statement::runDeferred; an engine without round trips runs it at once.
    virtual void runDeferred()
    {
        while (step()) {
        }
    }

    virtual int columnCount() const = 0;
    virtual QString columnName(int column) const = 0;
    virtual Statement::StoredType storedType(int column) const = 0;
    virtual QByteArrayView textBytes(int column) const = 0;
    virtual qint64 toInt(int column) const = 0;
    virtual double toDouble(int column) const = 0;
    virtual Money toMoney(int column) const = 0;
    virtual QByteArray toBytes(int column) const = 0;
};

// One open connection.
class ConnectionBackend
{
public:
    virtual ~ConnectionBackend() = default;

    virtual void exec(const QString &sql) = 0;
    // See Database::execDeferred; an engine without round trips runs it at once.
    virtual void execDeferred(const QString &sql) { exec(sql); }
    // `sql` already in the engine's placeholders.
    virtual std::unique_ptr<StatementBackend> prepare(const QString &sql) = 0;
    virtual int changes() const = 0;
    virtual bool inTransaction() const = 0;
    virtual bool isReadOnly() const = 0;
    // The statement that begins the outermost transaction, after whatever the engine does first.
    virtual QString beginOutermost(Transaction::Lock lock) = 0;
    // Outside a transaction: moves to the file now under the name, or connects again after the
    // connection was lost. True when it did.
    virtual bool renew() = 0;

    // Stops the statement running on this connection, called from any thread while it is open.
    virtual std::function<void()> interrupter() const = 0;

    // Notifications from other connections; the file has none.
    virtual void listen(const QString &) {}
    virtual QStringList takeNotifications(const QString &) { return {}; }
    virtual int socket() const { return -1; }
};
