/*
 * Data-driven Qt Test cases that run the same checks over three code-list dialogs, for banks,
 * currencies and swipers; open builds each one from a Screen value. The helper command looks up an
 * action by its text, first in the grid's context menu and then in its toolbar. The helper column
 * reads one field from every model row. addScreens supplies each screen's expected titles, table,
 * field, layout file, headers and maximum name length, and several _data functions reuse it. The
 * tests script the modal CodeEntryDialog with whenModal before triggering the command that opens
 * it, answer confirmations through MessageRecorder, and check row counts in the database.
 */
#include "masterdata/codelistdialogs.h"

#include "kittestsupport.h"
#include "widgets/datagrid.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Selects which dialog subclass open builds. The metatype declaration below lets it serve as a
// QTest data column.
enum class Screen { Banks, Currencies, Swipers };

std::unique_ptr<CodeListDialog> open(Screen screen, AppContext &app)
{
    switch (screen) {
    case Screen::Banks:
        return std::make_unique<BankListDialog>(app);
    case Screen::Currencies:
        return std::make_unique<CurrencyListDialog>(app);
    case Screen::Swipers:
        return std::make_unique<SwiperListDialog>(app);
    }
    // Reached only for a value outside the enum, in which case the caller gets null.
    return nullptr;
}

// The context menu is searched before the toolbar, so a text found in both resolves to the
// context-menu action. Returns nullptr when no action carries the text.
QAction *command(CodeListDialog &list, const QString &menuText)
{
    for (QAction *action : list.list()->contextMenu()->actions()) {
        if (action->text() == menuText)
            return action;
    }
    for (QAction *action : list.list()->toolBar()->actions()) {
        if (action->text() == menuText)
            return action;
    }
    return nullptr;
}

QStringList column(DataGrid *grid, const QString &field)
{
    QStringList values;
    // Fetched first so that rowCount covers every row the model can load, not only the rows loaded
    // so far.
    grid->model()->fetchAll();
    for (int row = 0; row < grid->model()->rowCount(); ++row)
        values << grid->model()->rawValue(row, field).toString();
    return values;
}

} // namespace

Q_DECLARE_METATYPE(Screen)

class CodeListDialogsTest : public QObject
{
    Q_OBJECT

private:
    // A fresh TestApp for each test function, created in init and dropped in cleanup.
    std::unique_ptr<TestApp> test;

    // Column order must match the QFETCH calls that read them. The maximum name lengths are 120
    // for banks, 100 for currencies and 50 for swipers.
    void addScreens()
    {
        QTest::addColumn<Screen>("screen");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("entryCaption");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("layoutFile");
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<int>("maxLength");
        QTest::newRow("banks") << Screen::Banks << u"银行机构"_s << u"银行信息"_s << u"BankInfo"_s << u"BankName"_s
                               << u"Fm_BankInfo"_s << QStringList { u"序号"_s, u"银行名称"_s } << 120;
        QTest::newRow("currencies") << Screen::Currencies << u"币种维护"_s << u"币种维护"_s << u"MoneyType"_s
                                    << u"MoneyTypeName"_s << u"Fm_MoneyType"_s
                                    << QStringList { u"序号"_s, u"币种名称"_s, u"备注"_s } << 100;
        QTest::newRow("swipers") << Screen::Swipers << u"刷卡人管理"_s << u"刷卡人编辑"_s << u"SwingCardMan"_s
                                 << u"ManName"_s << u"Fm_SwingCardMan"_s << QStringList { u"序号"_s, u"刷卡人"_s }
                                 << 50;
    }

private Q_SLOTS:
    void init() { test = std::make_unique<TestApp>(); }
    void cleanup() { test.reset(); }

