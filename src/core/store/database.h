#pragma once

#include "dialect.h"
#include "money.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringBuilder>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>
#include <stdexcept>
#include <variant>

struct sqlite3;
class ConnectionBackend;
class SqlCipherConnection;
class StatementBackend;

// A failure of the database engine, carrying the engine's own message and, when the engine gave
// one, its primary result code (SQLITE_FULL, SQLITE_BUSY, …; 0 for the program's own checks).
class DatabaseError : public std::runtime_error
{
public:
    explicit DatabaseError(const QString &message, int code = 0);
    QString message() const { return m_message; }
    int code() const { return m_code; }
    // Another connection held the lock past the wait: the same work may succeed later.
    bool fileBusy() const;
    // The connection to the database server broke: the command did not happen; the next one
    // connects again.
    bool connectionLost() const { return m_code == ConnectionLostCode; }
    static constexpr int ConnectionLostCode = 0x1000; // beyond every engine result code

private:
    QString m_message;
    int m_code = 0;
};

// The typed failures below are DatabaseErrors too, so a catch of DatabaseError still takes them all.
// A row a command names is not (or no longer) there.
class NotFound : public DatabaseError
{
public:
    explicit NotFound(const QString &message) : DatabaseError(message) {}
};

// A value the checks refuse; `field` names the column (or option) it was given for.
class Invalid : public DatabaseError
{
public:
    Invalid(const QString &field, const QString &message) : DatabaseError(message), m_field(field) {}
    QString field() const { return m_field; }

private:
    QString m_field;
};

// Another writer holds the file past the wait, or replaced it meanwhile: the same command may
// succeed when tried again.
class Conflict : public DatabaseError
{
public:
    explicit Conflict(const QString &message, int code = BusyCode) : DatabaseError(message, code) {}
    // The server undid the whole transaction (a serialization failure or a deadlock with another
    // seat): the command may run again at once.
    static constexpr int UndoneCode = 0x1001;
    static constexpr int BusyCode = 5; // SQLITE_BUSY
};

// The file is damaged (or not a database this key opens).
class Damaged : public DatabaseError
{
public:
    explicit Damaged(const QString &message, int code = CorruptCode) : DatabaseError(message, code) {}
    static constexpr int CorruptCode = 11; // SQLITE_CORRUPT
};

// Throws the typed failure for an engine result code: Conflict, Damaged, or DatabaseError.
[[noreturn]] void throwForCode(const QString &message, int code);

// The cause of a failure in the user's words (磁盘空间不足, 文件夹不可写, 文件已损坏, 密码错误, …),
// or empty when the code has none.
QString failureCause(int code);
// "<operation>失败：<cause>（<engine text>）" for a failure the user has to act on.
QString describeFailure(const QString &operation, const DatabaseError &error);

inline const QString DatabaseBusyMessage = QStringLiteral("数据库正被其他程序使用，请稍后再试");
// Another program restored, compacted or re-encrypted the file while this command was waiting for it.
inline const QString DatabaseReplacedMessage =
        QStringLiteral("数据库正在维护（文件已被恢复、压缩或更换密码），此操作未执行，请重新执行");

class Statement;

// Where an open connection goes, so that another thread can open a connection of its own to the same
// database: a file under its key, or a server (its password, when one was typed, held in memory only).
struct DatabaseLocation
{
    QString path;
    QByteArray key;
    QString serverUri;
    QString serverPassword;
};

// Statement texts over the program's own table and column names (never user input), with a `?` for
// every value: INSERT binds the columns in order, row after row (see Statement::bindRow), UPDATE
// binds them and then the key.
QString insertSql(const QString &table, const QStringList &columns, int rows = 1);
QString updateSql(const QString &table, const QStringList &columns, const QString &keyColumn);

// The server asked for a password and none was given or found (PGPASSWORD, ~/.pgpass).
class ServerPasswordRequired : public DatabaseError
{
public:
    explicit ServerPasswordRequired(const QString &message) : DatabaseError(message) {}
};

