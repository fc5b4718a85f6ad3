/*
 * Drives the transaction register's report design screen and the renderer behind it, using a
 * fixture that gives each test a fresh database, a message recorder and a pinned clock. Helpers
 * seed card and balance rows, store layouts in ReportList, open a register and its design dialog,
 * and read back the title a print preview showed. The table-driven script test replays design and
 * print steps against one register and compares a space-joined trace of designer starts, default
 * counts, warnings and printed titles. Other tests cover creating the category once, page breaks
 * by rows per page, token insertion at the focused field's cursor, and the designer's edits, drags
 * and undo/redo.
 */
#include "reports/registerreports.h"
#include "reports/reportdesigndialog.h"
#include "reports/reportdesigner.h"
#include "reports/reportstore.h"
#include "shelltestsupport.h"
#include "store/clock.h"
#include "transactions/transactionregister.h"
#include "transactions/transactionreport.h"
#include "widgets/reportpreview.h"
#include "widgets/reportrenderer.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

#include <memory>

using namespace Qt::StringLiterals;

// Holds a fixture and message recorder that init creates and cleanup tears down around every test
// function, so no database rows or recorded messages carry over.
class ReportDesignTest : public QObject
{
    Q_OBJECT

private:
    AppContext &app() { return m_fixture->context(); }
    Database &db() { return app().db(); }

    // Inserts one card row, then `count` balance rows that all point at CardID 1, so it relies on
    // the fresh database giving that card ID 1. For count 3 the rows fall on 2024-05-01, 05-02 and
    // 05-03 with 10, 20 and 30, titled 第1笔 to 第3笔.
    void addRows(int count)
    {
        db().exec(u"INSERT INTO CreditCardInfo (CardName, CardNo, Owner, BankName, MoneyType1, Overdraft, StatementDay,"
                  " IsMonthEnd, PayDay, IsLogout) VALUES ('工行卡', '6222', '张三', '工商银行', 1, 10000, 15, 0, 5, 0)"_s);
        for (int i = 0; i < count; ++i) {
            // arg(i + 1, 2, 10, '0') pads the day to two digits, so i = 0 gives 01; each pass
            // prepares and runs its own statement.
            db().prepare(u"INSERT INTO Balance (CardID, BalanceDate, Money, Title, Owner, BalanceTypeID)"
                         " VALUES (1, ?, ?, ?, '张三', 2)"_s)
                .bindAll(u"2024-05-%1 10:00:00"_s.arg(i + 1, 2, 10, QChar(u'0')), double(10 * (i + 1)),
                    u"第%1笔"_s.arg(i + 1))
                .run();
        }
    }

    // Stores a layout under report type 1 and second type 1 and returns its new ID. With empty
    // `bytes` the content is the built-in layout retitled to `title`; otherwise `bytes` go in as
    // given, which is how damaged entries are made. The ReportName column gets `title` either way.
    qint64 storeLayout(const QString &title, bool isDefault, const QByteArray &bytes = {})
    {
        ReportLayout layout = TransactionReport::builtInLayout();
        layout.title = title;
        db().prepare(u"INSERT INTO ReportList (ReportTypeID, TwoTypeID, ReportName, ReportContent, IsDefault)"
                     " VALUES (1, 1, ?, ?, ?)"_s)
            .bindAll(title, bytes.isEmpty() ? layout.toBytes() : bytes, int(isDefault))
            .run();
        // Read right after run, so the ID belongs to this insert.
        return db().lastInsertId();
    }

    // Shows the register at a fixed 1000 by 500 before any command is triggered; the caller owns
    // the window.
    std::unique_ptr<TransactionRegister> openRegister()
    {
        auto window = std::make_unique<TransactionRegister>(app());
        window->resize(1000, 500);
        window->show();
        return window;
    }

    // Builds the dialog through the register's design factory and takes ownership of it; the
    // static_cast depends on that factory returning a ReportDesignDialog.
    std::unique_ptr<ReportDesignDialog> openDesign(TransactionRegister &window)
    {
        return std::unique_ptr<ReportDesignDialog>(
            static_cast<ReportDesignDialog *>(createRegisterReportDesign(app(), &window)));
    }

