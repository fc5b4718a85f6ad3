/*
 * Runs the program's SQL on a PostgreSQL server through libpq, behind the StatementBackend
 * interface, and turns server failures into DatabaseError codes taken from SQLite's set.
 * PgConnection prepares each distinct SQL text once under a generated name and caches that name
 * with its column description. PgStatement binds its parameters as text, or bytes in binary, runs
 * on its first step and walks the result rows. Inside a transaction, statements may be sent ahead
 * in pipeline mode instead; m_sent keeps their order and the PgStatement waiting for each answer.
 * settleSent must drain them before any synchronous command, which is why run, prepared, exec and
 * takeNotifications call it first.
 */
#include "pgbackend.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>
#include <utility>

#include <libpq-fe.h>
#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

// Type oids of the built-in types the getters tell apart.
enum : Oid {
    BoolOid = 16,
    ByteaOid = 17,
    Int8Oid = 20,
    Int2Oid = 21,
    Int4Oid = 23,
    OidOid = 26,
    Float4Oid = 700,
    Float8Oid = 701,
    NumericOid = 1700,
};

// Once this many texts are cached, prepared() drops every prepared statement on the server and
// starts naming again from an empty cache.
constexpr qsizetype MaxPrepared = 500;
// Statements sent before their answers are read, well within what the sockets' buffers hold, so
// the server never waits for this side to read while this side waits for it to take more.
constexpr int MaxSent = 500;

const QString ConnectionLostMessage = u"与数据库服务器的连接已断开，此操作未执行，请重新执行"_s;

// libpq's report of a failure as the user reads it: each message once, without its severity
// ("ERROR:  ", "FATAL:  "), the address of the attempt (the host is named beside it) or the lines
// around it (DETAIL, HINT, the statement's LINE and caret, indented explanations).
QString libpqText(const char *text)
{
    static const QRegularExpression attempt(u"^connection to server (at|on) .*? failed:\\s*"_s);
    static const QRegularExpression severity(u"^(ERROR|FATAL|PANIC):\\s+"_s);
    static const QRegularExpression aside(u"^(DETAIL|HINT|CONTEXT|QUERY|STATEMENT|LOCATION|LINE \\d+):"_s);
    QStringList messages;
    for (const QString &line : QString::fromUtf8(text).split(u'\n')) {
        // Lines that start with a blank, such as the caret under a statement or an indented
        // explanation, belong to the message above them.
        if (line.isEmpty() || line.front().isSpace() || aside.match(line).hasMatch())
            continue;
        // The attempt prefix is removed before the severity, so "FATAL:  password authentication
        // failed" becomes "password authentication failed".
        const QString message = QString(line).remove(attempt).remove(severity).trimmed();
        if (!message.isEmpty() && !messages.contains(message))
            messages << message;
    }
    return messages.join(u"；"_s);
}

// A failed statement in the server's words: its primary message, and the detail where that names
// the row at fault (a constraint's key).
QString resultText(const PGresult *result)
{
    const char *primary = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY);
    if (!primary)
        return libpqText(PQresultErrorMessage(result));
    QString text = QString::fromUtf8(primary).trimmed();
    const char *state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    const char *detail = PQresultErrorField(result, PG_DIAG_MESSAGE_DETAIL);
    // SQLSTATE class 23 is an integrity constraint violation; its detail, such as "Key (id)=(5)
    // already exists.", names the row that failed.
    if (detail && state && qstrncmp(state, "23", 2) == 0)
        text += u": "_s + QString::fromUtf8(detail).trimmed();
    return text;
}

bool isIntegerType(Oid type)
{
    // The integer types, oid included, whose text toLongLong reads directly.
    return type == Int8Oid || type == Int4Oid || type == Int2Oid || type == OidOid;
}

