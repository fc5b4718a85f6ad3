/*
 * Tests the customer dialog and the customer list window, each test function on its own
 * ShellFixture and MessageRecorder. init creates both before every test and cleanup destroys them,
 * so no test sees the previous one's recorded messages or answer. Helpers save holders through
 * Customers and patch CardNo with plain SQL, count grid rows after fetching them all, and find
 * window commands by their text. Tests drive widgets with QTest key and click events or direct
 * setters, then check focus, recorded message texts and what the database holds.
 */
#include "masterdata/customerdialog.h"
#include "masterdata/customerlistwindow.h"
#include "reports/reportlayout.h"
#include "shelltestsupport.h"
#include "widgets/datagrid.h"
#include "widgets/datebox.h"
#include "widgets/gridexport.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

class CustomerScreensTest : public QObject
{
    Q_OBJECT

private:
    // Both accessors reach through m_fixture, so they only work between init and cleanup.
    AppContext &app() { return m_fixture->context(); }
    Database &db() { return app().db(); }

    // The holder is saved through Customers first, which fills c.customerId; CardNo is then
    // written with a direct UPDATE that needs that id.
    qint64 addHolder(const QString &name, const QString &idCard = {}, const QString &cardNo = {})
    {
        CustomerRecord c;
        c.customerName = name;
        c.idCard = idCard;
        // A non-empty result from save is a refusal; it ends the whole run with qFatal rather than
        // failing a single test.
        if (!Customers(db()).save(c).isEmpty())
            qFatal("holder refused");
        db().prepare(u"UPDATE CustomerInfo SET CardNo = ? WHERE CustomerID = ?"_s).bindAll(cardNo, c.customerId).run();
        return c.customerId;
    }

    static int rows(const CustomerListWindow &window)
    {
        // fetchAll comes first so rowCount counts every matching row, not only those fetched so
        // far.
        window.grid()->model()->fetchAll();
        return window.grid()->model()->rowCount();
    }

    // Returns the first QAction child whose text or iconText equals text exactly, mnemonic
    // ampersand included; if none matches, the run ends with qFatal.
    static QAction *command(QWidget *window, const QString &text)
    {
        const auto actions = window->findChildren<QAction *>();
        for (QAction *action : actions) {
            if (action->text() == text || action->iconText() == text)
                return action;
        }
        qFatal("no command %s", qPrintable(text));
    }

    std::unique_ptr<ShellFixture> m_fixture;
    // Tests read the recorded message texts from it and set its answer before a command asks a
    // question.
    std::unique_ptr<MessageRecorder> m_messages;

private Q_SLOTS:
    void init()
    {
        m_fixture = std::make_unique<ShellFixture>();
        m_messages = std::make_unique<MessageRecorder>();
    }

    void cleanup()
    {
        // The recorder is released before the fixture, the reverse of the order init creates them.
        m_messages.reset();
        m_fixture.reset();
    }

    // Leaving the identity-card field fills in the birth date it holds, and leaves it alone when
    // the number holds none.
    void birthDateFromIdentityNumber_data()
    {
        // Each row gives the typed number and the date expected afterwards; a row with no usable
        // date expects the 1970-01-01 preset to survive. For example "110105198503121234" holds
        // 19850312 from its seventh character, giving 1985-03-12, and the 15-character
        // "110105850312123" holds 850312, giving the same date.
        QTest::addColumn<QString>("idCard");
        QTest::addColumn<QDate>("birthDay");
        const QDate before(1970, 1, 1);
        QTest::newRow("18 characters") << u"110105198503121234"_s << QDate(1985, 3, 12);
        QTest::newRow("15 characters") << u"110105850312123"_s << QDate(1985, 3, 12);
        QTest::newRow("17 characters") << u"11010519850312123"_s << before;
        QTest::newRow("month 13") << u"110105198513121234"_s << before;
    }

    void birthDateFromIdentityNumber()
    {
        QFETCH(QString, idCard);
        QFETCH(QDate, birthDay);
        CustomerRecord customer;
        // The preset date tells a field left alone apart from one the dialog filled in.
        customer.birthDay = QDate(1970, 1, 1);
        CustomerDialog dialog(app(), customer);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        dialog.idCardField()->setFocus();
        QTest::keyClicks(dialog.idCardField(), idCard);
        QTest::keyClick(dialog.idCardField(), Qt::Key_Tab); // leave the field
        QCOMPARE(dialog.birthDayField()->date(), birthDay);
        // Even the numbers that yield no date must produce no message box.
        QVERIFY(m_messages->messages.isEmpty());
    }

    // Three clicks of OK: an empty name is refused with focus on the name and the chosen sex kept;
    // an impossible date is refused with focus on the date; a cleared date is accepted.
    void onlyAnEmptyNameIsRefused()
    {
        CustomerDialog dialog(app(), {});
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        dialog.sexField()->setCurrentText(u"女"_s);
        dialog.okButton()->click();
        QCOMPARE(m_messages->texts(), QStringList{u"姓名不能为空,请输入!"_s});
        QVERIFY(dialog.isVisible());
        QCOMPARE(QApplication::focusWidget(), dialog.nameField());
        QCOMPARE(dialog.sexField()->currentText(), u"女"_s);

        // A single space does not count as empty, so the next refusal comes from the birth date,
        // not the name.
        dialog.nameField()->setText(u" "_s);
        m_messages->messages.clear();
        // Clearing first makes the typed keys replace the old date text instead of adding to it.
        dialog.birthDayField()->clear();
        QTest::keyClicks(dialog.birthDayField(), u"1990-02-30"_s);
        dialog.okButton()->click();
        // 1990-02-30 is not a real day, so this is the only message.
        QCOMPARE(m_messages->texts(), QStringList{u"出生日期不是有效的日期，请重新输入！"_s});
        QVERIFY(dialog.isVisible());
        QCOMPARE(QApplication::focusWidget(), dialog.birthDayField());

        // No date at all is allowed, and the dialog closes accepted.
        dialog.birthDayField()->clearDate();
        dialog.okButton()->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // Reading the record back proves the space name and the sex were stored, not just shown.
        const CustomerRecord stored = Customers(db()).load(dialog.customerId());
        QCOMPARE(stored.customerName, u" "_s);
        QCOMPARE(stored.sex, u"女"_s);
    }

