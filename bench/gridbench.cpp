// Times the data grid's model on a long transaction register: opening it, scrolling, sorting,
// searching and its footer sums; then drives the real grid through header clicks and Ctrl+End while
// a timer measures how long the window's event loop pauses.
// With --server URI (a database the bench may empty) the rows are copied there, and the model's
// opening and sums are timed there too.
// Usage: grid_bench [--rows N] [--folder DIR] [--server URI] [--reuse]   (--reuse: the rows a run before
// left in DIR)

#include "benchsupport.h"
#include "store/textorder.h"
#include "widgets/datagrid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// `rows` transactions over 200 cards and ten years, in one statement.
void generate(Database &db, qint64 rows)
{
    Transaction transaction(db);
    db.exec(u"INSERT INTO CreditCardInfo (CardName, CardNo, Owner, MoneyType1, MoneyType2, StatementDay, PayDay,"
            " IsLogout, Overdraft) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200)"
            " SELECT '卡' || i, '6222' || printf('%012d', i), '户主' || (i % 37), 1, 1, 1 + i % 28, 0, 0, 50000"
            " FROM n"_s);
    Statement insert = db.prepare(
        u"INSERT INTO Balance (CardID, BalanceDate, RecordDate, Money, MoneyType, Type, Title, Integral)"
        " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?)"
        " SELECT 1 + i % 200, datetime('2015-01-01', '+' || (i * 5256000 / ?) || ' minutes'),"
        " date('2015-01-01', '+' || (i * 3650 / ?) || ' days'), round((i * 7919 % 500000) / 100.0, 2), 1, 2,"
        " CASE i % 4 WHEN 0 THEN '超市购物' WHEN 1 THEN '加油' WHEN 2 THEN '餐饮' ELSE '网购 50%\"返现\"' END,"
        " i % 300 FROM n"_s);
    insert.bindAll(rows, rows, rows);
    insert.run();
    transaction.commit();
}

const QString RegisterColumns = u"b.BalanceID, b.BalanceDate, c.CardName, c.CardNo, b.Title, b.Money, b.Integral"_s;
const QString RegisterFrom = u" FROM Balance b LEFT JOIN CreditCardInfo c ON c.CardID = b.CardID"_s;

// A step of a few milliseconds timed once is mostly noise: such a step runs seven times and the run
// of the median time is kept. Longer steps run once.
template <typename Run>
Run medianRun(const std::function<Run()> &run, const std::function<double(const Run &)> &timeOf)
{
    std::vector<Run> runs { run() };
    if (timeOf(runs.front()) < 0.05) {
        while (runs.size() < 7)
            runs.push_back(run());
    }
    std::sort(runs.begin(), runs.end(), [&](const Run &a, const Run &b) { return timeOf(a) < timeOf(b); });
    return runs.at(runs.size() / 2);
}

double typicalSeconds(const std::function<void()> &work)
{
    return medianRun<double>([&] { return seconds(work); }, [](double time) { return time; });
}

QString milliseconds(double time)
{
    return u"%1 ms"_s.arg(time * 1000, 0, 'f', 3);
}

// The cheapest plain query returning the 40 rows from row `offset` on in this order: the list's own
// query ordered and limited, or its keys alone ordered and limited and their rows joined, whichever
// is quicker. No wrapping.
struct PlainQuery
{
    std::function<void()> run;
    double seconds = 0; // its median time, against the other form's
};

PlainQuery floorQuery(Database &db, const QString &where, const QVariantList &parameters, const QString &orderBy,
    int offset)
{
    const auto query = [&db, parameters, offset](const QString &sql) {
        return [&db, parameters, offset, sql] {
            Statement statement = db.prepare(sql);
            int index = 0;
            for (const QVariant &value : parameters)
                statement.bind(++index, value);
            statement.bind(++index, offset);
            while (statement.step()) {
            }
        };
    };
    const QString page = RegisterFrom + where + u" ORDER BY "_s + orderBy + u" LIMIT 40 OFFSET ?"_s;
    const PlainQuery wide { query(u"SELECT "_s + RegisterColumns + page) };
    const PlainQuery narrow { query(u"SELECT "_s + RegisterColumns + RegisterFrom
        + u" WHERE b.BalanceID IN (SELECT b.BalanceID"_s + page + u") ORDER BY "_s + orderBy) };
    PlainQuery timed[] = { wide, narrow };
    for (PlainQuery &form : timed)
        form.seconds = typicalSeconds(form.run);
    return timed[0].seconds <= timed[1].seconds ? timed[0] : timed[1];
}

