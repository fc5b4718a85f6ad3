/*
 * A modal password prompt: the caller runs it with exec and reads password(). After a failed try,
 * the caller calls setRemainingAttempts or showFailure, which reveal a red hint, clear the field
 * and grow the dialog to fit the wrapped text. serverPrompt words the prompt for a database
 * server.
 */
#include "dbpassworddialog.h"

#include "store/serveraddress.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

DbPasswordDialog::DbPasswordDialog(QWidget *parent, const QString &title, const QString &promptText)
    : QDialog(parent)
{
    setObjectName(u"dbPasswordDialog"_s);
    setWindowTitle(title);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto *prompt = new QLabel(promptText + u"："_s, this);
    prompt->setWordWrap(true);
    m_password = new QLineEdit(this);
    m_password->setObjectName(u"dbPasswordEdit"_s);
    m_password->setEchoMode(QLineEdit::Password);
    m_hint = new QLabel(this);
    m_hint->setObjectName(u"dbPasswordHint"_s);
    m_hint->setStyleSheet(u"color: #b00000"_s);
    m_hint->setWordWrap(true);
    // Hidden until the first failure, so a fresh dialog has no empty red row.
    m_hint->hide();

    auto *ok = new QPushButton(u"确定(&O)"_s, this);
    ok->setObjectName(u"okButton"_s);
    ok->setDefault(true);
    auto *cancel = new QPushButton(u"取消(&C)"_s, this);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(prompt);
    layout->addWidget(m_password);
    layout->addWidget(m_hint);
    layout->addStretch();
    layout->addLayout(buttons);
    m_password->setFocus();
    // At least 320 by 130, or larger when the layout needs it.
    resize(sizeHint().expandedTo(QSize(320, 130)));
}

QString DbPasswordDialog::serverPrompt(const ServerAddress &address)
{
    // The user is named only when one was entered; otherwise the prompt names just the server.
    return address.user.isEmpty()
            ? u"数据库服务器 %1 要求密码，请输入"_s.arg(address.label())
            : u"数据库服务器 %1 要求用户 %2 的密码，请输入"_s.arg(address.label(), address.user);
}

QString DbPasswordDialog::password() const
{
    return m_password->text();
}

void DbPasswordDialog::setRemainingAttempts(int remaining)
{
    showFailure(u"密码错误"_s, remaining);
}

void DbPasswordDialog::showFailure(const QString &cause, int remaining)
{
    // For example, setRemainingAttempts(2) shows "密码错误，还可以再试 2 次。".
    m_hint->setText(u"%1，还可以再试 %2 次。"_s.arg(cause).arg(remaining));
    m_hint->show();
    // The field is emptied so the next try starts blank.
    m_password->clear();
    // Wrapped lines need the height their width gives them; the dialog keeps its width.
    layout()->activate();
    setMinimumHeight(layout()->totalHeightForWidth(width()));
}
