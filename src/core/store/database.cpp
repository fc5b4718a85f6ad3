#include "database.h"

#include "dates.h"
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

} // namespace

DatabaseError::DatabaseError(const QString &message, int code)
    : std::runtime_error(message.toStdString())
    , m_message(message)
    , m_code(code)
{
}

static_assert(Conflict::BusyCode == SQLITE_BUSY && Damaged::CorruptCode == SQLITE_CORRUPT);

void throwForCode(const QString &message, int code)
{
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
    return m_code == SQLITE_BUSY;
}

QString failureCause(int code)
{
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
    openWith(path, key, SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0));
}

void Database::openReadOnly(const QString &path, const QByteArray &key)
{
    openWith(path, key, SQLITE_OPEN_READONLY);
}

void Database::openForCopying(const QString &path, const QByteArray &key)
{
    // mode=ro holds for this file alone; the connection itself stays writable for what it attaches.
    const QByteArray uri = "file:" + QUrl::toPercentEncoding(QFileInfo(path).absoluteFilePath(), "/") + "?mode=ro";
    openWith(QString::fromUtf8(uri), key, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI);
}

void Database::openWith(const QString &path, const QByteArray &key, int flags)
{
    FileIdentity::install();
    const auto openUnder = [&](const QByteArray &pageKey) {
        close();
        sqlite3 *handle = nullptr;
        const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &handle, flags, nullptr);
        if (rc != SQLITE_OK) {
            const QString message = engineMessage(handle, rc);
            sqlite3_close(handle);
            throwForCode(message, rc);
        }
        m_handle = handle;
        m_path = path;
        m_key = key;
        m_readOnly = (flags & SQLITE_OPEN_READONLY) != 0;
        m_openFlags = flags;
        try {
            if (sqlite3_key(m_handle, pageKey.constData(), int(pageKey.size())) != SQLITE_OK)
                throwEngineError(m_handle, SQLITE_ERROR);
            // The system SQLite exports the same symbols; if it were loaded first the key would be ignored.
            {
                Statement version = prepare(u"PRAGMA cipher_version"_s);
                if (!version.step() || version.toText(0).isEmpty())
                    throw DatabaseError(u"SQLCipher is not the SQLite library in use"_s);
            }
            exec(u"PRAGMA cipher_page_size = 4096"_s);
            setBusyTimeout(BusyTimeoutMs);
            sqlite3_set_authorizer(m_handle, refuseHeldWrites, m_handle);
            TextOrder::registerOn(m_handle);
        } catch (...) {
            close();
            throw;
        }
    };
    // A page key derived ahead spares the open its longest step. Should the file refuse it (a new
    // salt under the same name), the passphrase opens it as ever.
    if (const std::optional<QByteArray> derived = KeyDerivation::rawKeyFor(path, key)) {
        openUnder(*derived);
        if (sqlite3_exec(m_handle, "SELECT COUNT(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_NOTADB)
            return;
        KeyDerivation::forget(path, key);
    }
    openUnder(key);
}

namespace {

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

void Database::close()
{
    if (m_handle) {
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
    }
    m_path.clear();
    m_key.clear();
    m_readOnly = false;
    m_savepointDepth = 0;
    m_inWriteAheadLog = false;
}

void Database::enterWriteAheadLog()
{
    if (m_inWriteAheadLog)
        return;
    try {
        // Only this file: a copy attached to the connection keeps its own journal.
        Statement mode = prepare(u"PRAGMA main.journal_mode = WAL"_s);
        m_inWriteAheadLog = mode.step() && mode.toText(0) == u"wal";
    } catch (const DatabaseError &) {
        // A statement still reading blocks the switch; this transaction uses the rollback journal.
    }
}

void Database::setBusyTimeout(int milliseconds)
{
    m_dialect->setBusyTimeout(*this, milliseconds);
}

bool Database::reopenIfReplaced()
{
    if (!m_handle || m_savepointDepth > 0 || sqlite3_get_autocommit(m_handle) == 0
        || !FileIdentity::isReplaced(m_handle))
        return false;
    const QString path = m_path;
    const QByteArray key = m_key;
    openWith(path, key, m_openFlags);
    return true;
}

void Database::attach(const QString &path, const QString &schemaName, const QByteArray &key)
{
    prepare(u"ATTACH DATABASE ? AS "_s + schemaName + u" KEY ?"_s).bindAll(path, key).run();
}

void Database::detach(const QString &schemaName)
{
    exec(u"DETACH DATABASE "_s + schemaName);
}

void Database::exec(const QString &sql)
{
    if (!m_handle)
        throw DatabaseError(u"数据库未连接"_s);
    reopenIfReplaced();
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

Statement Database::prepare(const QString &sql)
{
    if (!m_handle)
        throw DatabaseError(u"数据库未连接"_s);
    reopenIfReplaced();
    sqlite3_stmt *handle = nullptr;
    const QByteArray text = m_dialect->placeholders(sql).toUtf8();
    const char *rest = nullptr;
    const int rc = sqlite3_prepare_v2(m_handle, text.constData(), int(text.size()), &handle, &rest);
    if (rc != SQLITE_OK)
        throwEngineError(m_handle, rc);
    Statement statement(m_handle, handle);
    if (!handle)
        throw DatabaseError(u"SQL语句为空"_s);
    // A second statement would silently not run.
    if (holdsStatement(m_handle, rest, int(text.constData() + text.size() - rest)))
        throw DatabaseError(u"一次只能执行一条SQL语句"_s);
    return statement;
}

qint64 Database::lastInsertId()
{
    return m_dialect->lastInsertId(*this);
}

qint64 Database::insertedKey(Statement &insert)
{
    return insert.step() ? insert.toInt(0) : lastInsertId();
}

int Database::changes() const
{
    return m_handle ? sqlite3_changes(m_handle) : 0;
}

bool Database::tableExists(const QString &table)
{
    return hasRow(u"SELECT 1 FROM sqlite_master WHERE type = 'table' AND upper(name) = upper(?)"_s, table);
}

QStringList Database::columnNames(const QString &table)
{
    QStringList names;
    // PRAGMA arguments cannot be bound; the name is quoted as an identifier instead.
    QString quoted = table;
    quoted.replace(u'"', u"\"\""_s);
    Statement info = prepare(u"PRAGMA table_info(\""_s + quoted + u"\")"_s);
    while (info.step())
        names << info.toText(1);
    return names;
}

QStringList Database::indexColumns(const QString &index)
{
    QString quoted = index;
    quoted.replace(u'"', u"\"\""_s);
    Statement info = prepare(u"PRAGMA index_info(\""_s + quoted + u"\")"_s);
    QStringList names;
    while (info.step())
        names << info.toText(2);
    return names;
}

bool Database::columnExists(const QString &table, const QString &column)
{
    return columnNames(table).contains(column, Qt::CaseInsensitive);
}

// --- Statement ---

Statement::Statement(Statement &&other) noexcept
    : m_db(std::exchange(other.m_db, nullptr))
    , m_handle(std::exchange(other.m_handle, nullptr))
{
}

Statement &Statement::operator=(Statement &&other) noexcept
{
    if (this != &other) {
        sqlite3_finalize(m_handle);
        m_db = std::exchange(other.m_db, nullptr);
        m_handle = std::exchange(other.m_handle, nullptr);
    }
    return *this;
}

Statement::~Statement()
{
    sqlite3_finalize(m_handle);
}

void Statement::check(int rc) const
{
    if (rc != SQLITE_OK)
        throwEngineError(m_db, rc);
}

Statement &Statement::bind(int index, Null)
{
    check(sqlite3_bind_null(m_handle, index));
    return *this;
}

Statement &Statement::bind(int index, int value)
{
    check(sqlite3_bind_int64(m_handle, index, value));
    return *this;
}

Statement &Statement::bind(int index, qint64 value)
{
    check(sqlite3_bind_int64(m_handle, index, value));
    return *this;
}

Statement &Statement::bind(int index, double value)
{
    check(sqlite3_bind_double(m_handle, index, value));
    return *this;
}

Statement &Statement::bind(int index, Money value)
{
    return bind(index, value.toDouble());
}

Statement &Statement::bind(int index, const QString &value)
{
    // A null QString is still an empty text, never NULL: callers bind Null{} for that.
    const QByteArray text = value.toUtf8();
    check(sqlite3_bind_text(m_handle, index, text.constData(), int(text.size()), SQLITE_TRANSIENT));
    return *this;
}

Statement &Statement::bind(int index, const QByteArray &value)
{
    if (value.isNull())
        return bind(index, Null{});
    check(sqlite3_bind_blob(m_handle, index, value.constData(), int(value.size()), SQLITE_TRANSIENT));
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
    return std::visit([&](const auto &held) -> Statement & { return bind(index, held); }, value);
}

bool Statement::step()
{
    const int rc = sqlite3_step(m_handle);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    throwEngineError(m_db, rc);
}

void Statement::run()
{
    while (step()) {
    }
}

void Statement::reset()
{
    sqlite3_reset(m_handle);
    sqlite3_clear_bindings(m_handle);
}

int Statement::columnCount() const
{
    return sqlite3_column_count(m_handle);
}

QString Statement::columnName(int column) const
{
    return QString::fromUtf8(sqlite3_column_name(m_handle, column));
}

int Statement::columnIndex(const QString &name) const
{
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
    return sqlite3_column_type(m_handle, column) == SQLITE_NULL;
}

Statement::StoredType Statement::storedType(int column) const
{
    switch (sqlite3_column_type(m_handle, column)) {
    case SQLITE_INTEGER:
        return StoredType::Integer;
    case SQLITE_FLOAT:
        return StoredType::Real;
    case SQLITE_TEXT:
        return StoredType::Text;
    case SQLITE_BLOB:
        return StoredType::Blob;
    default:
        return StoredType::Null;
    }
}

QByteArrayView Statement::textBytes(int column) const
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_handle, column));
    return text ? QByteArrayView(text, sqlite3_column_bytes(m_handle, column)) : QByteArrayView();
}