// An exact decimal ("-12.3456") in 1/10,000; more decimals round half away from zero.
std::optional<qint64> decimalUnits(QByteArrayView text)
{
    // Example "-12.34567": the sign is noted, 12 becomes 120000, the decimals 3, 4, 5 and 6 add
    // 3456, and the fifth decimal 7 adds one unit, so the result is -123457. Only the fifth
    // decimal decides the rounding. ".5" and "5." are accepted; an empty text, a lone sign, an
    // exponent or any trailing character returns nothing.
    qsizetype i = 0;
    const bool negative = !text.isEmpty() && text[0] == '-';
    if (negative || (!text.isEmpty() && text[0] == '+'))
        ++i;
    qint64 units = 0;
    bool digits = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (__builtin_mul_overflow(units, 10, &units) || __builtin_add_overflow(units, text[i] - '0', &units))
            return std::nullopt;
        digits = true;
    }
    // The integer part is scaled before the decimals are added, and an integer part too large to
    // scale returns nothing.
    if (__builtin_mul_overflow(units, Money::Scale, &units))
        return std::nullopt;
    if (i < text.size() && text[i] == '.') {
        ++i;
        qint64 place = Money::Scale / 10;
        bool roundUp = false;
        for (int decimals = 0; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++decimals) {
            digits = true;
            if (decimals < 4) {
                units += (text[i] - '0') * place;
                place /= 10;
            } else if (decimals == 4) {
                roundUp = text[i] >= '5';
            }
        }
        if (roundUp)
            ++units;
    }
    // At least one digit is needed, and the whole text must have been read.
    if (!digits || i != text.size())
        return std::nullopt;
    return negative ? -units : units;
}

// Whether SQL text holds a statement, not only blanks and comments (the server would take such a
// text and run nothing).
bool holdsStatement(QByteArrayView text)
{
    qsizetype i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            ++i;
        } else if (c == '-' && i + 1 < text.size() && text[i + 1] == '-') {
            while (i < text.size() && text[i] != '\n')
                ++i;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            // The server's block comments nest.
            int depth = 0;
            do {
                if (text[i] == '/' && i + 1 < text.size() && text[i + 1] == '*') {
                    ++depth;
                    i += 2;
                } else if (text[i] == '*' && i + 1 < text.size() && text[i + 1] == '/') {
                    --depth;
                    i += 2;
                } else {
                    ++i;
                }
            } while (depth > 0 && i < text.size());
            if (depth > 0)
                return true; // unterminated: the server names the fault
        } else {
            return true;
        }
    }
    return false;
}

QByteArray decimalText(Money value)
{
    const qint64 units = value.units();
    // The magnitude is negated in unsigned arithmetic, so even the most negative qint64 does not
    // overflow.
    const quint64 magnitude = units < 0 ? quint64(0) - quint64(units) : quint64(units);
    // For example, units -123456 give "12" + "." + "3456", then "-12.3456". Units 5 give "0.0005",
    // because the fraction is padded to four digits.
    QByteArray text = QByteArray::number(magnitude / Money::Scale) + '.'
            + QByteArray::number(magnitude % Money::Scale).rightJustified(4, '0');
    return units < 0 ? '-' + text : text;
}

} // namespace

// One SQL text with its bound values and its current result. Binding fills m_values by 1-based
// index. step runs the statement on its first call and then moves through the rows. prefetch sends
// the statement ahead inside a transaction, and the connection later hands the answer to receive.
// reset drops the result and every bound value.
class PgStatement final : public StatementBackend
{
public:
    PgStatement(PgConnection &connection, QByteArray text) : m_connection(connection), m_text(std::move(text))
    {
        // Preparing at once lets columnCount and columnName answer before the first step, through
        // columns().
        m_description = m_connection.prepared(m_text).description;
    }
    ~PgStatement() override
    {
        // Otherwise settleSent would later deliver the answer to a destroyed statement;
        // forgetReader puts a null in its place.
        if (m_awaiting)
            m_connection.forgetReader(this);
        PQclear(m_result);
    }

