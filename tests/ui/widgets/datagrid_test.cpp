#include "widgets/datagrid.h"
#include "widgets/gridexport.h"

#include "kittestsupport.h"
#include "xlsxreader.h"

#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QScopeGuard>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int RowCount = 1000;

GridDefinition cardGrid()
{
    return {
        .screenName = u"Fm_Test"_s,
        .query = {u"SELECT * FROM Cards"_s, {}, u"CardID"_s},
        .columns = {
            GridColumn::recId(),
            {.field = u"CardName"_s, .caption = u"帐户名称"_s, .width = 120},
            {.field = u"Overdraft"_s, .caption = u"卡片额度"_s, .kind = ColumnKind::Amount, .width = 90,
             .footer = FooterKind::Sum},
            {.field = u"CashMoney"_s, .caption = u"提现额"_s, .kind = ColumnKind::Amount, .width = 90,
             .visible = false, .format = DisplayFormat::GroupedAmount, .footer = FooterKind::Sum},
            {.field = u"SendDate"_s, .caption = u"开卡日期"_s, .kind = ColumnKind::Date, .width = 90},
            {.field = u"IsLogout"_s, .caption = u"是否销户"_s, .kind = ColumnKind::Flag, .width = 60},
            {.field = u"Remark"_s, .caption = u"备注"_s, .width = 150},
        },
    };
}

} // namespace

class DataGridTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestApp> test;
    Database &db() { return test->db(); }
    QString layoutFile() const { return test->folder() + u"Cfg/Fm_TestMainCfg.Ini"_s; }

