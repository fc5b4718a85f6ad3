#include "testdatabase.h"

#include "store/schema.h"

#include <stdexcept>

TestDatabase::TestDatabase()
{
    if (!m_dir.isValid())
        throw std::runtime_error("no temporary folder");
    writeTemplate(databasePath());
    const auto result = m_data.ConnectDatabase(databasePath());
    if (!result.connected)
        throw std::runtime_error(result.detail.toStdString());
}

void TestDatabase::writeTemplate(const QString &path)
{
    TemplateSchema::writeFile(path);
}