    void bindNull(int index) override { bind(index, QByteArray(), 0); }
    void bindInt(int index, qint64 value) override { bind(index, QByteArray::number(value), 0); }
    // Seventeen significant digits are enough for the server to read back the same double.
    void bindDouble(int index, double value) override { bind(index, QByteArray::number(value, 'g', 17), 0); }
    void bindMoney(int index, Money value) override { bind(index, decimalText(value), 0); }
    void bindText(int index, const QString &value) override
    {
        QByteArray text = value.toUtf8();
        // bind marks NULL with a null QByteArray, which Parameters skips, so an empty text needs a
        // non-null empty array.
        if (text.isNull())
            text = QByteArray(""); // an empty text, not NULL
        bind(index, text, 0);
    }
    // Format 1 is libpq's binary format, so the bytes go to the server unescaped.
    void bindBytes(int index, const QByteArray &value) override { bind(index, value, 1); }

    bool step() override
    {
        // settleSent delivers the prefetched answer through receive. If that answer was null,
        // m_result stays empty and the statement is run again just below.
        if (m_awaiting)
            m_connection.settleSent();
        if (!m_result) {
            // The name is looked up again, because DEALLOCATE ALL may have dropped the cache since
            // construction.
            const PgConnection::Prepared statement = m_connection.prepared(m_text);
            m_description = statement.description;
            m_result = m_connection.run(statement, m_values, m_formats);
            m_rows = PQntuples(m_result);
            m_row = -1;
        }
        // With two rows, successive steps move m_row to 0, 1 and 2 and return true, true and
        // false. m_row then stays at 2, so later steps keep returning false.
        if (m_row < m_rows)
            ++m_row;
        return m_row < m_rows;
    }

    void runDeferred() override
    {
        if (!m_connection.inTransaction()) {
            StatementBackend::runDeferred();
            return;
        }
        const PgConnection::Prepared statement = m_connection.prepared(m_text);
        m_description = statement.description;
        // No reader is given, so the answer is discarded; a failure still comes out at the next
        // settleSent.
        m_connection.send(statement, m_values, m_formats);
    }

    void prefetch() override
    {
        // Nothing is sent when a result is already held, when the statement is already sent, or
        // outside a transaction, where no pipeline is used.
        if (m_result || m_awaiting || !m_connection.inTransaction())
            return;
        const PgConnection::Prepared statement = m_connection.prepared(m_text);
        m_description = statement.description;
        m_connection.send(statement, m_values, m_formats, this);
        m_awaiting = true;
    }

    bool awaiting() const { return m_awaiting; }
    // The answer to the query sent ahead: its rows, or none after a failure.
    void receive(PGresult *result)
    {
        // After a null answer m_result is empty, so the next step runs the query itself.
        m_awaiting = false;
        PQclear(m_result);
        m_result = result;
        m_rows = result ? PQntuples(result) : 0;
        m_row = -1;
    }

    void reset() override
    {
        // The reader is removed first, so that a later settleSent does not hand it the answer to a
        // query it no longer wants.
        if (m_awaiting) {
            m_connection.forgetReader(this);
            m_awaiting = false;
        }
        PQclear(m_result);
        m_result = nullptr;
        // The bindings are cleared too, so any parameter not bound again goes to the server as
        // NULL.
        m_values.clear();
        m_formats.clear();
    }

    int columnCount() const override { return PQnfields(columns()); }
    QString columnName(int column) const override { return QString::fromUtf8(PQfname(columns(), column)); }

    // bool is read as Integer and numeric as Real; every type not listed here is Text.
    Statement::StoredType storedType(int column) const override
    {
        if (!hasValue(column))
            return Statement::StoredType::Null;
        const Oid type = PQftype(m_result, column);
        if (isIntegerType(type) || type == BoolOid)
            return Statement::StoredType::Integer;
        if (type == Float8Oid || type == Float4Oid || type == NumericOid)
            return Statement::StoredType::Real;
        if (type == ByteaOid)
            return Statement::StoredType::Blob;
        return Statement::StoredType::Text;
    }

    QByteArrayView textBytes(int column) const override
    {
        if (!hasValue(column))
            return {};
        // The view points into m_result and stays valid only until reset, the next receive or
        // destruction.
        return QByteArrayView(PQgetvalue(m_result, m_row, column), PQgetlength(m_result, m_row, column));
    }

