/*
 * Creates and drops whole databases on the PostgreSQL server named by LUMOCARD_TEST_SERVER through
 * libpq. Each public call opens a fresh connection through connectToBase(), which throws when the
 * variable is unset or the connection fails and discards server notices. run() throws with the
 * statement and the server's message unless the command succeeds. Database names go through
 * quoted().
 */
#include "testserver.h"

#include <QUrl>

#include <libpq-fe.h>

#include <memory>
#include <stdexcept>

namespace {

using Connection = std::unique_ptr<PGconn, decltype(&PQfinish)>;

Connection connectToBase()
{
    const QString uri = TestServer::baseUri();
    if (uri.isEmpty())
        throw std::runtime_error("LUMOCARD_TEST_SERVER is not set");
    Connection connection(PQconnectdb(uri.toUtf8().constData()), &PQfinish);
    if (PQstatus(connection.get()) != CONNECTION_OK)
        throw std::runtime_error("cannot connect to " + uri.toStdString() + ": " + PQerrorMessage(connection.get()));
    // Dropping what is not there is no news.
    PQsetNoticeProcessor(connection.get(), [](void *, const char *) {}, nullptr);
    return connection;
}

// Database statements cannot take parameters: names are quoted by the server's own rule.
std::string quoted(PGconn *connection, const QString &name)
{
    const QByteArray utf8 = name.toUtf8();
    char *escaped = PQescapeIdentifier(connection, utf8.constData(), size_t(utf8.size()));
    if (!escaped)
        throw std::runtime_error(PQerrorMessage(connection));
    std::string result(escaped);
    PQfreemem(escaped);
    return result;
}

void run(PGconn *connection, const std::string &sql)
{
    std::unique_ptr<PGresult, decltype(&PQclear)> result(PQexec(connection, sql.c_str()), &PQclear);
    if (PQresultStatus(result.get()) != PGRES_COMMAND_OK)
        throw std::runtime_error(sql + ": " + PQerrorMessage(connection));
}

} // namespace

namespace TestServer {

QString baseUri()
{
    return qEnvironmentVariable("LUMOCARD_TEST_SERVER");
}

QString uriFor(const QString &database)
{
    QUrl url(baseUri());
    url.setPath(u'/' + database);
    return url.toString(QUrl::FullyEncoded);
}

QString createDatabase(const QString &name, const QString &templateName)
{
    const Connection connection = connectToBase();
    PGconn *pg = connection.get();
    // WITH (FORCE) ends other sessions on a leftover database of that name so the drop does not
    // fail on them.
    run(pg, "DROP DATABASE IF EXISTS " + quoted(pg, name) + " WITH (FORCE)");
    std::string create = "CREATE DATABASE " + quoted(pg, name);
    if (!templateName.isEmpty())
        create += " TEMPLATE " + quoted(pg, templateName);
    run(pg, create);
    return uriFor(name);
}

void dropDatabase(const QString &name)
{
    const Connection connection = connectToBase();
    run(connection.get(), "DROP DATABASE IF EXISTS " + quoted(connection.get(), name) + " WITH (FORCE)");
}

} // namespace TestServer
