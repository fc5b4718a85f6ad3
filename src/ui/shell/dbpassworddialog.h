#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
struct ServerAddress;

// "数据库密码": asked before the login when the database has its own password; with the server's
// caption, the password of a database server that wants one (held in memory only).
class DbPasswordDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DbPasswordDialog)

public:
    static constexpr int Attempts = 3;
    static inline const QString Prompt = QStringLiteral("请输入数据库密码");
    static inline const QString GiveUpMessage = QStringLiteral("数据库密码错误三次，程序将关闭。");
    static inline const QString ServerTitle = QStringLiteral("数据库服务器密码");
    // Names the server and the user the password is for.
    static QString serverPrompt(const ServerAddress &address);

    explicit DbPasswordDialog(QWidget *parent = nullptr, const QString &title = QStringLiteral("数据库密码"),
                              const QString &prompt = Prompt);

    QString password() const;
    // Shown after a wrong try: how many are left.
    void setRemainingAttempts(int remaining);
    // Shown after a try that failed: why, and how many are left.
    void showFailure(const QString &cause, int remaining);

private:
    QLabel *m_hint = nullptr;
    QLineEdit *m_password = nullptr;
};
