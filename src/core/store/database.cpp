/*
 * Implements Database over two backends. A file open builds a SqlCipherConnection that
 * m_connection owns and m_file aliases, a server open builds a PgConnection, and each swaps in its
 * dialect, so isServer() is a connection without a file. Statement forwards binds and reads to its
 * backend, turning dates, byte arrays, variants and optionals into the few kinds a backend takes.
 * Transaction counts nesting in the Database's savepoint depth: the outermost one on a writable
 * connection begins the engine's transaction, inner ones are savepoints, and each commit or
 * destructor gives its level back. Engine result codes become typed exceptions and user-facing
 * causes.
 */
#include "database.h"

#include "backend.h"
#include "dates.h"
#include "pgbackend.h"
#include "pgdialect.h"
#include "sqlcipherbackend.h"

#include <sqlite3.h>

using namespace Qt::StringLiterals;

DatabaseError::DatabaseError(const QString &message, int code)
    : std::runtime_error(message.toStdString())
    , m_message(message)
    , m_code(code)
{
}

// The header spells these two codes without sqlite3.h; this keeps them equal to the engine's.
static_assert(Conflict::BusyCode == SQLITE_BUSY && Damaged::CorruptCode == SQLITE_CORRUPT);

void throwForCode(const QString &message, int code)
{
    // Only the low byte, the primary code, picks the type, while the exception keeps the whole
    // code: an extended busy code such as 517 (5 | 2 << 8) still throws Conflict. The program's
    // own codes fall to the default, as 0x1000 masks to 0 and 0x1001 to 1.
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        throw Conflict(message, code);
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        throw Damaged(message, code);
    default:
        throw DatabaseError(message, code);
    }
}

bool DatabaseError::fileBusy() const
{
    // Compares the whole code, not its low byte: a plain SQLITE_BUSY (5) counts, an extended one
    // does not.
    return m_code == SQLITE_BUSY;
}

QString failureCause(int code)
{
    // Masked as in throwForCode; codes with no cause the user can act on, 0 and ConnectionLostCode
    // among them, give an empty text.
    switch (code & 0xff) {
    case SQLITE_FULL:
        return u"磁盘空间不足"_s;
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
        return u"文件夹不可写"_s;
    case SQLITE_CORRUPT:
        return u"文件已损坏"_s;
    case SQLITE_NOTADB:
        return u"密码错误或文件已损坏"_s;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return DatabaseBusyMessage;
    case SQLITE_IOERR:
        return u"读写文件出错"_s;
    default:
        return {};
    }
}

QString describeFailure(const QString &operation, const DatabaseError &error)
{
    return operation + u"失败："_s + error.message();
}

// A file dialect from the start, so dialect() is usable before any open.
Database::Database()
    : m_dialect(std::make_unique<SqlCipherDialect>())
{
}

Database::~Database()
{
    close();
}

void Database::open(const QString &path, const QByteArray &key, bool create)
{
    openFile(path, key, SqlCipherConnection::readWriteFlags(create));
}

void Database::openReadOnly(const QString &path, const QByteArray &key)
{
    openFile(path, key, SqlCipherConnection::readOnlyFlags());
}

void Database::openForCopying(const QString &path, const QByteArray &key)
{
    openFile(SqlCipherConnection::copyingName(path), key, SqlCipherConnection::copyingFlags());
}

void Database::openFile(const QString &path, const QByteArray &key, int flags)
{
    // Closing first leaves the object closed, not on the old connection, when the new connection's
    // constructor throws.
    close();
    auto connection = std::make_unique<SqlCipherConnection>(path, key, flags);
    // Taken before the move empties `connection`; m_file and m_connection then point at the same
    // object.
    m_file = connection.get();
    m_connection = std::move(connection);
    m_dialect = std::make_unique<SqlCipherDialect>();
}

void Database::openServer(const QString &uri, const QString &password)
{
    close();
    m_connection = std::make_unique<PgConnection>(uri, password);
    // The password is kept apart from the stored URI, so location() can hand another thread both.
    m_serverUri = PgConnection::uriWithoutPassword(uri);
    m_serverPassword = password;
    m_dialect = std::make_unique<PgDialect>();
}

DatabaseLocation Database::location() const
{
    // Exactly one side is filled; open(DatabaseLocation) tells them apart by an empty serverUri.
    if (isServer())
        return { {}, {}, m_serverUri, m_serverPassword };
    return { path(), key(), {}, {} };
}

