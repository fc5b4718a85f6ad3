#pragma once

#include "store/datamodule.h"
#include "store/paths.h"

#include <QTemporaryDir>

// A program folder in a temporary directory and a fresh, upgraded database connected the way the
// program connects it: a file made from a freshly written template, or, when the test runs on the
// server (LUMOCARD_TEST_SERVER set), a database of the fixture's own there, dropped at the end.
class TestDatabase
{
public:
    TestDatabase();
    ~TestDatabase();
    TestDatabase(const TestDatabase &) = delete;
    TestDatabase &operator=(const TestDatabase &) = delete;

    // Whether the tests of this run go to the server rather than the local file.
    static bool onServer();

    Database &db() { return m_data.db(); }
    DataModule &data() { return m_data; }
    QString folder() const { return m_dir.path() + QStringLiteral("/"); }
    // The local file; on the server there is none.
    QString databasePath() const { return folder() + AppPaths::DatabaseFileName; }
    // The fixture's own database on the server; empty on the file.
    QString serverUri() const { return m_serverUri; }
    AppPaths paths() const { return AppPaths::forFolder(m_dir.path(), m_dir.path()); }

    // Writes only the template (not yet upgraded) to `path`.
    static void writeTemplate(const QString &path);

private:
    QTemporaryDir m_dir;
    QString m_serverDatabase;
    QString m_serverUri;
    DataModule m_data;
};

// Opens a test about the local encrypted file itself (its key, journal, backup files, read-only media):
// on the server there is no such file, so the test is skipped there with the reason.
#define LUMO_FILE_ONLY(reason)                                                                          \
    if (TestDatabase::onServer())                                                                        \
    GTEST_SKIP() << "only on the local file: " << (reason)
