#pragma once

#include "backend.h"

struct sqlite3;

// The embedded encrypted file: one SQLCipher connection.
class SqlCipherConnection final : public ConnectionBackend
{
public:
    // Opens an existing file (or creates it, as `flags` say) under the key. Throws DatabaseError.
    SqlCipherConnection(const QString &path, const QByteArray &key, int flags);
    ~SqlCipherConnection() override;

    static int readWriteFlags(bool create);
    static int readOnlyFlags();
    // The file itself never written; what is attached to the connection may be.
    static int copyingFlags();
    // The name sqlite3_open_v2 takes for a file opened with copyingFlags().
    static QString copyingName(const QString &path);

    sqlite3 *handle() const { return m_handle; }
    QString path() const { return m_path; }
    QByteArray key() const { return m_key; }
    void setBusyTimeout(int milliseconds);
    void attach(const QString &path, const QString &schemaName, const QByteArray &key);

    void exec(const QString &sql) override;
    std::unique_ptr<StatementBackend> prepare(const QString &sql) override;
    int changes() const override;
    bool inTransaction() const override;
    bool isReadOnly() const override { return m_readOnly; }
    QString beginOutermost(Transaction::Lock lock) override;
    bool renew() override;
    std::function<void()> interrupter() const override;

private:
    void open(const QByteArray &pageKey);
    void close();
    void enterWriteAheadLog();

    sqlite3 *m_handle = nullptr;
    QString m_path;
    QByteArray m_key;
    int m_flags = 0;
    bool m_readOnly = false;
    bool m_inWriteAheadLog = false;
};
