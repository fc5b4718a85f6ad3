/*
 * Tests the statistics screens (monthly, category and card figures, POS, unpaid statements and
 * savings receipts) against a database seeded by StatisticsFixture, with the clock fixed at
 * 2024-03-20. Each test gets a fresh TestApp and seed from init(), and cleanup() destroys it, so
 * no data carries over between tests. The helpers read the grid through its model, take the
 * chart's first series as a bar series, and set a date range before clicking the run button. Most
 * screens only show figures after that click. The assertions cover captions, rows, footers, chart
 * series, print rows and an xlsx export.
 */
#include "statistics/statisticsscreens.h"

#include "kittestsupport.h"
#include "statisticsfixture.h"
#include "store/clock.h"
#include "widgets/datebox.h"
#include "widgets/gridexport.h"
#include "widgets/gridmodel.h"
#include "xlsxreader.h"

#include <QBarSet>
#include <QChart>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPieSeries>
#include <QPieSlice>
#include <QPushButton>
#include <QHorizontalStackedBarSeries>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Header texts of every model column in order, including the leading 序号 column that shownRows
// skips.
QStringList captions(DataGrid *grid)
{
    QStringList texts;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        texts << grid->model()->headerData(c, Qt::Horizontal).toString();
    return texts;
}

// The grid's rows as "name: cell cell …" texts, shown columns after "序号".
QStringList shownRows(DataGrid *grid)
{
    // fetchAll runs before rowCount is read, so the loop covers every row it brings in and not
    // just what the model already held.
    grid->model()->fetchAll();
    QStringList rows;
    for (int r = 0; r < grid->model()->rowCount(); ++r) {
        QStringList cells;
        // Starts at column 1 to leave out 序号. An empty cell still adds a separator, which is why
        // some expected rows end in a space, as "工行B 6,000.00 " does.
        for (int c = 1; c < grid->model()->columnCount(); ++c)
            cells << grid->model()->index(r, c).data().toString();
        rows << cells.join(u' ');
    }
    return rows;
}

QAbstractBarSeries *barSeries(QChart *chart)
{
    // Only the first series is examined. The result is null both when the chart has no series and
    // when that series is not a bar series, because qobject_cast fails.
    return chart->series().isEmpty() ? nullptr : qobject_cast<QAbstractBarSeries *>(chart->series().first());
}

// Both dates are set before the click so that the run uses them together. A default-constructed
// QDate is passed through unchanged, as the chart test does to leave the start open.
void setRange(StatisticsScreen &screen, const QDate &from, const QDate &to)
{
    screen.fromBox()->setDate(from);
    screen.toBox()->setDate(to);
    screen.runButton()->click();
}

// Bounds of the month that contains the fixed today, 2024-03-20.
const QDate MarchFirst(2024, 3, 1);
const QDate MarchLast(2024, 3, 31);

} // namespace

class StatisticsScreensTest : public QObject
{
    Q_OBJECT

private:
    // Rebuilt in every init(). It is held by unique_ptr so that cleanup() can destroy the app
    // before the clock is reset.
    std::unique_ptr<TestApp> test;
    // Its id members, such as savings1, savings2, cardB and posCap0, are filled by seed() and used
    // by the tests to pick rows.
    StatisticsFixture fixture;

private Q_SLOTS:
    void init()
    {
        // Set before the app and the screens exist, so that any screen opening on "this month"
        // sees March 2024.
        Clock::setToday(QDate(2024, 3, 20));
        test = std::make_unique<TestApp>();
        fixture.seed(test->db());
    }
    void cleanup()
    {
        test.reset();
        Clock::reset();
    }

    // March is bar index 2 and April is index 3, so the bar index is the month number minus one.
    // In the month box, index 3 picks the fourth month, and the chart's selection moves to that
    // bar.
    void monthlyOpensOnThisMonthWithItsYearInTheChart()
    {
        MonthlyStatisticsScreen screen(test->app());
        QCOMPARE(screen.windowTitle(), u"月度消费统计"_s);
        QCOMPARE(screen.yearBox()->itemText(0), u"2010"_s);
        QCOMPARE(screen.yearBox()->currentText(), u"2024"_s);
        QCOMPARE(captions(screen.grid()), (QStringList{u"序号"_s, u"币种"_s, u"金额"_s}));
        QCOMPARE(shownRows(screen.grid()), (QStringList{u"人民币 320.00"_s, u"美元 45.00"_s}));
        QCOMPARE(screen.printRows().rows.size(), size_t(2)); // yuan and dollars do not add up

        QAbstractBarSeries *series = barSeries(screen.chart());
        QVERIFY(series);
        QCOMPARE(series->count(), 2);
        QBarSet *rmb = series->barSets().at(0);
        QCOMPARE(rmb->label(), u"人民币"_s);
        QCOMPARE(rmb->at(2), 320.0);
        QCOMPARE(rmb->at(3), 99.0);
        // The highlighted bar is the month on show: index 2 holds March's 320.0.
        QCOMPARE(rmb->selectedBars(), QList<int>{2});

        screen.monthBox()->setCurrentIndex(3);
        screen.runButton()->click();
        QCOMPARE(shownRows(screen.grid()), QStringList{u"人民币 99.00"_s});
        const ListTable printed = screen.printRows();
        // With a single currency, the print rows gain a 合计 line. That gives two rows, the last
        // with an empty first cell and the total 99.0.
        QCOMPARE(printed.rows.size(), size_t(2));
        QCOMPARE(printed.rows.back(), (QVariantList{{}, u"合计"_s, 99.0}));
        QCOMPARE(barSeries(screen.chart())->barSets().at(0)->selectedBars(), QList<int>{3});
    }

