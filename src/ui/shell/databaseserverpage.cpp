/*
 * Lets the user choose between the local file and a database server, filling the server fields
 * from the stored URI when there is one. save() turns the fields into a URI and writes it only
 * when it differs from the stored one. "测试连接" first validates the fields, then probes the server
 * on a worker thread; when the server asks for a password, it prompts and probes again. The
 * password lives only in m_password, inside this page.
 */
#include "databaseserverpage.h"

#include "dbpassworddialog.h"
#include "store/database.h"
#include "store/settings.h"
#include "widgets/messageservice.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QThread>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using SslMode = ServerAddress::SslMode;

DatabaseServerPage::DatabaseServerPage(const Settings &settings, QWidget *parent)
    : QWidget(parent)
    , m_settings(settings)
{
    setObjectName(u"databaseServerPage"_s);
    m_localFile = new QRadioButton(u"本机文件"_s, this);
    m_localFile->setObjectName(u"localFile"_s);
    m_server = new QRadioButton(u"数据库服务器"_s, this);
    m_server->setObjectName(u"databaseServer"_s);
    // The group keeps exactly one of the two choices checked.
    auto *choice = new QButtonGroup(this);
    choice->addButton(m_localFile);
    choice->addButton(m_server);

    const auto lineEdit = [this](const QString &name) {
        auto *edit = new QLineEdit(this);
        edit->setObjectName(name);
        return edit;
    };
    m_host = lineEdit(u"serverHost"_s);
    m_host->setPlaceholderText(u"名称或 IP 地址"_s);
    m_port = new QSpinBox(this);
    m_port->setObjectName(u"serverPort"_s);
    // Port 0 is excluded; any value from 1 to 65535 can be entered.
    m_port->setRange(1, 65535);
    m_port->setValue(ServerAddress::DefaultPort);
    m_database = lineEdit(u"serverDatabase"_s);
    m_user = lineEdit(u"serverUser"_s);
    m_user->setPlaceholderText(u"留空则用系统登录名"_s);
    m_sslMode = new QComboBox(this);
    m_sslMode->setObjectName(u"serverSslMode"_s);
    // Each item carries its SslMode as int data, which enteredAddress casts back and the
    // constructor looks up with findData, so the rows can be reordered freely; the text reads as
    // the mode's name followed by its meaning in full-width brackets.
    const struct {
        SslMode mode;
        QString meaning;
    } modes[] = {
        {SslMode::Prefer, u"能加密就加密"_s},
        {SslMode::Disable, u"不加密"_s},
        {SslMode::Require, u"必须加密"_s},
        {SslMode::VerifyFull, u"加密并验证服务器证书"_s},
    };
    for (const auto &mode : modes)
        m_sslMode->addItem(u"%1（%2）"_s.arg(ServerAddress::sslModeText(mode.mode), mode.meaning),
                           static_cast<int>(mode.mode));
    m_test = new QPushButton(u"测试连接"_s, this);
    m_test->setObjectName(u"testConnection"_s);
    m_result = new QLabel(this);
    m_result->setObjectName(u"testResult"_s);
    m_result->setWordWrap(true);
    // Selectable, so the user can copy a connection error from it.
    m_result->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_serverFields = new QGroupBox(this);
    auto *fields = new QFormLayout(m_serverFields);
    fields->addRow(u"服务器地址："_s, m_host);
    fields->addRow(u"端口："_s, m_port);
    fields->addRow(u"数据库名："_s, m_database);
    fields->addRow(u"用户名："_s, m_user);
    fields->addRow(u"SSL 模式："_s, m_sslMode);
    auto *testRow = new QHBoxLayout;
    testRow->addStretch();
    testRow->addWidget(m_test);
    fields->addRow(testRow);
    fields->addRow(m_result);

    auto *passwordNote = new QLabel(
            u"密码不保存在设置中：请放在 ~/.pgpass 或环境变量 PGPASSWORD 中，否则启动时询问。"_s, this);
    passwordNote->setWordWrap(true);
    auto *nextStart = new QLabel(NextStartText, this);
    nextStart->setObjectName(u"nextStartNote"_s);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_localFile);
    layout->addWidget(m_server);
    layout->addWidget(m_serverFields);
    layout->addWidget(passwordNote);
    layout->addWidget(nextStart);
    layout->addStretch();

    // Keeps the server fields enabled only while the server choice is checked.
    connect(m_server, &QRadioButton::toggled, m_serverFields, &QWidget::setEnabled);
    connect(m_test, &QPushButton::clicked, this, &DatabaseServerPage::onTestClicked);

    const QString uri = settings.databaseServer().trimmed();
    m_server->setChecked(!uri.isEmpty());
    m_localFile->setChecked(uri.isEmpty());
    // Set by hand as well, because with an empty URI the server button never changes state and
    // toggled is not emitted.
    m_serverFields->setEnabled(!uri.isEmpty());
    if (uri.isEmpty())
        return;
    // A stored URI that fromUri refuses leaves the default field values and shows the reason in
    // red, with the server choice still checked.
    try {
        const ServerAddress address = ServerAddress::fromUri(uri);
        m_host->setText(address.host);
        m_port->setValue(address.port);
        m_database->setText(address.database);
        m_user->setText(address.user);
        m_sslMode->setCurrentIndex(m_sslMode->findData(static_cast<int>(address.sslMode)));
    } catch (const Invalid &invalid) {
        showResult(false, u"设置文件中的连接地址无法使用：%1"_s.arg(invalid.message()));
    }
}