    qint64 toInt(int column) const override
    {
        if (!hasValue(column))
            return 0;
        const Oid type = PQftype(m_result, column);
        const QByteArrayView text = textBytes(column);
        if (isIntegerType(type))
            return text.toLongLong();
        if (type == BoolOid)
            return text == "t" ? 1 : 0;
        if (type == Float8Oid || type == Float4Oid || type == NumericOid)
            return qint64(std::llround(toDouble(column)));
        // Other text is trimmed, and text that does not parse as a number reads as 0.
        return QString::fromUtf8(text).trimmed().toLongLong();
    }

    double toDouble(int column) const override
    {
        if (!hasValue(column))
            return 0.0;
        return QString::fromUtf8(textBytes(column)).trimmed().toDouble();
    }

    Money toMoney(int column) const override
    {
        if (!hasValue(column))
            return Money();
        const Oid type = PQftype(m_result, column);
        // Numeric and integer columns are read exactly, so "1234.5678" gives 12345678 units. Other
        // types go through a double. Too many digits, a value beyond ±Limit or a non-finite double
        // all reach the throw, which names the column and its raw text.
        if (type == NumericOid || isIntegerType(type)) {
            const std::optional<qint64> units = decimalUnits(textBytes(column));
            if (units && Money::fromUnits(*units).isInRange())
                return Money::fromUnits(*units);
        } else if (const std::optional<Money> money = Money::fromDoubleInRange(toDouble(column))) {
            return *money;
        }
        throw MoneyRangeError(Money::RangeText + u": "_s + columnName(column) + u" = "_s
                              + QString::fromUtf8(textBytes(column)));
    }

    QByteArray toBytes(int column) const override
    {
        if (!hasValue(column))
            return {};
        if (PQftype(m_result, column) != ByteaOid)
            return textBytes(column).toByteArray();
        // Results come in text format, so a bytea value arrives escaped. PQunescapeBytea decodes
        // it into a buffer from libpq, which is freed once it has been copied.
        size_t size = 0;
        unsigned char *bytes = PQunescapeBytea(reinterpret_cast<const unsigned char *>(PQgetvalue(m_result, m_row, column)),
                                               &size);
        QByteArray value(reinterpret_cast<const char *>(bytes), qsizetype(size));
        PQfreemem(bytes);
        return value;
    }

private:
    // Indexes are 1-based, like $1 in the SQL. The lists grow to the highest index bound, and the
    // gaps hold null arrays, which are sent as NULL.
    void bind(int index, const QByteArray &value, int format)
    {
        if (index < 1)
            throw DatabaseError(u"参数序号无效: "_s + QString::number(index));
        if (m_values.size() < index) {
            m_values.resize(index);
            m_formats.resize(index);
        }
        m_values[index - 1] = value;
        m_formats[index - 1] = format;
    }

    // Before the statement has run, column names and counts come from the prepared description.
    const PGresult *columns() const { return m_result ? m_result : m_description.get(); }
    bool hasValue(int column) const
    {
        // False before the first step, after the last row and for SQL NULL.
        return m_result && m_row >= 0 && m_row < m_rows && !PQgetisnull(m_result, m_row, column);
    }

    PgConnection &m_connection;
    QByteArray m_text;
    QList<QByteArray> m_values;
    QList<int> m_formats;
    std::shared_ptr<const PGresult> m_description;
    PGresult *m_result = nullptr;
    int m_rows = 0;
    int m_row = -1;
    bool m_awaiting = false; // sent ahead, its answer not read yet
};

