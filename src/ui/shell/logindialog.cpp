/*
 * Builds the login dialog: a logo beside a form with the user combo box, a masked password field,
 * a hidden first-run tip and OK/Cancel buttons. The constructor fills the combo box from the
 * account store and preselects the name saved earlier under LoginNameValue. After the first paint,
 * updateTip checks on a worker thread whether the chosen user's stored password matches an empty
 * one, and shows the tip only then. Each later change of user repeats that check. The button slots
 * and closeEvent set the Outcome the caller reads after exec(); a successful login also keeps the
 * session and saves the login name.
 */
#include "logindialog.h"

#include "shellicons.h"

#include "shell/appcontext.h"
#include "store/clock.h"
#include "store/settings.h"
#include "widgets/messageservice.h"
#include "widgets/windowhelpers.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

LoginDialog::LoginDialog(AppContext &context, QWidget *parent)
    : QDialog(parent)
    , m_accounts(context.db())
{
    setObjectName(u"loginDialog"_s);
    setWindowTitle(u"用户登录"_s);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto *picture = new QLabel(this);
    picture->setPixmap(ShellIcons::logo(72));
    picture->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    picture->setFixedWidth(90);

    m_userList = new QComboBox(this);
    m_userList->setObjectName(u"userList"_s);
    m_passwordEdit = new QLineEdit(this);
    m_passwordEdit->setObjectName(u"passwordEdit"_s);
    m_passwordEdit->setEchoMode(QLineEdit::Password);

    auto *fields = new QFormLayout;
    fields->addRow(u"用户名："_s, m_userList);
    fields->addRow(u"密  码："_s, m_passwordEdit);

    m_tipLabel = new QLabel(FirstRunTip, this);
    m_tipLabel->setObjectName(u"firstRunTip"_s);
    m_tipLabel->setStyleSheet(u"color: red; font-weight: bold;"_s);

    auto *ok = new QPushButton(u"确定(&O)"_s, this);
    ok->setObjectName(u"okButton"_s);
    ok->setDefault(true);
    auto *cancel = new QPushButton(u"取消(&C)"_s, this);
    cancel->setObjectName(u"cancelButton"_s);
    connect(ok, &QPushButton::clicked, this, &LoginDialog::onOkClicked);
    connect(cancel, &QPushButton::clicked, this, &LoginDialog::onCancelClicked);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto *right = new QVBoxLayout;
    right->addLayout(fields);
    right->addWidget(m_tipLabel);
    right->addStretch();
    right->addLayout(buttons);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(picture);
    layout->addLayout(right, 1);

    // The names are loaded before the preselection because preselectedIndex looks the remembered
    // name up among these same names.
    const QStringList names = m_accounts.prepareLoginNames();
    m_userList->addItems(names);
    m_userList->setCurrentIndex(UserAccounts::preselectedIndex(names, ReadRegistryString(LoginNameValue)));
    // The tip starts hidden and is not worked out here: paintEvent asks for it only after the
    // first paint, so the hash check never delays opening the dialog.
    m_tipLabel->hide();
    // Connected only after setCurrentIndex, so the preselection itself does not start a hash check
    // before the dialog has painted.
    connect(m_userList, &QComboBox::currentTextChanged, this, &LoginDialog::updateTip);
    m_passwordEdit->setFocus();

    ApplyFontSize(this, context.settings);
    setMinimumSize(354, 153);
    resize(sizeHint().expandedTo(QSize(354, 153)));
}

// The tip is true only for a user whose password is still empty. Telling costs a password hash, as
// long as a login: it is worked out on a thread once the dialog has painted (a thread started earlier
// would race the first paint for the processor), and the tip follows.
void LoginDialog::updateTip()
{
    const QString loginName = m_userList->currentText();
    const std::optional<QString> stored = m_accounts.storedPassword(loginName);
    // A user with no stored password gets no tip and no thread.
    if (!stored) {
        m_tipLabel->hide();
        return;
    }
    // The flag is shared, not captured by value. The worker writes it, and the finished handler
    // reads it after the thread has ended, so neither lambda owns the only copy.
    auto empty = std::make_shared<bool>(false);
    QThread *thread = QThread::create([empty, stored = *stored] { *empty = PasswordStore::matches(stored, QString()); });
    // The handler runs on the dialog's thread because this is the context object. It compares
    // names so that a late result is dropped: if the user switches from A to B before A's hash
    // finishes, A's answer leaves B's tip alone.
    connect(thread, &QThread::finished, this, [this, empty, loginName] {
        if (m_userList->currentText() == loginName)
            m_tipLabel->setVisible(*empty);
    });
    // Each check thread deletes itself once it has finished, so repeated user changes leave no
    // threads behind.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

void LoginDialog::paintEvent(QPaintEvent *event)
{
    QDialog::paintEvent(event);
    // m_tipAsked makes this happen once per dialog. The zero-delay timer queues updateTip after
    // this paint returns, instead of running it inside the paint.
    if (!m_tipAsked) {
        m_tipAsked = true;
        QTimer::singleShot(0, this, &LoginDialog::updateTip);
    }
}

void LoginDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Centred on the desktop, also at start-up when the frame is not shown yet.
    if (const QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

void LoginDialog::onOkClicked()
{
    const QString loginName = m_userList->currentText();
    UserAccounts::LoginResult result;
    try {
        // The login is checked against the current time from Clock. An exception is shown as an
        // error, and the dialog stays open.
        result = m_accounts.login(loginName, m_passwordEdit->text(), Clock::now());
    } catch (const std::exception &failure) {
        MessageService::showError(this, failure);
        return;
    }
    // A refused login shows the returned message and keeps the dialog open, so the user can try
    // again.
    if (!result.loggedIn) {
        MessageService::information(this, result.message);
        return;
    }
    m_session = result.session;
    m_outcome = Outcome::LoggedIn;
    // The name is saved only after a successful login, so the next dialog preselects the last user
    // who actually got in.
    WriteRegistryString(LoginNameValue, loginName);
    accept();
}

void LoginDialog::onCancelClicked()
{
    // Escape reaches QDialog::reject() without passing through this slot; the member's default of
    // Cancelled covers that case.
    m_outcome = Outcome::Cancelled;
    reject();
}

void LoginDialog::closeEvent(QCloseEvent *event)
{
    // The close box only closes the dialog; Escape and "取消(&C)" count as cancel.
    if (m_outcome != Outcome::LoggedIn)
        m_outcome = Outcome::Closed;
    QDialog::closeEvent(event);
}
