/*
 * Shows the database password state and lets the user set, change or remove it. showState derives
 * the state from the data module and enables only the fields that apply to it. onApplyClicked
 * passes the three typed texts to changeDatabasePassword, shows its message, and refreshes the
 * page when the password changed.
 */
#include "datasecuritypage.h"

#include "store/datamodule.h"
#include "widgets/messageservice.h"

#include <QApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

DataSecurityPage::DataSecurityPage(DataModule &data, QWidget *parent)
    : QWidget(parent)
    , m_data(data)
{
    setObjectName(u"dataSecurityPage"_s);
    m_state = new QLabel(this);
    m_state->setObjectName(u"dbPasswordState"_s);
    const auto passwordEdit = [this](const QString &name) {
        auto *edit = new QLineEdit(this);
        edit->setObjectName(name);
        edit->setEchoMode(QLineEdit::Password);
        return edit;
    };
    m_current = passwordEdit(u"currentDbPassword"_s);
    m_new = passwordEdit(u"newDbPassword"_s);
    m_confirm = passwordEdit(u"confirmDbPassword"_s);
    m_apply = new QPushButton(u"更改数据库密码(&P)"_s, this);
    m_apply->setObjectName(u"applyDbPassword"_s);
    connect(m_apply, &QPushButton::clicked, this, &DataSecurityPage::onApplyClicked);

    auto *group = new QGroupBox(u"数据库密码"_s, this);
    auto *fields = new QFormLayout(group);
    fields->addRow(u"状态："_s, m_state);
    fields->addRow(u"当前密码："_s, m_current);
    fields->addRow(u"新密码："_s, m_new);
    fields->addRow(u"确认新密码："_s, m_confirm);
    auto *applyRow = new QHBoxLayout;
    applyRow->addStretch();
    applyRow->addWidget(m_apply);
    fields->addRow(applyRow);

    auto *warning = new QLabel(WarningText, this);
    warning->setObjectName(u"dbPasswordWarning"_s);
    warning->setWordWrap(true);
    warning->setStyleSheet(u"color: #b00000"_s);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(warning);
    layout->addStretch();
    showState();
}

void DataSecurityPage::showState()
{
    // The states are checked in order. For example, a local file with a password that is opened
    // read-only shows the read-only text, with every field disabled.
    const bool server = m_data.IsConnected() && m_data.db().isServer();
    const bool set = !server && m_data.hasDatabasePassword();
    const bool writable = m_data.IsConnected() && !server && !m_data.db().isReadOnly();
    m_state->setText(!m_data.IsConnected() ? u"数据库未连接"_s
                             : server      ? u"数据库服务器的密码由服务器管理，这里无法更改"_s
                             : !writable   ? u"数据库为只读，无法更改密码"_s
                             : set         ? u"已设置数据库密码"_s
                                           : u"未设置数据库密码（使用程序内置密钥）"_s);
    // The current password is asked for only when one exists, since otherwise there is nothing to
    // prove.
    m_current->setEnabled(set && writable);
    m_new->setEnabled(writable);
    m_confirm->setEnabled(writable);
    m_apply->setEnabled(writable);
    // Each refresh empties the three fields, so typed passwords do not stay on the page.
    m_current->clear();
    m_new->clear();
    m_confirm->clear();
}

void DataSecurityPage::onApplyClicked()
{
    DataModule::PasswordChange result;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        result = m_data.changeDatabasePassword(m_current->text(), m_new->text(), m_confirm->text());
    } catch (const DatabaseError &failure) {
        // Restored before the message box, which would otherwise show the wait cursor.
        QApplication::restoreOverrideCursor();
        MessageService::error(this, describeFailure(u"更改数据库密码"_s, failure));
        return;
    }
    QApplication::restoreOverrideCursor();
    MessageService::information(this, result.message);
    // When nothing changed, the fields keep their text so the user can correct it.
    if (result.changed)
        showState();
}