    void quickSearchTakesQuotesLiterally()
    {
        addHolder(u"O'Neil"_s);
        addHolder(u"孙八"_s, u"110105198503121234"_s);
        addHolder(u"钱七"_s, {}, u"6222'01"_s);
        CustomerListWindow window(app());
        window.show();
        // All three holders are listed before any search.
        QCOMPARE(rows(window), 3);

        window.searchBox()->setText(u"'"_s);
        QTest::keyClick(window.searchBox(), Qt::Key_Return);
        // The quote matches as a plain character: O'Neil by name and 钱七 by card number, while 孙八
        // has none.
        QCOMPARE(rows(window), 2);
        window.searchBox()->setText(u"19850312"_s);
        QTest::keyClick(window.searchBox(), Qt::Key_Return);
        // "19850312" occurs only in 孙八's identity-card number.
        QCOMPARE(rows(window), 1);
        QCOMPARE(window.grid()->model()->rawValue(0, u"CustomerName"_s).toString(), u"孙八"_s);
        QVERIFY(m_messages->messages.isEmpty());
    }

    void listShowsPersonalColumnsAndHidesCardData()
    {
        addHolder(u"甲"_s);
        CustomerListWindow window(app());
        DataGrid *grid = window.grid();
        for (const QString &field : {u"CustomerName"_s, u"Sex"_s, u"IDCard"_s, u"BirthDay"_s, u"MobilePhone"_s,
                                     u"HomeAddress"_s, u"Email"_s, u"Introducer"_s, u"Operator"_s, u"Remark"_s})
            QVERIFY2(grid->isColumnVisible(field), qPrintable(field));
        for (const QString &field : {u"BankName"_s, u"CardNo"_s, u"CardVerificationCode"_s, u"QueryPass"_s,
                                     u"ChargePass"_s, u"CardDate"_s, u"AmountOfCard"_s, u"TheTemporaryLimit"_s})
            QVERIFY2(!grid->isColumnVisible(field), qPrintable(field));
    }

    void deleteAsksAndLeavesCards()
    {
        addHolder(u"周九"_s);
        // The card is tied to the holder only by the Owner text.
        db().exec(u"INSERT INTO CreditCardInfo (CardName, Owner) VALUES ('卡', '周九')"_s);
        CustomerListWindow window(app());
        window.show();
        m_messages->answer = MessageService::Answer::No;
        // With the answer No the first delete changes nothing; each trigger asks once, which makes
        // two messages in all.
        command(&window, u"删除(&D)"_s)->trigger();
        QCOMPARE(rows(window), 1);
        m_messages->answer = MessageService::Answer::Yes;
        command(&window, u"删除(&D)"_s)->trigger();
        // The question is DeleteQuestion, a blank line and the holder's name; startsWith allows
        // more text after it.
        const QString question = Customers::DeleteQuestion + u"\n\n周九"_s;
        QCOMPARE(m_messages->texts().size(), 2);
        QVERIFY2(m_messages->texts().last().startsWith(question), qPrintable(m_messages->texts().last()));
        QCOMPARE(rows(window), 0);
        // The card row survives the holder's deletion.
        QCOMPARE(db().scalarInt(u"SELECT COUNT(*) FROM CreditCardInfo WHERE Owner = '周九'"_s), 1);
    }

    void exportWritesAWorkbook()
    {
        addHolder(u"甲"_s, u"110105198503121234"_s);
        CustomerListWindow window(app());
        const QString path = m_fixture->folder() + u"holders.xlsx"_s;
        // An empty string returned means the workbook was written.
        QCOMPARE(writeGridWorkbook(*window.grid()->model(), window.grid()->visibleColumnsInOrder(), path), QString());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // An xlsx workbook is a zip container, and zip files begin with the bytes "PK".
        QCOMPARE(file.read(2), QByteArray("PK"));
    }

    void printLayoutIsTheCustomerList()
    {
        // printLayout is static, so no window is needed.
        const ReportLayout layout = CustomerListWindow::printLayout();
        QCOMPARE(layout.title, u"客户信息"_s);
        QCOMPARE(layout.paper, ReportLayout::Paper::Letter);
        QCOMPARE(layout.orientation, ReportLayout::Orientation::Landscape);
        QStringList captions;
        for (const ReportColumn &column : layout.columns)
            captions << column.caption;
        QCOMPARE(captions, (QStringList{u"序号"_s, u"姓名"_s, u"卡号"_s, u"身份证号"_s, u"领卡日期"_s, u"卡到期日"_s,
                                        u"邮箱"_s, u"手机号码"_s, u"介绍人"_s, u"额度"_s, u"经办人"_s}));
        // expandText fills page 2 of 5 into the footer pattern.
        QCOMPARE(ReportLayout::expandText(layout.pageFooter, 2, 5, {}), u"第2页  共5页"_s);
    }
};

QTEST_MAIN(CustomerScreensTest)
#include "customerscreens_test.moc"