    void categoryGivesEachCurrencyItsColumnAndThePieItsFigures()
    {
        FigureStatisticsScreen screen(test->app(), FigureStatisticsScreen::Kind::Category);
        // Every expense category at once, the figures only with "统计".
        QCOMPARE(captions(screen.grid()), (QStringList{u"序号"_s, u"交易类别"_s}));
        QVERIFY(shownRows(screen.grid()).contains(u"测试购物"_s));
        QVERIFY(!shownRows(screen.grid()).contains(u"测试工资"_s));

        // The run adds one money column per currency found in the range. Their footers are
        // addressed by field name, Money1 for 人民币 and Money2 for 美元.
        setRange(screen, MarchFirst, MarchLast);
        QCOMPARE(captions(screen.grid()), (QStringList{u"序号"_s, u"交易类别"_s, u"人民币"_s, u"美元"_s}));
        QCOMPARE(screen.grid()->footerText(u"Money1"_s), u"17,170.10"_s);
        QCOMPARE(screen.grid()->footerText(u"Money2"_s), u"50.00"_s);
        QVERIFY(shownRows(screen.grid()).contains(u"测试餐饮 11,170.10 "_s));

        auto *pie = qobject_cast<QPieSeries *>(screen.chart()->series().value(0));
        QVERIFY(pie);
        QMap<QString, double> slices;
        for (QPieSlice *slice : pie->slices())
            slices.insert(slice->label().section(u' ', 0, 0), slice->value());
        QCOMPARE(slices.value(u"测试餐饮"_s), 11170.10);
        QCOMPARE(slices.value(u"测试购物"_s), 6000.0);

        // Changing the chart currency redraws the pie without a new run. Only one category has
        // dollar spending, giving a single slice of 50.0.
        screen.chartCurrencyBox()->setCurrentIndex(1);
        pie = qobject_cast<QPieSeries *>(screen.chart()->series().value(0));
        QCOMPARE(pie->count(), 1);
        QCOMPARE(pie->slices().first()->value(), 50.0);

        // A day earlier: the dollar purchase at 23:59 of the 31st goes, and its column with it.
        setRange(screen, MarchFirst, MarchLast.addDays(-1));
        QCOMPARE(captions(screen.grid()), (QStringList{u"序号"_s, u"交易类别"_s, u"人民币"_s}));
    }

    void cardBarsHoldTheTable()
    {
        FigureStatisticsScreen screen(test->app(), FigureStatisticsScreen::Kind::Card);
        setRange(screen, MarchFirst, MarchLast);
        // Rows follow the card order and are joined by spaces. 工行B has no dollar amount, so its
        // row ends in an empty cell.
        QCOMPARE(shownRows(screen.grid()), (QStringList{u"招行A 12,100.10 50.00"_s, u"工行B 6,000.00 "_s}));
        QAbstractBarSeries *series = barSeries(screen.chart());
        // Each bar set is one currency (0 for 人民币, 1 for 美元), and the value index within a set is
        // the card's row.
        QCOMPARE(series->barSets().at(0)->at(0), 12100.10);
        QCOMPARE(series->barSets().at(0)->at(1), 6000.0);
        QCOMPARE(series->barSets().at(1)->at(0), 50.0);
    }

    void posStacksFeeOnNetAmount()
    {
        PosStatisticsScreen screen(test->app());
        QCOMPARE(screen.windowTitle(), u"POS消费统计"_s);
        setRange(screen, MarchFirst, MarchLast);
        QCOMPARE(captions(screen.grid()),
                 (QStringList{u"序号"_s, u"POS机"_s, u"消费金额"_s, u"费用"_s, u"实到金额 "_s}));
        QCOMPARE(screen.grid()->footerText(u"TotalRate"_s), u"96.00"_s);
        // Stacked horizontally, set 0 is the net amount and set 1 the fee. 5970.0 plus 30.0
        // rebuilds the 6000.00 spent on that POS.
        auto *series = qobject_cast<QHorizontalStackedBarSeries *>(barSeries(screen.chart()));
        QVERIFY(series);
        QCOMPARE(series->barSets().at(0)->label(), u"实到金额"_s);
        QCOMPARE(series->barSets().at(0)->at(0), 5970.0);
        QCOMPARE(series->barSets().at(1)->at(0), 30.0);
    }