// expand_dbname is 1, so the URI given as dbname is expanded into its own settings, and those
// override the keys listed before it. The password comes after it, so a password passed in wins
// over one in the URI.
PgConnection::PgConnection(const QString &uri, const QString &password)
{
    const QByteArray uriText = uri.toUtf8();
    const QByteArray passwordText = password.toUtf8();
    // An unreachable host is reported within seconds, unless the URI says otherwise (it comes later).
    QList<const char *> keys = {"connect_timeout", "dbname", "client_encoding", "application_name"};
    QList<const char *> values = {"10", uriText.constData(), "UTF8", "lumocard"};
    if (!password.isEmpty()) {
        keys << "password";
        values << passwordText.constData();
    }
    // Both lists end with a null entry, as libpq expects.
    keys << nullptr;
    values << nullptr;
    m_connection = PQconnectdbParams(keys.constData(), values.constData(), 1);
    const char *host = m_connection ? PQhost(m_connection) : nullptr;
    const char *port = m_connection ? PQport(m_connection) : nullptr;
    // Messages name the host that libpq connected to, or else the one written in the URI.
    m_host = host && *host ? QString::fromUtf8(host) : QUrl(uri).host();
    if (port && *port)
        m_host += u':' + QString::fromUtf8(port);
    if (PQstatus(m_connection) != CONNECTION_OK) {
        const QString text = libpqText(PQerrorMessage(m_connection));
        // Both the message and the password flag are read before PQfinish frees the connection.
        const bool needsPassword = PQconnectionNeedsPassword(m_connection) && password.isEmpty();
        PQfinish(m_connection);
        m_connection = nullptr;
        const QString message = u"无法连接数据库服务器 %1：%2"_s.arg(m_host, text);
        // ServerPasswordRequired is thrown only when the server wanted a password and none was
        // given.
        if (needsPassword)
            throw ServerPasswordRequired(message);
        throw DatabaseError(message);
    }
    // Stray notices (an index that already exists) are not the user's business.
    PQsetNoticeProcessor(m_connection, [](void *, const char *) {}, nullptr);
    startSession();
}

void PgConnection::startSession()
{
    // lock_timeout takes milliseconds; client_min_messages keeps notices below warning from being
    // sent at all.
    exec(u"SET client_min_messages = warning; SET lock_timeout = %1"_s.arg(Database::BusyTimeoutMs));
}

PgConnection::~PgConnection()
{
    PQfinish(m_connection);
}

// For example, "host=db password='a b' user=x" becomes "host=db user=x". In URL form, both the
// password in the user part and a password query item are removed.
QString PgConnection::uriWithoutPassword(const QString &uri)
{
    QUrl url(uri);
    if (!url.isValid() || url.scheme().isEmpty()) {
        // The key=value form.
        static const QRegularExpression password(u"\\s*\\bpassword\\s*=\\s*('(\\\\.|[^'])*'|\\S*)"_s);
        return QString(uri).remove(password).trimmed();
    }
    url.setPassword({});
    QUrlQuery query(url);
    query.removeAllQueryItems(u"password"_s);
    url.setQuery(query);
    return url.toString();
}

void PgConnection::forgetPrepared()
{
    m_prepared.clear();
}

// Takes ownership of result and frees it after reading the SQLSTATE and message. With no result,
// or no text in it, the connection's own error message is used.
[[noreturn]] void PgConnection::throwFailure(PGresult *result)
{
    const QByteArray state = result ? QByteArray(PQresultErrorField(result, PG_DIAG_SQLSTATE)) : QByteArray();
    QString text = result ? resultText(result) : QString();
    if (text.isEmpty())
        text = libpqText(PQerrorMessage(m_connection));
    PQclear(result);
    // The connection state is checked first, so a broken link is always reported as lost, whatever
    // the state says. Class 08 and 57P0x cover connection and server shutdown errors.
    if (PQstatus(m_connection) != CONNECTION_OK || state.startsWith("08") || state.startsWith("57P0"))
        throw DatabaseError(ConnectionLostMessage + u"（"_s + text + u"）"_s, DatabaseError::ConnectionLostCode);
    // 40001 is a serialization failure and 40P01 a deadlock.
    if (state == "40001" || state == "40P01")
        throw Conflict(text, Conflict::UndoneCode);
    // lock_timeout and statement_timeout: another seat held the rows past the wait.
    if (state == "55P03" || state == "57014")
        throw Conflict(DatabaseBusyMessage + u"（"_s + text + u"）"_s);
    // Class 23 constraint errors, 53100 disk full and class XX internal errors are mapped to their
    // own codes.
    if (state.startsWith("23"))
        throw DatabaseError(text, SQLITE_CONSTRAINT);
    if (state == "53100")
        throw DatabaseError(failureCause(SQLITE_FULL) + u"（"_s + text + u"）"_s, SQLITE_FULL);
    if (state.startsWith("XX"))
        throw Damaged(text);
    throw DatabaseError(text, SQLITE_ERROR);
}

