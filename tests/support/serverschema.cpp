#include "serverschema.h"

#include "store/database.h"
#include "store/schema.h"

#include <QCoreApplication>
#include <QUrl>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

ServerSchema::ServerSchema()
    : m_server(qEnvironmentVariable("LUMOCARD_TEST_SERVER"))
{
    if (m_server.isEmpty())
        return;
    static int made = 0;
    m_schema = u"lumo_test_%1_%2"_s.arg(QCoreApplication::applicationPid()).arg(++made);
    Database admin;
    admin.openServer(m_server);
    admin.exec(u"DROP SCHEMA IF EXISTS "_s + m_schema + u" CASCADE; CREATE SCHEMA "_s + m_schema);
    QUrl url(m_server);
    QUrlQuery query(url);
    query.addQueryItem(u"options"_s, u"-csearch_path="_s + m_schema);
    url.setQuery(query);
    m_uri = url.toString(QUrl::FullyEncoded);
    Database empty;
    empty.openServer(m_uri);
    TemplateSchema::create(empty);
}

ServerSchema::~ServerSchema()
{
    if (m_schema.isEmpty())
        return;
    try {
        Database admin;
        admin.openServer(m_server);
        admin.exec(u"DROP SCHEMA IF EXISTS "_s + m_schema + u" CASCADE"_s);
    } catch (const DatabaseError &) {
        // Left for the cluster's end; the next run's names differ.
    }
}