    // Each card once with what it owes; the statements themselves as the detail.
    void unpaidOpensWithTheCardsDebtsAndTheStatementsAsDetail()
    {
        UnpaidStatisticsScreen screen(test->app());
        QCOMPARE(captions(screen.grid()),
                 (QStringList{u"序号"_s, u"帐户"_s, u"未还帐单数"_s, u"最新帐单日"_s, u"到期还款日"_s, u"还款状态"_s,
                              u"欠款"_s}));
        // In summary mode, each card with debts appears once, giving two rows.
        QCOMPARE(screen.grid()->model()->rowCount(), 2);
        QCOMPARE(screen.grid()->model()->index(0, 1).data().toString(), u"招行A"_s);
        QCOMPARE(screen.grid()->footerText(u"Retain"_s), u"320.00"_s);
        // The footnote repeats the arrears total shown in the Retain footer and on the single bar.
        QVERIFY(screen.footnote()->text().contains(u"320.00"_s));
        QCOMPARE(barSeries(screen.chart())->barSets().at(0)->at(0), 320.0);

        // Ticking the detail box switches the grid to one row per statement, with its own set of
        // columns.
        screen.detailBox()->setChecked(true);
        QCOMPARE(captions(screen.grid()),
                 (QStringList{u"序号"_s, u"帐户"_s, u"帐单日"_s, u"人民币"_s, u"已还"_s, u"欠款"_s, u"新增欠款"_s,
                              u"刷卡次数"_s, u"到期还款日"_s, u"已出帐单"_s}));
        QCOMPARE(screen.grid()->model()->index(0, 1).data().toString(), u"已注销C"_s); // newest statement first
        QCOMPARE(screen.grid()->footerText(u"NewDebt"_s), u"320.00"_s);
        QCOMPARE(screen.grid()->footerText(u"Retain"_s), QString()); // the arrears would count twice
    }

    void savingsFootnoteCountsEachTransactionOnce()
    {
        SavingsReceiptsScreen screen(test->app());
        // The card box holds an all-cards entry keyed by LookupAllKey plus one entry per savings
        // card.
        QCOMPARE(screen.savingsCardBox()->count(), 3);
        QCOMPARE(screen.savingsCardBox()->itemData(0).toString(), LookupAllKey);
        setRange(screen, MarchFirst, MarchLast);
        QCOMPARE(screen.grid()->model()->rowCount(), 10);
        // There are 10 rows but only 8 transactions, so some transactions take two rows. The
        // footnote says its total counts each of them once.
        QVERIFY(screen.footnote()->text().contains(u"8 笔交易"_s));
        QVERIFY(screen.footnote()->text().contains(u"合计只计一次"_s));

        const ListTable printed = screen.printRows();
        const QVariantList total = printed.rows.back();
        // Passing the sum through Money and formatting it with two decimals compares the amount
        // without floating-point noise.
        QCOMPARE(Money::fromDouble(total.at(printed.fieldIndex(u"Money"_s)).toDouble()).toString(2), u"18220.10"_s);

        // Entries are found by their data, which is the card id as a string. A new run is needed
        // before the grid follows the choice.
        screen.savingsCardBox()->setCurrentIndex(screen.savingsCardBox()->findData(QString::number(fixture.savings2)));
        screen.runButton()->click();
        QCOMPARE(shownRows(screen.grid()).first().section(u' ', 0, 0), u"2002"_s);
        QVERIFY(!screen.footnote()->text().contains(u"合计只计一次"_s));
        // With one card chosen, the note about counting once disappears and the print title names
        // the card.
        QVERIFY(screen.printLayout().title.contains(u"储蓄卡 2002"_s));
    }

