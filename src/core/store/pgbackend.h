#pragma once

#include "backend.h"

#include <QHash>

#include <functional>
#include <vector>

struct pg_conn;
struct pg_result;

class PgStatement;

// A connection to a PostgreSQL server through libpq. Statements are prepared once per connection
// and text; values travel as text (bytes as binary) and the server infers their types.
class PgConnection final : public ConnectionBackend
{
public:
    // Throws DatabaseError naming the host and the cause, or ServerPasswordRequired.
    PgConnection(const QString &uri, const QString &password);
    ~PgConnection() override;

    static QString uriWithoutPassword(const QString &uri);

    void exec(const QString &sql) override;
    void execDeferred(const QString &sql) override;
    std::unique_ptr<StatementBackend> prepare(const QString &sql) override;
    int changes() const override { return m_changes; }
    bool inTransaction() const override;
    bool isReadOnly() const override { return false; }
    QString beginOutermost(Transaction::Lock lock) override;
    bool renew() override;
    std::function<void()> interrupter() const override;
    void listen(const QString &channel) override;
    QStringList takeNotifications(const QString &channel) override;
    int socket() const override;

    struct Prepared
    {
        QByteArray name;
        int parameters = 0;
        std::shared_ptr<const pg_result> description; // the result's columns, before it runs
    };
    // The statement prepared for this text on this connection, preparing it the first time.
    Prepared prepared(const QByteArray &text);
    // Runs a prepared statement; the result has succeeded. Throws the typed failure otherwise.
    pg_result *run(const Prepared &statement, const QList<QByteArray> &values, const QList<int> &formats);
    // Sends a prepared statement without waiting for its answer (inside a transaction only); the
    // answers are read before the connection next waits for one, and the first failure thrown then.
    // A `reader` gets its rows then (or none, after a failure).
    void send(const Prepared &statement, const QList<QByteArray> &values, const QList<int> &formats,
              PgStatement *reader = nullptr);
    // Reads the answers to the statements sent; with `report`, throws the first failure among them.
    void settleSent(bool report = true);
    // The reader no longer waits for the rows it was sent for.
    void forgetReader(PgStatement *reader);

private:
    void startSession();
    [[noreturn]] void throwFailure(pg_result *result);
    pg_result *checked(pg_result *result);
    void forgetPrepared();
    // Sends with `sendOne` in the pipeline, to be answered at the next settleSent().
    void sendAlong(const std::function<int()> &sendOne, PgStatement *reader);
    struct Parameters;

    pg_conn *m_connection = nullptr;
    QString m_host; // host:port, as messages name it
    QHash<QByteArray, Prepared> m_prepared;
    int m_preparedCount = 0;
    int m_changes = 0;
    // The statements sent whose answers are still to be read, in order: the reader of each, or null.
    std::vector<PgStatement *> m_sent;
    QStringList m_channels; // listened to, again after a reconnect
};
