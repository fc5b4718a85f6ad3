#pragma once

#include "store/datamodule.h"
#include "store/paths.h"

#include <QTemporaryDir>

// A program folder in a temporary directory holding a database made from a freshly written template
// and connected (so upgraded) the way the program connects it.
class TestDatabase
{
public:
    TestDatabase();

    Database &db() { return m_data.db(); }
    DataModule &data() { return m_data; }
    QString folder() const { return m_dir.path() + QStringLiteral("/"); }
    QString databasePath() const { return folder() + AppPaths::DatabaseFileName; }
    AppPaths paths() const { return AppPaths::forFolder(m_dir.path(), m_dir.path()); }

    // Writes only the template (not yet upgraded) to `path`.
    static void writeTemplate(const QString &path);

private:
    QTemporaryDir m_dir;
    DataModule m_data;
};