void Database::open(const DatabaseLocation &where)
{
    // A file reopened this way is opened read-write and never created.
    if (where.serverUri.isEmpty())
        open(where.path, where.key);
    else
        openServer(where.serverUri, where.serverPassword);
}

bool Database::isServer() const
{
    return m_connection && !m_file;
}

QString Database::serverUri() const
{
    return m_serverUri;
}

void Database::close()
{
    m_connection.reset();
    m_file = nullptr;
    m_serverUri.clear();
    m_serverPassword.clear();
    // Nothing of a transaction survives the connection; a Transaction outliving it sees isOpen()
    // false and leaves the depth alone.
    m_savepointDepth = 0;
}

bool Database::isReadOnly() const
{
    return m_connection && m_connection->isReadOnly();
}

QString Database::path() const
{
    return m_file ? m_file->path() : QString();
}

QByteArray Database::key() const
{
    return m_file ? m_file->key() : QByteArray();
}

sqlite3 *Database::handle() const
{
    return m_file ? m_file->handle() : nullptr;
}

std::function<void()> Database::interrupter() const
{
    if (!m_connection)
        throw DatabaseError(u"数据库未连接"_s);
    return m_connection->interrupter();
}

SqlCipherConnection &Database::file() const
{
    if (!m_connection)
        throw DatabaseError(u"数据库未连接"_s);
    if (!m_file)
        throw DatabaseError(NotOnServerMessage);
    return *m_file;
}

void Database::setBusyTimeout(int milliseconds)
{
    m_dialect->setBusyTimeout(*this, milliseconds);
}

bool Database::reopenIfReplaced()
{
    // Refused while a Transaction is counted or the engine has a transaction of its own, since the
    // new connection would not hold its work.
    if (!m_connection || m_savepointDepth > 0 || m_connection->inTransaction())
        return false;
    if (!m_connection->renew())
        return false;
    // Counted so that reconnects() tells listeners that notifications were missed.
    ++m_reconnects;
    return true;
}

void Database::attach(const QString &path, const QString &schemaName, const QByteArray &key)
{
    // Renewed first so the schema is attached on the connection later statements use; the result
    // is ignored.
    reopenIfReplaced();
    file().attach(path, schemaName, key);
}

void Database::detach(const QString &schemaName)
{
    // Called only for its throw on a server or when closed.
    file(); // a server has nothing attached
    exec(u"DETACH DATABASE "_s + schemaName);
}

void Database::exec(const QString &sql)
{
    if (!m_connection)
        throw DatabaseError(u"数据库未连接"_s);
    reopenIfReplaced();
    m_connection->exec(sql);
}

void Database::execDeferred(const QString &sql)
{
    if (!m_connection)
        throw DatabaseError(u"数据库未连接"_s);
    // No renewal here: inside a Transaction the depth is above 0, so reopenIfReplaced() would
    // refuse anyway.
    m_connection->execDeferred(sql);
}

Statement Database::prepare(const QString &sql)
{
    if (!m_connection)
        throw DatabaseError(u"数据库未连接"_s);
    reopenIfReplaced();
    // The dialect turns each `?` into the engine's own placeholder before the backend prepares.
    return Statement(m_connection->prepare(m_dialect->placeholders(sql)));
}

qint64 Database::lastInsertId()
{
    return m_dialect->lastInsertId(*this);
}

qint64 Database::insertedKey(Statement &insert)
{
    // A dialect whose INSERT returns the key gives it as column 0 of a row; with no row the
    // connection's last insert id is read.
    return insert.step() ? insert.toInt(0) : lastInsertId();
}

void Database::listen(const QString &channel)
{
    // Without a connection the channel is dropped silently; the getters below give empty, -1 or 0.
    if (m_connection)
        m_connection->listen(channel);
}

QStringList Database::takeNotifications(const QString &channel)
{
    return m_connection ? m_connection->takeNotifications(channel) : QStringList();
}

int Database::socket() const
{
    return m_connection ? m_connection->socket() : -1;
}

int Database::changes() const
{
    return m_connection ? m_connection->changes() : 0;
}

bool Database::tableExists(const QString &table)
{
    return m_dialect->tableExists(*this, table);
}

QStringList Database::columnNames(const QString &table)
{
    return m_dialect->columnNames(*this, table);
}

