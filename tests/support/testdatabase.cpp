#include "testdatabase.h"

#include "store/schema.h"
#include "testserver.h"

#include <QCoreApplication>

#include <atomic>
#include <stdexcept>

namespace {

void throwUnlessConnected(const DataModule::ConnectResult &result)
{
    if (!result.connected)
        throw std::runtime_error(QString(result.message + u' ' + result.detail).toStdString());
}

// One database per test program holding the upgraded schema; every fixture's database is a copy of
// it, which the server makes far quicker than building the schema again.
class ServerTemplate
{
public:
    ServerTemplate() : m_name(QStringLiteral("lumocard_tpl_%1").arg(QCoreApplication::applicationPid()))
    {
        const QString uri = TestServer::createDatabase(m_name);
        {
            Database db;
            db.openServer(uri);
            TemplateSchema::create(db);
        }
        DataModule data;
        throwUnlessConnected(data.ConnectServer(uri));
        // A database being copied may have no other connection.
        data.close();
    }
    ~ServerTemplate()
    {
        try {
            TestServer::dropDatabase(m_name);
        } catch (const std::exception &) {
            // The run's cluster goes with everything in it.
        }
    }
    QString name() const { return m_name; }

private:
    QString m_name;
};

QString newServerDatabaseName()
{
    static std::atomic<int> made = 0;
    return QStringLiteral("lumocard_t_%1_%2").arg(QCoreApplication::applicationPid()).arg(++made);
}

} // namespace

bool TestDatabase::onServer()
{
    return !TestServer::baseUri().isEmpty();
}

TestDatabase::TestDatabase()
{
    if (!m_dir.isValid())
        throw std::runtime_error("no temporary folder");
    if (onServer()) {
        static const ServerTemplate schema;
        m_serverDatabase = newServerDatabaseName();
        m_serverUri = TestServer::createDatabase(m_serverDatabase, schema.name());
        throwUnlessConnected(m_data.ConnectServer(m_serverUri));
        return;
    }
    writeTemplate(databasePath());
    throwUnlessConnected(m_data.ConnectDatabase(databasePath()));
}

TestDatabase::~TestDatabase()
{
    if (m_serverDatabase.isEmpty())
        return;
    m_data.close();
    try {
        TestServer::dropDatabase(m_serverDatabase);
    } catch (const std::exception &) {
        // Left for the run's cluster to take away.
    }
}

void TestDatabase::writeTemplate(const QString &path)
{
    TemplateSchema::writeFile(path);
}
