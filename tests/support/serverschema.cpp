/*
 * Gives each ServerSchema its own database on the test server, named from the process id and a
 * counter that grows within the process. The database is filled with the template schema and
 * dropped on destruction. With no server set, nothing is made.
 */
#include "serverschema.h"

#include "store/database.h"
#include "store/schema.h"
#include "testserver.h"

#include <QCoreApplication>

#include <stdexcept>

using namespace Qt::StringLiterals;

ServerSchema::ServerSchema()
{
    if (TestServer::baseUri().isEmpty())
        return;
    static int made = 0;
    m_database = u"lumo_schema_%1_%2"_s.arg(QCoreApplication::applicationPid()).arg(++made);
    m_uri = TestServer::createDatabase(m_database);
    Database empty;
    empty.openServer(m_uri);
    TemplateSchema::create(empty);
}

ServerSchema::~ServerSchema()
{
    if (m_database.isEmpty())
        return;
    try {
        TestServer::dropDatabase(m_database);
    } catch (const std::exception &) {
        // Left for the cluster's end; the next run's names differ.
    }
}
