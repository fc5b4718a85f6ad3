#include "sqlcipherbackend.h"

#include "fileidentity.h"
#include "keyderivation.h"
#include "textorder.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QUrl>

#include <atomic>
#include <cmath>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

// Whether SQL text holds a statement, not only blanks and comments.
bool holdsStatement(sqlite3 *db, const char *text, int size)
{
    if (size <= 0)
        return false;
    sqlite3_stmt *handle = nullptr;
    const int rc = sqlite3_prepare_v2(db, text, size, &handle, nullptr);
    sqlite3_finalize(handle);
    return rc != SQLITE_OK || handle != nullptr;
}

QString engineText(sqlite3 *db, int rc)
{
    if (db) {
        const char *text = sqlite3_errmsg(db);
        if (text && *text)
            return QString::fromUtf8(text);
    }
    return QString::fromUtf8(sqlite3_errstr(rc));
}

// The engine's words, led by the cause in Chinese where the code tells it.
QString engineMessage(sqlite3 *db, int rc)
{
    const QString text = engineText(db, rc);
    const QString cause = failureCause(rc);
    return cause.isEmpty() ? text : cause + u"（"_s + text + u"）"_s;
}

struct WriteHold
{
    QString message;
    bool damaged = false;
};

QMutex holdsMutex;
QHash<QString, WriteHold> holds; // by canonical file path
std::atomic_int holdCount = 0;

std::optional<WriteHold> holdOn(sqlite3 *db)
{
    if (holdCount.load(std::memory_order_acquire) == 0)
        return std::nullopt;
    const char *file = sqlite3_db_filename(db, "main");
    if (!file || !*file)
        return std::nullopt;
    const QString path = QFileInfo(QString::fromUtf8(file)).canonicalFilePath();
    const QMutexLocker lock(&holdsMutex);
    const auto hold = holds.constFind(path);
    return hold == holds.cend() ? std::nullopt : std::optional<WriteHold>(*hold);
}

// Asked by the engine for every statement it prepares: writes to the main file wait while it is held.
int refuseHeldWrites(void *connection, int action, const char *arg3, const char *, const char *database,
                     const char *)
{
    switch (action) {
    case SQLITE_ALTER_TABLE:
        database = arg3; // here the third argument names the database
        [[fallthrough]];
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_INDEX:
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_INDEX:
        if (database && qstrcmp(database, "main") == 0 && holdOn(static_cast<sqlite3 *>(connection)))
            return SQLITE_DENY;
        return SQLITE_OK;
    default:
        return SQLITE_OK;
    }
}

void throwIfHeld(sqlite3 *db, int rc)
{
    if ((rc & 0xff) != SQLITE_AUTH)
        return;
    if (const std::optional<WriteHold> hold = holdOn(db)) {
        if (hold->damaged)
            throw Damaged(hold->message);
        throw Conflict(hold->message);
    }
}

[[noreturn]] void throwEngineError(sqlite3 *db, int rc)
{
    throwIfHeld(db, rc);
    if (FileIdentity::isReplaced(db))
        throw Conflict(DatabaseReplacedMessage);
    throwForCode(engineMessage(db, rc), rc & 0xff);
}

// Another connection may have put the file into the log, so the file is asked, not this connection.
bool inWriteAheadLog(sqlite3 *handle)
{
    sqlite3_stmt *mode = nullptr;
    if (sqlite3_prepare_v2(handle, "PRAGMA main.journal_mode", -1, &mode, nullptr) != SQLITE_OK)
        return false;
    const bool logged = sqlite3_step(mode) == SQLITE_ROW
            && qstrcmp(reinterpret_cast<const char *>(sqlite3_column_text(mode, 0)), "wal") == 0;
    sqlite3_finalize(mode);
    return logged;
}

class SqlCipherStatement final : public StatementBackend
{
public:
    SqlCipherStatement(sqlite3 *db, sqlite3_stmt *handle) : m_db(db), m_handle(handle) {}
    ~SqlCipherStatement() override { sqlite3_finalize(m_handle); }

    void bindNull(int index) override { check(sqlite3_bind_null(m_handle, index)); }
    void bindInt(int index, qint64 value) override { check(sqlite3_bind_int64(m_handle, index, value)); }
    void bindDouble(int index, double value) override { check(sqlite3_bind_double(m_handle, index, value)); }
    void bindMoney(int index, Money value) override { bindDouble(index, value.toDouble()); }
    void bindText(int index, const QString &value) override
    {
        const QByteArray text = value.toUtf8();
        check(sqlite3_bind_text(m_handle, index, text.constData(), int(text.size()), SQLITE_TRANSIENT));
    }
    void bindBytes(int index, const QByteArray &value) override
    {
        check(sqlite3_bind_blob(m_handle, index, value.constData(), int(value.size()), SQLITE_TRANSIENT));
    }

    bool step() override
    {
        const int rc = sqlite3_step(m_handle);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        throwEngineError(m_db, rc);
    }
    void reset() override
    {
        sqlite3_reset(m_handle);
        sqlite3_clear_bindings(m_handle);
    }