qint64 Statement::toInt(int column) const
{
    switch (sqlite3_column_type(m_handle, column)) {
    case SQLITE_NULL:
        return 0;
    case SQLITE_FLOAT:
        return qint64(std::llround(sqlite3_column_double(m_handle, column)));
    case SQLITE_TEXT:
        return toText(column).trimmed().toLongLong();
    default:
        return sqlite3_column_int64(m_handle, column);
    }
}

double Statement::toDouble(int column) const
{
    if (sqlite3_column_type(m_handle, column) == SQLITE_TEXT)
        return toText(column).trimmed().toDouble();
    return sqlite3_column_double(m_handle, column); // NULL reads as 0.0
}

Money Statement::toMoney(int column) const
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
    throw MoneyRangeError(Money::RangeText + u": "_s + columnName(column) + u" = "_s + toText(column));
}

QString Statement::toText(int column) const
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_handle, column));
    if (!text)
        return QString(u""_s);
    return QString::fromUtf8(text, sqlite3_column_bytes(m_handle, column));
}

QByteArray Statement::toBytes(int column) const
{
    const void *data = sqlite3_column_blob(m_handle, column);
    return data ? QByteArray(static_cast<const char *>(data), sqlite3_column_bytes(m_handle, column))
                : QByteArray();
}