// The longest the window's event loop waited while `start` ran and until `done` held: a timer due
// every 5 ms notes the longest gap between its ticks.
double longestPause(const std::function<void()> &start, const std::function<bool()> &done, double *until)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QEventLoop loop;
    QTimer probe;
    probe.setInterval(5);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
        if (done() || now > 600'000'000'000)
            loop.quit();
    });
    probe.start();
    QTimer::singleShot(0, [&] { start(); });
    loop.exec();
    *until = clock.nsecsElapsed() / 1e9;
    return longest / 1e9;
}

GridDefinition registerGrid()
{
    return {
        .screenName = u"Fm_Balance"_s,
        .query = { .select = u"SELECT "_s + RegisterColumns + RegisterFrom,
            .keyField = u"BalanceID"_s,
            .indexedOrder = u"BalanceDate"_s },
        .columns
        = { GridColumn::recId(), { .field = u"BalanceDate"_s, .caption = u"日期"_s, .kind = ColumnKind::DateTime },
            { .field = u"CardName"_s, .caption = u"帐户名称"_s }, { .field = u"CardNo"_s, .caption = u"卡号"_s },
            { .field = u"Title"_s, .caption = u"摘要"_s },
            { .field = u"Money"_s, .caption = u"金额"_s, .kind = ColumnKind::Amount, .footer = FooterKind::Sum },
            { .field = u"Integral"_s, .caption = u"积分"_s, .kind = ColumnKind::Integer, .footer = FooterKind::Sum } },
    };
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    qint64 rows = 1'000'000;
    QString folder;
    readRowsAndFolder(app.arguments().mid(1), rows, folder);

    BenchDatabase bench(folder, app.arguments().contains(u"--reuse"_s));
    if (!bench.isOpen()) {
        out << bench.failure() << '\n';
        return 1;
    }
    Database &db = bench.db();
    if (bench.reused())
        rows = db.scalarInt(u"SELECT COUNT(*) FROM Balance"_s);
    else
        reportTime(out, u"generate %1 transactions"_s.arg(rows), seconds([&] { generate(db, rows); }));

    GridModel *model = nullptr;
    // Each step is timed first and described after, as arguments are evaluated in no fixed order.
    double time = seconds([&] { model = new GridModel(db, registerGrid(), &app); });
    reportTime(out, u"open: first page (sums still owed)"_s, time, u"%1 rows read"_s.arg(model->rowCount()));
    time = seconds([&] { model->waitForFooters(); });
    reportTime(out, u"  then the footer sums arrive"_s, time, model->footerText(5));
    model->setFootersEnabled(false);
    time = seconds([&] {
        model->setFootersEnabled(true);
        model->waitForFooters();
    });
    reportTime(out, u"  footer sums on their own"_s, time, model->footerText(5));

    if (const QString uri = readServerUri(app.arguments()); !uri.isEmpty()) {
        std::unique_ptr<BenchServer> server;
        reportTime(out, u"copy the database to the server"_s,
                   seconds([&] { server = std::make_unique<BenchServer>(uri, db); }));
        if (!server->isOpen()) {
            out << server->failure() << '\n';
            return 1;
        }
        GridModel *onServer = nullptr;
        time = seconds([&] { onServer = new GridModel(server->db(), registerGrid(), &app); });
        reportTime(out, u"server: open: first page (sums still owed)"_s, time,
                   u"%1 rows read"_s.arg(onServer->rowCount()));
        time = seconds([&] { onServer->waitForFooters(); });
        reportTime(out, u"server:   then the footer sums arrive"_s, time, onServer->footerText(5));
        time = seconds([&] { onServer->fetchAll(); });
        reportTime(out, u"server:   then the rows counted"_s, time, u"%1 rows"_s.arg(onServer->rowCount()));
        time = seconds([&] { onServer->sort(1, Qt::DescendingOrder); });
        reportTime(out, u"server: sort by date, descending: first page"_s, time,
                   onServer->data(onServer->index(0, 1)).toString());
        delete onServer;
    }

    // Showing row `target`: the keys are read once, then the page that holds it by its keys.
    const auto scrollTo = [&](int target) {
        if (model->rowCount() <= target)
            model->fetchAll();
        for (int row = target; row < std::min(target + 40, model->rowCount()); ++row)
            model->data(model->index(row, 2));
    };
    time = seconds([&] { scrollTo(100'000); });
    reportTime(out, u"scroll to row 100,000"_s, time, u"%1 rows listed"_s.arg(model->rowCount()));

    const struct
    {
        int column;
        Qt::SortOrder order;
        const char16_t *what;
        const char16_t *orderBy;
    } sorts[] = { { 1, Qt::DescendingOrder, u"date, descending", u"b.BalanceDate DESC, b.BalanceID DESC" },
        { 5, Qt::AscendingOrder, u"amount (no index)", u"b.Money, b.BalanceID" },
        { 2, Qt::AscendingOrder, u"card name (joined, pinyin)", u"c.CardName COLLATE_PINYIN, b.BalanceID" } };
    for (const auto &sort : sorts) {
        const QString orderBy
            = QString::fromUtf16(sort.orderBy).replace(u" COLLATE_PINYIN"_s, TextOrder::collateClause());
        for (const int target : { 20'000, 500'000 }) {
            if (target >= rows)
                continue;
            const PlainQuery plain = floorQuery(db, {}, {}, orderBy, target);
            // Along an index the rows are counted apart while the first page shows; any other order
            // reads its keys apart. Both are waited for here and timed on their own. The first page
            // is the sort and its first 40 rows shown.
            struct SortAndShow
            {
                double first = 0;
                double apart = 0;
                double page = 0;
            };
            bool pagedByIndex = false;
            const auto total = [&](const SortAndShow &run) {
                return pagedByIndex ? run.first + run.page : run.first + run.apart + run.page;
            };
            // A quick floor runs beside each run of the step, so that both meet the same load.
            std::vector<double> floorTimes;
            const SortAndShow step = medianRun<SortAndShow>(
                [&] {
                    if (plain.seconds < 0.05)
                        floorTimes.push_back(seconds(plain.run));
                    model->sort(-1);
                    model->fetchAll();
                    model->waitForFooters();
                    SortAndShow run;
                    run.first = seconds([&] { model->sort(sort.column, sort.order); });
                    run.apart = seconds([&] {
                        model->fetchAll();
                        model->waitForFooters(); // so the sums do not share the cores with the page
                    });
                    run.first += seconds([&] { scrollTo(0); });
                    run.page = seconds([&] { scrollTo(target); });
                    pagedByIndex = model->pagedByIndex();
                    return run;
                },
                total);
            std::sort(floorTimes.begin(), floorTimes.end());
            const double floor = floorTimes.empty() ? plain.seconds : floorTimes.at(floorTimes.size() / 2);
            reportTime(out, u"sort by %1, then row %2"_s.arg(QString::fromUtf16(sort.what)).arg(target), total(step),
                u"%1, %2x the plain query for that page (%3); first page %4, that page %5; %6 and sums %7 s apart"_s
                    .arg(milliseconds(total(step)))
                    .arg(total(step) / floor, 0, 'f', 2)
                    .arg(milliseconds(floor), milliseconds(step.first), milliseconds(step.page),
                        pagedByIndex ? u"counted"_s : u"keys read"_s)
                    .arg(step.apart, 0, 'f', 3));
        }
        // Further pages, one per step: by their keys, or along the index from the nearest page read.
        std::vector<double> pageTimes;
        for (int page = 0; page < 50; ++page) {
            const qint64 pages = std::max<qint64>((rows - 40) / GridModel::PageSize, 1);
            const int row = int((qint64(page) * 7919) % pages * GridModel::PageSize);
            pageTimes.push_back(seconds([&] { scrollTo(row); }));
        }
        std::sort(pageTimes.begin(), pageTimes.end());
        reportTime(out, u"  slowest of 50 further pages"_s, pageTimes.back(),
            u"median %1 s"_s.arg(pageTimes.at(pageTimes.size() / 2), 0, 'f', 3));
        const QVariant lastKey = db.scalarInt(u"SELECT MAX(BalanceID) FROM Balance"_s);
        time = seconds([&] { model->rowOfKey(lastKey); });
        reportTime(out, u"  selectKey of the last key"_s, time, u"row %1"_s.arg(model->rowOfKey(lastKey)));
    }
    model->sort(-1);

    time = seconds([&] {
        model->setFilter(ListFilter::containing({ u"Title"_s, u"CardName"_s }, u"超市"_s));
        model->waitForFooters();
    });
    reportTime(out, u"search '超市', first page and sums"_s, time, model->footerText(5));
    {
        // The search tests columns the date index does not hold.
        const QString pattern = likeContainsPattern(u"超市"_s);
        const double floor = floorQuery(db, u" WHERE b.Title LIKE ? ESCAPE '\\' OR c.CardName LIKE ? ESCAPE '\\'"_s,
            { pattern, pattern }, u"b.BalanceDate DESC, b.BalanceID DESC"_s, 20'000).seconds;
        const double first = seconds([&] { model->sort(1, Qt::DescendingOrder); });
        const double counted = seconds([&] { model->fetchAll(); });
        time = first + seconds([&] { scrollTo(20'000); });
        reportTime(out, u"  then sort by date, descending, and row 20000"_s, time,
            u"%1x the plain query for that page (%2 s); counted %3 s apart"_s.arg(time / floor, 0, 'f', 2)
                .arg(floor, 0, 'f', 3)
                .arg(counted, 0, 'f', 3));
        model->sort(-1);
    }
    time = seconds([&] { model->setFilter(ListFilter::containing({ u"Title"_s }, u"50%\"X"_s)); });
    reportTime(out, u"search a text no row holds"_s, time, u"%1 rows"_s.arg(model->rowCount()));
    model->setFilter({});
    const QVariant lastKey = db.scalarInt(u"SELECT MAX(BalanceID) FROM Balance"_s);
    time = seconds([&] { model->rowOfKey(lastKey); });
    reportTime(out, u"selectKey of the last key, nothing read past the first page"_s, time,
        u"row %1"_s.arg(model->rowOfKey(lastKey)));

    {
        // The real grid in a window: what a header click and Ctrl+End cost the event loop.
        DataGrid grid(db, registerGrid());
        grid.resize(1000, 700);
        grid.show();
        QHeaderView *header = grid.view()->horizontalHeader();
        const auto settled = [&] { return !grid.model()->isSorting() && grid.notice().isEmpty(); };
        const auto atLastRow = [&] {
            return settled() && grid.model()->rowsCounted() && grid.currentRow() == grid.model()->rowCount() - 1;
        };
        const auto pressCtrlEnd = [&] {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
            QCoreApplication::sendEvent(grid.view(), &press);
        };
        const struct
        {
            int column;
            Qt::SortOrder order;
            const char16_t *what;
        } clicks[] = { { 5, Qt::AscendingOrder, u"金额 (amount)" }, { 1, Qt::DescendingOrder, u"日期 (date)" },
            { 2, Qt::AscendingOrder, u"帐户名称 (card name, pinyin)" } };
        for (const auto &click : clicks) {
            double until = 0;
            double pause = longestPause([&] { header->setSortIndicator(click.column, click.order); }, settled, &until);
            reportTime(out, u"window: click the %1 header, longest pause"_s.arg(QString::fromUtf16(click.what)), pause,
                u"sorted after %1 s"_s.arg(until, 0, 'f', 3));
            pause = longestPause(pressCtrlEnd, atLastRow, &until);
            reportTime(out, u"  then Ctrl+End, longest pause"_s, pause,
                u"row %1 of %2 after %3 s"_s.arg(grid.currentRow() + 1).arg(grid.model()->rowCount()).arg(until, 0, 'f', 3));
        }
    }

    // Scrolling through the whole list page by page keeps only the cached pages. The floor queries
    // above held their rows; the peak is counted from here on.
    if (QFile clear(u"/proc/self/clear_refs"_s); clear.open(QIODevice::WriteOnly))
        clear.write("5");
    model->sort(5, Qt::AscendingOrder);
    model->fetchAll();
    model->rowOfKey(lastKey);
    for (int row = 0; row < model->rowCount(); row += GridModel::PageSize)
        model->data(model->index(row, 2));
    QFile status(u"/proc/self/status"_s);
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM") || line.startsWith("VmRSS"))
                out << QString::fromLatin1(line.simplified()) << (line.startsWith("VmRSS") ? " (after scrolling every page)" : " (peak)") << '\n';
        }
    }
    return 0;
}