inline const QString NotOnServerMessage = QStringLiteral("此操作只用于本机数据库文件，数据库服务器上不能执行");

// One connection: to the embedded encrypted file (SQLCipher) or to a PostgreSQL server. Everything
// the program stores goes through it; values are always bound as parameters, never joined into the
// statement text.
class Database
{
public:
    Database();
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // A writer waits this long for another process's write to end before it reports the file busy.
    static constexpr int BusyTimeoutMs = 8000;

    // Opens an existing file (or creates it when `create`) and applies the key. Throws DatabaseError.
    void open(const QString &path, const QByteArray &key, bool create = false);
    // Opens an existing file that must not be written (read-only media).
    void openReadOnly(const QString &path, const QByteArray &key);
    // Opens a file only to copy it: it is never written, while files attached to the connection
    // (the copy) can be, also when the file sits on read-only media.
    void openForCopying(const QString &path, const QByteArray &key);
    // Connects to a PostgreSQL database by a libpq connection URI. Without a password libpq looks in
    // PGPASSWORD and ~/.pgpass. Throws DatabaseError naming the host and the cause, or
    // ServerPasswordRequired.
    void openServer(const QString &uri, const QString &password = {});
    bool isServer() const;
    // The URI connected to, without any password in it.
    QString serverUri() const;
    DatabaseLocation location() const;
    // Opens another connection to the database `where` names (see location()).
    void open(const DatabaseLocation &where);
    // The file's last connection to close folds the write-ahead log back into it (see Transaction) and
    // leaves it in rollback-journal form, with no "-wal" and no "-shm": at rest the database is one
    // file, as backups, restores and read-only media expect.
    void close();
    // How long a writer waits for another one (tests shorten it).
    void setBusyTimeout(int milliseconds);
    bool isOpen() const { return m_connection != nullptr; }
    bool isReadOnly() const;
    // The file's; empty on a server.
    QString path() const;
    // Whether a Transaction is open on this connection, so new work joins it.
    bool inTransaction() const { return m_savepointDepth > 0; }
    // A server tells this connection of other connections' commits on each channel it listens on
    // (Dialect::notification() sends them); the file has none.
    void listen(const QString &channel);
    // The texts sent on `channel` by other connections since the last call, without waiting.
    QStringList takeNotifications(const QString &channel);
    // What to watch for the server's messages; -1 on the file.
    int socket() const;
    // The key the file was opened with; copies of it (backups) are written under the same key.
    QByteArray key() const;

    // Holds every write to the file at `path`, on every connection of this process, until released:
    // a statement that would write it is refused with `message`, as Conflict (try again later) or, when
    // `damaged`, as Damaged. Reads, temporary tables and attached copies go on.
    static void holdWrites(const QString &path, const QString &message, bool damaged = false);
    static void releaseWrites(const QString &path);

    // When another program has put a new file under the name (restore, compaction), the connection
    // moves over to it; a server connection that was lost connects again. Never inside a
    // transaction. True when it did.
    bool reopenIfReplaced();
    // How often the connection was made anew so: what other connections announced meanwhile was
    // missed.
    int reconnects() const { return m_reconnects; }
    // Attaches another database file under `schemaName` with its own key (bound, never in the text).
    void attach(const QString &path, const QString &schemaName, const QByteArray &key);
    void detach(const QString &schemaName);

    // Runs one or more statements without parameters or results.
    void exec(const QString &sql);
    // exec() of a statement that returns nothing, sent along inside a transaction like
    // Statement::runDeferred().
    void execDeferred(const QString &sql);
    Statement prepare(const QString &sql);

    // Single-value helpers for lookups: the first column of the first row, or the default.
    template<typename... Args>
    qint64 scalarInt(const QString &sql, Args &&...args);
    template<typename... Args>
    bool hasRow(const QString &sql, Args &&...args);
    // One column of every row, as texts (names read from the engine's catalogue).
    template<typename... Args>
    QStringList columnTexts(int column, const QString &sql, Args &&...args);

    // Everything in SQL that is particular to this engine.
    const Dialect &dialect() const { return *m_dialect; }