    int columnCount() const override { return sqlite3_column_count(m_handle); }
    QString columnName(int column) const override { return QString::fromUtf8(sqlite3_column_name(m_handle, column)); }

    Statement::StoredType storedType(int column) const override
    {
        switch (sqlite3_column_type(m_handle, column)) {
        case SQLITE_INTEGER:
            return Statement::StoredType::Integer;
        case SQLITE_FLOAT:
            return Statement::StoredType::Real;
        case SQLITE_TEXT:
            return Statement::StoredType::Text;
        case SQLITE_BLOB:
            return Statement::StoredType::Blob;
        default:
            return Statement::StoredType::Null;
        }
    }

    QByteArrayView textBytes(int column) const override
    {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_handle, column));
        return text ? QByteArrayView(text, sqlite3_column_bytes(m_handle, column)) : QByteArrayView();
    }

    qint64 toInt(int column) const override
    {
        switch (sqlite3_column_type(m_handle, column)) {
        case SQLITE_NULL:
            return 0;
        case SQLITE_FLOAT:
            return qint64(std::llround(sqlite3_column_double(m_handle, column)));
        case SQLITE_TEXT:
            return QString::fromUtf8(textBytes(column)).trimmed().toLongLong();
        default:
            return sqlite3_column_int64(m_handle, column);
        }
    }

    double toDouble(int column) const override
    {
        if (sqlite3_column_type(m_handle, column) == SQLITE_TEXT)
            return QString::fromUtf8(textBytes(column)).trimmed().toDouble();
        return sqlite3_column_double(m_handle, column); // NULL reads as 0.0
    }

    Money toMoney(int column) const override
    {
        // A stored amount beyond the range (written by an older version or another tool) is refused
        // rather than read as a wrapped-around or saturated figure.
        if (sqlite3_column_type(m_handle, column) == SQLITE_INTEGER) {
            const qint64 yuan = sqlite3_column_int64(m_handle, column);
            if (yuan >= -Money::LimitYuan && yuan <= Money::LimitYuan)
                return Money::fromYuan(yuan);
        } else if (const std::optional<Money> money = Money::fromDoubleInRange(toDouble(column))) {
            return *money;
        }
        throw MoneyRangeError(Money::RangeText + u": "_s + columnName(column) + u" = "_s
                              + QString::fromUtf8(textBytes(column)));
    }

    QByteArray toBytes(int column) const override
    {
        const void *data = sqlite3_column_blob(m_handle, column);
        return data ? QByteArray(static_cast<const char *>(data), sqlite3_column_bytes(m_handle, column))
                    : QByteArray();
    }

private:
    void check(int rc) const
    {
        if (rc != SQLITE_OK)
            throwEngineError(m_db, rc);
    }

    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_handle = nullptr;
};

} // namespace

void Database::holdWrites(const QString &path, const QString &message, bool damaged)
{
    const QMutexLocker lock(&holdsMutex);
    holds.insert(QFileInfo(path).canonicalFilePath(), {message, damaged});
    holdCount.store(int(holds.size()), std::memory_order_release);
}

void Database::releaseWrites(const QString &path)
{
    const QMutexLocker lock(&holdsMutex);
    holds.remove(QFileInfo(path).canonicalFilePath());
    holdCount.store(int(holds.size()), std::memory_order_release);
}

int SqlCipherConnection::readWriteFlags(bool create)
{
    return SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
}

int SqlCipherConnection::readOnlyFlags()
{
    return SQLITE_OPEN_READONLY;
}

int SqlCipherConnection::copyingFlags()
{
    return SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI;
}

QString SqlCipherConnection::copyingName(const QString &path)
{
    // mode=ro holds for this file alone; the connection itself stays writable for what it attaches.
    const QByteArray uri = "file:" + QUrl::toPercentEncoding(QFileInfo(path).absoluteFilePath(), "/") + "?mode=ro";
    return QString::fromUtf8(uri);
}

