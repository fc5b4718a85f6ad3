/*
 * Tests how ServerAddress converts to and from a PostgreSQL connection URI, and what probeServer
 * reports after a connection attempt. Round-trip cases check both directions on the same table, so
 * encoding and decoding must agree part by part. Refused input surfaces as an Invalid exception,
 * which refusalOf turns into the field it names and its message. Entered values are checked before
 * toUri writes anything, and a timeout is added only to the URI for one attempt. The last test
 * needs a live server named by LUMOCARD_TEST_SERVER and skips without one.
 */
#include "store/database.h"
#include "store/serveraddress.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using SslMode = ServerAddress::SslMode;

namespace {

// The field an Invalid names and its message, or empty texts when nothing was refused.
struct Refusal
{
    QString field;
    QString message;
};

// Returns an empty Refusal when the action finishes normally, so a test can assert acceptance by
// comparing the field with an empty QString. Exceptions other than Invalid are not caught and
// reach gtest as a test failure.
template <typename Action>
Refusal refusalOf(Action action)
{
    try {
        action();
    } catch (const Invalid &invalid) {
        return {invalid.field(), invalid.message()};
    }
    return {};
}

} // namespace

TEST(ServerAddress, RoundTripsThroughTheUriEveryPartEncoded)
{
    // Each case is checked both ways: toUri must give exactly this string, and fromUri of the
    // string must give back the address. For example, user "a@b:c" becomes a%40b%3Ac, because a
    // raw @ or : would end the user part early. An IPv6 host is written in brackets, and a socket
    // folder has its slashes escaped.
    const struct {
        ServerAddress address;
        QString uri;
    } cases[] = {
        {{u"db.example.com"_s, 5432, u"lumo"_s, u"clerk"_s, SslMode::Prefer},
         u"postgresql://clerk@db.example.com:5432/lumo?sslmode=prefer"_s},
        {{u"127.0.0.1"_s, 15432, u"cards"_s, u"owner"_s, SslMode::Disable},
         u"postgresql://owner@127.0.0.1:15432/cards?sslmode=disable"_s},
        {{u"::1"_s, 6543, u"账务"_s, u"会计 1"_s, SslMode::Require},
         u"postgresql://%E4%BC%9A%E8%AE%A1%201@[::1]:6543/%E8%B4%A6%E5%8A%A1?sslmode=require"_s},
        {{u"fe80::a:1"_s, 5432, u"x/y?z"_s, u"a@b:c"_s, SslMode::VerifyFull},
         u"postgresql://a%40b%3Ac@[fe80::a:1]:5432/x%2Fy%3Fz?sslmode=verify-full"_s},
        // The socket folder of a server on this machine, and libpq's login name as the user.
        {{u"/var/run/postgresql"_s, 5432, u"lumo"_s, {}, SslMode::Prefer},
         u"postgresql://%2Fvar%2Frun%2Fpostgresql:5432/lumo?sslmode=prefer"_s},
    };
    for (const auto &c : cases) {
        // Labels any failure inside the loop with the URI of the case being checked.
        SCOPED_TRACE(c.uri.toStdString());
        EXPECT_EQ(c.address.toUri(), c.uri);
        EXPECT_EQ(ServerAddress::fromUri(c.uri), c.address);
    }
}

TEST(ServerAddress, LeftOutPartsTakeTheDefaults)
{
    const struct {
        QString uri;
        ServerAddress address;
    } cases[] = {
        {u"postgres://localhost/lumo"_s, {u"localhost"_s, 5432, u"lumo"_s, {}, SslMode::Prefer}},
        {u"postgresql://u@[::1]/d"_s, {u"::1"_s, 5432, u"d"_s, u"u"_s, SslMode::Prefer}},
        {u"  postgresql://u@h:15432/d?sslmode=verify-full \n"_s,
         {u"h"_s, 15432, u"d"_s, u"u"_s, SslMode::VerifyFull}},
        {u"postgresql://u@h/d?"_s, {u"h"_s, 5432, u"d"_s, u"u"_s, SslMode::Prefer}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.uri.toStdString());
        EXPECT_EQ(ServerAddress::fromUri(c.uri), c.address);
    }
}

