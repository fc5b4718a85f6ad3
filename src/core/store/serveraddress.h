#pragma once

#include <QString>

// Where a database server is and whom to connect as: what a libpq connection URI
// (postgresql://user@host:port/database?sslmode=…) says, without any password. Passwords follow
// PostgreSQL's own conventions (~/.pgpass, PGPASSWORD, or asked at start and held in memory), so
// nothing here can carry one into the settings file.
struct ServerAddress
{
    enum class SslMode { Disable, Prefer, Require, VerifyFull };
    static constexpr int DefaultPort = 5432;

    QString host; // a name, an IPv4 or IPv6 address, or the folder of the server's Unix socket
    int port = DefaultPort;
    QString database;
    QString user; // empty: libpq takes the login name
    SslMode sslMode = SslMode::Prefer;

    // Throws Invalid naming the field and the fault in the user's words.
    void check() const;
    // The URI libpq reads, every part percent-encoded; with a timeout, libpq gives up connecting
    // after that many seconds instead of waiting on the network. Throws Invalid as check() does.
    QString toUri(int connectTimeoutSeconds = 0) const;
    // Reads a URI of the form toUri writes (also postgres://; port and SSL mode may be left out).
    // Throws Invalid for a password, a parameter the program does not keep, or a value check()
    // refuses.
    static ServerAddress fromUri(const QString &uri);
    // host:port/database, the way messages name the server.
    QString label() const;

    static QString sslModeText(SslMode mode);

    bool operator==(const ServerAddress &) const = default;

    static inline const QString HostMissingMessage = QStringLiteral("请输入数据库服务器地址");
    static inline const QString DatabaseMissingMessage = QStringLiteral("请输入数据库名");
    static inline const QString PortMessage = QStringLiteral("端口必须是 1 到 65535 之间的整数");
    static inline const QString PasswordInUriMessage = QStringLiteral(
            "连接地址中不能写密码：密码请放在 ~/.pgpass 或环境变量 PGPASSWORD 中，或在启动时输入");
};

// "测试连接": one connection of its own to the server, given up after a few seconds, that says what
// it found.
struct ServerProbe
{
    static constexpr int TimeoutSeconds = 5;

    bool connected = false;
    // The server wants a password and libpq found none (~/.pgpass, PGPASSWORD).
    bool passwordRequired = false;
    QString message; // for the user: the server's version, or what failed and why
};
// An empty password lets libpq look for one itself.
ServerProbe probeServer(const ServerAddress &address, const QString &password = {});