SqlCipherConnection::SqlCipherConnection(const QString &path, const QByteArray &key, int flags)
    : m_path(path)
    , m_key(key)
    , m_flags(flags)
    , m_readOnly((flags & SQLITE_OPEN_READONLY) != 0)
{
    FileIdentity::install();
    // A page key derived ahead spares the open its longest step. Should the file refuse it (a new
    // salt under the same name), the passphrase opens it as ever.
    if (const std::optional<QByteArray> derived = KeyDerivation::rawKeyFor(path, key)) {
        open(*derived);
        if (sqlite3_exec(m_handle, "SELECT COUNT(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_NOTADB)
            return;
        KeyDerivation::forget(path, key);
    }
    open(key);
}

SqlCipherConnection::~SqlCipherConnection()
{
    close();
}

void SqlCipherConnection::open(const QByteArray &pageKey)
{
    close();
    sqlite3 *handle = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(m_path).constData(), &handle, m_flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = engineMessage(handle, rc);
        sqlite3_close(handle);
        throwForCode(message, rc);
    }
    m_handle = handle;
    try {
        if (sqlite3_key(m_handle, pageKey.constData(), int(pageKey.size())) != SQLITE_OK)
            throwEngineError(m_handle, SQLITE_ERROR);
        // The system SQLite exports the same symbols; if it were loaded first the key would be ignored.
        {
            const std::unique_ptr<StatementBackend> version = prepare(u"PRAGMA cipher_version"_s);
            if (!version->step() || version->textBytes(0).isEmpty())
                throw DatabaseError(u"SQLCipher is not the SQLite library in use"_s);
        }
        exec(u"PRAGMA cipher_page_size = 4096"_s);
        setBusyTimeout(Database::BusyTimeoutMs);
        sqlite3_set_authorizer(m_handle, refuseHeldWrites, m_handle);
        TextOrder::registerOn(m_handle);
    } catch (...) {
        close();
        throw;
    }
}

void SqlCipherConnection::close()
{
    if (!m_handle)
        return;
    if (!m_readOnly) {
        // Succeeds only for the file's last connection (it needs the file to itself, and must not
        // wait for that); it checkpoints the log into the file and removes "-wal" and "-shm".
        // A replaced file is left alone: the log beside its name is no longer this connection's.
        sqlite3_busy_timeout(m_handle, 0);
        if (!FileIdentity::isReplaced(m_handle) && inWriteAheadLog(m_handle)) {
            // Straight to the engine: prepare() would reopen a replaced file, and close it again.
            // Fails while another connection still has the file; the last one to close leaves it whole.
            sqlite3_exec(m_handle, "PRAGMA main.journal_mode = DELETE", nullptr, nullptr, nullptr);
        }
    }
    sqlite3_close_v2(m_handle);
    m_handle = nullptr;
    m_inWriteAheadLog = false;
}

void SqlCipherConnection::setBusyTimeout(int milliseconds)
{
    sqlite3_busy_timeout(m_handle, milliseconds);
}

void SqlCipherConnection::enterWriteAheadLog()
{
    if (m_inWriteAheadLog)
        return;
    try {
        // Only this file: a copy attached to the connection keeps its own journal.
        const std::unique_ptr<StatementBackend> mode = prepare(u"PRAGMA main.journal_mode = WAL"_s);
        m_inWriteAheadLog = mode->step() && mode->textBytes(0) == "wal";
    } catch (const DatabaseError &) {
        // A statement still reading blocks the switch; this transaction uses the rollback journal.
    }
}

std::function<void()> SqlCipherConnection::interrupter() const
{
    return [handle = m_handle] { sqlite3_interrupt(handle); };
}

bool SqlCipherConnection::renew()
{
    if (!FileIdentity::isReplaced(m_handle))
        return false;
    open(m_key);
    return true;
}

void SqlCipherConnection::attach(const QString &path, const QString &schemaName, const QByteArray &key)
{
    const std::unique_ptr<StatementBackend> attach = prepare(u"ATTACH DATABASE ? AS "_s + schemaName + u" KEY ?"_s);
    attach->bindText(1, path);
    attach->bindBytes(2, key);
    attach->step();
}

void SqlCipherConnection::exec(const QString &sql)
{
    char *error = nullptr;
    const int rc = sqlite3_exec(m_handle, sql.toUtf8().constData(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        const QString text = error ? QString::fromUtf8(error) : engineText(m_handle, rc);
        sqlite3_free(error);
        throwIfHeld(m_handle, rc);
        if (FileIdentity::isReplaced(m_handle))
            throw Conflict(DatabaseReplacedMessage);
        const QString cause = failureCause(rc);
        throwForCode(cause.isEmpty() ? text : cause + u"（"_s + text + u"）"_s, rc & 0xff);
    }
}

std::unique_ptr<StatementBackend> SqlCipherConnection::prepare(const QString &sql)
{
    sqlite3_stmt *handle = nullptr;
    const QByteArray text = sql.toUtf8();
    const char *rest = nullptr;
    const int rc = sqlite3_prepare_v2(m_handle, text.constData(), int(text.size()), &handle, &rest);
    if (rc != SQLITE_OK)
        throwEngineError(m_handle, rc);
    auto statement = std::make_unique<SqlCipherStatement>(m_handle, handle);
    if (!handle)
        throw DatabaseError(u"SQL语句为空"_s);
    // A second statement would silently not run.
    if (holdsStatement(m_handle, rest, int(text.constData() + text.size() - rest)))
        throw DatabaseError(u"一次只能执行一条SQL语句"_s);
    return statement;
}

int SqlCipherConnection::changes() const
{
    return sqlite3_changes(m_handle);
}

bool SqlCipherConnection::inTransaction() const
{
    return sqlite3_get_autocommit(m_handle) == 0;
}

QString SqlCipherConnection::beginOutermost(Transaction::Lock lock)
{
    // The outermost one asks for the write lock first, waiting up to the busy timeout; a deferred
    // one would fail at once when its first write meets another writer.
    // A deferred transaction reads one state of the file from its first read on.
    if (lock == Transaction::Lock::AtFirstWrite || lock == Transaction::Lock::Snapshot)
        return u"BEGIN"_s;
    if (lock == Transaction::Lock::AtStart)
        enterWriteAheadLog();
    return u"BEGIN IMMEDIATE"_s;
}
