#pragma once

#include "shell/useraccounts.h"

#include <QDialog>

class QLineEdit;
struct AppContext;

// "修改密码": the current user's password, checked against the old one.
class PasswordDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PasswordDialog)

public:
    PasswordDialog(AppContext &context, QWidget *parent = nullptr);

private:
    void onOkClicked();

    AppContext &m_context;
    UserAccounts m_accounts;
    QLineEdit *m_oldEdit = nullptr;
    QLineEdit *m_newEdit = nullptr;
    QLineEdit *m_confirmEdit = nullptr;
};