QStringList Database::indexColumns(const QString &index)
{
    return m_dialect->indexColumns(*this, index);
}

bool Database::columnExists(const QString &table, const QString &column)
{
    return columnNames(table).contains(column, Qt::CaseInsensitive);
}

// --- Statement ---

Statement::Statement(std::unique_ptr<StatementBackend> backend)
    : m_backend(std::move(backend))
{
}

Statement::Statement(Statement &&other) noexcept = default;
Statement &Statement::operator=(Statement &&other) noexcept = default;
Statement::~Statement() = default;

Statement &Statement::bind(int index, Null)
{
    m_backend->bindNull(index);
    return *this;
}

Statement &Statement::bind(int index, int value)
{
    m_backend->bindInt(index, value);
    return *this;
}

Statement &Statement::bind(int index, qint64 value)
{
    m_backend->bindInt(index, value);
    return *this;
}

Statement &Statement::bind(int index, double value)
{
    m_backend->bindDouble(index, value);
    return *this;
}

Statement &Statement::bind(int index, Money value)
{
    m_backend->bindMoney(index, value);
    return *this;
}

Statement &Statement::bind(int index, const QString &value)
{
    // A null QString is still an empty text, never NULL: callers bind Null{} for that.
    m_backend->bindText(index, value);
    return *this;
}

Statement &Statement::bind(int index, const QByteArray &value)
{
    // Unlike a QString, a null byte array binds NULL; an empty non-null one binds an empty blob.
    if (value.isNull())
        return bind(index, Null{});
    m_backend->bindBytes(index, value);
    return *this;
}

Statement &Statement::bind(int index, const QDate &value)
{
    return value.isValid() ? bind(index, Dates::toDbText(value)) : bind(index, Null{});
}

Statement &Statement::bind(int index, const QDateTime &value)
{
    return value.isValid() ? bind(index, Dates::toDbText(value)) : bind(index, Null{});
}

Statement &Statement::bind(int index, const QVariant &value)
{
    // Bool binds 0 or 1 as an integer, Float as a double, and every type not listed through
    // toString().
    if (value.isNull() || !value.isValid())
        return bind(index, Null{});
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::Short:
        return bind(index, value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return bind(index, value.toDouble());
    case QMetaType::QDate:
        return bind(index, value.toDate());
    case QMetaType::QDateTime:
        return bind(index, value.toDateTime());
    case QMetaType::QByteArray:
        return bind(index, value.toByteArray());
    default:
        return bind(index, value.toString());
    }
}

Statement &Statement::bind(int index, const Value &value)
{
    // Dispatches on the held alternative, e.g. a qint64 to the qint64 overload and Null to NULL.
    return std::visit([&](const auto &held) -> Statement & { return bind(index, held); }, value);
}

bool Statement::step()
{
    return m_backend->step();
}

void Statement::run()
{
    while (step()) {
    }
}

void Statement::runDeferred()
{
    m_backend->runDeferred();
}

void Statement::prefetch()
{
    m_backend->prefetch();
}

void Statement::reset()
{
    m_backend->reset();
}

int Statement::columnCount() const
{
    return m_backend->columnCount();
}

QString Statement::columnName(int column) const
{
    return m_backend->columnName(column);
}

int Statement::columnIndex(const QString &name) const
{
    // Linear and case-insensitive; with duplicate names the first column wins.
    const int count = columnCount();
    for (int column = 0; column < count; ++column) {
        if (columnName(column).compare(name, Qt::CaseInsensitive) == 0)
            return column;
    }
    return -1;
}

int Statement::requireColumn(const QString &name) const
{
    const int column = columnIndex(name);
    if (column < 0)
        throw DatabaseError(u"没有这一列: "_s + name);
    return column;
}

bool Statement::isNull(int column) const
{
    return m_backend->storedType(column) == StoredType::Null;
}

Statement::StoredType Statement::storedType(int column) const
{
    return m_backend->storedType(column);
}

QByteArrayView Statement::textBytes(int column) const
{
    return m_backend->textBytes(column);
}

qint64 Statement::toInt(int column) const
{
    return m_backend->toInt(column);
}

double Statement::toDouble(int column) const
{
    return m_backend->toDouble(column);
}

Money Statement::toMoney(int column) const
{
    return m_backend->toMoney(column);
}

