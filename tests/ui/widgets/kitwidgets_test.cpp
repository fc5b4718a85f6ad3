/*
 * Checks the form widgets against a fresh temporary database for every test: init builds a TestApp
 * and fills a Names table with six rows, and cleanup drops it again. The picker, list window and
 * list dialog all read that table through nameGrid, so the expected rows and their order come from
 * init. MessageRecorder catches every message box, so tests can assert on its kind and text, and
 * no window blocks the run. SampleDialog gives EditDialog a required name, a date and a number,
 * and counts its saves. Those counts show when the dialog reaches save() and when it stops at
 * validate().
 */
#include "widgets/checkedspinbox.h"
#include "widgets/datagrid.h"
#include "widgets/datebox.h"
#include "widgets/dropdownpicker.h"
#include "widgets/editdialog.h"
#include "widgets/listwindow.h"
#include "widgets/windowplacement.h"
#include "reports/reportlayout.h"

#include "kittestsupport.h"

#include <QAction>
#include <QCalendarWidget>
#include <QDialog>
#include <QLabel>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QScopeGuard>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Rows are keyed by ID, and the record-id column comes first, so column 1 of the view is Name; the
// mouse tests click there to land on a data cell.
GridDefinition nameGrid()
{
    return {
        .screenName = u"Fm_Names"_s,
        .query = { u"SELECT * FROM Names"_s, {}, u"ID"_s },
        .columns = { GridColumn::recId(), { .field = u"Name"_s, .caption = u"姓名"_s },
            { .field = u"CardNo"_s, .caption = u"卡号"_s } },
    };
}

// An edit dialog with a required name, a date and a number; save() fails on request.
class SampleDialog final : public EditDialog
{
public:
    // Fields are added in the order name, date, number; the Enter test follows this order as focus
    // moves from field to field.
    explicit SampleDialog(AppContext &app)
        : EditDialog(app, u"示例"_s)
    {
        // 10 is the maximum length checked later; true marks the field required, which gives it
        // the dialog's only "*" label.
        name = addTextField(u"姓名"_s, 10, true);
        date = addDateField(u"日期"_s);
        number = addTextField(u"号码"_s, 5);
    }

    QLineEdit *name;
    DateBox *date;
    QLineEdit *number;
    bool failSave = false;
    int saves = 0;

protected:
    // The checks run in order and stop at the first refusal. refuse() returns false, and the
    // dialog then stays open with that field focused, as the edit test expects.
    bool validate() override
    {
        if (name->text().trimmed().isEmpty())
            return refuse(name, u"姓名不能为空！"_s);
        if (date->hasInvalidText())
            return refuse(date, u"日期无效！"_s);
        return true;
    }
    // The count goes up before the optional throw, so a failed save still counts. The edit test
    // therefore expects 2 after one failure and one success.
    void save() override
    {
        ++saves;
        if (failSave)
            throw DatabaseError(u"disk I/O error"_s);
    }
};

} // namespace

class KitWidgetsTest : public QObject
{
    Q_OBJECT

private:
    // Rebuilt by init and reset by cleanup, so each test has its own folder and database.
    std::unique_ptr<TestApp> test;
    Database &db() { return test->db(); }

private Q_SLOTS:
    void init()
    {
        test = std::make_unique<TestApp>();
        db().exec(u"CREATE TABLE Names (ID INTEGER PRIMARY KEY, Name TEXT, CardNo TEXT)"_s);
        // The names let the picker prove that it searches literally. "axb" would match a "_"
        // wildcard, and "100%满意" would match a "%" wildcard, so a literal search must keep each to
        // one row.
        const QStringList names { u"张三"_s, u"100%满意"_s, u"a_b"_s, u"axb"_s, u"O'Brien"_s, u"王五"_s };
        // Row i gets card number "6222" followed by i. That gives 62220 to 62225, so "62225"
        // matches only the sixth row.
        for (int i = 0; i < names.size(); ++i)
            db().prepare(u"INSERT INTO Names (Name, CardNo) VALUES (?, ?)"_s)
                .bindAll(names.at(i), u"6222%1"_s.arg(i))
                .run();
    }