    // A list longer than its first page shows its rows first; its totals follow from another
    // connection, and only those of the latest run are shown.
    void longSavingsListShowsRowsBeforeItsTotals()
    {
        // Adds 600 receipts on card B through a recursive CTE, each worth 10.01. i % 28 spreads
        // them over days 1 to 28 of March, so all fall inside the range used below.
        test->db()
            .prepare(u"INSERT INTO Balance (CardID, Type, BalanceDate, Money, MoneyType, PosID)"
                     " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600)"
                     " SELECT ?, 2, printf('2024-03-%02d 08:%02d:00', 1 + i % 28, i % 60), 10.01, 1, ? FROM n"_s)
            .bindAll(fixture.cardB, fixture.posCap0)
            .run();
        SavingsReceiptsScreen screen(test->app());
        setRange(screen, MarchFirst, MarchLast);
        // Only the first page is loaded, and the footnote shows the pending text until the
        // separate totals query finishes.
        QCOMPARE(screen.grid()->model()->rowCount(), screen.grid()->model()->pageSize());
        QCOMPARE(screen.footnote()->text(), u"合计：正在计算…"_s);
        screen.waitForTotals();
        QVERIFY(screen.footnote()->text().contains(u"608 笔交易"_s));
        QCOMPARE(screen.totals().amount.toString(2), u"24226.10"_s); // 18220.10 + 600 × 10.01

        // Run again before the first totals arrive: the card's totals win.
        screen.savingsCardBox()->setCurrentIndex(0);
        // This first run covers all cards. The second run, on savings1, starts before its totals
        // can arrive.
        screen.runButton()->click();
        screen.savingsCardBox()->setCurrentIndex(screen.savingsCardBox()->findData(QString::number(fixture.savings1)));
        screen.runButton()->click();
        screen.waitForTotals();
        // Delivers any totals the first run still had queued, so the checks below show they were
        // dropped in favour of the second run.
        QCoreApplication::processEvents();
        QCOMPARE(screen.totals().transactions, 603);
        QVERIFY(screen.footnote()->text().contains(u"603 笔交易"_s));
        QCOMPARE(screen.printRows().rows.size(), size_t(604)); // each line and the 合计 line
    }

    void badDatesAreRefusedAndNothingRuns()
    {
        MessageRecorder messages;
        PosStatisticsScreen screen(test->app());
        // A start date after the end date is refused with one message, and nothing runs, so the
        // grid stays empty.
        setRange(screen, MarchLast, MarchFirst);
        QCOMPARE(messages.texts(), QStringList{u"交易时间的起始日期不能晚于截止日期。"_s});
        QCOMPARE(screen.grid()->model()->rowCount(), 0);

        screen.fromBox()->clearDate();
        // A cleared box with only a year typed in is not a full date. The run is refused again,
        // which adds a second message.
        QTest::keyClicks(screen.fromBox(), u"2024"_s);
        screen.runButton()->click();
        QCOMPARE(messages.texts().size(), 2);
        QCOMPARE(screen.grid()->model()->rowCount(), 0);
    }

    void chartChoiceIsKeptAndPrintedWithTheTable()
    {
        {
            FigureStatisticsScreen screen(test->app(), FigureStatisticsScreen::Kind::Card);
            QVERIFY(screen.isChartShown());
            screen.chartAction()->trigger();
            QVERIFY(!screen.isChartShown());
        }
        FigureStatisticsScreen screen(test->app(), FigureStatisticsScreen::Kind::Card);
        QVERIFY(!screen.isChartShown());

        // With no start date, the title reads as "up to" the end date alone.
        setRange(screen, {}, MarchLast);
        const ReportLayout layout = screen.printLayout();
        QCOMPARE(layout.title, u"按信用卡统计（截至 2024-03-31）"_s);
        const ListTable rows = screen.printRows();
        QCOMPARE(rows.rows.back().at(rows.fieldIndex(u"Name"_s)).toString(), u"合计"_s);
        // The 合计 line's Money1 total is the sum of both cards' 人民币 amounts, 12,100.10 plus
        // 6,000.00.
        QCOMPARE(rows.rows.back().at(rows.fieldIndex(u"Money1"_s)).toDouble(), 18100.10);
    }

    void exportWritesTheShownColumnsAsNumbers()
    {
        FigureStatisticsScreen screen(test->app(), FigureStatisticsScreen::Kind::Card);
        setRange(screen, MarchFirst, MarchLast);
        const QString path = test->folder() + u"card.xlsx"_s;
        // The test expects an empty string back from a successful write. Only the shown columns,
        // in their shown order, are written.
        QCOMPARE(writeGridWorkbook(*screen.grid()->model(), screen.grid()->visibleColumnsInOrder(), path), QString());
        const XlsxReader book(path);
        QVERIFY(book.isValid());
        // Column A is 序号 and B the card name, so the currency columns start at C. Row 1 holds the
        // captions.
        QCOMPARE(book.cell(u"C1"_s).text, u"人民币"_s);
        QCOMPARE(book.cell(u"D1"_s).text, u"美元"_s);
        // The amount is stored as a numeric cell, not as the grid's formatted text "12,100.10".
        QVERIFY(book.cell(u"C2"_s).isNumber);
        QCOMPARE(book.cell(u"C2"_s).text.toDouble(), 12100.10);
    }
};

// QTEST_MAIN supplies main() to run every private slot. The .moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(StatisticsScreensTest)
#include "statisticsscreens_test.moc"