// A null result counts as a fatal error, and a failing result is freed by throwFailure. An empty
// query is accepted. The command tag "UPDATE 3" sets m_changes to 3; other commands leave it
// unchanged. Ownership of the result returns to the caller.
PGresult *PgConnection::checked(PGresult *result)
{
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_EMPTY_QUERY)
        throwFailure(result);
    const char *command = PQcmdStatus(result);
    if (qstrncmp(command, "INSERT", 6) == 0 || qstrncmp(command, "UPDATE", 6) == 0
        || qstrncmp(command, "DELETE", 6) == 0)
        m_changes = atoi(PQcmdTuples(result));
    return result;
}

void PgConnection::exec(const QString &sql)
{
    // A rollback undoes what was sent anyway: its failure is no longer news.
    settleSent(!sql.startsWith(u"ROLLBACK"_s));
    PQclear(checked(PQexec(m_connection, sql.toUtf8().constData())));
    // A statement prepared before a table changed may no longer fit it ("cached plan must not
    // change result type"): they are prepared again.
    static const QRegularExpression changesSchema(u"^\\s*(CREATE|ALTER|DROP)\\b"_s,
                                                  QRegularExpression::CaseInsensitiveOption);
    if (!m_prepared.isEmpty() && changesSchema.match(sql).hasMatch()) {
        // m_preparedCount is not reset, so names given after this never repeat one the server
        // knew.
        PQclear(checked(PQexec(m_connection, "DEALLOCATE ALL")));
        forgetPrepared();
    }
}

PgConnection::Prepared PgConnection::prepared(const QByteArray &text)
{
    // A cached text is returned without a trip to the server.
    const auto known = m_prepared.constFind(text);
    if (known != m_prepared.cend())
        return *known;
    // A synchronous prepare cannot run while sent statements are still pending in pipeline mode.
    settleSent();
    // Lists compose their statements from the user's filters: the server keeps a bounded number.
    if (m_prepared.size() >= MaxPrepared) {
        PQclear(checked(PQexec(m_connection, "DEALLOCATE ALL")));
        forgetPrepared();
    }
    Prepared statement;
    statement.name = "lumo_" + QByteArray::number(++m_preparedCount);
    PQclear(checked(PQprepare(m_connection, statement.name.constData(), text.constData(), 0, nullptr)));
    // The description is shared, so a PgStatement keeps its column metadata even after the cache
    // has been cleared.
    statement.description.reset(checked(PQdescribePrepared(m_connection, statement.name.constData())),
                                [](const PGresult *result) { PQclear(const_cast<PGresult *>(result)); });
    // The server's parameter count decides how many values are sent; extra bindings are ignored.
    statement.parameters = PQnparams(statement.description.get());
    m_prepared.insert(text, statement);
    return statement;
}

// A statement's bound values as libpq takes them; parameters never bound are NULL, as in the file.
struct PgConnection::Parameters
{
    // For example, a statement with three parameters that bound only $1 and $3 sends $2 as NULL.
    // The pointers point into values, so values must outlive the call that uses them.
    Parameters(const Prepared &statement, const QList<QByteArray> &values, const QList<int> &formats)
        : pointers(statement.parameters, nullptr), lengths(statement.parameters, 0), kinds(statement.parameters, 0)
    {
        for (qsizetype i = 0; i < values.size() && i < statement.parameters; ++i) {
            if (values[i].isNull())
                continue;
            pointers[i] = values[i].constData();
            lengths[i] = int(values[i].size());
            kinds[i] = formats[i];
        }
    }
    QList<const char *> pointers;
    QList<int> lengths;
    QList<int> kinds;
};

PGresult *PgConnection::run(const Prepared &statement, const QList<QByteArray> &values, const QList<int> &formats)
{
    // The result returned belongs to the caller; PgStatement frees it in reset or its destructor.
    settleSent();
    const Parameters parameters(statement, values, formats);
    return checked(PQexecPrepared(m_connection, statement.name.constData(), statement.parameters,
                                  parameters.pointers.constData(), parameters.lengths.constData(),
                                  parameters.kinds.constData(), 0));
}

