/*
 * Exercises the shell's dialogs over a fresh fixture and message recorder per test: the options
 * dialog's settings, font preview and database-server tab, the password prompts at start-up, the
 * input box and splash, the pending-bill and reminder dialogs, and the data security page. A
 * dialog that appears during a call is answered by a handler registered with whenDialogShown
 * before that call, and messages are read back from the recorder instead of being shown. Several
 * tests close the fixture's data and build a second AppContext over the same paths, so the window
 * starts as a new run would. Settings are checked through their accessors and through the raw
 * settings text, which also shows the order of writes.
 */
#include "shelltestsupport.h"

#include "shell/databaseserverpage.h"
#include "shell/datasecuritypage.h"
#include "shell/dbpassworddialog.h"
#include "shell/logindialog.h"
#include "shell/mainwindow.h"
#include "shell/logindialog.h"
#include "shell/optionsdialog.h"
#include "shell/skin.h"
#include "shell/splashwindow.h"
#include "shell/statementrundialogs.h"
#include "store/clock.h"
#include "store/serveraddress.h"
#include "store/version.h"
#include "widgets/windowhelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QStyle>
#include <QTableWidget>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// Answers the next database-password prompts with `passwords`, one per prompt, in order.
void answerPasswordPrompts(QStringList passwords)
{
    // An empty list arms no handler, which ends the chain after the last answer.
    if (passwords.isEmpty())
        return;
    // The lambda keeps its own copy of the list, marked mutable so takeFirst can shorten it.
    whenDialogShown<DbPasswordDialog>([passwords](DbPasswordDialog *dialog) mutable {
        const QString password = passwords.takeFirst();
        // The handler for the next prompt is armed before OK is clicked, since OK may bring up
        // that prompt at once. With {a, b}, the first prompt gets a and arms a handler that
        // answers b.
        answerPasswordPrompts(passwords);
        dialog->findChild<QLineEdit *>(u"dbPasswordEdit"_s)->setText(password);
        dialog->findChild<QPushButton *>(u"okButton"_s)->click();
    });
}

} // namespace