    void cleanup() { test.reset(); }

    void dateBoxTypesPicksAndEmpties()
    {
        DateBox box;
        box.show();
        QVERIFY(box.isEmpty());
        QVERIFY(!box.date().isValid());
        QVERIFY(!box.hasInvalidText());

        box.setFocus();
        // With the cursor at 0, the eight typed digits come out as "2024-05-31", so the box
        // inserts the dashes itself.
        box.setCursorPosition(0);
        QTest::keyClicks(&box, u"20240531"_s);
        QCOMPARE(box.text(), u"2024-05-31"_s);
        QCOMPARE(box.date(), QDate(2024, 5, 31));

        box.setDate(QDate(2024, 2, 29));
        QCOMPARE(box.text(), u"2024-02-29"_s);
        box.setDate(QDate());
        QVERIFY(box.isEmpty());

        // A day that does not exist and a date cut short both count as invalid text, not as an
        // empty box.
        box.setText(u"2024-02-30"_s);
        QVERIFY(box.hasInvalidText());
        box.setText(u"2024-05"_s);
        QVERIFY(box.hasInvalidText());

        box.setDate(QDate(2024, 5, 31));
        box.selectAll();
        QTest::keyClick(&box, Qt::Key_Delete);
        QVERIFY(box.isEmpty());

        QSignalSpy changed(&box, &DateBox::dateChanged);
        // F4 opens the calendar popup. A click on a date fills the box, closes the popup and emits
        // dateChanged with that date.
        QTest::keyClick(&box, Qt::Key_F4);
        auto *calendar = box.findChild<QCalendarWidget *>();
        QVERIFY(calendar && calendar->isVisible());
        Q_EMIT calendar->clicked(QDate(2023, 12, 25));
        QCOMPARE(box.date(), QDate(2023, 12, 25));
        QVERIFY(!calendar->isVisible());
        QCOMPARE(changed.last().at(0).toDate(), QDate(2023, 12, 25));
    }