TEST(ServerAddress, RefusesUrisItCannotKeepNamingTheFieldAndNeverRepeatingAPassword)
{
    // A port of 0, 65536, "54x" or nothing all give the same PortMessage. An undecodable escape in
    // the path is refused under "uri", while a decoded NUL is refused under "database".
    // connect_timeout is refused here even though toUri(5) writes it, so a stored URI never
    // carries a timeout.
    const struct {
        QString uri;
        QString field;
        QString message; // the whole message, or empty to check only the field
    } cases[] = {
        {{}, u"uri"_s, {}},
        {u"mysql://h/d"_s, u"uri"_s, {}},
        {u"postgresql://u:secret@h/d"_s, u"password"_s, ServerAddress::PasswordInUriMessage},
        {u"postgresql://u:@h/d"_s, u"password"_s, ServerAddress::PasswordInUriMessage},
        {u"postgresql://u@h/d?password=secret"_s, u"password"_s, ServerAddress::PasswordInUriMessage},
        {u"postgresql://u@h/d?password=%zzsecret"_s, u"password"_s, ServerAddress::PasswordInUriMessage},
        {u"postgresql://u@h/d?sslmode=allow"_s, u"sslmode"_s,
         u"SSL 模式无效：allow（可用 disable、prefer、require、verify-full）"_s},
        {u"postgresql://u@h/d?connect_timeout=3"_s, u"uri"_s, u"不支持的连接参数：connect_timeout"_s},
        {u"postgresql://u@h:0/d"_s, u"port"_s, ServerAddress::PortMessage},
        {u"postgresql://u@h:65536/d"_s, u"port"_s, ServerAddress::PortMessage},
        {u"postgresql://u@h:54x/d"_s, u"port"_s, ServerAddress::PortMessage},
        {u"postgresql://u@h:/d"_s, u"port"_s, ServerAddress::PortMessage},
        {u"postgresql://u@[::1]x/d"_s, u"host"_s, {}},
        {u"postgresql://u@[::1/d"_s, u"host"_s, {}},
        {u"postgresql://u@/d"_s, u"host"_s, ServerAddress::HostMissingMessage},
        {u"postgresql://u@bad%20host/d"_s, u"host"_s, u"数据库服务器地址无效：bad host"_s},
        {u"postgresql://u@h1,h2/d"_s, u"host"_s, {}},
        {u"postgresql://u@h"_s, u"database"_s, ServerAddress::DatabaseMissingMessage},
        {u"postgresql://u@h/"_s, u"database"_s, ServerAddress::DatabaseMissingMessage},
        {u"postgresql://u@h/d%00"_s, u"database"_s, {}},
        {u"postgresql://u@h/d%zz"_s, u"uri"_s, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.uri.toStdString());
        const Refusal refusal = refusalOf([&] { ServerAddress::fromUri(c.uri); });
        EXPECT_EQ(refusal.field, c.field);
        EXPECT_FALSE(refusal.message.isEmpty());
        if (!c.message.isEmpty()) {
            EXPECT_EQ(refusal.message, c.message);
        }
        // Checked for every case, including the undecodable %zz one, so no refusal message ever
        // echoes the password text.
        EXPECT_FALSE(refusal.message.contains(u"secret"_s));
    }
}