    // The layout's title the preview shows for a print command, without the list's period after it.
    QString printedTitle(QAction *command)
    {
        // Stays as this placeholder when the command shows no preview, so a missing preview
        // appears in the trace instead of stopping here.
        QString title = u"(no preview)"_s;
        // Armed before the trigger so it is in place when the preview appears during the trigger
        // call; rejecting the preview hands control back.
        whenDialogShown<ReportPreview>([&](ReportPreview *preview) {
            // section(u'（', 0, 0) keeps the text before the first full-width parenthesis; a title
            // without one comes back whole.
            title = preview->renderer().layout().title.section(u'（', 0, 0);
            preview->reject();
        });
        command->trigger();
        return title;
    }

    // Recreated in init for every test and reset in cleanup.
    std::unique_ptr<ShellFixture> m_fixture;
    std::unique_ptr<MessageRecorder> m_messages;

private Q_SLOTS:
    void init()
    {
        m_fixture = std::make_unique<ShellFixture>();
        m_messages = std::make_unique<MessageRecorder>();
        // Pins now to 20 May 2024, 10:30, so any period the register or its reports derive from
        // the clock is the same on every run.
        Clock::setNow(QDateTime(QDate(2024, 5, 20), QTime(10, 30)));
    }

    void cleanup()
    {
        // The static runner hooks outlive every dialog, and the script test's hooks capture its
        // locals by reference, so they are cleared first. The recorder and fixture then go in
        // reverse order of creation, and the clock returns to real time.
        ReportDesignDialog::designerRunner = nullptr;
        ReportDesignDialog::detailsRunner = nullptr;
        m_messages.reset();
        m_fixture.reset();
        Clock::reset();
    }

    // Each script runs on a register opened anew over a database holding `stored` layouts
    // ("title" or "title*" for the default, "!" for damaged bytes). Steps: "add T" designs a new
    // layout titled T, "edit N T" redesigns row N, "default N", "delete N", "details N", "print"
    // (打印(&P)), "list" (打印当前列表). The trace notes what the designer started from and what printed.
    void registerReportObject_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("trace");