DatabaseServerPage::~DatabaseServerPage()
{
    // The attempt gives up after a few seconds; it writes into this page until then.
    if (m_probeThread) {
        // The dialog's close blocks here until the probe returns.
        m_probeThread->wait();
        delete m_probeThread;
    }
}

ServerAddress DatabaseServerPage::enteredAddress() const
{
    QString host = m_host->text().trimmed();
    // An IPv6 address is often typed the way URIs bracket it.
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    return {host, m_port->value(), m_database->text().trimmed(), m_user->text().trimmed(),
            static_cast<SslMode>(m_sslMode->currentData().toInt())};
}

void DatabaseServerPage::focusField(const QString &field)
{
    // Maps the field name that Invalid reports to its widget; any other name, the empty one
    // included, focuses the host.
    QWidget *widget = field == u"port" ? static_cast<QWidget *>(m_port)
                    : field == u"database" ? m_database
                    : field == u"user" ? m_user
                    : m_host;
    widget->setFocus();
}

bool DatabaseServerPage::save()
{
    // Stays empty when the local file is chosen, and the empty string is what is stored for that
    // choice.
    QString uri;
    if (m_server->isChecked()) {
        try {
            // A refused value ends save() with a warning and the field in focus, writing nothing.
            uri = enteredAddress().toUri();
        } catch (const Invalid &invalid) {
            MessageService::warning(this, invalid.message());
            focusField(invalid.field());
            return false;
        }
    }
    // Comparing with the trimmed stored value means only a real change is written and announced:
    // choosing the local file again when nothing was stored returns true silently.
    if (uri != m_settings.databaseServer().trimmed()) {
        m_settings.setDatabaseServer(uri);
        MessageService::information(this, SavedMessage);
    }
    return true;
}

void DatabaseServerPage::onTestClicked()
{
    const ServerAddress address = enteredAddress();
    try {
        // Validating first reports a refused field in the result label without starting any
        // thread.
        address.check();
    } catch (const Invalid &invalid) {
        showResult(false, invalid.message());
        focusField(invalid.field());
        return;
    }
    startProbe(address);
}

void DatabaseServerPage::startProbe(const ServerAddress &address)
{
    // Disabling the button keeps a single probe running, since m_probeThread holds only one.
    m_test->setEnabled(false);
    window()->setCursor(Qt::BusyCursor);
    m_result->setStyleSheet({});
    m_result->setText(u"正在连接 %1 ……"_s.arg(address.label()));
    // Kept so that the password prompt and the retry use the address that was tested, even if the
    // fields are edited meanwhile.
    m_probedAddress = address;
    // The worker gets copies of the address and password and touches no widget; it writes only
    // m_probe, which onProbeFinished reads after the thread has finished.
    m_probeThread = QThread::create([this, address, password = m_password] { m_probe = probeServer(address, password); });
    // With this page as the context, onProbeFinished runs on the page's thread.
    connect(m_probeThread, &QThread::finished, this, &DatabaseServerPage::onProbeFinished);
    m_probeThread->start();
}

void DatabaseServerPage::onProbeFinished()
{
    // finished is emitted from the thread itself, so waiting makes sure it has fully ended before
    // it is deleted.
    m_probeThread->wait();
    delete m_probeThread;
    m_probeThread = nullptr;
    window()->unsetCursor();
    m_test->setEnabled(true);
    // Prompts only when no password was tried yet; a rejected password skips the prompt and ends
    // in a failure shown below, and a cancelled or empty entry ends the same way.
    if (m_probe.passwordRequired && m_password.isEmpty()) {
        DbPasswordDialog dialog(this, DbPasswordDialog::ServerTitle, DbPasswordDialog::serverPrompt(m_probedAddress));
        if (dialog.exec() == QDialog::Accepted && !dialog.password().isEmpty()) {
            m_password = dialog.password();
            // Retries at once with the same address and returns, so the first probe's refusal is
            // never shown.
            startProbe(m_probedAddress);
            return;
        }
    }
    // A password that did not get in is asked for again on the next try.
    if (!m_probe.connected)
        m_password.clear();
    showResult(m_probe.connected, m_probe.message);
}

void DatabaseServerPage::showResult(bool good, const QString &text)
{
    // Green for a connection made, red for a failure or a refused field.
    m_result->setStyleSheet(good ? u"color: #006000"_s : u"color: #b00000"_s);
    m_result->setText(text);
}
