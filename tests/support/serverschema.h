#pragma once

#include <QString>

// A database of its own on the server $LUMOCARD_TEST_SERVER names, of the program's shape (template
// only), dropped again at the end. Every connection made with uri() works in it, in this process or
// another.
class ServerSchema
{
public:
    ServerSchema();
    ~ServerSchema();
    ServerSchema(const ServerSchema &) = delete;
    ServerSchema &operator=(const ServerSchema &) = delete;

    // False when no test server is set; the test is then skipped.
    bool available() const { return !m_uri.isEmpty(); }
    QString uri() const { return m_uri; }

private:
    QString m_database;
    QString m_uri;
};