void PgConnection::send(const Prepared &statement, const QList<QByteArray> &values, const QList<int> &formats,
                        PgStatement *reader)
{
    sendAlong(
            [&] {
                const Parameters parameters(statement, values, formats);
                return PQsendQueryPrepared(m_connection, statement.name.constData(), statement.parameters,
                                           parameters.pointers.constData(), parameters.lengths.constData(),
                                           parameters.kinds.constData(), 0);
            },
            reader);
}

// Outside a transaction the SQL runs at once, with its failure thrown here. Inside one it is only
// queued, and a failure comes out at the next settleSent.
void PgConnection::execDeferred(const QString &sql)
{
    if (!inTransaction()) {
        exec(sql);
        return;
    }
    const QByteArray text = sql.toUtf8();
    sendAlong([&] { return PQsendQueryParams(m_connection, text.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0); },
              nullptr);
}

// Pipeline mode starts with the first queued statement and ends in settleSent. At MaxSent the
// queue is settled before the next send.
void PgConnection::sendAlong(const std::function<int()> &sendOne, PgStatement *reader)
{
    if (m_sent.size() == MaxSent)
        settleSent();
    if (m_sent.empty() && !PQenterPipelineMode(m_connection))
        throwFailure(nullptr);
    const bool sent = sendOne();
    // Only statements actually sent are recorded, so each position in m_sent matches the order of
    // the answers.
    if (sent)
        m_sent.push_back(reader);
    // In a pipeline libpq holds what is sent until its buffer fills; a query sent ahead goes out now,
    // so that the server works on it while this side goes on.
    if (!sent || (reader && PQflush(m_connection) != 0)) {
        // On a failed send, whatever is pending is drained without reporting, pipeline mode is
        // left, and the connection's error is thrown.
        if (!m_sent.empty())
            settleSent(false);
        else
            PQexitPipelineMode(m_connection);
        throwFailure(nullptr);
    }
}

void PgConnection::forgetReader(PgStatement *reader)
{
    // The entry becomes null rather than being removed, so the positions of later answers stay in
    // step.
    std::replace(m_sent.begin(), m_sent.end(), reader, static_cast<PgStatement *>(nullptr));
}

// Sends a sync and reads every answer in order. The first fatal result is kept; other results that
// are not ok, such as statements aborted after it, are freed. With report false, nothing is thrown
// and the failure is only freed.
void PgConnection::settleSent(bool report)
{
    if (m_sent.empty())
        return;
    const std::vector<PgStatement *> sent = std::exchange(m_sent, {});
    size_t answering = 0; // each statement's answer ends with an empty one
    PGresult *failure = nullptr;
    if (PQpipelineSync(m_connection)) {
        // The sync's own answer ends them all.
        for (;;) {
            PGresult *result = PQgetResult(m_connection);
            // A null from PQgetResult ends one statement's answer and moves on to the next reader.
            // On a broken connection it would come back forever, so the loop stops.
            if (!result) {
                if (PQstatus(m_connection) != CONNECTION_OK)
                    break;
                ++answering;
                continue;
            }
            const ExecStatusType status = PQresultStatus(result);
            if (status == PGRES_PIPELINE_SYNC) {
                PQclear(result);
                break;
            }
            if (status == PGRES_FATAL_ERROR && !failure) {
                failure = result;
                continue;
            }
            // For example, with m_sent [null, A]: the first answer is a command result at index 0
            // and is freed; a null moves to index 1; A's rows go to A.receive.
            PgStatement *reader = answering < sent.size() ? sent[answering] : nullptr;
            if (reader && status == PGRES_TUPLES_OK) {
                reader->receive(result);
                continue;
            }
            // checked cannot throw here; it is called so that pipelined writes still update
            // m_changes.
            if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
                PQclear(checked(result));
            else
                PQclear(result);
        }
    }
    // Pipeline mode is left even when the sync could not be sent.
    PQexitPipelineMode(m_connection);
    // Readers whose query failed or never ran are left without rows.
    for (PgStatement *reader : sent) {
        if (reader && reader->awaiting())
            reader->receive(nullptr);
    }
    const bool lost = PQstatus(m_connection) != CONNECTION_OK;
    if (report && (failure || lost))
        throwFailure(failure);
    PQclear(failure);
}