    qint64 lastInsertId();
    // Runs an INSERT written with dialect().returningKey(…) and gives the new row's key.
    qint64 insertedKey(Statement &insert);
    int changes() const;

    // Case-insensitive, as the schema's names are matched.
    bool tableExists(const QString &table);
    bool columnExists(const QString &table, const QString &column);
    QStringList columnNames(const QString &table);
    QStringList indexColumns(const QString &index); // empty when there is no such index

    // The file's engine handle; null on a server (and when closed).
    sqlite3 *handle() const;
    // Stops the statement this connection runs, called from any thread while it stays open.
    std::function<void()> interrupter() const;

private:
    friend class Transaction;
    void openFile(const QString &path, const QByteArray &key, int flags);
    // The file's connection; throws NotOnServerMessage on a server.
    SqlCipherConnection &file() const;

    std::unique_ptr<Dialect> m_dialect;
    std::unique_ptr<ConnectionBackend> m_connection;
    SqlCipherConnection *m_file = nullptr; // m_connection when it is the file's
    QString m_serverUri;
    QString m_serverPassword;
    int m_savepointDepth = 0;
    int m_reconnects = 0;
};

// A prepared statement, finalised when it goes out of scope. Typed getters read an empty number as 0,
// an empty text as "" and an empty date as an invalid (no) date.
class Statement
{
public:
    struct Null {};
    using Value = std::variant<Null, qint64, double, QString, QByteArray>;

    Statement(Statement &&other) noexcept;
    Statement &operator=(Statement &&other) noexcept;
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    ~Statement();

    // Binding by 1-based position. Dates are stored as "yyyy-MM-dd HH:mm:ss"; an invalid date, an
    // empty std::optional and Null bind NULL; Money binds its exact value (REAL in the file, the
    // exact decimal on a server).
    Statement &bind(int index, Null);
    Statement &bind(int index, int value);
    Statement &bind(int index, qint64 value);
    Statement &bind(int index, double value);
    Statement &bind(int index, Money value);
    Statement &bind(int index, const QString &value);
    Statement &bind(int index, const char16_t *value) { return bind(index, QString::fromUtf16(value)); }
    Statement &bind(int index, const QByteArray &value);
    Statement &bind(int index, const QDate &value);
    Statement &bind(int index, const QDateTime &value);
    Statement &bind(int index, const QVariant &value);
    Statement &bind(int index, const Value &value);
    template<typename A, typename B>
    Statement &bind(int index, const QStringBuilder<A, B> &value)
    {
        return bind(index, QString(value));
    }
    template<typename T>
    Statement &bind(int index, const std::optional<T> &value)
    {
        return value ? bind(index, *value) : bind(index, Null{});
    }

    template<typename... Args>
    Statement &bindAll(Args &&...args)
    {
        int index = 0;
        (bind(++index, std::forward<Args>(args)), ...);
        return *this;
    }
    // Binds row `row` (from 0) of a statement that inserts several rows of these values each.
    template<typename... Args>
    Statement &bindRow(int row, Args &&...args)
    {
        int index = row * int(sizeof...(Args));
        (bind(++index, std::forward<Args>(args)), ...);
        return *this;
    }

    // Advances to the next row; false when there is none (or the statement wrote and finished).
    bool step();
    // Runs a statement that returns no rows.
    void run();
    // Runs a statement that returns no rows inside a transaction, where a server may send it along
    // with the statements after it instead of waiting for its answer: its failure then shows at the
    // next statement that reads or at the commit, and Database::changes() does not count it.
    void runDeferred();
    // Sends a query inside a transaction so that a server answers it together with the statements
    // sent after it; its rows are read with step() as usual, which waits for the answer then. The
    // file runs it at the first step().
    void prefetch();
    // Makes the statement ready to run again with new bindings.
    void reset();

    int columnCount() const;
    QString columnName(int column) const;
    int columnIndex(const QString &name) const; // -1 when absent; case-insensitive