        // add ignores the stored default: the designer starts from the built-in title 消费明细, and
        // only the list print shows the default's title 店铺.
        QTest::newRow("add after opening starts from the built-in layout")
            << QStringList { u"店铺*"_s } << QStringList { u"add 新"_s, u"list"_s }
            << u"designer:消费明细 list:店铺"_s;
        // The plain print shows the built-in title until a list print has loaded the default;
        // after that, print uses it too.
        QTest::newRow("print after opening ignores the default; list loads it")
            << QStringList { u"默认A*"_s } << QStringList { u"print"_s, u"list"_s, u"print"_s }
            << u"print:消费明细 list:默认A print:默认A"_s;
        // Two layouts are each made default in turn; the default count stays at one and the list
        // prints B, the last one chosen.
        QTest::newRow("a second default clears the first")
            << QStringList {} << QStringList { u"add A"_s, u"add B"_s, u"default 1"_s, u"default 2"_s, u"list"_s }
            << u"designer:消费明细 designer:A defaults:1 defaults:1 list:B"_s;
        QTest::newRow("an edited layout prints when there is no default")
            << QStringList { u"旧"_s } << QStringList { u"edit 1 改过"_s, u"list"_s, u"print"_s }
            << u"designer:旧 list:改过 print:改过"_s;
        // Deleting row 1, the default, leaves no default in the table, yet the list still prints
        // A, the layout already loaded.
        QTest::newRow("deleting the default keeps the layout held")
            << QStringList { u"A*"_s, u"B"_s } << QStringList { u"list"_s, u"delete 1"_s, u"list"_s }
            << u"list:A defaults:0 list:A"_s;
        // With no rows nothing is selected, so edit and details start no designer and add nothing
        // to the trace.
        QTest::newRow("edit commands do nothing on an empty list")
            << QStringList {} << QStringList { u"edit 1 X"_s, u"details 1"_s, u"print"_s }
            << u"print:消费明细"_s;
        // Both stored rows are marked default, one of them damaged. Making row 2 default leaves
        // one default row; the list print then warns about it and falls back to the built-in
        // layout.
        QTest::newRow("a damaged default is refused and the built-in layout prints")
            << QStringList { u"新布局*"_s, u"!坏布局*"_s } << QStringList { u"default 2"_s, u"list"_s }
            << u"defaults:1 warning:坏布局 list:消费明细"_s;
    }

    void registerReportObject()
    {
        QFETCH(QStringList, stored);
        QFETCH(QStringList, steps);
        QFETCH(QString, trace);
        // Three balance rows give the printed lists something to show.
        addRows(3);
        // entry is copied so the markers can be stripped: a leading '!' stores the fixed damaged
        // bytes instead of a layout, and a trailing '*' sets IsDefault.
        for (QString entry : stored) {
            const bool damaged = entry.startsWith(u'!');
            const bool isDefault = entry.endsWith(u'*');
            entry.remove(u'!').remove(u'*');
            storeLayout(entry, isDefault, damaged ? QByteArray("{\"format\":\"LumoReportLayout\",\"version\":7}") : QByteArray());
        }
        auto window = openRegister();
        QStringList events;
        for (const QString &step : steps) {
            const QStringList words = step.split(u' ');
            if (words[0] == u"print" || words[0] == u"list") {
                // Messages raised while the preview opens are added before the printed title, so a
                // warning comes ahead of its list entry in the trace.
                const int before = int(m_messages->messages.size());
                const QString title = printedTitle(words[0] == u"print" ? window->printAction() : window->printListAction());
                for (int i = before; i < m_messages->messages.size(); ++i)
                    events << u"warning:"_s + (m_messages->messages[i].text.contains(u"坏布局"_s) ? u"坏布局"_s : m_messages->messages[i].text);
                events << words[0] + u':' + title;
                continue;
            }
            // Every non-print step opens a new design dialog over the same register, so selection
            // and runners start fresh on each step.
            auto design = openDesign(*window);
            // Step rows are 1-based, so "2" selects grid row 1. A missing or out-of-range number
            // leaves no row selected, which the empty-list case relies on.
            const int row = words.size() > 1 ? words[1].toInt() - 1 : -1;
            if (row >= 0 && row < design->grid()->rowCount())
                design->grid()->selectRow(row);
            // The title is the second word for add and the third for edit; QStringList::value
            // gives an empty string when the word is absent.
            const QString newTitle = words.value(words[0] == u"add" ? 1 : 2);
            // Logs the title the designer opened with, then retitles the layout through apply the
            // way an edit would.
            ReportDesignDialog::designerRunner = [&](ReportDesigner &designer) {
                events << u"designer:"_s + designer.layout().title;
                designer.apply([&](ReportLayout &l) { l.title = newTitle; });
            };
            // Returning false reports the details dialog as not accepted, so the trace entry is
            // the only sign that it ran.
            ReportDesignDialog::detailsRunner = [&](QDialog &) {
                events << u"details"_s;
                return false;
            };
            if (words[0] == u"add")
                design->addReport();
            else if (words[0] == u"edit")
                design->editLayout();
            else if (words[0] == u"details")
                design->editDetails();
            else if (words[0] == u"delete")
                design->deleteReport();
            else if (words[0] == u"default")
                design->makeDefault();
            // After default or delete, the trace takes the number of rows marked default straight
            // from the table.
            if (words[0] == u"default" || words[0] == u"delete")
                events << u"defaults:"_s
                        + QString::number(db().scalarInt(u"SELECT COUNT(*) FROM ReportList WHERE IsDefault = 1"_s));
        }
        QCOMPARE(events.join(u' '), trace);
    }

    // Opened from the register's drop-down on a database without the category: it is created once,
    // selected, and the list is empty; details edit the row in place.
    void designScreenFromTheRegister()
    {
        // With every report type gone, the first opening has to create the category.
        db().exec(u"DELETE FROM ReportType"_s);
        auto window = openRegister();
        // Opened twice. The first pass adds and details a layout; on the second the grid must
        // already hold that one row and the tree one category, since rowCount is checked against
        // the pass number.
        for (int opening = 0; opening < 2; ++opening) {
            whenDialogShown<ReportDesignDialog>([&](ReportDesignDialog *design) {
                QCOMPARE(design->tree()->topLevelItemCount(), 1);
                QCOMPARE(design->tree()->currentItem()->text(0), u"消费明细"_s);
                QCOMPARE(design->grid()->rowCount(), opening);
                if (opening == 0) {
                    // Only checks the designer's window title, which is the category name followed
                    // by 设计.
                    ReportDesignDialog::designerRunner = [](ReportDesigner &designer) {
                        QCOMPARE(designer.windowTitle(), u"消费明细设计"_s);
                    };
                    design->addReport();
                    // Fills name and rows per page and accepts; the return value tells the design
                    // dialog whether the details were accepted.
                    ReportDesignDialog::detailsRunner = [](QDialog &dialog) {
                        auto &details = static_cast<ReportDetailDialog &>(dialog);
                        details.nameField()->setText(u"月报"_s);
                        details.rowCountField()->setValue(5);
                        details.accept();
                        return details.result() == QDialog::Accepted;
                    };
                    // Emitting the double-click signal opens the details for row 0 without a mouse
                    // event; the grid then shows the name in column 0 and the row count in column
                    // 3.
                    design->grid()->cellDoubleClicked(0, 0);
                    QCOMPARE(design->grid()->item(0, 0)->text(), u"月报"_s);
                    QCOMPARE(design->grid()->item(0, 3)->text(), u"5"_s);
                }
                design->accept();
            });
            window->designAction()->trigger();
        }
        // One ReportType row with ID 1 shows the second opening did not create the category again,
        // and PrintRowCount shows the details reached the table.
        QCOMPARE(db().scalarInt(u"SELECT COUNT(*) FROM ReportType WHERE ReportTypeID = 1"_s), 1);
        QCOMPARE(db().scalarInt(u"SELECT PrintRowCount FROM ReportList"_s), 5);
    }

    // Rows per page above 0 break the pages; rows that do not fit still move on.
    void printRowCountBreaksPages_data()
    {
        QTest::addColumn<int>("rowsPerPage");
        QTest::addColumn<QList<int>>("pageRows");
        // 0 forces no break, and all ten rows fit on one page; 3 gives pages of 3, 3, 3 and the
        // remaining 1.
        QTest::newRow("as many as fit") << 0 << QList<int> { 10 };
        QTest::newRow("three a page") << 3 << QList<int> { 3, 3, 3, 1 };
        QTest::newRow("exactly all") << 10 << QList<int> { 10 };
    }

    void printRowCountBreaksPages()
    {
        QFETCH(int, rowsPerPage);
        QFETCH(QList<int>, pageRows);
        ReportLayout layout = TransactionReport::builtInLayout();
        layout.rowsPerPage = rowsPerPage;
        // A ListTable takes a column list and a row list; each row here is a single Title cell.
        ListTable rows { { u"Title"_s }, {} };
        for (int i = 0; i < 10; ++i)
            rows.rows.push_back({ u"行%1"_s.arg(i) });
        ReportRenderer renderer(layout, rows);
        // pages() is read only after page 0 has been rendered at 72 dpi.
        renderer.pageImage(0, 72);
        QList<int> counted;
        for (const ReportRenderer::Page &page : renderer.pages())
            counted << page.rowCount;
        QCOMPARE(counted, pageRows);
    }

    // 插入页码 and the like go in at the cursor of the header or footer that had the focus.
    void tokensGoInAtTheCursorOfTheFocusedField()
    {
        // No extra fields, and a row source that returns an empty table, so only the header and
        // footer edits matter.
        ReportDesigner designer(u"消费明细设计"_s, TransactionReport::builtInLayout(), {},
            [](const QStringList &) { return ListTable {}; });
        designer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&designer));
        QLineEdit *footer = nullptr;
        // The footer field is found by matching its text to the layout's pageFooter; if several
        // fields matched, the last one found would win.
        for (QLineEdit *edit : designer.findChildren<QLineEdit *>()) {
            if (edit->text() == designer.layout().pageFooter)
                footer = edit;
        }
        QVERIFY(footer);
        // Finds a button by its caption, or returns null when none matches.
        const auto button = [&](const QString &text) {
            for (QPushButton *candidate : designer.findChildren<QPushButton *>())
                if (candidate->text() == text)
                    return candidate;
            return static_cast<QPushButton *>(nullptr);
        };
        // The footer reads "共[Pages]页 第[Page]页"; the date goes in after "共".
        QApplication::setActiveWindow(&designer);
        footer->setFocus();
        // Position 1 is just after 共, the footer's first character.
        footer->setCursorPosition(1);
        button(u"插入打印日期"_s)->setFocus(); // the click takes the focus first
        button(u"插入打印日期"_s)->click();
        // The date token sits between 共 and the pages token, so the insertion used the footer's
        // cursor even though the button held the focus.
        QCOMPARE(designer.layout().pageFooter,
                 u"共"_s + ReportLayout::DateToken + ReportLayout::PagesToken + u"页 第"_s + ReportLayout::PageToken + u"页"_s);
    }

    // Moving a column, changing a width (typed and dragged on the page) and adding a field reach
    // the rendered page; undo walks them back.
    void designerEditsReachThePage()
    {
        // Kept to compare against once every edit has been undone.
        const ReportLayout start = TransactionReport::builtInLayout();
        ListTable rows { { u"RecID"_s, u"CardName"_s, u"Title"_s, u"Money"_s, u"BankName"_s }, {} };
        rows.rows.push_back({ 1, u"工行卡"_s, u"午餐"_s, 12.5, u"工商银行"_s });
        // BankName, captioned 银行, is offered as an extra field. The row source ignores the
        // requested fields and returns the one prepared row.
        ReportDesigner designer(u"消费明细设计"_s, start, { { u"BankName"_s, u"银行"_s } },
            [&](const QStringList &) { return rows; });
        designer.resize(1100, 720);
        designer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&designer));
        // Later images are compared with this one to show that edits reach the page and that undo
        // brings it back.
        const QImage original = designer.pagePreview()->image();

        // Moving column 4 to the front puts Title first and makes it the current column.
        designer.moveColumn(4, 0);
        QCOMPARE(designer.layout().columns.at(0).field, u"Title"_s);
        QCOMPARE(designer.currentColumn(), 0);

        // Dragging in the list moves the column too.
        designer.columnList()->model()->moveRow(QModelIndex(), 0, QModelIndex(), 3);
        QCOMPARE(designer.layout().columns.at(2).field, u"Title"_s);

        designer.setColumnWidth(1, 40);
        QCOMPARE(designer.layout().columns.at(1).widthMm, 40.0);
        designer.addColumn(u"BankName"_s);
        QCOMPARE(designer.layout().columns.constLast().caption, u"银行"_s);
        ReportRenderer renderer(designer.layout(), rows);
        // columnEdges gives one more edge than there are columns; with BankName added that is the
        // built-in count plus two.
        QCOMPARE(renderer.columnEdges(96).size(), size_t(start.columns.size() + 2));
        QVERIFY(designer.pagePreview()->image() != original);

        // The right edge of the first column dragged 30 px to the right widens it.
        PagePreview *page = designer.pagePreview();
        const std::vector<double> edges = ReportRenderer(designer.layout(), rows).columnEdges(96);
        // These lines repeat how the preview fits the page image into its area with 4 px margins
        // on each side and centres it across. They turn edge 1, the first column's right edge at
        // 96 dpi, into a widget position at mid-height.
        const double scale = double(page->width() - 8) / page->image().width();
        const QRectF shown(QPointF((page->width() - page->image().width() * qMin(scale, double(page->height() - 8) / page->image().height())) / 2, 0), QSizeF());
        const double factor = qMin(scale, double(page->height() - 8) / page->image().height());
        const QPoint edge(qRound(shown.left() + edges[1] * factor), page->height() / 2);
        const double before = designer.layout().columns.at(0).widthMm;
        // A press on the edge and a release 30 px to the right must widen the first column by more
        // than 5 mm at the preview's scale.
        QTest::mousePress(page, Qt::LeftButton, {}, edge);
        QTest::mouseRelease(page, Qt::LeftButton, {}, edge + QPoint(30, 0));
        QVERIFY2(designer.layout().columns.at(0).widthMm > before + 5,
            qPrintable(QString::number(designer.layout().columns.at(0).widthMm)));

        // A larger font in one column makes every row taller, so the rows take more pages.
        ListTable many { { u"Title"_s }, {} };
        for (int i = 0; i < 60; ++i)
            many.rows.push_back({ u"行%1"_s.arg(i) });
        // Counts the pages for 60 one-cell rows after rendering page 0 at 72 dpi.
        const auto pagesOf = [&](const ReportLayout &layout) {
            ReportRenderer renderer(layout, many);
            renderer.pageImage(0, 72);
            return renderer.pages().size();
        };
        const size_t normalPages = pagesOf(designer.layout());
        // After the moves, column 2 holds Title, the only field of the 60-row table, so its larger
        // font is what makes each row taller.
        designer.selectColumn(2);
        designer.apply([](ReportLayout &l) { l.columns[2].pointSize = 20; });
        QCOMPARE(designer.layout().columns.at(2).field, u"Title"_s);
        QVERIFY(pagesOf(designer.layout()) > normalPages);

        // Undo runs until the history is empty. The layout then equals start and the preview
        // matches the first image, so every edit, including the drags, went through the history.
        while (designer.canUndo())
            designer.undo();
        QCOMPARE(designer.layout(), start);
        QCOMPARE(designer.pagePreview()->image(), original);
        // Redo reapplies the first edit, the move that put Title in column 0.
        designer.redo();
        QCOMPARE(designer.layout().columns.at(0).field, u"Title"_s);
    }
};

QTEST_MAIN(ReportDesignTest)
#include "reportdesign_test.moc"
