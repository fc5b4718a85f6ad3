/*
 * Converts a ServerAddress to a libpq connection URI and back, and tests a connection with it.
 * fromUri strips the scheme and then takes apart, in order, the query, the database path, the user
 * part and the host with its optional port, decoding percent escapes, and it finishes with
 * check(). toUri runs check() first and percent-encodes each part. Both refuse a password anywhere
 * in the URI. probeServer opens one connection with a timeout and turns success or failure into a
 * ServerProbe.
 */
#include "serveraddress.h"

#include "database.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Both schemes are accepted when reading, but toUri writes only this one.
const QString PostgresqlScheme = u"postgresql://"_s;
const QString PostgresScheme = u"postgres://"_s;

struct SslModeName
{
    ServerAddress::SslMode mode;
    QString text;
};
// Pairs each SslMode with its sslmode= word; sslModeText and sslModeFromText both search this one
// table.
const SslModeName SslModeNames[] = {
    {ServerAddress::SslMode::Disable, u"disable"_s},
    {ServerAddress::SslMode::Prefer, u"prefer"_s},
    {ServerAddress::SslMode::Require, u"require"_s},
    {ServerAddress::SslMode::VerifyFull, u"verify-full"_s},
};

// Counts as IPv6 when it has at least two colons and only hex digits, colons and dots: "::1"
// passes, while "db:5432" fails because it has one colon.
bool isIpv6(const QString &host)
{
    static const QRegularExpression ipv6(u"^[0-9A-Fa-f:.]+$"_s);
    return host.count(u':') >= 2 && ipv6.match(host).hasMatch();
}

bool isHostName(const QString &host)
{
    static const QRegularExpression name(u"^[A-Za-z0-9_-]+(\\.[A-Za-z0-9_-]+)*$"_s);
    return name.match(host).hasMatch();
}

// A Unix socket folder: an absolute path; a comma would read as a second host.
bool isSocketFolder(const QString &host)
{
    return host.startsWith(u'/') && !host.contains(u',');
}

bool hasControlCharacter(const QString &text)
{
    // Refuses characters below 0x20 and DEL.
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

QString encoded(const QString &text)
{
    // Every character except the unreserved ones is escaped, so "@", ":" or "/" inside a name
    // cannot split the URI; the result is pure ASCII, which is why fromLatin1 can read it.
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString decoded(const QString &text)
{
    // A "%" not followed by two hex digits throws instead of passing through: "%4" and "%zz" are
    // refused, while "%41" decodes to "A".
    static const QRegularExpression badEscape(u"%(?![0-9A-Fa-f]{2})"_s);
    if (badEscape.match(text).hasMatch())
        throw Invalid(u"uri"_s, u"连接地址中的百分号编码无效：%1"_s.arg(text));
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text.toUtf8()));
}

int portFromText(const QString &text)
{
    // Allows one to five digits only, so signs and spaces are refused here; the 1–65535 range is
    // left to check(), so "99999" parses here and fails there.
    static const QRegularExpression digits(u"^[0-9]{1,5}$"_s);
    if (!digits.match(text).hasMatch())
        throw Invalid(u"port"_s, ServerAddress::PortMessage);
    return text.toInt();
}

ServerAddress::SslMode sslModeFromText(const QString &text)
{
    for (const SslModeName &name : SslModeNames)
        if (name.text == text)
            return name.mode;
    // The message lists every known word in table order, joined with "、".
    QStringList known;
    for (const SslModeName &name : SslModeNames)
        known.append(name.text);
    throw Invalid(u"sslmode"_s, u"SSL 模式无效：%1（可用 %2）"_s.arg(text, known.join(u"、"_s)));
}

} // namespace

// Throws at the first fault in field order, so each call names only one field; only the user may
// be empty.
void ServerAddress::check() const
{
    if (host.isEmpty())
        throw Invalid(u"host"_s, HostMissingMessage);
    if (!isHostName(host) && !isIpv6(host) && !isSocketFolder(host))
        throw Invalid(u"host"_s, u"数据库服务器地址无效：%1"_s.arg(host));
    if (port < 1 || port > 65535)
        throw Invalid(u"port"_s, PortMessage);
    if (database.isEmpty())
        throw Invalid(u"database"_s, DatabaseMissingMessage);
    if (hasControlCharacter(database))
        throw Invalid(u"database"_s, u"数据库名不能包含控制字符"_s);
    if (hasControlCharacter(user))
        throw Invalid(u"user"_s, u"用户名不能包含控制字符"_s);
}

QString ServerAddress::toUri(int connectTimeoutSeconds) const
{
    check();
    QString uri = PostgresqlScheme;
    // An empty user leaves out "user@" completely, so libpq chooses the user.
    if (!user.isEmpty())
        uri += encoded(user) + u'@';
    // An IPv6 host goes inside brackets and is not encoded, so its colons are not read as the port
    // separator: "::1" becomes "[::1]".
    uri += isIpv6(host) ? u'[' + host + u']' : encoded(host);
    uri += u':' + QString::number(port) + u'/' + encoded(database) + u"?sslmode="_s + sslModeText(sslMode);
    // A timeout of zero or less adds no connect_timeout parameter.
    if (connectTimeoutSeconds > 0)
        uri += u"&connect_timeout="_s + QString::number(connectTimeoutSeconds);
    return uri;
}

