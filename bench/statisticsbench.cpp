// Measures the statistics on a synthetic database: each table over all dates and over one month,
// the savings-card list as it opens, and drawing each chart.
// Usage: statistics_bench [--cards N] [--years N] [--per-month N] [--folder DIR]

#include "benchsupport.h"
#include "ledger/ledger.h"
#include "statistics/statistics.h"
#include "statistics/statisticscharts.h"
#include "store/clock.h"
#include "widgets/gridmodel.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QTextStream>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Lays the chart out in a view of screen size and paints it once.
void draw(QChart *chart)
{
    QChartView view(chart);
    view.resize(640, 480);
    view.grab();
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    BenchShape shape;
    shape.plans = 0;
    QString folder;
    readBenchShape(app.arguments().mid(1), shape, folder);

    BenchDatabase bench(folder);
    if (!bench.isOpen()) {
        out << bench.failure() << '\n';
        return 1;
    }
    Database &db = bench.db();
    Clock::setToday(QDate(2024, 12, 1));
    Ledger ledger(db);
    generateWithStatements(db, ledger, shape, out);
    // Every fourth swipe through one of three terminals, one of them bound to two savings cards;
    // every purchase in one of the template's nineteen expense categories.
    db.exec(u"INSERT INTO PosInfo (PosName, Rate, TopCost) VALUES ('A', 0.0078, 25), ('B', 0.0125, 0), ('C', 0.0038, NULL);"
            "INSERT INTO SavingsCard (Owner, CardNo) VALUES ('甲', '1'), ('乙', '2');"
            "INSERT INTO SavingsCard_POS (CardID, POSID) VALUES (1, 1), (2, 1), (1, 2);"
            "UPDATE Balance SET BalanceTypeID = 1 + BalanceID % 19,"
            " PosID = CASE WHEN BalanceID % 4 = 0 THEN 1 + BalanceID % 3 END"_s);

    const int year = benchFirstYear(shape) + shape.years - 1;
    const Statistics::DateRange all;
    const Statistics::DateRange month{QDate(year, 6, 1), QDate(year, 6, 30)};
    const Statistics::DateRange wholeYear{QDate(year, 1, 1), QDate(year, 12, 31)};
    Statistics::Service service(db);
    const auto time = [&](const QString &what, const std::function<void()> &work) {
        reportTime(out, what, medianSeconds(work), u"median of 5"_s);
        out.flush();
    };
    time(u"monthly, one month"_s, [&] { service.monthly(year, 6); });
    time(u"monthly, the year for the chart"_s, [&] { service.monthlyYear(year); });
    time(u"category, all dates"_s, [&] { service.byCategory(all); });
    time(u"category, one month"_s, [&] { service.byCategory(month); });
    time(u"category, one year"_s, [&] { service.byCategory(wholeYear); });
    time(u"card, all dates"_s, [&] { service.byCard(all); });
    time(u"card, one month"_s, [&] { service.byCard(month); });
    time(u"card, one year"_s, [&] { service.byCard(wholeYear); });
    time(u"unpaid statements (cards' debts, the statements' new debt, months for the chart)"_s,
         [&] { Statistics::Service::unpaidByDueMonth(service.unpaid()); });
    time(u"POS takings, all dates"_s, [&] { service.posTakings(all); });
    time(u"POS takings, one month"_s, [&] { service.posTakings(month); });
    time(u"POS takings, one year"_s, [&] { service.posTakings(wholeYear); });
    // As the screen shows it: the grid's first page in date order, then (on a thread of their own
    // for a long list) the totals beneath.
    QList<GridColumn> savingsColumns{GridColumn::recId()};
    for (const QString &field : {u"SavingsCardName"_s, u"PosName"_s, u"CardName"_s, u"CardNo"_s, u"BalanceDate"_s,
                                 u"Money"_s, u"AccountMoney"_s})
        savingsColumns << GridColumn{.field = field, .caption = field};
    GridModel savingsGrid(db, GridDefinition{.screenName = u"Fm_SavingsCardDetailStat"_s,
                                             .query = service.savingsQuery(std::nullopt, all),
                                             .columns = savingsColumns,
                                             .defaultSort = {u"BalanceDate"_s, true}});
    for (const auto &[what, card, range] :
         {std::tuple{u"savings receipts, all dates"_s, std::optional<qint64>(), all},
          std::tuple{u"savings receipts, one month"_s, std::optional<qint64>(), month},
          std::tuple{u"savings receipts, one year"_s, std::optional<qint64>(), wholeYear},
          std::tuple{u"savings receipts, one savings card, all dates"_s, std::optional<qint64>(1), all}}) {
        time(what + u": first page"_s, [&] {
            savingsGrid.setQuery(service.savingsQuery(card, range), {});
            savingsGrid.data(savingsGrid.index(0, 1));
        });
        time(u"  then the totals"_s, [&] { service.savingsTotals(card, range); });
    }
    // Scrolling the whole list: its keys once, then pages far down, each read by its keys.
    savingsGrid.setQuery(service.savingsQuery(std::nullopt, all), {});
    const double keysTime = seconds([&] { savingsGrid.fetchAll(); });
    reportTime(out, u"savings receipts, all dates: the keys"_s, keysTime, u"%1 rows"_s.arg(savingsGrid.rowCount()));
    double slowestPage = 0;
    for (int row = 100'000; row < savingsGrid.rowCount(); row += 100'000)
        slowestPage = std::max(slowestPage, seconds([&] { savingsGrid.data(savingsGrid.index(row, 1)); }));
    reportTime(out, u"  then the slowest of the pages every 100,000 rows"_s, slowestPage);

    const Statistics::FigureTable yearTable = service.monthlyYear(year);
    const Statistics::FigureTable cards = service.byCard(all);
    const Statistics::FigureTable categories = service.byCategory(all);
    const auto posRows = service.posTakings(all);
    const auto unpaid = Statistics::Service::unpaidByDueMonth(service.unpaid());
    time(u"draw the monthly chart"_s, [&] { draw(StatisticsCharts::monthlyChart(yearTable, 6)); });
    time(u"draw the category pie"_s, [&] { draw(StatisticsCharts::pieChart(categories, 0)); });
    time(u"draw the card bars (200 cards)"_s, [&] { draw(StatisticsCharts::barChart(cards, u"按信用卡"_s)); });
    time(u"draw the POS bars"_s, [&] { draw(StatisticsCharts::posChart(posRows)); });
    time(u"draw the unpaid bars"_s, [&] { draw(StatisticsCharts::unpaidChart(unpaid)); });
    return 0;
}