std::unique_ptr<StatementBackend> PgConnection::prepare(const QString &sql)
{
    QByteArray text = sql.toUtf8();
    // A blank or comment-only text is refused here, since the server would accept it and run
    // nothing.
    if (!holdsStatement(text))
        throw DatabaseError(u"SQL语句为空"_s);
    return std::make_unique<PgStatement>(*this, std::move(text));
}

bool PgConnection::inTransaction() const
{
    const PGTransactionStatusType status = PQtransactionStatus(m_connection);
    // Idle, and unknown (a bad connection), count as outside; active, in a block and in a failed
    // block count as inside.
    return status != PQTRANS_IDLE && status != PQTRANS_UNKNOWN;
}

QString PgConnection::beginOutermost(Transaction::Lock lock)
{
    // Each statement of a READ COMMITTED transaction sees the latest commits; a snapshot keeps the
    // first one's view, and as it writes nothing it never fails for another seat's writes.
    if (lock == Transaction::Lock::Snapshot)
        return u"BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"_s;
    // Rows are locked where a command changes them; the transaction itself takes no lock.
    return u"BEGIN"_s;
}

// Returns false while connected. Otherwise every pending reader is given a null answer, and the
// cached names are dropped because the new session knows none of them. After the reconnect, the
// session settings and every LISTEN are set up again.
bool PgConnection::renew()
{
    if (PQstatus(m_connection) == CONNECTION_OK)
        return false;
    for (PgStatement *reader : std::exchange(m_sent, {})) {
        if (reader)
            reader->receive(nullptr);
    }
    forgetPrepared();
    PQreset(m_connection);
    if (PQstatus(m_connection) != CONNECTION_OK)
        throw DatabaseError(u"无法连接数据库服务器 %1：%2"_s.arg(m_host, libpqText(PQerrorMessage(m_connection))),
                            DatabaseError::ConnectionLostCode);
    startSession();
    for (const QString &channel : std::as_const(m_channels))
        exec(u"LISTEN "_s + channel);
    return true;
}

// The shared PGcancel lives as long as any copy of the function; a null cancel makes the function
// do nothing.
std::function<void()> PgConnection::interrupter() const
{
    // The cancel request goes on a connection of its own, so it may be sent from any thread.
    const std::shared_ptr<PGcancel> cancel(PQgetCancel(m_connection), PQfreeCancel);
    return [cancel] {
        char error[256];
        if (cancel)
            PQcancel(cancel.get(), error, sizeof error);
    };
}

void PgConnection::listen(const QString &channel)
{
    if (m_channels.contains(channel))
        return;
    exec(u"LISTEN "_s + channel);
    // The channel is recorded only after LISTEN succeeds, and renew uses the record to listen
    // again.
    m_channels << channel;
}

// Reads whatever input has already arrived, without waiting, and returns the payloads for the
// channel. Notifications on other channels are taken and freed as well, so they are lost to later
// calls.
QStringList PgConnection::takeNotifications(const QString &channel)
{
    settleSent();
    if (!PQconsumeInput(m_connection))
        throw DatabaseError(ConnectionLostMessage + u"（"_s + libpqText(PQerrorMessage(m_connection)) + u"）"_s,
                            DatabaseError::ConnectionLostCode);
    const QByteArray name = channel.toUtf8();
    const int ownProcess = PQbackendPID(m_connection);
    QStringList payloads;
    while (PGnotify *notification = PQnotifies(m_connection)) {
        // This connection's own commits were announced here already.
        if (notification->be_pid != ownProcess && name == notification->relname)
            payloads << QString::fromUtf8(notification->extra);
        PQfreemem(notification);
    }
    return payloads;
}

int PgConnection::socket() const
{
    // libpq's socket for the connection, or -1 when there is none.
    return PQsocket(m_connection);
}
