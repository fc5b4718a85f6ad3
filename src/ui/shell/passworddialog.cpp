/*
 * Lets the logged-in user change their password. The constructor builds a form with the user name,
 * shown read-only, and three masked fields. onOkClicked passes all three texts and the session's
 * user id to UserAccounts::changePassword, then shows whatever message that check returns. The
 * dialog closes with accept only when the result reports a change, so a wrong old password or a
 * mismatched confirmation leaves the fields open for another try.
 */
#include "passworddialog.h"

#include "shell/appcontext.h"
#include "widgets/messageservice.h"
#include "widgets/windowhelpers.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

PasswordDialog::PasswordDialog(AppContext &context, QWidget *parent)
    : QDialog(parent)
    , m_context(context)
    , m_accounts(context.db())
{
    setObjectName(u"passwordDialog"_s);
    setWindowTitle(u"修改密码"_s);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    // The name comes from the session and cannot be edited. onOkClicked uses the session's user
    // id, so the change applies to the logged-in user.
    auto *userEdit = new QLineEdit(context.session.userName, this);
    userEdit->setObjectName(u"userNameEdit"_s);
    userEdit->setReadOnly(true);
    const auto passwordEdit = [this](const QString &name) {
        auto *edit = new QLineEdit(this);
        edit->setObjectName(name);
        edit->setEchoMode(QLineEdit::Password);
        return edit;
    };
    m_oldEdit = passwordEdit(u"oldPasswordEdit"_s);
    m_newEdit = passwordEdit(u"newPasswordEdit"_s);
    m_confirmEdit = passwordEdit(u"confirmPasswordEdit"_s);

    auto *fields = new QFormLayout;
    fields->addRow(u"用户名："_s, userEdit);
    fields->addRow(u"旧密码："_s, m_oldEdit);
    fields->addRow(u"新密码："_s, m_newEdit);
    fields->addRow(u"确认新密码："_s, m_confirmEdit);

    auto *ok = new QPushButton(u"确定(&O)"_s, this);
    ok->setObjectName(u"okButton"_s);
    ok->setDefault(true);
    auto *cancel = new QPushButton(u"取消(&C)"_s, this);
    connect(ok, &QPushButton::clicked, this, &PasswordDialog::onOkClicked);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addStretch();
    layout->addLayout(buttons);
    m_oldEdit->setFocus();

    // The font size from the settings is applied before sizing, so sizeHint reflects the chosen
    // font. The result is never smaller than 334×169.
    ApplyFontSize(this, context.settings);
    resize(sizeHint().expandedTo(QSize(334, 169)));
}

void PasswordDialog::onOkClicked()
{
    UserAccounts::ChangeResult result;
    // A thrown exception shows the error box and keeps the dialog open, skipping the information
    // box.
    try {
        result = m_accounts.changePassword(m_context.session.userId, m_oldEdit->text(), m_newEdit->text(),
                                           m_confirmEdit->text());
    } catch (const std::exception &failure) {
        MessageService::showError(this, failure);
        return;
    }
    MessageService::information(this, result.message);
    if (result.changed)
        accept();
}