    void addsEditsAndDeletes_data() { addScreens(); }
    void addsEditsAndDeletes()
    {
        QFETCH(Screen, screen);
        QFETCH(QString, caption);
        QFETCH(QString, entryCaption);
        QFETCH(QString, table);
        QFETCH(QString, field);
        QFETCH(QString, layoutFile);
        QFETCH(QStringList, columns);
        QFETCH(int, maxLength);
        // The default answer is No, so the first delete confirmation is refused.
        MessageRecorder messages(MessageService::Answer::No);
        Database &db = test->db();
        // The starting count also gives the expected index of the new row: with 3 existing rows,
        // the appended row is current at index 3.
        const qint64 before = db.scalarInt(u"SELECT COUNT(*) FROM "_s + table);
        {
            auto list = open(screen, test->app());
            list->show();
            QCOMPARE(list->windowTitle(), caption);
            QStringList captions;
            for (int c = 0; c < list->grid()->model()->columnCount(); ++c)
                captions << list->grid()->model()->headerData(c, Qt::Horizontal).toString();
            QCOMPARE(captions, columns);
            QStringList toolTexts;
            for (QAction *action : list->list()->toolBar()->actions())
                toolTexts << action->iconText();
            // The add action's icon text carries spaces on both sides, and the comparison includes
            // them.
            QCOMPARE(toolTexts, (QStringList { u" 添加(&A) "_s, u"删除(&D)"_s, u"修改(&E)"_s, u"退出(&X)"_s }));

            // Add: a quote and a percent sign are stored as typed.
            const QString name = u"O'Neil 100% 银行"_s;
            // Registered before the trigger, because the trigger blocks while the modal dialog
            // runs; the handler fills in the field and closes the dialog.
            whenModal<CodeEntryDialog>([&](CodeEntryDialog *dialog) {
                QCOMPARE(dialog->windowTitle(), entryCaption);
                QVERIFY(dialog->field(0)->text().isEmpty());
                QCOMPARE(dialog->field(0)->maxLength(), maxLength);
                dialog->field(0)->setText(name);
                dialog->okButton()->click();
            });
            command(*list, u"添加"_s)->trigger();
            QCOMPARE(db.scalarInt(u"SELECT COUNT(*) FROM "_s + table), before + 1);
            QCOMPARE(list->grid()->currentValue(field).toString(), name); // the new row is current
            QCOMPARE(list->grid()->currentRow(), int(before));

            // Edit the current row; cancel leaves it.
            whenModal<CodeEntryDialog>([&](CodeEntryDialog *dialog) {
                QCOMPARE(dialog->field(0)->text(), name);
                dialog->field(0)->setText(u"改过的名字"_s);
                dialog->cancelButton()->click();
            });
            command(*list, u"修改"_s)->trigger();
            QCOMPARE(list->grid()->currentValue(field).toString(), name);
            whenModal<CodeEntryDialog>([](CodeEntryDialog *dialog) {
                dialog->field(0)->setText(u"改过的名字"_s);
                dialog->okButton()->click();
            });
            command(*list, u"修改"_s)->trigger();
            QCOMPARE(list->grid()->currentValue(field).toString(), u"改过的名字"_s);
            QVERIFY(column(list->grid(), field).contains(u"改过的名字"_s));

            // Delete asks first; No keeps the row, Yes removes it.
            command(*list, u"删除"_s)->trigger();
            QVERIFY(messages.texts().last().startsWith(u"您确信要删除当前记录吗?\n\n"_s));
            QVERIFY(messages.texts().last().contains(u"改过的名字"_s));
            QCOMPARE(messages.messages.last().first, MessageService::Kind::Question);
            QCOMPARE(db.scalarInt(u"SELECT COUNT(*) FROM "_s + table), before + 1);
            messages.setAnswer(MessageService::Answer::Yes);
            command(*list, u"删除"_s)->trigger();
            QCOMPARE(db.scalarInt(u"SELECT COUNT(*) FROM "_s + table), before);
            QVERIFY(!column(list->grid(), field).contains(u"改过的名字"_s));

            command(*list, u"退出(&X)"_s)->trigger();
            QVERIFY(!list->isVisible());
        }
        // The layout file is written when the list goes away.
        QVERIFY(QFile::exists(test->folder() + u"Cfg/"_s + layoutFile + u"MainCfg.Ini"_s));
        // Exactly the two confirmations from the deletes; adding and editing raise no messages.
        QCOMPARE(messages.messages.size(), 2); // the two delete questions
    }

