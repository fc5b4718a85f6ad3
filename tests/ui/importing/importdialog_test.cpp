/*
 * Qt Test cases that drive ImportDialog against a fresh ShellFixture, with a recorder for messages
 * and the clock pinned to one moment. Each test opens a CSV file and checks the preview table, the
 * column-mapping boxes, the choice of heading line and the table of per-row verdicts. The first
 * test then edits ticks and kinds, accepts the dialog, and counts the rows written to the database
 * and the saved import format. The last test only checks that the register window offers the
 * import command.
 */
#include "importing/importdialog.h"
#include "shelltestsupport.h"
#include "store/clock.h"
#include "transactions/transactionregister.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

class ImportDialogTest : public QObject
{
    Q_OBJECT

private:
    AppContext &app() { return m_fixture->context(); }
    Database &db() { return app().db(); }

    // Inserts one card with fixed values and returns its new row id, which the tests pass to the
    // dialog as the target card.
    qint64 addCard()
    {
        db().exec(u"INSERT INTO CreditCardInfo (CardName, CardNo, Owner, BankName, MoneyType1, SendDate, Overdraft,"
                  " StatementDay, IsMonthEnd, PayDay, IsLogout, StartIntegral)"
                  " VALUES ('工行卡', '6222001', '张三', '工商银行', 1, '2020-01-01 00:00:00', 10000, 15, 0, 5, 0, 0)"_s);
        return db().lastInsertId();
    }

    // Joins the IMPORT_DATA prefix and the file name with plain concatenation, so the prefix
    // itself has to end with a path separator.
    static QString data(const char *name) { return QStringLiteral(IMPORT_DATA) + QString::fromUtf8(name); }

    std::unique_ptr<ShellFixture> m_fixture;
    std::unique_ptr<MessageRecorder> m_messages;

private Q_SLOTS:
    void init()
    {
        m_fixture = std::make_unique<ShellFixture>();
        m_messages = std::make_unique<MessageRecorder>();
        // Pins the current time so that results depending on today's date are the same on every
        // run.
        Clock::setNow(QDateTime(QDate(2024, 5, 20), QTime(10, 30)));
    }

    void cleanup()
    {
        // Tears down in the reverse order of init, then puts the real clock back.
        m_messages.reset();
        m_fixture.reset();
        Clock::reset();
    }