TEST(ServerAddress, EnteredValuesAreCheckedBeforeAUriIsWritten)
{
    const ServerAddress valid{u"db"_s, 5432, u"lumo"_s, u"clerk"_s, SslMode::Prefer};
    const struct {
        ServerAddress address;
        QString field;
        QString message;
    } cases[] = {
        {{{}, 5432, u"lumo"_s, {}, SslMode::Prefer}, u"host"_s, ServerAddress::HostMissingMessage},
        {{u"db server"_s, 5432, u"lumo"_s, {}, SslMode::Prefer}, u"host"_s, u"数据库服务器地址无效：db server"_s},
        {{u"[::1]"_s, 5432, u"lumo"_s, {}, SslMode::Prefer}, u"host"_s, u"数据库服务器地址无效：[::1]"_s},
        {{u"db"_s, 0, u"lumo"_s, {}, SslMode::Prefer}, u"port"_s, ServerAddress::PortMessage},
        {{u"db"_s, 70000, u"lumo"_s, {}, SslMode::Prefer}, u"port"_s, ServerAddress::PortMessage},
        {{u"db"_s, 5432, {}, {}, SslMode::Prefer}, u"database"_s, ServerAddress::DatabaseMissingMessage},
        {{u"db"_s, 5432, u"lumo"_s, u"a\tb"_s, SslMode::Prefer}, u"user"_s, u"用户名不能包含控制字符"_s},
    };
    // A valid address must pass check without throwing, which gives a Refusal with an empty field.
    EXPECT_EQ(refusalOf([&] { valid.check(); }).field, QString());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        // Calling toUri, not check, shows that writing a URI runs the same checks and throws the
        // same field and message. A host already in brackets is refused, because brackets are only
        // added by toUri itself.
        const Refusal refusal = refusalOf([&] { c.address.toUri(); });
        EXPECT_EQ(refusal.field, c.field);
        EXPECT_EQ(refusal.message, c.message);
    }
}

TEST(ServerAddress, ATimeoutIsAddedForTheAttemptOnlyAndLabelsNameTheServer)
{
    const ServerAddress address{u"::1"_s, 6000, u"lumo"_s, u"clerk"_s, SslMode::Require};
    // The timeout parameter goes after sslmode. The label keeps the brackets around an IPv6 host
    // but leaves out the user and the SSL mode.
    EXPECT_EQ(address.toUri(5), u"postgresql://clerk@[::1]:6000/lumo?sslmode=require&connect_timeout=5"_s);
    EXPECT_EQ(address.label(), u"[::1]:6000/lumo"_s);
    EXPECT_EQ((ServerAddress{u"db"_s, 5432, u"lumo"_s, {}, SslMode::Prefer}).label(), u"db:5432/lumo"_s);
}

TEST(ServerProbe, SaysWhyItDidNotConnectNamingTheServer)
{
    // probeServer reports failure in its result rather than throwing. For an address that fails
    // its check, the check's message is carried into probe.message.
    const struct {
        ServerAddress address;
        QString named;
    } cases[] = {
        // Nothing listens on port 1: refused at once.
        {{u"127.0.0.1"_s, 1, u"lumo"_s, u"clerk"_s, SslMode::Disable}, u"127.0.0.1"_s},
        {{{}, 5432, u"lumo"_s, {}, SslMode::Prefer}, ServerAddress::HostMissingMessage},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.named.toStdString());
        const ServerProbe probe = probeServer(c.address);
        EXPECT_FALSE(probe.connected);
        EXPECT_FALSE(probe.passwordRequired);
        EXPECT_TRUE(probe.message.contains(c.named)) << probe.message.toStdString();
    }
}

TEST(ServerProbe, AServerThatAnswersGivesItsVersion)
{
    const QString server = qEnvironmentVariable("LUMOCARD_TEST_SERVER");
    if (server.isEmpty())
        GTEST_SKIP() << "LUMOCARD_TEST_SERVER is not set";
    // Declared before the try and assigned inside it, because GTEST_SKIP in the catch must return
    // from the whole test.
    ServerAddress address;
    try {
        address = ServerAddress::fromUri(server);
    } catch (const Invalid &invalid) {
        GTEST_SKIP() << "the test server's URI is not one the options keep: " << invalid.message().toStdString();
    }
    const ServerProbe probe = probeServer(address);
    EXPECT_TRUE(probe.connected) << probe.message.toStdString();
    // A successful probe's message contains this full-width-parenthesised PostgreSQL marker.
    EXPECT_TRUE(probe.message.contains(u"（PostgreSQL "_s)) << probe.message.toStdString();
}
