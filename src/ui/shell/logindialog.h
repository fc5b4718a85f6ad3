#pragma once

#include "shell/useraccounts.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
struct AppContext;

// "用户登录": the user list, the password and the first-run tip.
class LoginDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LoginDialog)

public:
    static inline const QString FirstRunTip = QStringLiteral("系统初始密码为空，直接点击确定登录 ");
    static inline const QString LoginNameValue = QStringLiteral("LoginName");

    // Cancelled by the "取消(&C)" button or Escape, closed by the window's close box.
    enum class Outcome { LoggedIn, Cancelled, Closed };

    // Throws DatabaseError when the users cannot be read.
    LoginDialog(AppContext &context, QWidget *parent = nullptr);

    Outcome outcome() const { return m_outcome; }
    LoginSession session() const { return m_session; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void onOkClicked();
    void onCancelClicked();
    void updateTip();

    UserAccounts m_accounts;
    QComboBox *m_userList = nullptr;
    QLineEdit *m_passwordEdit = nullptr;
    QLabel *m_tipLabel = nullptr;
    bool m_tipAsked = false;
    Outcome m_outcome = Outcome::Cancelled;
    LoginSession m_session;
};