    // The file's rows with their verdicts and classes; a ticked duplicate is imported too, an
    // unticked row and a row made a refund are honoured, the format is saved, and a changed mapping
    // reads the rows again.
    void previewVerdictsClassesAndTicks()
    {
        const qint64 card = addCard();
        ImportDialog dialog(app(), card);
        dialog.show();
        dialog.openFile(data("bank-gb18030.csv"));

        // Seven data rows. Rows 4 and 6 get the unreadable verdict, and row 4's reason quotes an
        // impossible date, February 30.
        QCOMPARE(dialog.preview()->rowCount(), 7);
        QCOMPARE(dialog.preview()->horizontalHeaderItem(2)->text(), u"支出"_s);
        QCOMPARE(dialog.mappingBox(0)->currentText(), u"交易日"_s);
        QCOMPARE(dialog.mappingBox(3)->currentText(), u"支出"_s);
        QCOMPARE(dialog.headingBox()->currentData().toInt(), 1);
        QCOMPARE(dialog.formatBox()->currentText(), u"工商银行"_s);
        QTableWidget *rows = dialog.verdicts();
        QCOMPARE(rows->rowCount(), 7);
        const QStringList verdicts = { u"导入"_s, u"导入"_s, u"导入"_s, u"导入"_s, u"无法读取"_s, u"导入"_s,
            u"无法读取"_s };
        const QStringList kinds = { u"消费"_s, u"还款"_s, u"消费"_s, u"消费"_s, u""_s, u"消费"_s, u""_s };
        for (int r = 0; r < 7; ++r) {
            QCOMPARE(rows->item(r, ImportDialog::VerdictColumn)->text(), verdicts.at(r));
            QCOMPARE(rows->item(r, ImportDialog::KindColumn)->text(), kinds.at(r));
        }
        QVERIFY(rows->item(4, ImportDialog::ReasonColumn)->text().contains(u"2024年2月30日"_s));

        rows->item(3, ImportDialog::VerdictColumn)->setCheckState(Qt::Unchecked);
        rows->item(5, ImportDialog::KindColumn)->setText(u"退款"_s);
        // Traced counts: the importable kinds are purchase at rows 0, 2, 3 and 5 and repayment at
        // row 1. Unticking row 3 and turning row 5 into a refund leaves purchases at rows 0 and 2
        // (2), one refund, one repayment, and row 3 as the single row not imported.
        QVERIFY(dialog.summary()->text().contains(u"导入消费 2 条、退款 1 条、还款 1 条"_s));
        QVERIFY(dialog.summary()->text().contains(u"不导入 1 条"_s));

        // No date column: nothing can be imported.
        dialog.mappingBox(0)->setCurrentIndex(0);
        // Index 0 clears the date mapping, which empties the verdicts. Restoring index 1 rereads
        // the rows, and the earlier untick on row 3 survives the reread.
        QCOMPARE(rows->rowCount(), 0);
        QVERIFY(dialog.summary()->text().startsWith(u"请选择交易日期所在的列!"_s));
        dialog.mappingBox(0)->setCurrentIndex(1);
        QCOMPARE(rows->rowCount(), 7);
        QCOMPARE(rows->item(3, ImportDialog::VerdictColumn)->checkState(), Qt::Unchecked);

        dialog.accept();
        QCOMPARE(dialog.result().purchases, 2);
        QCOMPARE(dialog.result().refunds, 1);
        QCOMPARE(dialog.result().repayments, 1);
        // Expects exactly one row with negative Money for the card, the same count as the refunds
        // imported.
        QCOMPARE(db().scalarInt(u"SELECT COUNT(*) FROM Balance WHERE CardID = ? AND Money < 0"_s, card), 1);
        QCOMPARE(db().scalarInt(u"SELECT COUNT(*) FROM RepaymentDetail"_s), 1);
        QVERIFY(!m_messages->messages.isEmpty());
        QVERIFY(m_messages->messages.last().text.startsWith(u"已导入消费 2 条、退款 1 条、还款 1 条"_s));
        // The format is saved in the layout folder and found again by the file's five headings.
        QCOMPARE(ImportFormats(app().paths.layoutFolder())
                     .matching({ u"交易日"_s, u"商户名称"_s, u"支出"_s, u"收入"_s, u"附言"_s })
                     ->name,
            u"工商银行"_s);
    }

    // A title above the heading: the heading line is found, another can be chosen.
    void headingLineFoundAndChosen()
    {
        addCard();
        QTemporaryDir dir;
        const QString path = dir.path() + u"/titled.csv"_s;
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A title line, the heading line, one data row and a totals line.
        file.write(QStringLiteral("XX银行信用卡对账单（2024年04月）\n交易日,交易摘要,金额\n04/02,超市,10.00\n合计,,10.00\n").toUtf8());
        file.close();
        // Passes 1 as the card, which assumes the card added above got id 1 in the fresh database.
        ImportDialog dialog(app(), 1);
        dialog.openFile(path);
        QCOMPARE(dialog.headingBox()->currentData().toInt(), 2);
        QCOMPARE(dialog.verdicts()->rowCount(), 2);
        QCOMPARE(dialog.verdicts()->item(0, ImportDialog::DateColumn)->text(), u"2024-04-02 00:00:00"_s);
        QCOMPARE(dialog.verdicts()->item(1, ImportDialog::ReasonColumn)->text(), u"合计行"_s);
        // Making the title line the heading yields no verdict rows, while the preview shows the
        // three lines below it.
        dialog.headingBox()->setCurrentIndex(dialog.headingBox()->findData(1));
        QCOMPARE(dialog.verdicts()->rowCount(), 0);
        QCOMPARE(dialog.preview()->rowCount(), 3);
    }

    void registerOffersTheImport()
    {
        TransactionRegister window(app());
        QVERIFY(window.importAction());
        QCOMPARE(window.importAction()->text(), u"导入(&M)"_s);
    }
};

QTEST_MAIN(ImportDialogTest)
#include "importdialog_test.moc"