QString Statement::toText(int column) const
{
    const QByteArrayView text = m_backend->textBytes(column);
    // A NULL value, a null view, reads as an empty text.
    return text.isNull() ? QString(u""_s) : QString::fromUtf8(text);
}

QByteArray Statement::toBytes(int column) const
{
    return m_backend->toBytes(column);
}

QDate Statement::toDate(int column) const
{
    return toDateTime(column).date();
}

QDateTime Statement::toDateTime(int column) const
{
    // NULL gives an invalid date-time, which toDate() turns into an invalid date.
    if (isNull(column))
        return {};
    return Dates::dateTimeFromDbText(toText(column));
}

QVariant Statement::toVariant(int column) const
{
    switch (storedType(column)) {
    case StoredType::Integer:
        return QVariant(qlonglong(toInt(column)));
    case StoredType::Real:
        return QVariant(toDouble(column));
    case StoredType::Text:
        return QVariant(toText(column));
    case StoredType::Blob:
        return QVariant(toBytes(column));
    default:
        return QVariant();
    }
}

// --- Transaction ---

Transaction::Transaction(Database &db, Lock lock)
    : m_db(db)
    , m_name(u"lumo_sp"_s + QString::number(++db.m_savepointDepth))
{
    // The depth was raised in the initializer, so 1 means no Transaction encloses this one: the
    // first is named lumo_sp1, one inside it lumo_sp2. A read-only connection uses a savepoint
    // even at the top.
    const bool outermost = db.m_savepointDepth == 1 && db.isOpen() && !db.isReadOnly()
            && !db.m_connection->inTransaction();
    try {
        const auto begin = [&] {
            if (outermost)
                m_db.exec(m_db.m_connection->beginOutermost(lock));
            else
                m_db.execDeferred(u"SAVEPOINT "_s + m_name);
        };
        try {
            begin();
        } catch (const DatabaseError &) {
            // The file was replaced while this waited for its lock, or the server connection was
            // lost before: begin again on the new one.
            --m_db.m_savepointDepth;
            const bool reopened = outermost && m_db.reopenIfReplaced();
            ++m_db.m_savepointDepth;
            if (!reopened)
                throw;
            begin();
        }
    } catch (...) {
        // Any failure, the retry's included, gives back the level taken in the initializer.
        --m_db.m_savepointDepth;
        throw;
    }
    // Set only once the begin succeeded, so the destructor rolls back what actually began.
    m_began = outermost;
}

Transaction::~Transaction()
{
    // After commit() or close() there is nothing to undo, and close() already zeroed the depth.
    if (m_done || !m_db.isOpen())
        return;
    try {
        // A savepoint is rolled back to and then released, so it leaves the engine's savepoint
        // stack too.
        if (m_began)
            m_db.exec(u"ROLLBACK"_s);
        else
            m_db.exec(u"ROLLBACK TO "_s + m_name + u"; RELEASE "_s + m_name);
    } catch (const DatabaseError &) {
        // The engine may already have rolled the transaction back itself (for instance after a
        // full disk); there is nothing left to undo then.
    }
    --m_db.m_savepointDepth;
}

void Transaction::commit()
{
    if (m_done)
        return;
    if (m_began)
        m_db.exec(u"COMMIT"_s);
    else
        m_db.execDeferred(u"RELEASE "_s + m_name);
    // Both come after the statement: if COMMIT throws, the destructor still rolls back and gives
    // the level back.
    m_done = true;
    --m_db.m_savepointDepth;
}

QString insertSql(const QString &table, const QStringList &columns, int rows)
{
    // insertSql("t", {"a", "b"}, 2) gives "INSERT INTO t (a, b) VALUES (?, ?), (?, ?)"; bindRow(1,
    // x, y) then binds 3 and 4.
    const QString row = u'(' + QStringList(columns.size(), u"?"_s).join(u", "_s) + u')';
    return u"INSERT INTO "_s + table + u" ("_s + columns.join(u", "_s) + u") VALUES "_s
            + QStringList(rows, row).join(u", "_s);
}

QString updateSql(const QString &table, const QStringList &columns, const QString &keyColumn)
{
    // updateSql("t", {"a", "b"}, "id") gives "UPDATE t SET a = ?, b = ? WHERE id = ?", the key
    // bound last.
    return u"UPDATE "_s + table + u" SET "_s + columns.join(u" = ?, "_s) + u" = ? WHERE "_s + keyColumn + u" = ?"_s;
}