ServerAddress ServerAddress::fromUri(const QString &text)
{
    const QString uri = text.trimmed();
    QString rest;
    if (uri.startsWith(PostgresqlScheme))
        rest = uri.mid(PostgresqlScheme.size());
    else if (uri.startsWith(PostgresScheme))
        rest = uri.mid(PostgresScheme.size());
    else
        throw Invalid(u"uri"_s, u"连接地址必须以 postgresql:// 开头"_s);

    ServerAddress address;
    // The query is split off first, so a "/" or "@" inside it is never taken for the path or the
    // user part.
    const qsizetype queryStart = rest.indexOf(u'?');
    const QString query = queryStart < 0 ? QString() : rest.mid(queryStart + 1);
    rest.truncate(queryStart < 0 ? rest.size() : queryStart);
    // The first "/" starts the database name; without one the database stays empty and check()
    // refuses it.
    const qsizetype pathStart = rest.indexOf(u'/');
    if (pathStart >= 0) {
        address.database = decoded(rest.mid(pathStart + 1));
        rest.truncate(pathStart);
    }

    // The last "@" ends the user part, so an "@" inside the user still works; a ":" there would
    // mean user:password, which is refused.
    if (const qsizetype at = rest.lastIndexOf(u'@'); at >= 0) {
        const QString userInfo = rest.left(at);
        if (userInfo.contains(u':'))
            throw Invalid(u"password"_s, PasswordInUriMessage);
        address.user = decoded(userInfo);
        rest = rest.mid(at + 1);
    }
    // A bracketed host keeps its colons, and the port can only follow "]": "[::1]:6543" gives host
    // "::1" and port 6543.
    if (rest.startsWith(u'[')) {
        const qsizetype close = rest.indexOf(u']');
        if (close < 0)
            throw Invalid(u"host"_s, u"数据库服务器地址无效：%1"_s.arg(rest));
        address.host = rest.mid(1, close - 1);
        const QString afterHost = rest.mid(close + 1);
        if (!afterHost.isEmpty()) {
            if (!afterHost.startsWith(u':'))
                throw Invalid(u"host"_s, u"数据库服务器地址无效：%1"_s.arg(rest));
            address.port = portFromText(afterHost.mid(1));
        }
    } else {
        // Otherwise the first ":" separates host and port; with no colon the port stays
        // DefaultPort.
        const qsizetype colon = rest.indexOf(u':');
        address.host = decoded(colon < 0 ? rest : rest.left(colon));
        if (colon >= 0)
            address.port = portFromText(rest.mid(colon + 1));
    }

    // Only sslmode is accepted, and a later sslmode replaces an earlier one; a missing or empty
    // value is refused by sslModeFromText.
    for (const QString &parameter : query.split(u'&', Qt::SkipEmptyParts)) {
        const qsizetype equals = parameter.indexOf(u'=');
        const QString name = decoded(equals < 0 ? parameter : parameter.left(equals));
        // Checked before the value is read, so no message repeats a password.
        if (name == u"password")
            throw Invalid(u"password"_s, PasswordInUriMessage);
        if (name != u"sslmode")
            throw Invalid(u"uri"_s, u"不支持的连接参数：%1"_s.arg(name));
        address.sslMode = sslModeFromText(equals < 0 ? QString() : decoded(parameter.mid(equals + 1)));
    }
    address.check();
    return address;
}

QString ServerAddress::label() const
{
    // Nothing is encoded here, unlike in toUri, because the label is only for reading.
    const QString shownHost = isIpv6(host) ? u'[' + host + u']' : host;
    return shownHost + u':' + QString::number(port) + u'/' + database;
}

// A mode missing from SslModeNames gives an empty string.
QString ServerAddress::sslModeText(SslMode mode)
{
    for (const SslModeName &name : SslModeNames)
        if (name.mode == mode)
            return name.text;
    return {};
}

ServerProbe probeServer(const ServerAddress &address, const QString &password)
{
    Database db;
    try {
        // The URI carries ServerProbe::TimeoutSeconds, so a server that cannot be reached fails
        // after about that many seconds.
        db.openServer(address.toUri(ServerProbe::TimeoutSeconds), password);
        Statement version = db.prepare(u"SELECT current_setting('server_version')"_s);
        version.step();
        QString message = u"连接成功：%1（PostgreSQL %2）"_s.arg(address.label(), version.toText(0));
        // A database without CreditCardInfo still counts as connected; the message only adds how
        // to create the data.
        if (!db.tableExists(u"CreditCardInfo"_s))
            message += u"\n这个数据库里还没有本程序的数据：请先用 lumocard --folder 程序文件夹 init --server 连接地址 建立。"_s;
        return {true, false, message};
    } catch (const ServerPasswordRequired &error) {
        return {false, true, error.message()};
    } catch (const DatabaseError &error) {
        return {false, false, error.message()};
    }
}