QDate Statement::toDate(int column) const
{
    return toDateTime(column).date();
}

QDateTime Statement::toDateTime(int column) const
{
    if (isNull(column))
        return {};
    return Dates::dateTimeFromDbText(toText(column));
}

QVariant Statement::toVariant(int column) const
{
    switch (sqlite3_column_type(m_handle, column)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(m_handle, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(m_handle, column));
    case SQLITE_TEXT:
        return QVariant(toText(column));
    case SQLITE_BLOB:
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
    // The outermost one on a writable file asks for the write lock first, waiting up to the busy
    // timeout; a deferred one would fail at once when its first write meets another writer.
    const bool outermost = db.m_savepointDepth == 1 && db.isOpen() && !db.isReadOnly()
            && sqlite3_get_autocommit(db.handle()) != 0;
    try {
        const auto begin = [&] {
            if (!outermost) {
                m_db.exec(u"SAVEPOINT "_s + m_name);
            } else if (lock == Lock::AtFirstWrite) {
                m_db.exec(u"BEGIN"_s);
            } else {
                if (lock == Lock::AtStart)
                    m_db.enterWriteAheadLog();
                m_db.exec(u"BEGIN IMMEDIATE"_s);
            }
        };
        try {
            begin();
        } catch (const DatabaseError &) {
            // The file was replaced while this waited for its lock: begin again on the new one.
            --m_db.m_savepointDepth;
            const bool reopened = outermost && m_db.reopenIfReplaced();
            ++m_db.m_savepointDepth;
            if (!reopened)
                throw;
            begin();
        }
    } catch (...) {
        --m_db.m_savepointDepth;
        throw;
    }
    m_began = outermost;
}

Transaction::~Transaction()
{
    if (m_done || !m_db.isOpen())
        return;
    try {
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
    m_db.exec(m_began ? u"COMMIT"_s : u"RELEASE "_s + m_name);
    m_done = true;
    --m_db.m_savepointDepth;
}

QString insertSql(const QString &table, const QStringList &columns)
{
    return u"INSERT INTO "_s + table + u" ("_s + columns.join(u", "_s) + u") VALUES ("_s
            + QStringList(columns.size(), u"?"_s).join(u", "_s) + u')';
}

QString updateSql(const QString &table, const QStringList &columns, const QString &keyColumn)
{
    return u"UPDATE "_s + table + u" SET "_s + columns.join(u" = ?, "_s) + u" = ? WHERE "_s + keyColumn + u" = ?"_s;
}