    void storesAnEmptyNameWithoutAnyCheck_data() { addScreens(); }
    void storesAnEmptyNameWithoutAnyCheck()
    {
        QFETCH(Screen, screen);
        QFETCH(QString, table);
        QFETCH(QString, field);
        // No message may appear at all, so OK with an empty field goes through without a warning.
        MessageRecorder messages;
        auto list = open(screen, test->app());
        list->show();
        whenModal<CodeEntryDialog>([](CodeEntryDialog *dialog) { dialog->okButton()->click(); });
        command(*list, u"添加"_s)->trigger();
        QVERIFY(messages.messages.isEmpty());
        // IFNULL counts a NULL name and an empty one alike.
        QCOMPARE(
            test->db().scalarInt(u"SELECT COUNT(*) FROM "_s + table + u" WHERE IFNULL("_s + field + u", '') = ''"_s),
            1);
    }

    void emptyListIgnoresEditAndDelete_data() { addScreens(); }
    void emptyListIgnoresEditAndDelete()
    {
        QFETCH(Screen, screen);
        QFETCH(QString, table);
        MessageRecorder messages;
        // With the table emptied, edit and delete must be disabled. Triggering them anyway shows
        // no message and leaves no modal dialog open.
        test->db().exec(u"DELETE FROM "_s + table);
        auto list = open(screen, test->app());
        list->show();
        QCOMPARE(list->grid()->model()->rowCount(), 0);
        QVERIFY(!command(*list, u"修改"_s)->isEnabled());
        QVERIFY(!command(*list, u"删除"_s)->isEnabled());
        command(*list, u"修改"_s)->trigger();
        command(*list, u"删除"_s)->trigger();
        QVERIFY(messages.messages.isEmpty());
        QVERIFY(!QApplication::activeModalWidget());
    }

    void doubleClickEditsBanksAndCurrenciesOnly_data()
    {
        QTest::addColumn<Screen>("screen");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("edits");
        QTest::newRow("banks") << Screen::Banks << u"BankInfo"_s << u"BankName"_s << true;
        QTest::newRow("currencies") << Screen::Currencies << u"MoneyType"_s << u"MoneyTypeName"_s << true;
        QTest::newRow("swipers") << Screen::Swipers << u"SwingCardMan"_s << u"ManName"_s << false;
    }
    void doubleClickEditsBanksAndCurrenciesOnly()
    {
        QFETCH(Screen, screen);
        QFETCH(QString, table);
        QFETCH(QString, field);
        QFETCH(bool, edits);
        test->db().exec(u"DELETE FROM "_s + table);
        // Two rows, and the second one ('乙') is the one targeted.
        test->db().prepare(u"INSERT INTO "_s + table + u" ("_s + field + u") VALUES ('甲'), ('乙')"_s).run();
        auto list = open(screen, test->app());
        list->show();
        bool opened = false;
        whenModal<CodeEntryDialog>([&opened](CodeEntryDialog *dialog) {
            opened = true;
            QCOMPARE(dialog->field(0)->text(), u"乙"_s);
            dialog->reject();
        });
        QTableView *view = list->grid()->view();
        // The centre of row 1's second cell. The single click makes the row current, and the
        // double-click then targets it.
        const QPoint second = view->visualRect(list->grid()->model()->index(1, 1)).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, second);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, second);
        QCOMPARE(opened, edits);
        // For swipers the handler is still waiting, and the edit command's dialog consumes it.
        if (!edits) { // the edit command still opens the row, and the waiting handler closes it
            command(*list, u"修改"_s)->trigger();
            QVERIFY(opened);
        }
    }

    void currencyDialogEditsNameAndRemark()
    {
        MessageRecorder messages;
        CurrencyListDialog list(test->app());
        list.show();
        whenModal<CodeEntryDialog>([](CodeEntryDialog *dialog) {
            // The remark field, the second field, allows 255 characters.
            QCOMPARE(dialog->field(1)->maxLength(), 255);
            dialog->field(0)->setText(u"港币"_s);
            dialog->field(1)->setText(u"HKD"_s);
            dialog->okButton()->click();
        });
        command(list, u"添加"_s)->trigger();
        Statement row = test->db().prepare(
            u"SELECT MoneyTypeName, Remark FROM MoneyType WHERE MoneyTypeName = '港币' ORDER BY MoneyTypeID DESC"_s);
        QVERIFY(row.step());
        QCOMPARE(row.toText(1), u"HKD"_s);
        // After adding, the grid's current row is the new one, showing its remark.
        QCOMPARE(list.grid()->currentValue(u"Remark"_s).toString(), u"HKD"_s);
    }
};

QTEST_MAIN(CodeListDialogsTest)
#include "codelistdialogs_test.moc"