private Q_SLOTS:
    void init()
    {
        test = std::make_unique<TestApp>();
        db().exec(u"CREATE TABLE Cards (CardID INTEGER PRIMARY KEY, CardName TEXT, Overdraft REAL, CashMoney REAL,"
                  " SendDate TEXT, IsLogout INTEGER, Remark TEXT)"_s);
        Transaction transaction(db());
        for (int i = 1; i <= RowCount; ++i) {
            db().prepare(u"INSERT INTO Cards VALUES (?, ?, ?, ?, ?, ?, ?)"_s)
                .bindAll(i, u"卡%1"_s.arg(i, 4, 10, QChar(u'0')), Money::fromUnits(i * 12345),
                    -Money::fromYuan(i * 1000), QDate(2020, 1, 1).addDays(i), i % 3 == 0 ? 1 : 0,
                    i == 7 ? u"O'Brien \"引号\""_s : QString())
                .run();
        }
        transaction.commit();
    }

    void cleanup() { test.reset(); }

    void layoutIsSavedOnCloseAndRestoredOnOpen()
    {
        {
            DataGrid grid(db(), cardGrid());
            grid.attachLayoutFile(layoutFile());
            QHeaderView *header = grid.view()->horizontalHeader();
            QVERIFY(!grid.isColumnVisible(u"CashMoney"_s)); // hidden by default
            header->resizeSection(1, 200);
            header->moveSection(header->visualIndex(6), 1); // 备注 right after 序号
            grid.setColumnVisible(u"CashMoney"_s, true);
            grid.setColumnVisible(u"SendDate"_s, false);
            header->setSortIndicator(2, Qt::DescendingOrder);
            grid.model()->fetchAll();
            QCOMPARE(grid.model()->data(grid.model()->index(0, 1)).toString(), u"卡1000"_s);
        }
        QVERIFY(QFile::exists(layoutFile()));
        const IniFile ini(layoutFile());
        QCOMPARE(ini.read(u"Fm_Test_dxDBGrid1"_s, u"CardName"_s), u"2,200,1"_s);
        QCOMPARE(ini.read(u"Fm_Test_dxDBGrid1"_s, u"SortField"_s), u"Overdraft"_s);

        DataGrid grid(db(), cardGrid());
        grid.attachLayoutFile(layoutFile());
        grid.model()->fetchAll();
        QHeaderView *header = grid.view()->horizontalHeader();
        QCOMPARE(header->sectionSize(1), 200);
        QCOMPARE(grid.visibleColumnsInOrder(), (QList<int> { 0, 6, 1, 2, 3, 5 }));
        QVERIFY(grid.isColumnVisible(u"CashMoney"_s));
        QVERIFY(!grid.isColumnVisible(u"SendDate"_s));
        QCOMPARE(header->sortIndicatorSection(), 2);
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
        QCOMPARE(grid.model()->currentSort(), (ListSort { u"Overdraft"_s, false }));
        QCOMPARE(grid.model()->data(grid.model()->index(0, 1)).toString(), u"卡1000"_s);
        // It opens on the first row of the saved order, having read the keys and no more than the
        // first page of rows.
        QCOMPARE(grid.currentRow(), 0);
        QCOMPARE(grid.model()->rowCount(), RowCount);
        QVERIFY(grid.model()->pagesInMemory() <= 1);

        grid.resetLayout();
        QCOMPARE(grid.visibleColumnsInOrder(), (QList<int> { 0, 1, 2, 4, 5, 6 }));
        QCOMPARE(grid.model()->currentSort(), ListSort {});
    }

    void aMissingOrForeignLayoutFileKeepsTheDesign()
    {
        QDir().mkpath(test->folder() + u"Cfg"_s);
        QFile file(layoutFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Fm_Test_dxDBGrid1]\nCardName=garbage\nNoSuchColumn=1,50,1\nRemark=0,80,0\nOverdraft=x,y,z\n");
        file.close();
        DataGrid grid(db(), cardGrid());
        grid.restoreLayout(IniFile(layoutFile()), u"Fm_Test_dxDBGrid1"_s);
        QCOMPARE(grid.view()->horizontalHeader()->sectionSize(1), 120);
        QVERIFY(!grid.isColumnVisible(u"Remark"_s));
        QCOMPARE(grid.visibleColumnsInOrder().first(), 0);

        DataGrid fresh(db(), cardGrid());
        fresh.restoreLayout(IniFile(test->folder() + u"Cfg/none.Ini"_s), u"Fm_Test_dxDBGrid1"_s);
        QCOMPARE(fresh.visibleColumnsInOrder(), (QList<int> { 0, 1, 2, 4, 5, 6 }));
    }

    void headerMenuShowsAndHidesColumns()
    {
        DataGrid grid(db(), cardGrid());
        grid.show();
        QStringList offered;
        bool done = false;
        QTimer::singleShot(0, this, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            QVERIFY(menu);
            for (QAction *action : menu->actions()) {
                offered << action->text();
                if (action->text() == u"提现额"_s)
                    action->trigger();
            }
            menu->close();
            done = true;
        });
        Q_EMIT grid.view()->horizontalHeader()->customContextMenuRequested(QPoint(5, 5));
        QVERIFY(done);
        QVERIFY(offered.contains(u"序号"_s) && offered.contains(u"恢复默认布局"_s));
        QVERIFY(grid.isColumnVisible(u"CashMoney"_s));
        // Back at its designed width, or wider where its total needs it.
        const int width = grid.view()->horizontalHeader()->sectionSize(3);
        QVERIFY(width >= 90);
        QVERIFY(width >= grid.fontMetrics().horizontalAdvance(grid.footerText(u"CashMoney"_s)));
    }

    // Designed widths too narrow for the first page's values (at 13 pt) widen to them; a long text
    // widens to at most twice its width; rows are as high as the text.
    void firstPageShowsWhole()
    {
        db().exec(u"UPDATE Cards SET CardName = '很长很长很长很长很长很长很长很长很长很长很长很长很长很长' WHERE CardID = 1"_s);
        GridDefinition definition = cardGrid();
        definition.columns[4].width = 30;
        QWidget window;
        QFont font = window.font();
        font.setPointSize(13);
        window.setFont(font);
        DataGrid grid(db(), definition, &window);
        grid.attachLayoutFile(layoutFile());
        window.show();
        const QHeaderView *header = grid.view()->horizontalHeader();
        const QFontMetrics metrics(grid.font());
        QVERIFY(header->sectionSize(4) >= metrics.horizontalAdvance(grid.model()->index(0, 4).data().toString()));
        QCOMPARE(header->sectionSize(1), 120 * 13 / 9 * 2);
        QVERIFY(grid.view()->verticalHeader()->defaultSectionSize() > metrics.height());
    }

    // At any font size every caption and every digit of a total shows, and widths saved at one size
    // come back in proportion at another.
    void widthsFollowTheFontSize()
    {
        db().exec(u"UPDATE Cards SET Overdraft = 12345678.9 WHERE CardID = 1"_s);
        GridDefinition definition = cardGrid();
        definition.columns[4].caption = u"临时额度到期日"_s;
        definition.columns[4].width = 60;
        const auto setPointSize = [](QWidget &widget, int size) {
            QFont font = widget.font();
            font.setPointSize(size);
            widget.setFont(font);
        };
        const auto showsEverything = [&](const DataGrid &grid) {
            const QHeaderView *header = grid.view()->horizontalHeader();
            const QFontMetrics metrics(grid.font());
            for (const int column : grid.visibleColumnsInOrder()) {
                const QString caption = grid.model()->column(column).caption;
                const QString total = grid.model()->footerText(column);
                if (header->sectionSize(column) < metrics.horizontalAdvance(caption) + 8
                    || header->sectionSize(column) < metrics.horizontalAdvance(total) + 9)
                    return false;
            }
            return true;
        };

        DataGrid grid(db(), definition);
        setPointSize(grid, 9);
        grid.show();
        grid.model()->waitForFooters();
        QVERIFY(grid.footerText(u"Overdraft"_s).toDouble() > 1e7);
        QVERIFY(showsEverything(grid));
        const int nameAt9 = grid.view()->horizontalHeader()->sectionSize(1);
        grid.saveLayout(IniFile(layoutFile()), u"Fm_Test_dxDBGrid1"_s);

        setPointSize(grid, 13);
        QVERIFY(showsEverything(grid));
        QVERIFY(qAbs(grid.view()->horizontalHeader()->sectionSize(1) - nameAt9 * 13 / 9) <= 1);

        QWidget window;
        setPointSize(window, 13);
        DataGrid restored(db(), definition, &window);
        restored.restoreLayout(IniFile(layoutFile()), u"Fm_Test_dxDBGrid1"_s);
        window.show();
        QVERIFY(showsEverything(restored));
        QVERIFY(qAbs(restored.view()->horizontalHeader()->sectionSize(1) - nameAt9 * 13 / 9) <= 1);
    }

    void reloadKeepsAFirstPageRowThatMovesFarOnceTheFirstPageHasShown()
    {
        DataGrid grid(db(), cardGrid());
        QCOMPARE(grid.currentKey().toLongLong(), 1);
        db().exec(u"INSERT INTO Cards (CardID, CardName) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1"
                  " FROM n WHERE i < 300) SELECT -i, 'x' FROM n"_s);
        const auto cleanUp = qScopeGuard([this] { db().exec(u"DELETE FROM Cards WHERE CardID < 0"_s); });
        grid.reload();
        QVERIFY(!grid.model()->rowsCounted()); // the first page came alone
        QTRY_COMPARE(grid.currentKey().toLongLong(), 1);
        QCOMPARE(grid.currentRow(), 300);
    }

    void reloadKeepsTheCurrentRowByKey()
    {
        DataGrid grid(db(), cardGrid());
        QSignalSpy current(&grid, &DataGrid::currentRowChanged);
        QCOMPARE(grid.currentRow(), 0); // a list opens on its first row
        // Beyond the first page its place is counted apart while the window answers.
        QVERIFY(!grid.selectKey(qlonglong(600)));
        QTRY_COMPARE(grid.currentRow(), 599);
        // Rows inserted before it move it down; it stays current.
        db().exec(u"INSERT INTO Cards (CardID, CardName) VALUES (-1, 'a'), (-2, 'b')"_s);
        grid.reload();
        QTRY_COMPARE(grid.currentKey().toLongLong(), 600); // once the rows are counted
        QCOMPARE(grid.currentRow(), 601);
        // Sorting keeps it too.
        grid.view()->horizontalHeader()->setSortIndicator(2, Qt::DescendingOrder);
        grid.model()->fetchAll();
        QCOMPARE(grid.currentKey().toLongLong(), 600);
        QCOMPARE(grid.currentRow(), 400);
        // Back in the key's order the same rows keep their count; the row, beyond the first page
        // there, is found apart.
        grid.view()->horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
        QVERIFY(grid.model()->rowsCounted());
        QTRY_COMPARE(grid.currentKey().toLongLong(), 600);
        QCOMPARE(grid.currentRow(), 601);
        grid.view()->horizontalHeader()->setSortIndicator(2, Qt::DescendingOrder);
        grid.model()->fetchAll();
        QCOMPARE(grid.currentRow(), 400);
        // A deleted row hands the place to its neighbour.
        db().exec(u"DELETE FROM Cards WHERE CardID = 600"_s);
        grid.reload();
        grid.model()->fetchAll();
        QCOMPARE(grid.currentRow(), 400);
        QCOMPARE(grid.currentKey().toLongLong(), 599);
        QVERIFY(!current.isEmpty());
        // A filter that leaves nothing leaves no current row.
        grid.setFilter({ u"CardID > ?"_s, { 100000 } });
        grid.model()->fetchAll();
        QVERIFY(!grid.hasCurrentRow());
        QVERIFY(!grid.currentKey().isValid());
    }

    // As after a save: the list is read anew while the saved row's place is still being counted.
    void aFarRowSelectedByKeyBecomesCurrentThroughAReloadMeanwhile()
    {
        DataGrid grid(db(), cardGrid());
        QVERIFY(!grid.selectKey(qlonglong(600)));
        grid.reload();
        QTRY_COMPARE(grid.currentKey().toLongLong(), 600);
        QCOMPARE(grid.currentRow(), 599);
    }

    void enterOnARowActivatesIt()
    {
        DataGrid grid(db(), cardGrid());
        grid.show();
        QVERIFY(grid.selectKey(qlonglong(5)));
        QSignalSpy activated(&grid, &DataGrid::rowActivated);
        QTest::keyClick(grid.view(), Qt::Key_Return);
        QTest::keyClick(grid.view(), Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(activated.size(), 2);
        QCOMPARE(activated.last().at(0).toInt(), 4);
        QTest::keyClick(grid.view(), Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(activated.size(), 2);
    }

    // On 100,000 rows Ctrl+End ends on the last row in one press, whatever has been read: along the
    // key's index the rows are counted apart, and sorted by an amount the keys are read apart while
    // the grid shows "排序中…" and goes on answering.
    void ctrlEndGoesToTheLastRowInOnePress()
    {
        db().exec(u"CREATE TABLE Long (ID INTEGER PRIMARY KEY, Name TEXT, Amount REAL)"_s);
        db().exec(u"INSERT INTO Long WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000)"
                  " SELECT i, '名' || i, (i * 37) % 1000 FROM n"_s);
        DataGrid grid(db(), { .screenName = u"Fm_Long"_s,
                                .query = { u"SELECT * FROM Long"_s, {}, u"ID"_s },
                                .columns = { GridColumn::recId(), { .field = u"Name"_s, .caption = u"名称"_s },
                                    { .field = u"Amount"_s, .caption = u"金额"_s, .kind = ColumnKind::Amount } } });
        grid.show();
        QCOMPARE(grid.model()->rowCount(), GridModel::IndexPageSize);
        QTest::keyClick(grid.view(), Qt::Key_End, Qt::ControlModifier);
        QTRY_COMPARE(grid.currentRow(), 99999);
        QCOMPARE(grid.currentKey().toLongLong(), 100000);
        QVERIFY(grid.notice().isEmpty());

        QTest::keyClick(grid.view(), Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(grid.currentRow(), 0);
        grid.view()->horizontalHeader()->setSortIndicator(2, Qt::AscendingOrder);
        QVERIFY(grid.model()->isSorting());
        QCOMPARE(grid.notice(), u"排序中…"_s);
        QCOMPARE(grid.currentKey().toLongLong(), 1); // the rows of the order before, meanwhile
        QTest::keyClick(grid.view(), Qt::Key_End, Qt::ControlModifier);
        QTRY_COMPARE(grid.currentRow(), 99999);
        // Amount 999 (37 i ≡ 999 mod 1000) last, the largest such key last among them.
        QCOMPARE(grid.currentKey().toLongLong(), 99027);
        QCOMPARE(grid.currentValue(u"Amount"_s).toDouble(), 999.0);
        QVERIFY(grid.notice().isEmpty());
    }

    // A read that fails shows its message over the list instead of empty rows.
    void aReadFailureShowsItsMessage()
    {
        DataGrid grid(db(), cardGrid());
        grid.show();
        grid.model()->fetchAll();
        grid.model()->waitForFooters();
        QVERIFY(grid.notice().isEmpty());
        db().exec(u"DROP TABLE Cards"_s);
        grid.view()->scrollTo(grid.model()->index(900, 1)); // a page not read yet
        QTRY_VERIFY(grid.notice().startsWith(u"读取数据失败："_s));
        QVERIFY(grid.notice().contains(u"Cards"_s));
        auto *shown = grid.view()->viewport()->findChild<QLabel *>();
        QVERIFY(shown);
        QTRY_VERIFY(shown->isVisible());
        QCOMPARE(shown->text(), grid.notice());

        // A list that cannot be read at all says so too; a list read again clears it.
        db().exec(u"CREATE TABLE Cards (CardID INTEGER PRIMARY KEY, CardName TEXT, Overdraft REAL, CashMoney REAL,"
                  " SendDate TEXT, IsLogout INTEGER, Remark TEXT)"_s);
        // The command gets the error too, to report it.
        QVERIFY_THROWS_EXCEPTION(std::exception, grid.setFilter({ u"NoSuchColumn = 1"_s, {} }));
        QCOMPARE(grid.model()->rowCount(), 0);
        QTRY_VERIFY(grid.notice().contains(u"NoSuchColumn"_s));
        grid.setFilter({});
        QVERIFY(grid.notice().isEmpty());
        QVERIFY(!shown->isVisible());
    }

    void footersShowSumsInTheirFormats()
    {
        DataGrid grid(db(), cardGrid());
        grid.model()->waitForFooters();
        // Σ i × 1.2345 for i = 1..1000 and Σ −1000 i.
        QCOMPARE(grid.footerText(u"Overdraft"_s), u"617867.25"_s);
        QCOMPARE(grid.footerText(u"CashMoney"_s), u"-500,500,000.00"_s);
        QVERIFY(grid.isFooterVisible());
        grid.setFooterVisible(false);
        QVERIFY(!grid.isFooterVisible());
        grid.setFilter({ u"CardID <= 2"_s, {} });
        QVERIFY(grid.footerText(u"Overdraft"_s).isEmpty()); // off: no aggregate runs
        grid.setFooterVisible(true);
        QCOMPARE(grid.footerText(u"Overdraft"_s), u"3.70"_s);
    }

    void exportWritesEveryRowInTheVisibleColumns()
    {
        GridDefinition definition = cardGrid();
        definition.defaultSort = { u"Overdraft"_s, false };
        DataGrid grid(db(), definition);
        QHeaderView *header = grid.view()->horizontalHeader();
        header->moveSection(header->visualIndex(6), 1);
        QVERIFY(grid.model()->pagesInMemory() <= 1);

        const QString path = test->folder() + u"导出.xlsx"_s;
        QList<qint64> progress;
        const QString failure = writeGridWorkbook(
            *grid.model(), grid.visibleColumnsInOrder(), path, [&progress](qint64 done, qint64 total) {
                progress << done;
                return total == RowCount;
            });
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(progress.first(), 0);
        QCOMPARE(progress.last(), RowCount);

        XlsxReader book(path);
        QVERIFY(book.isValid());
        QCOMPARE(book.rowCount(), RowCount + 2);
        QCOMPARE(book.columnCount(), 6);
        const QStringList captions { u"序号"_s, u"备注"_s, u"帐户名称"_s, u"卡片额度"_s, u"开卡日期"_s, u"是否销户"_s };
        const QString letters = u"ABCDEF"_s;
        for (int i = 0; i < captions.size(); ++i)
            QCOMPARE(book.cell(letters[i] + u"1"_s).text, captions.at(i));
        // First row in the grid's order: card 1000.
        QCOMPARE(book.cell(u"A2"_s).text, u"1"_s);
        QVERIFY(book.cell(u"A2"_s).isNumber);
        QCOMPARE(book.cell(u"C2"_s).text, u"卡1000"_s);
        QVERIFY(!book.cell(u"C2"_s).isNumber);
        QCOMPARE(book.cell(u"D2"_s).text.toDouble(), 1234.5);
        QVERIFY(book.cell(u"D2"_s).isNumber);
        QCOMPARE(book.cell(u"D2"_s).formatCode, u"0.00;-0.00"_s);
        // 2022-09-27 is day 44831 of the spreadsheet calendar.
        QCOMPARE(book.cell(u"E2"_s).text.toDouble(), 44831.0);
        QCOMPARE(book.cell(u"E2"_s).formatCode, u"yyyy-mm-dd"_s);
        QCOMPARE(book.cell(u"F3"_s).text, u"√"_s); // card 999 is closed: a tick, as on the screen
        QVERIFY(book.cell(u"F2"_s).text.isEmpty());
        QCOMPARE(book.cell(u"A1001"_s).text, u"1000"_s);
        QCOMPARE(book.cell(u"B995"_s).text, u"O'Brien \"引号\""_s); // card 7
        QVERIFY(book.cell(u"B2"_s).text.isEmpty()); // an empty remark is an empty cell
        // The total row: the summed column exactly, its caption in the first text column.
        QCOMPARE(book.cell(u"B1002"_s).text, u"合计"_s);
        QVERIFY(book.cell(u"A1002"_s).text.isEmpty());
        QCOMPARE(book.cell(u"D1002"_s).text.toDouble(), 617867.25);
        QVERIFY(book.cell(u"C1002"_s).text.isEmpty());

        // Hidden columns are left out; a grouped format goes over as the spreadsheet's own.
        grid.setColumnVisible(u"CashMoney"_s, true);
        // A heading goes above the captions.
        QVERIFY(writeGridWorkbook(*grid.model(), { 3 }, path, {}, u"卡片（2024-01-01 至 2024-12-31）"_s).isEmpty());
        XlsxReader grouped(path);
        QCOMPARE(grouped.columnCount(), 1);
        QCOMPARE(grouped.cell(u"A1"_s).text, u"卡片（2024-01-01 至 2024-12-31）"_s);
        QCOMPARE(grouped.cell(u"A3"_s).formatCode, u"#,##0.00;-#,##0.00"_s);
        QCOMPARE(grouped.cell(u"A3"_s).text.toDouble(), -1000000.0);
        QCOMPARE(grouped.cell(u"A1003"_s).text.toDouble(), -500500000.0);
    }

    void exportCanBeCancelledAndReportsUnwritableFiles()
    {
        DataGrid grid(db(), cardGrid());
        const QString path = test->folder() + u"cancelled.xlsx"_s;
        const QString cancelled = writeGridWorkbook(
            *grid.model(), grid.visibleColumnsInOrder(), path, [](qint64 done, qint64) { return done < 500; });
        QVERIFY(!cancelled.isEmpty());
        QVERIFY(!QFile::exists(path));
        const QString failed = writeGridWorkbook(
            *grid.model(), grid.visibleColumnsInOrder(), test->folder() + u"no/such/folder/x.xlsx"_s);
        QVERIFY(!failed.isEmpty());
    }
};

QTEST_MAIN(DataGridTest)
#include "datagrid_test.moc"