    bool isNull(int column) const;
    enum class StoredType { Null, Integer, Real, Text, Blob };
    // The kind of value stored in the column of the current row.
    StoredType storedType(int column) const;
    // A text's UTF-8 bytes where the engine holds them, valid until the next step: no copy, no decoding.
    QByteArrayView textBytes(int column) const;
    qint64 toInt(int column) const;
    double toDouble(int column) const;
    Money toMoney(int column) const;
    QString toText(int column) const;
    QByteArray toBytes(int column) const;
    QDate toDate(int column) const;
    QDateTime toDateTime(int column) const;
    QVariant toVariant(int column) const;

    bool isNull(const QString &name) const { return isNull(requireColumn(name)); }
    qint64 toInt(const QString &name) const { return toInt(requireColumn(name)); }
    double toDouble(const QString &name) const { return toDouble(requireColumn(name)); }
    Money toMoney(const QString &name) const { return toMoney(requireColumn(name)); }
    QString toText(const QString &name) const { return toText(requireColumn(name)); }
    QDate toDate(const QString &name) const { return toDate(requireColumn(name)); }
    QDateTime toDateTime(const QString &name) const { return toDateTime(requireColumn(name)); }

    // Reads that keep an empty value apart from 0, for fields the user may leave empty.
    template<typename Integer = qint64>
    std::optional<Integer> toOptionalInt(const QString &name) const
    {
        const int column = requireColumn(name);
        return isNull(column) ? std::nullopt : std::optional<Integer>(static_cast<Integer>(toInt(column)));
    }
    std::optional<Money> toOptionalMoney(const QString &name) const
    {
        const int column = requireColumn(name);
        return isNull(column) ? std::nullopt : std::optional<Money>(toMoney(column));
    }

private:
    friend class Database;
    explicit Statement(std::unique_ptr<StatementBackend> backend);
    int requireColumn(const QString &name) const;

    std::unique_ptr<StatementBackend> m_backend;
};

// One unit of work: rolled back when it is left without commit(), also through an exception. On the
// file the outermost one takes the write lock at once (BEGIN IMMEDIATE), so two processes writing one
// file wait for each other instead of failing half-way; nested ones are savepoints, so an engine call
// inside a command joins the command's transaction.
// Before its first such transaction a connection puts the file into write-ahead-log mode: readers
// (the window, `lumocard`, a program starting) then read the last commit while a long write goes on,
// instead of waiting for it. Opening and reading alone never write the file.
class Transaction
{
public:
    // AtFirstWrite: the outermost one reads under no write lock and takes it only when it first
    // writes; a writer elsewhere then fails that write at once with SQLITE_BUSY, and the caller may
    // run the work again under an AtStart transaction. For work that usually finds nothing to write.
    // KeepJournal: as AtStart, but the file stays in its rollback journal, for work that replaces the
    // file: a log beside it would be played onto whatever file next takes its name.
    // Snapshot: reads only, all of it from one state of the database (as of its first read) while
    // others go on writing; for reading a whole database consistently (copies, backups).
    enum class Lock { AtStart, AtFirstWrite, KeepJournal, Snapshot };
    explicit Transaction(Database &db, Lock lock = Lock::AtStart);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void commit();

private:
    Database &m_db;
    QString m_name;
    bool m_began = false; // BEGIN IMMEDIATE rather than a savepoint
    bool m_done = false;
};

template<typename... Args>
qint64 Database::scalarInt(const QString &sql, Args &&...args)
{
    Statement statement = prepare(sql);
    statement.bindAll(std::forward<Args>(args)...);
    return statement.step() ? statement.toInt(0) : 0;
}

template<typename... Args>
bool Database::hasRow(const QString &sql, Args &&...args)
{
    Statement statement = prepare(sql);
    statement.bindAll(std::forward<Args>(args)...);
    return statement.step();
}

template<typename... Args>
QStringList Database::columnTexts(int column, const QString &sql, Args &&...args)
{
    Statement statement = prepare(sql);
    statement.bindAll(std::forward<Args>(args)...);
    QStringList texts;
    while (statement.step())
        texts << statement.toText(column);
    return texts;
}