// Each slot gets a new fixture and recorder from init, so settings files, database and recorded
// messages start empty for every test.
class ShellDialogsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_fixture = std::make_unique<ShellFixture>();
        m_messages = std::make_unique<MessageRecorder>();
    }
    void cleanup()
    {
        // The recorder goes before the fixture, the reverse of creation.
        m_messages.reset();
        m_fixture.reset();
    }

    // Stored style 1 means large fonts with size 12, tray on and 12 alert days. The dialog must
    // show each value and preview its own font at 12 points; exit tip was never set, so its box
    // stays clear.
    void optionsShowTheStoredSettings()
    {
        const Settings &settings = m_fixture->context().settings;
        settings.setFontSizeStyle(u"1"_s);
        settings.setFontSizeText(u"12"_s);
        settings.setTrayOn(true);
        settings.setPreAlertDaysText(u"12"_s);
        OptionsDialog dialog(m_fixture->context());
        QVERIFY(dialog.findChild<QRadioButton *>(u"largeFonts"_s)->isChecked());
        QVERIFY(dialog.findChild<QComboBox *>(u"fontSize"_s)->isEnabled());
        QCOMPARE(dialog.findChild<QComboBox *>(u"fontSize"_s)->currentText(), u"12"_s);
        QVERIFY(dialog.findChild<QCheckBox *>(u"trayOn"_s)->isChecked());
        QVERIFY(!dialog.findChild<QCheckBox *>(u"exitTip"_s)->isChecked());
        QCOMPARE(dialog.findChild<QSpinBox *>(u"alertDays"_s)->value(), 12);
        QCOMPARE(dialog.findChild<QLineEdit *>(u"databasePath"_s)->text(),
                 QDir::toNativeSeparators(m_fixture->context().paths.databasePath()));
        QCOMPARE(dialog.font().pointSize(), 12);

        // Going back to small fonts disables the size choice.
        dialog.findChild<QRadioButton *>(u"smallFonts"_s)->click();
        QVERIFY(!dialog.findChild<QComboBox *>(u"fontSize"_s)->isEnabled());
    }

    void passwordFieldsMaskWithStars()
    {
        // The password character comes from the style, so the program's skin sheet is applied; the
        // scope guard removes it even when a check returns early.
        qApp->setStyleSheet(Skin::styleSheet());
        const auto unstyle = qScopeGuard([] { qApp->setStyleSheet({}); });
        LoginDialog dialog(m_fixture->context());
        auto *password = dialog.findChild<QLineEdit *>(u"passwordEdit"_s);
        // The style hint returns the mask character's code, so '*' is compared as an int.
        QCOMPARE(password->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, password), int(u'*'));
    }

    void optionsOkWritesEverySetting()
    {
        AppContext &context = m_fixture->context();
        // The program's skin is a style sheet, under which Qt carries fonts differently.
        qApp->setStyleSheet(u"QWidget { color: black; }"_s);
        const auto unstyle = qScopeGuard([] { qApp->setStyleSheet({}); });
        // Every field the dialog writes is changed, then OK is pressed.
        OptionsDialog dialog(context);
        dialog.findChild<QCheckBox *>(u"exitTip"_s)->setChecked(true);
        dialog.findChild<QCheckBox *>(u"trayOn"_s)->setChecked(true);
        dialog.findChild<QSpinBox *>(u"alertDays"_s)->setValue(3);
        dialog.findChild<QRadioButton *>(u"largeFonts"_s)->click();
        auto *size = dialog.findChild<QComboBox *>(u"fontSize"_s);
        size->setCurrentIndex(size->findText(u"11"_s));
        // setCurrentIndex alone does not emit activated, so the signal is sent by hand to drive
        // the font preview.
        Q_EMIT size->activated(size->currentIndex());
        QCOMPARE(dialog.font().pointSize(), 11); // the preview, down to the dialog's own fields
        QCOMPARE(size->font().pointSize(), 11);
        QCOMPARE(dialog.findChild<QLineEdit *>(u"backupPath"_s)->font().pointSize(), 11);
        dialog.findChild<QLineEdit *>(u"backupPath"_s)->setText(m_fixture->folder() + u"copies"_s);
        dialog.findChild<QCheckBox *>(u"autoBack"_s)->setChecked(true);
        dialog.findChild<QPushButton *>(u"okButton"_s)->click();

        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // The size the main window is to switch to, here the chosen 11.
        QCOMPARE(dialog.mainWindowFontSize(), 11);
        const Settings &settings = context.settings;
        QVERIFY(settings.exitTip());
        QVERIFY(settings.trayOn());
        QCOMPARE(settings.preAlertDaysText(), u"3"_s);
        QCOMPARE(settings.fontSizeStyle(), u"1"_s);
        QCOMPARE(settings.fontSizeText(), u"11"_s);
        // The saved backup path gains a trailing '/', and the context's backup folder takes the
        // same value at once.
        QCOMPARE(settings.autoBackPath(), m_fixture->folder() + u"copies/"_s);
        QCOMPARE(context.autoBackFolder, m_fixture->folder() + u"copies/"_s);
        QVERIFY(settings.autoBack());
        // Written in the order the dialog lists them.
        const QString text = m_fixture->settingsText();
        QVERIFY(text.indexOf(u"ExitTip=1"_s) < text.indexOf(u"TrayOn=1"_s));
        QVERIFY(text.indexOf(u"FontSize=11"_s) < text.indexOf(u"FontSizeStyle=1"_s));
        QVERIFY(text.indexOf(u"AutoBackPath="_s) < text.indexOf(u"AutoBack=1"_s));
    }

    // Every kind of field is changed and then cancelled; the raw settings text and the context's
    // backup folder must stay as they were.
    void optionsCancelWritesNothing()
    {
        m_fixture->context().settings.setExitTip(false);
        const QString before = m_fixture->settingsText();
        OptionsDialog dialog(m_fixture->context());
        dialog.findChild<QCheckBox *>(u"exitTip"_s)->setChecked(true);
        dialog.findChild<QCheckBox *>(u"autoBack"_s)->setChecked(true);
        dialog.findChild<QSpinBox *>(u"alertDays"_s)->setValue(20);
        dialog.findChild<QRadioButton *>(u"largeFonts"_s)->click();
        dialog.findChild<QLineEdit *>(u"backupPath"_s)->setText(u"/elsewhere"_s);
        dialog.findChild<QPushButton *>(u"cancelButton"_s)->click();
        QCOMPARE(m_fixture->settingsText(), before);
        QCOMPARE(m_fixture->context().autoBackFolder, m_fixture->context().paths.defaultBackupFolder());
    }

    // A stored size of 15 is not in the list, so nothing is selected. OK still keeps 15 in the
    // settings, and mainWindowFontSize reports 0, meaning no size for the main window to take.
    void optionsKeepAStoredSizeOutsideTheList()
    {
        const Settings &settings = m_fixture->context().settings;
        settings.setFontSizeStyle(u"1"_s);
        settings.setFontSizeText(u"15"_s);
        OptionsDialog dialog(m_fixture->context());
        QCOMPARE(dialog.findChild<QComboBox *>(u"fontSize"_s)->currentIndex(), -1);
        dialog.findChild<QPushButton *>(u"okButton"_s)->click();
        QCOMPARE(settings.fontSizeText(), u"15"_s);
        QCOMPARE(dialog.mainWindowFontSize(), 0);
    }

    // The options are opened once from the menu action and once from the tray action. Small fonts
    // bring the window back to 9 points while the stored size 13 stays.
    void optionsChangeTheMainWindowFontAndTray()
    {
        MainWindow window(m_fixture->context());
        whenDialogShown<OptionsDialog>([](OptionsDialog *dialog) {
            dialog->findChild<QRadioButton *>(u"largeFonts"_s)->click();
            auto *size = dialog->findChild<QComboBox *>(u"fontSize"_s);
            size->setCurrentIndex(size->findText(u"13"_s));
            dialog->findChild<QPushButton *>(u"okButton"_s)->click();
        });
        window.findChild<QAction *>(u"menu:options"_s)->trigger();
        QCOMPARE(window.font().pointSize(), 13);

        whenDialogShown<OptionsDialog>([](OptionsDialog *dialog) {
            dialog->findChild<QRadioButton *>(u"smallFonts"_s)->click();
            dialog->findChild<QPushButton *>(u"okButton"_s)->click();
        });
        window.findChild<QAction *>(u"tray:options"_s)->trigger();
        QCOMPARE(window.font().pointSize(), 9);
        QCOMPARE(m_fixture->context().settings.fontSizeText(), u"13"_s);
    }

    void optionsDatabaseTab_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("user");
        QTest::addColumn<int>("sslMode");
        QTest::addColumn<QString>("uri"); // written on OK; empty when refused
        QTest::addColumn<QString>("message");
        // Surrounding spaces in the host are trimmed, the database name is percent-encoded as
        // UTF-8, the user goes before '@' and the chosen mode is appended as sslmode.
        QTest::newRow("every part") << u" db.example.lan "_s << 6543 << u"账务"_s << u"clerk"_s
                                    << int(ServerAddress::SslMode::Require)
                                    << u"postgresql://clerk@db.example.lan:6543/%E8%B4%A6%E5%8A%A1?sslmode=require"_s
                                    << DatabaseServerPage::SavedMessage;
        // With no user the address has no user part, and the IPv6 host keeps its brackets.
        QTest::newRow("bracketed IPv6, login name") << u"[::1]"_s << 5432 << u"lumo"_s << QString()
                                                    << int(ServerAddress::SslMode::Prefer)
                                                    << u"postgresql://[::1]:5432/lumo?sslmode=prefer"_s
                                                    << DatabaseServerPage::SavedMessage;
        // A host of blanks counts as missing, so OK refuses with the host message.
        QTest::newRow("no host") << u"  "_s << 5432 << u"lumo"_s << u"clerk"_s << int(ServerAddress::SslMode::Prefer)
                                 << QString() << ServerAddress::HostMissingMessage;
        QTest::newRow("no database") << u"db"_s << 5432 << QString() << u"clerk"_s
                                     << int(ServerAddress::SslMode::Prefer) << QString()
                                     << ServerAddress::DatabaseMissingMessage;
    }

    void optionsDatabaseTab()
    {
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, database);
        QFETCH(QString, user);
        QFETCH(int, sslMode);
        QFETCH(QString, uri);
        QFETCH(QString, message);
        const Settings &settings = m_fixture->context().settings;
        const QString before = m_fixture->settingsText();
        OptionsDialog dialog(m_fixture->context());
        // The server fields start disabled while the local file is chosen; picking the server
        // option enables them.
        QVERIFY(dialog.findChild<QRadioButton *>(u"localFile"_s)->isChecked());
        QVERIFY(!dialog.findChild<QLineEdit *>(u"serverHost"_s)->isEnabled());
        dialog.findChild<QRadioButton *>(u"databaseServer"_s)->click();
        dialog.findChild<QLineEdit *>(u"serverHost"_s)->setText(host);
        dialog.findChild<QSpinBox *>(u"serverPort"_s)->setValue(port);
        dialog.findChild<QLineEdit *>(u"serverDatabase"_s)->setText(database);
        dialog.findChild<QLineEdit *>(u"serverUser"_s)->setText(user);
        auto *ssl = dialog.findChild<QComboBox *>(u"serverSslMode"_s);
        // The SSL mode is chosen by item data, the enum's int value, not by the item text.
        ssl->setCurrentIndex(ssl->findData(sslMode));
        dialog.findChild<QPushButton *>(u"okButton"_s)->click();

        // Exactly one message each time: the saved message, or the reason for the refusal.
        QCOMPARE(m_messages->texts(), QStringList{message});
        QCOMPARE(settings.databaseServer(), uri);
        // A refusal keeps the dialog open and writes none of its other settings either.
        QCOMPARE(dialog.result(), int(uri.isEmpty() ? QDialog::Rejected : QDialog::Accepted));
        if (uri.isEmpty())
            QCOMPARE(m_fixture->settingsText(), before);
    }

    void optionsDatabaseTabShowsTheStoredServerAndGoesBackToTheFile()
    {
        const Settings &settings = m_fixture->context().settings;
        // The stored address must be split back into the fields, with the IPv6 host shown without
        // its brackets.
        settings.setDatabaseServer(u"postgresql://clerk@[fe80::2]:6000/lumo?sslmode=verify-full"_s);
        {
            OptionsDialog dialog(m_fixture->context());
            QVERIFY(dialog.findChild<QRadioButton *>(u"databaseServer"_s)->isChecked());
            QCOMPARE(dialog.findChild<QLineEdit *>(u"serverHost"_s)->text(), u"fe80::2"_s);
            QCOMPARE(dialog.findChild<QSpinBox *>(u"serverPort"_s)->value(), 6000);
            QCOMPARE(dialog.findChild<QLineEdit *>(u"serverDatabase"_s)->text(), u"lumo"_s);
            QCOMPARE(dialog.findChild<QLineEdit *>(u"serverUser"_s)->text(), u"clerk"_s);
            QCOMPARE(dialog.findChild<QComboBox *>(u"serverSslMode"_s)->currentData().toInt(),
                     int(ServerAddress::SslMode::VerifyFull));
            // Unchanged, nothing is said.
            dialog.findChild<QPushButton *>(u"okButton"_s)->click();
            QVERIFY(m_messages->texts().isEmpty());
        }
        {
            // Choosing the local file and pressing OK clears the stored server and reports it as
            // saved.
            OptionsDialog dialog(m_fixture->context());
            dialog.findChild<QRadioButton *>(u"localFile"_s)->click();
            dialog.findChild<QPushButton *>(u"okButton"_s)->click();
            QCOMPARE(settings.databaseServer(), QString());
            QCOMPARE(m_messages->texts(), QStringList{DatabaseServerPage::SavedMessage});
        }
        // A hand-written address with a password is shown as refused, never with the password.
        settings.setDatabaseServer(u"postgresql://clerk:secret@db/lumo"_s);
        OptionsDialog dialog(m_fixture->context());
        // The refusal shows in the test-result label, and no line edit may hold the address's
        // password part.
        const QString shown = dialog.findChild<QLabel *>(u"testResult"_s)->text();
        QVERIFY2(shown.contains(ServerAddress::PasswordInUriMessage), qPrintable(shown));
        for (const QLineEdit *edit : dialog.findChildren<QLineEdit *>())
            QVERIFY(!edit->text().contains(u"secret"_s));
    }

    void testConnectionSaysWhyAServerCannotBeReached()
    {
        const QString before = m_fixture->settingsText();
        OptionsDialog dialog(m_fixture->context());
        dialog.findChild<QRadioButton *>(u"databaseServer"_s)->click();
        auto *test = dialog.findChild<QPushButton *>(u"testConnection"_s);
        auto *result = dialog.findChild<QLabel *>(u"testResult"_s);
        // Without a host the test answers at once with the host message in the label, not as a
        // message.
        test->click();
        QCOMPARE(result->text(), ServerAddress::HostMissingMessage);

        // Nothing listens on port 1: refused at once, on the page's own thread.
        dialog.findChild<QLineEdit *>(u"serverHost"_s)->setText(u"127.0.0.1"_s);
        dialog.findChild<QSpinBox *>(u"serverPort"_s)->setValue(1);
        dialog.findChild<QLineEdit *>(u"serverDatabase"_s)->setText(u"lumo"_s);
        test->click();
        // The button is disabled while the test runs and enabled again when the result arrives; up
        // to 60 s are allowed before failing.
        QVERIFY(!test->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(test->isEnabled(), 60000);
        // The result names the host, and the test neither raises a message nor writes settings.
        QVERIFY2(result->text().contains(u"127.0.0.1"_s), qPrintable(result->text()));
        QVERIFY(m_messages->texts().isEmpty());
        QCOMPARE(m_fixture->settingsText(), before);
    }

    void unreachableServerAtStartOffersTheLocalFile_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<bool>("openLocalFile");
        QTest::addColumn<QString>("named"); // what the message names
        // Port 1 on the loopback address is the unreachable server; the colon after it in `named`
        // is the full-width one the message writes.
        const QString unreachable = u"postgresql://lumo@127.0.0.1:1/lumo?sslmode=disable"_s;
        QTest::newRow("open the local file") << unreachable << true << u"127.0.0.1:1："_s;
        QTest::newRow("quit") << unreachable << false << u"127.0.0.1:1："_s;
        // An address with a password part is unusable, so the message names that refusal and not a
        // host.
        QTest::newRow("unusable address") << u"postgresql://lumo:secret@db/lumo"_s << true
                                          << ServerAddress::PasswordInUriMessage;
    }

    void unreachableServerAtStartOffersTheLocalFile()
    {
        QFETCH(QString, uri);
        QFETCH(bool, openLocalFile);
        QFETCH(QString, named);
        m_fixture->context().settings.setDatabaseServer(uri);
        // The fixture's connection is closed and a new context is built over the same paths, so
        // this window starts as a new run would, with the server in the settings.
        m_fixture->context().data.close();
        AppContext context(m_fixture->context().paths);
        MainWindow window(context);
        // The recorder answers the error's question: Yes opens the local file, No quits.
        m_messages->answer = openLocalFile ? MessageService::Answer::Yes : MessageService::Answer::No;
        // Without the local file no login is shown; a waiting answer would take a later test's.
        bool loginShown = false;
        if (openLocalFile) {
            whenDialogShown<LoginDialog>([&loginShown](LoginDialog *dialog) {
                loginShown = true;
                dialog->reject();
            });
        }
        const MainWindow::LoginOutcome outcome = window.runLogin();

        // A single error carries the reason, says 无法连接 at most once, names the local database path
        // and never the password.
        QCOMPARE(m_messages->messages.size(), 1);
        const MessageRecorder::Message &message = m_messages->messages.constFirst();
        QCOMPARE(message.kind, MessageService::Kind::Error);
        QVERIFY2(message.text.contains(named), qPrintable(message.text));
        QVERIFY2(message.text.count(u"无法连接"_s) <= 1, qPrintable(message.text)); // said once
        QVERIFY(message.text.contains(QDir::toNativeSeparators(context.paths.databasePath())));
        QVERIFY(!message.text.contains(u"secret"_s));
        QCOMPARE(loginShown, openLocalFile);
        // The connection exists only when the local file was chosen, and then it is not the
        // server.
        QCOMPARE(context.data.IsConnected(), openLocalFile);
        if (!openLocalFile)
            QCOMPARE(outcome, MainWindow::LoginOutcome::Cancelled);
        else
            QVERIFY(!context.db().isServer());
        // The choice holds for the rest of the run, and the settings still name the server.
        QCOMPARE(context.settings.databaseServer(), uri);
    }

    void inputBox_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<bool>("masked");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        // Return accepts and Escape cancels; a cancel leaves the text as it was passed in.
        QTest::newRow("confirmed") << true << false << u"新名称"_s << u"新名称"_s;
        QTest::newRow("masked") << true << true << u"秘密"_s << u"秘密"_s;
        QTest::newRow("cancelled") << false << false << u"丢弃"_s << u"原文"_s;
    }

    void inputBox()
    {
        QFETCH(bool, confirm);
        QFETCH(bool, masked);
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        // Captures by value because the handler runs later, while InputBox is showing the dialog.
        whenDialogShown<QDialog>([=](QDialog *dialog) {
            auto *edit = dialog->findChild<QLineEdit *>(u"inputEdit"_s);
            // The starting text arrives selected, input is limited to 255 characters, and it is
            // masked only when asked.
            QCOMPARE(edit->selectedText(), u"原文"_s);
            QCOMPARE(edit->maxLength(), 255);
            QCOMPARE(edit->echoMode(), masked ? QLineEdit::Password : QLineEdit::Normal);
            edit->setText(typed);
            QTest::keyClick(edit, confirm ? Qt::Key_Return : Qt::Key_Escape);
        });
        QString text = u"原文"_s;
        // InputBox returns whether it was accepted and writes the typed text back into `text` only
        // then.
        QCOMPARE(InputBox(nullptr, u"标题"_s, u"请输入："_s, text, masked), confirm);
        QCOMPARE(text, expected);
    }

    void splashShowsTheVersionInRed()
    {
        SplashWindow splash;
        QCOMPARE(splash.size(), QSize(SplashWindow::Width, SplashWindow::Height));
        auto *label = splash.findChild<QLabel *>(u"versionLabel"_s);
        // The label reads V, then the version label, then 版, and its style sheet sets red.
        QCOMPARE(label->text(), u"V"_s + GetVersionLabel() + u"版"_s);
        QVERIFY(label->styleSheet().contains(u"red"_s));
    }

    // Rows at the lists' height, and room for many of them at once.
    void pendingBillsShowManyRowsAtTheNormalHeight()
    {
        QList<PendingBill> bills;
        for (int month = 1; month <= 30; ++month)
            bills << PendingBill{1, u"工行卡"_s, u"6222"_s, 2022 + (month - 1) / 12, (month - 1) % 12 + 1};
        PendingBillsDialog dialog(m_fixture->context(), bills);
        dialog.show();
        const int rowHeight = dialog.table()->rowHeight(0);
        // Each row is the table font's height plus 6 px.
        QCOMPARE(rowHeight, dialog.table()->fontMetrics().height() + 6);
        const int available = dialog.screen()->availableGeometry().height();
        // The viewport must hold at least 20 rows, or on a short screen the screen's row capacity
        // less 8.
        QVERIFY(dialog.table()->viewport()->height() / rowHeight >= qMin(20, available / rowHeight - 8));
    }

    void pendingBillsBuildFailureEndsTheRun()
    {
        AppContext &context = m_fixture->context();
        // A damaged database: building any statement of the card fails.
        context.db().exec(u"INSERT INTO CreditCardInfo (CardID, CardName, CardNo, StatementDay, PayDay, IsMonthEnd,"
                          " IsLogout, SendDate, Overdraft, MoneyType1) VALUES (1, '工行卡', '6222', 15, 5, 0, 0,"
                          " '2020-01-10 00:00:00', 10000, 1)"_s);
        // With BillInfo gone, building any statement of the card fails.
        context.db().exec(u"DROP TABLE BillInfo"_s);
        PendingBillsDialog dialog(context, {PendingBill{1, u"工行卡"_s, u"6222"_s, 2024, 3}});
        const QAbstractItemModel *rows = dialog.table()->model();
        // Columns 0, 1 and 4 show the card ID, the card name and the month.
        QCOMPARE(rows->index(0, 0).data().toString(), u"1"_s);
        QCOMPARE(rows->index(0, 1).data().toString(), u"工行卡"_s);
        QCOMPARE(rows->index(0, 4).data().toString(), u"3"_s);
        // Queued with a zero timer so the click runs inside exec's event loop; exec then returns
        // Failed.
        QTimer::singleShot(0, &dialog, [&] { dialog.findChild<QPushButton *>(u"generateButton"_s)->click(); });
        QCOMPARE(dialog.exec(), PendingBillsDialog::Failed);
        QCOMPARE(m_messages->messages.size(), 1);
        QCOMPARE(m_messages->messages[0].kind, MessageService::Kind::Error);
        // The failure leaves no override cursor behind.
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }

    void pendingBillsBuildApartAnswersTheWindowAndStopsWhole()
    {
        AppContext &context = m_fixture->context();
        // Today is fixed at 20 April 2024, and the twelve cards date from 1995, so the scan finds
        // more than 3000 pending months.
        Clock::setToday(QDate(2024, 4, 20));
        const auto resetClock = qScopeGuard([] { Clock::reset(); });
        for (int card = 0; card < 12; ++card) {
            context.db().exec(u"INSERT INTO CreditCardInfo (CardName, CardNo, StatementDay, PayDay, IsMonthEnd, IsLogout,"
                              " SendDate, Overdraft, MoneyType1) VALUES ('卡', '6222', 15, 5, 0, 0,"
                              " '1995-01-10 00:00:00', 10000, 1)"_s);
        }
        // One balance row per card, in March 2000, gives the statements an amount to carry.
        context.db().exec(u"INSERT INTO Balance (CardID, BalanceDate, Money, MoneyType, Type)"
                          " SELECT CardID, '2000-03-01 10:00:00', 10, 1, 2 FROM CreditCardInfo"_s);
        const QList<PendingBill> pending = context.ledger.scanPendingBills();
        QVERIFY(pending.size() > 3000);

        PendingBillsDialog dialog(context, pending);
        dialog.show();
        // Timer firings counted during the build show that the window's thread keeps handling
        // events.
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        int lastDone = 0;
        connect(&dialog, &PendingBillsDialog::progressed, [&](int done, int) {
            lastDone = done;
            // The window's thread answers while the statements are built: stop at the first news of
            // progress (it comes at most every 50 ms, so a later one may already be the last).
            if (done > 0 && dialog.isBuilding())
                dialog.findChild<QPushButton *>(u"laterButton"_s)->click();
        });
        QSignalSpy finished(&dialog, &QDialog::finished);
        ticker.start(1);
        dialog.findChild<QPushButton *>(u"generateButton"_s)->click();
        QVERIFY(dialog.isBuilding());
        // While building, the later button reads 取消.
        QCOMPARE(dialog.findChild<QPushButton *>(u"laterButton"_s)->text(), u"取消"_s);
        QVERIFY(finished.wait(60000));
        QVERIFY(ticks > 0);
        QVERIFY(lastDone > 0);

        // Only whole statements, each card's built months an unbroken run from its first, and the
        // scan lists exactly the rest.
        const qint64 built = context.db().scalarInt(u"SELECT COUNT(*) FROM BillInfo"_s);
        QVERIFY(built > 0 && built < pending.size());
        // No statement is left without a start or pay date.
        QCOMPARE(context.db().scalarInt(u"SELECT COUNT(*) FROM BillInfo WHERE StartDate IS NULL OR PayDate IS NULL"_s), 0);
        QCOMPARE(qint64(context.ledger.scanPendingBills().size()), pending.size() - built);
        // Per card, the span of months plus one minus the number of statements is zero only when
        // there are no gaps: months 1 to 5 with 5 rows give 5 - 1 + 1 - 5 = 0.
        QCOMPARE(context.db().scalarInt(
                         u"SELECT COUNT(*) FROM (SELECT CardID, MAX(BillYear * 12 + BillMonth) - MIN(BillYear * 12 + BillMonth)"
                         " + 1 - COUNT(*) AS gaps FROM BillInfo GROUP BY CardID) WHERE gaps <> 0"_s), 0);
        // The card's stored figure is the one its statements give.
        const qint64 card = context.db().scalarInt(u"SELECT MAX(CardID) FROM BillInfo"_s);
        // Reads the card's stored balance, or an empty Money when no row comes back.
        const auto balance = [&] {
            Statement row = context.db().prepare(u"SELECT Balance FROM CreditCardInfo WHERE CardID = ?"_s);
            row.bindAll(card);
            return row.step() ? row.toMoney(0) : Money();
        };
        const Money afterRun = balance();
        // Recomputing the balance from the statements must leave the stored figure as it was.
        context.ledger.UpdateCardBalance(card);
        QCOMPARE(balance(), afterRun);
    }

    void remindersListTheirRows()
    {
        AppContext &context = m_fixture->context();
        StatementReminderDialog statements(
                context, {StatementDayReminder{1, 1, u"工行卡"_s, QDate(2024, 3, 15), *Money::fromString(u"1234.5"),
                                               3, QDate(2024, 4, 5)},
                          StatementDayReminder{2, 2, u"招行卡"_s, QDate(2024, 3, 15), *Money::fromString(u"0.5"), 1,
                                               QDate(2024, 4, 3)}});
        QCOMPARE(statements.table()->rowCount(), 2);
        // Amounts show with thousands separators and two decimals; the footer total 1,235.00 is
        // 1234.5 plus 0.5.
        QCOMPARE(statements.table()->item(0, 3)->text(), u"1,234.50"_s);
        QCOMPARE(statements.table()->item(1, 5)->text(), u"2024-04-03"_s);
        QCOMPARE(statements.footerText(), u"帐单金额合计：1,235.00"_s);

        PaymentReminder reminder;
        reminder.alertType = u"还款日提醒"_s;
        reminder.alertTitle = u"2024-04-05为信用卡帐户:工行卡还款日,请注意及时办理!"_s;
        PaymentReminderDialog payments(context, {reminder});
        // The payment list numbers its rows from 1 and shows the alert type in column 1.
        QCOMPARE(payments.windowTitle(), u"近日提醒"_s);
        QCOMPARE(payments.table()->item(0, 0)->text(), u"1"_s);
        QCOMPARE(payments.table()->item(0, 1)->text(), u"还款日提醒"_s);
    }

    void pageSetsChangesAndRemovesThePassword()
    {
        DataModule &data = m_fixture->context().data;
        DataSecurityPage page(data);
        // Fills the three fields, presses apply and returns the newest recorded message.
        const auto apply = [&](const QString &current, const QString &next, const QString &confirm) {
            page.findChild<QLineEdit *>(u"currentDbPassword"_s)->setText(current);
            page.findChild<QLineEdit *>(u"newDbPassword"_s)->setText(next);
            page.findChild<QLineEdit *>(u"confirmDbPassword"_s)->setText(confirm);
            page.findChild<QPushButton *>(u"applyDbPassword"_s)->click();
            return m_messages->texts().constLast();
        };
        // With no password set, the current-password field is disabled.
        QVERIFY(!page.findChild<QLineEdit *>(u"currentDbPassword"_s)->isEnabled());
        QCOMPARE(apply({}, u"甲"_s, u"乙"_s), DataModule::PasswordMismatchMessage);
        QVERIFY(!data.hasDatabasePassword());
        QCOMPARE(apply({}, u"甲"_s, u"甲"_s), DataModule::PasswordSetMessage);
        QVERIFY(data.hasDatabasePassword());
        QVERIFY(page.findChild<QLineEdit *>(u"currentDbPassword"_s)->isEnabled());
        // A wrong current password is refused, and the password stays in place.
        QCOMPARE(apply(u"错"_s, {}, {}), DataModule::WrongCurrentPasswordMessage);
        QVERIFY(data.hasDatabasePassword());
        QCOMPARE(apply(u"甲"_s, {}, {}), DataModule::PasswordRemovedMessage);
        QVERIFY(!data.hasDatabasePassword());
    }

    // Three wrong answers end the login as cancelled, with no connection and only the give-up
    // message.
    void threeWrongPasswordsCloseTheProgram()
    {
        m_fixture->context().data.setDatabasePassword(u"对"_s);
        m_fixture->context().data.close();
        AppContext context(m_fixture->context().paths); // a new start remembers no password
        MainWindow window(context);
        answerPasswordPrompts({u"错1"_s, u"错2"_s, u"错3"_s});
        QCOMPARE(window.runLogin(), MainWindow::LoginOutcome::Cancelled);
        QVERIFY(!context.data.IsConnected());
        QCOMPARE(m_messages->texts(), QStringList{DbPasswordDialog::GiveUpMessage});
    }

    void theRightPasswordOnASecondTryLeadsToTheLogin()
    {
        m_fixture->context().data.setDatabasePassword(u"对"_s);
        m_fixture->context().data.close();
        AppContext context(m_fixture->context().paths);
        MainWindow window(context);
        // The first answer is wrong and the second right, so the login dialog must appear and the
        // connection must hold the password.
        answerPasswordPrompts({u"错"_s, u"对"_s});
        bool loginShown = false;
        whenDialogShown<LoginDialog>([&loginShown](LoginDialog *dialog) {
            loginShown = true;
            dialog->reject();
        });
        window.runLogin();
        QVERIFY(loginShown);
        QVERIFY(context.data.IsConnected());
        QVERIFY(context.data.hasDatabasePassword());
    }

private:
    // Created in init and reset in cleanup for every test.
    std::unique_ptr<ShellFixture> m_fixture;
    std::unique_ptr<MessageRecorder> m_messages;
};

QTEST_MAIN(ShellDialogsTest)
#include "dialogs_test.moc"