    // Each row gives the search text and the names expected, in table order. Spaces around the
    // text are trimmed, a backslash matches nothing, and an empty search shows all six rows.
    void pickerSearchesLiterallyAndChoosesByDoubleClick_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("percent") << u"%"_s << QStringList { u"100%满意"_s };
        QTest::newRow("underscore") << u"_"_s << QStringList { u"a_b"_s };
        QTest::newRow("quote") << u"'"_s << QStringList { u"O'Brien"_s };
        QTest::newRow("chinese") << u"王"_s << QStringList { u"王五"_s };
        QTest::newRow("spaces around") << u" 王 "_s << QStringList { u"王五"_s };
        QTest::newRow("card number") << u"62225"_s << QStringList { u"王五"_s };
        QTest::newRow("nothing") << u"\\"_s << QStringList {};
        QTest::newRow("empty") << QString()
                               << QStringList { u"张三"_s, u"100%满意"_s, u"a_b"_s, u"axb"_s, u"O'Brien"_s, u"王五"_s };
    }

    void pickerSearchesLiterallyAndChoosesByDoubleClick()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, names);
        QLineEdit anchor;
        anchor.show();
        DropDownPicker picker(db(), nameGrid(), { u"Name"_s, u"CardNo"_s });
        picker.popup(&anchor);
        QVERIFY(picker.isVisible());
        // Setting the text is enough to refilter; the rows are read straight after, with no wait.
        picker.searchBox()->setText(text);
        QStringList shown;
        for (int row = 0; row < picker.grid()->model()->rowCount(); ++row)
            shown << picker.grid()->model()->rawValue(row, u"Name"_s).toString();
        QCOMPARE(shown, names);

        if (names.isEmpty())
            return;
        QSignalSpy chosen(&picker, &DropDownPicker::chosen);
        QTableView *view = picker.grid()->view();
        // Cell of row 0 in column 1, the first result's name, so the click hits a visible data
        // cell.
        const QRect cell = view->visualRect(picker.grid()->model()->index(0, 1));
        // A double click is a press and release, then the double-click event.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
        // One double click gives exactly one chosen signal. It carries a map of the row's fields,
        // including a positive ID, and the picker closes.
        QCOMPARE(chosen.size(), 1);
        const QVariantMap values = chosen.first().at(0).toMap();
        QCOMPARE(values.value(u"Name"_s).toString(), names.first());
        QVERIFY(values.value(u"ID"_s).toLongLong() > 0);
        QVERIFY(!picker.isVisible());
    }

    void pickerClosesWithoutChoosing()
    {
        QLineEdit anchor;
        anchor.show();
        DropDownPicker picker(db(), nameGrid(), { u"Name"_s });
        QSignalSpy chosen(&picker, &DropDownPicker::chosen);
        picker.popup(&anchor);
        QCOMPARE(picker.closeButton()->text(), u"关闭"_s);
        // Closing by the button hides the picker without emitting chosen.
        picker.closeButton()->click();
        QVERIFY(!picker.isVisible());
        QVERIFY(chosen.isEmpty());
        // Enter in the search box chooses the current row.
        picker.popup(&anchor);
        picker.searchBox()->setText(u"王"_s);
        // The filter leaves only "王五", so Return chooses it as the current row.
        QTest::keyClick(picker.searchBox(), Qt::Key_Return);
        QCOMPARE(chosen.size(), 1);
    }

    void editDialogChecksKeepTheDialogAndTheInput()
    {
        MessageRecorder messages;
        SampleDialog dialog(test->app());
        dialog.show();
        QCOMPARE(dialog.okButton()->text(), u"确定(&O)"_s);
        QCOMPARE(dialog.cancelButton()->text(), u"取消(&C)"_s);
        QCOMPARE(dialog.name->maxLength(), 10);
        // The required mark stands beside the name only.
        int marks = 0;
        for (const QLabel *label : dialog.findChildren<QLabel *>())
            marks += label->text() == u"*"_s ? 1 : 0;
        QCOMPARE(marks, 1);

        // The number is filled before the refused OK to show that a refusal keeps what was typed.
        dialog.number->setText(u"123"_s);
        dialog.okButton()->click();
        QCOMPARE(messages.texts(), QStringList { u"姓名不能为空！"_s });
        QVERIFY(dialog.isVisible());
        // 0 means the dialog was neither accepted nor rejected; it is still open.
        QCOMPARE(dialog.result(), 0);
        QCOMPARE(dialog.number->text(), u"123"_s);
        QCOMPARE(dialog.focusWidget(), dialog.name);
        QCOMPARE(dialog.saves, 0);

        dialog.name->setText(u"张三"_s);
        // Month 13 makes the text invalid. The date check is reached only because the name is now
        // filled.
        dialog.date->setText(u"2024-13-01"_s);
        dialog.okButton()->click();
        QCOMPARE(messages.texts().last(), u"日期无效！"_s);
        QCOMPARE(dialog.focusWidget(), dialog.date);

        dialog.date->setDate(QDate(2024, 1, 1));
        // save() throws a DatabaseError. The dialog shows its text as an Error message and stays
        // open with the input kept.
        dialog.failSave = true;
        dialog.okButton()->click();
        QCOMPARE(messages.messages.last().first, MessageService::Kind::Error);
        QCOMPARE(messages.texts().last(), u"disk I/O error"_s);
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.name->text(), u"张三"_s);

        dialog.failSave = false;
        dialog.okButton()->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // Two saves, the failed one and this one; the refusals by validate() never reached save().
        QCOMPARE(dialog.saves, 2);
    }

    void enterMovesToTheNextFieldThenPressesOk()
    {
        MessageRecorder messages;
        SampleDialog dialog(test->app());
        dialog.show();
        // Making the dialog active lets the key clicks reach it and focusWidget report the moves.
        QApplication::setActiveWindow(&dialog);
        QCOMPARE(dialog.focusWidget(), dialog.name); // the first field has the cursor
        QTest::keyClicks(dialog.name, u"Li Si"_s);
        QTest::keyClick(dialog.name, Qt::Key_Return);
        QCOMPARE(dialog.focusWidget(), dialog.date);
        // Return and keypad Enter both advance to the next field.
        QTest::keyClick(dialog.date, Qt::Key_Enter, Qt::KeypadModifier); // the keypad's Enter
        QCOMPARE(dialog.focusWidget(), dialog.number);
        QTest::keyClick(dialog.number, Qt::Key_Return);
        // Enter in the last field moves focus to OK rather than accepting. Return on OK then
        // accepts.
        QCOMPARE(dialog.focusWidget(), dialog.okButton());
        QVERIFY(dialog.isVisible());
        QTest::keyClick(dialog.okButton(), Qt::Key_Return);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(messages.messages.isEmpty());
    }

    void listWindowFeedsToolbarAndMenuFromOneCommandList()
    {
        MessageRecorder messages;
        ListWindow window(test->app(), u"名单"_s, nameGrid());
        window.show();
        int adds = 0;
        int edits = 0;
        // The first text goes to the toolbar as it stands, spaces and mnemonic included, and the
        // second goes to the context menu. Everywhere puts the command in both, InContextMenu only
        // in the menu, and the exit command appears only on the toolbar.
        window.addCommand(u" 添加(&A) "_s, u"添加"_s, ListWindow::Everywhere, [&adds] { ++adds; });
        QAction *edit = window.addCommand(
            u"修改(&E)"_s, u"修改"_s, ListWindow::Everywhere, [&edits] { ++edits; }, ListWindow::NeedsRow);
        // With an edit command set, a double click on a row triggers it.
        window.setEditCommand(edit);
        window.addCommand(
            u"失败"_s, u"失败"_s, ListWindow::InContextMenu, [] { throw DatabaseError(u"database is locked"_s); });
        window.addExitCommand();

        QStringList toolTexts;
        for (QAction *action : window.toolBar()->actions())
            toolTexts << qobject_cast<QToolButton *>(window.toolBar()->widgetForAction(action))->text();
        QCOMPARE(toolTexts, (QStringList { u" 添加(&A) "_s, u"修改(&E)"_s, u"退出(&X)"_s }));
        QStringList menuTexts;
        for (QAction *action : window.contextMenu()->actions())
            menuTexts << action->text();
        QCOMPARE(menuTexts, (QStringList { u"添加"_s, u"修改"_s, u"失败"_s }));

        QTableView *view = window.grid()->view();
        // Index row 2 is the third name, "a_b".
        const QPoint third = view->visualRect(window.grid()->model()->index(2, 1)).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, third);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, third);
        QCOMPARE(edits, 1);
        QCOMPARE(window.grid()->currentRow(), 2);

        // The third menu command throws; its DatabaseError comes out as a message instead of
        // leaving trigger().
        window.contextMenu()->actions().at(2)->trigger();
        QCOMPARE(messages.texts(), QStringList { u"database is locked"_s });

        // On an empty list the row commands are off and do nothing.
        window.grid()->setFilter({ u"ID < 0"_s, {} });
        QVERIFY(!edit->isEnabled());
        edit->trigger();
        QCOMPARE(edits, 1);
        window.grid()->setFilter({});
        QVERIFY(edit->isEnabled());

        window.toolBar()->actions().last()->trigger();
        QVERIFY(!window.isVisible());
    }

    // On a read-only database only the commands marked as reading work; a double click edits nothing.
    void listWindowKeepsOnlyReadingCommandsOnAReadOnlyDatabase()
    {
        // Key and path are kept before close() so the same file can be reopened read-only.
        const QByteArray key = db().key();
        const QString path = db().path();
        db().close();
        db().openReadOnly(path, key);
        MessageRecorder messages;
        ListWindow window(test->app(), u"名单"_s, nameGrid());
        window.show();
        int writes = 0;
        int refreshes = 0;
        QAction *add = window.addCommand(u"添加(&A)"_s, u"添加"_s, ListWindow::Everywhere, [&writes] { ++writes; });
        QAction *edit = window.addCommand(
            u"修改(&E)"_s, u"修改"_s, ListWindow::Everywhere, [&writes] { ++writes; }, ListWindow::NeedsRow);
        window.setEditCommand(edit);
        QAction *remove = window.addCommand(
            u"删除(&D)"_s, u"删除"_s, ListWindow::Everywhere, [&writes] { ++writes; }, ListWindow::NeedsRow);
        QAction *refresh = window.addCommand(
            u"刷新(&R)"_s, QString(), ListWindow::OnToolBar | ListWindow::Reads, [&refreshes] { ++refreshes; });
        QAction *print = window.addPrintCommand([] { return ReportLayout {}; });
        QAction *exportRows = window.addExportCommand();
        QAction *exit = window.addExitCommand();

        QTableView *view = window.grid()->view();
        const QPoint first = view->visualRect(window.grid()->model()->index(0, 1)).center();
        // A row is selected first, so only the read-only state can be what disables the NeedsRow
        // commands.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, first);
        for (QAction *writing : { add, edit, remove })
            QVERIFY2(!writing->isEnabled(), qPrintable(writing->text()));
        for (QAction *reading : { refresh, print, exportRows, exit })
            QVERIFY2(reading->isEnabled(), qPrintable(reading->text()));
        // The double click would normally trigger edit; writes stays 0, so it does not.
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, first);
        add->trigger();
        refresh->trigger();
        QCOMPARE(writes, 0);
        QCOMPARE(refreshes, 1);
        QVERIFY(messages.messages.isEmpty());
    }

    // The user's size reaches every part of a list, also those added after the window was made.
    void listWindowTakesTheUsersFontSize()
    {
        // With these settings the toolbar buttons, the header and the table are expected at 12
        // points.
        test->app().settings.setFontSizeStyle(u"1"_s);
        test->app().settings.setFontSizeText(u"12"_s);
        // The program's skin is a style sheet, under which Qt carries fonts differently.
        qApp->setStyleSheet(u"QWidget { color: black; }"_s);
        // The guard clears the style sheet even when a QCOMPARE returns early, so the next test
        // starts without it.
        const auto unstyle = qScopeGuard([] { qApp->setStyleSheet({}); });
        ListWindow window(test->app(), u"名单"_s, nameGrid());
        // Added after the window was built, yet its button still takes the size.
        window.addCommand(u"添加(&A)"_s, u"添加"_s, ListWindow::Everywhere, [] {});
        window.show();
        QCOMPARE(window.toolBar()->widgetForAction(window.toolBar()->actions().first())->font().pointSize(), 12);
        QCOMPARE(window.grid()->view()->horizontalHeader()->font().pointSize(), 12);
        QCOMPARE(window.grid()->view()->font().pointSize(), 12);
    }

    // A number the box cannot take is refused with a message, on Enter and on leaving the box; one
    // it can take is kept without a word.
    void spinBoxSaysWhenANumberIsOutOfRange()
    {
        MessageRecorder messages;
        QWidget window;
        // The caption starts the out-of-range message.
        auto *box = new CheckedSpinBox(u"提前提醒天数"_s, &window);
        auto *next = new QLineEdit(&window);
        box->setRange(1, 20);
        box->setSuffix(u" 天"_s);
        box->setValue(5);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        box->setFocus();

        box->selectAll();
        // 50 is above the maximum of 20; the text keeps it as typed until checked.
        QTest::keyClicks(box, u"50"_s);
        QCOMPARE(box->text(), u"50 天"_s);
        // Return gives one message naming the range 1 to 20 and the kept value 5, and leaves the
        // text for mending.
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(messages.texts(), QStringList{u"提前提醒天数只能是1到20之间的数，已保留原来的5。"_s});
        QCOMPARE(box->text(), u"50 天"_s); // still there to be mended

        // Leaving the box with the bad text gives a second message and resets the text to 5.
        next->setFocus();
        QCOMPARE(messages.texts().size(), 2);
        QCOMPARE(box->value(), 5);
        QCOMPARE(box->text(), u"5 天"_s);

        box->setFocus();
        box->selectAll();
        // 12 is in range, so it is taken silently and the count stays at 2.
        QTest::keyClicks(box, u"12"_s);
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(box->value(), 12);
        QCOMPARE(messages.texts().size(), 2);
    }

    // A dialog opens centred on its window at the size it was last closed with; one sized by its
    // fields keeps its own size; with its window hidden (the first login) it is centred on the screen.
    void dialogsOpenCentredAtTheSizeLastLeft()
    {
        // Built over the app settings before any dialog is shown; it stays alive for every dialog
        // below.
        const WindowPlacement placement(test->app().settings);
        QWidget owner;
        owner.setGeometry(40, 40, 520, 420);
        owner.show();
        const auto centredOn = [](const QWidget &dialog, const QPoint &centre) {
            // Up to 2 pixels of Manhattan distance is allowed, for rounding when sizes are odd.
            return (dialog.geometry().center() - centre).manhattanLength() <= 2;
        };
        {
            QDialog dialog(&owner);
            dialog.setWindowTitle(u"名单"_s);
            dialog.resize(300, 200);
            dialog.show();
            QVERIFY(centredOn(dialog, owner.geometry().center()));
            // The size at hide() is what gets remembered, so a later dialog with the same title
            // opens at 360×240.
            dialog.resize(360, 240);
            dialog.hide();
        }
        QDialog again(&owner);
        again.setWindowTitle(u"名单"_s);
        again.show();
        QCOMPARE(again.size(), QSize(360, 240));
        QVERIFY(centredOn(again, owner.geometry().center()));

        QDialog fixed(&owner);
        fixed.setWindowTitle(u"固定"_s);
        // A fixed-size dialog keeps its own size, and no place is stored for it.
        fixed.setFixedSize(200, 100);
        fixed.show();
        fixed.hide();
        QVERIFY(!test->app().settings.windowPlace(WindowPlacement::nameOf(&fixed)));

        // With the owner hidden, the dialog centres on its screen's available area instead.
        owner.hide();
        QDialog early(&owner);
        early.setWindowTitle(u"数据库密码"_s);
        early.resize(200, 100);
        early.show();
        QVERIFY(centredOn(early, early.screen()->availableGeometry().center()));
    }

    // A short message still shows its whole caption in the title bar.
    void messageBoxIsWideEnoughForItsCaption()
    {
        QMessageBox box(QMessageBox::Information, u"卢摩信用卡管理软件专业版"_s, u"好"_s);
        const int narrow = box.sizeHint().width();
        // Afterwards the hint must be wider than before, and at least the title's text width plus
        // 100 pixels.
        MessageService::reserveCaptionRoom(box);
        QVERIFY(box.sizeHint().width() > narrow);
        QVERIFY(box.sizeHint().width() >= box.fontMetrics().horizontalAdvance(box.windowTitle()) + 100);
    }

    void listWindowSearchBarRunsOnEnter()
    {
        ListWindow window(test->app(), u"名单"_s, nameGrid());
        QLineEdit *name = window.addSearchField(u"姓名"_s);
        int searches = 0;
        window.addSearchButton(u"检索(&S)"_s, [&] {
            ++searches;
            window.grid()->setFilter(ListFilter::containing({ u"Name"_s }, name->text()));
        });
        window.show();
        QTest::keyClicks(name, u"'"_s);
        // Return in the search field runs the search button's callback once. A literal quote
        // leaves only "O'Brien".
        QTest::keyClick(name, Qt::Key_Return);
        QCOMPARE(searches, 1);
        QCOMPARE(window.grid()->model()->rowCount(), 1);
    }

    void listDialogClosesFromItsExitCommand()
    {
        ListDialog dialog(test->app(), u"名单"_s, nameGrid());
        // The dialog's list gets the exit command, which closes the dialog itself; the title
        // passes through unchanged.
        QAction *exit = dialog.list()->addExitCommand();
        dialog.show();
        exit->trigger();
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.windowTitle(), u"名单"_s);
    }
};

QTEST_MAIN(KitWidgetsTest)
#include "kitwidgets_test.moc"
