#include "importing/importdialog.h"
#include "shelltestsupport.h"
#include "store/clock.h"
#include "transactions/transactionregister.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QTableWidget>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

class ImportDialogTest : public QObject
{
    Q_OBJECT

private:
    AppContext &app() { return m_fixture->context(); }
    Database &db() { return app().db(); }

    qint64 addCard()
    {
        db().exec(u"INSERT INTO CreditCardInfo (CardName, CardNo, Owner, BankName, MoneyType1, SendDate, Overdraft,"
                  " StatementDay, IsMonthEnd, PayDay, IsLogout, StartIntegral)"
                  " VALUES ('工行卡', '6222001', '张三', '工商银行', 1, '2020-01-01 00:00:00', 10000, 15, 0, 5, 0, 0)"_s);
        return db().lastInsertId();
    }

    static QString data(const char *name) { return QStringLiteral(IMPORT_DATA) + QString::fromUtf8(name); }

    std::unique_ptr<ShellFixture> m_fixture;
    std::unique_ptr<MessageRecorder> m_messages;

private Q_SLOTS:
    void init()
    {
        m_fixture = std::make_unique<ShellFixture>();
        m_messages = std::make_unique<MessageRecorder>();
        Clock::setNow(QDateTime(QDate(2024, 5, 20), QTime(10, 30)));
    }

    void cleanup()
    {
        m_messages.reset();
        m_fixture.reset();
        Clock::reset();
    }

    // The file's rows with their verdicts; a ticked duplicate is imported too, the mapping is kept for
    // the bank, and a changed mapping reads the rows again.
    void previewVerdictsAndTickedDuplicates()
    {
        const qint64 card = addCard();
        ImportDialog dialog(app(), card);
        dialog.show();
        dialog.openFile(data("bank-gb18030.csv"));

        QCOMPARE(dialog.preview()->rowCount(), 7);
        QCOMPARE(dialog.preview()->horizontalHeaderItem(2)->text(), u"支出"_s);
        QCOMPARE(dialog.mappingBox(0)->currentText(), u"交易日"_s);
        QCOMPARE(dialog.mappingBox(2)->currentText(), u"支出"_s);
        QTableWidget *rows = dialog.verdicts();
        QCOMPARE(rows->rowCount(), 7);
        const QStringList verdicts = { u"导入"_s, u"无法读取"_s, u"导入"_s, u"重复，跳过"_s, u"无法读取"_s, u"导入"_s,
            u"无法读取"_s };
        for (int r = 0; r < 7; ++r)
            QCOMPARE(rows->item(r, 1)->text(), verdicts.at(r));
        QVERIFY(rows->item(4, 6)->text().contains(u"2024年2月30日"_s));

        rows->item(3, 1)->setCheckState(Qt::Checked);
        QVERIFY(dialog.summary()->text().contains(u"勾选的 1 条仍导入"_s));

        // No date column: nothing can be imported.
        dialog.mappingBox(0)->setCurrentIndex(0);
        QCOMPARE(rows->rowCount(), 0);
        QCOMPARE(dialog.summary()->text(), u"请选择交易日期所在的列!"_s);
        dialog.mappingBox(0)->setCurrentIndex(1);
        QCOMPARE(rows->rowCount(), 7);
        QCOMPARE(rows->item(3, 1)->checkState(), Qt::Checked);

        dialog.accept();
        QCOMPARE(dialog.result().imported, 4);
        QCOMPARE(db().scalarInt(u"SELECT COUNT(*) FROM Balance WHERE CardID = ?"_s, card), 4);
        QVERIFY(!m_messages->messages.isEmpty());
        QVERIFY(m_messages->messages.last().text.startsWith(u"已导入 4 条消费记录"_s));
        QVERIFY(MappingStore(app().paths.layoutFolder()).load(u"工商银行"_s, { u"交易日"_s, u"商户名称"_s, u"支出"_s,
            u"收入"_s, u"附言"_s }));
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
