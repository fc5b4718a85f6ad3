#pragma once

#include <QString>

// The PostgreSQL server a test run may use as it likes, named by LUMOCARD_TEST_SERVER (a libpq URI);
// tests keep to databases of their own on it.
namespace TestServer {

// The URI from the environment; empty when the run has no server.
QString baseUri();
// The same server, user and options, another database.
QString uriFor(const QString &database);
// A new empty database `name` (an older one of that name is dropped first), made from `templateName`
// when given; returns its URI. Throws std::runtime_error with the server's message.
QString createDatabase(const QString &name, const QString &templateName = {});
// Drops `name`, closing any connection still on it.
void dropDatabase(const QString &name);

} // namespace TestServer
