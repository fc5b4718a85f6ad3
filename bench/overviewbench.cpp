// Measures the card overview on many cards with years of statements.
// Usage: overview_bench [--cards N] [--years N] [--folder DIR]

#include "benchsupport.h"
#include "ledger/billperiod.h"
#include "overview/cardoverview.h"
#include "overview/overviewwindow.h"
#include "shell/appcontext.h"
#include "store/clock.h"

#include <QApplication>
#include <QTextStream>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// With the default of 10 years, cards are sent on 2015-01-01 and statements run from January 2015
// to December 2024, the month the clock is later set in.
constexpr int LastYear = 2024;

// Cards on every kind of statement and payment day, each with one statement a month up to December
// of the last year, the last one built in advance of its statement date for some.
void generate(Database &db, int cards, int years)
{
    // All card and statement inserts go through this one transaction, committed together at the
    // end.
    Transaction transaction(db);
    Statement card = db.prepare(u"INSERT INTO CreditCardInfo (CardName, CardNo, Owner, BankName, MoneyType1, SendDate,"
                                " Overdraft, StatementDay, IsMonthEnd, PayDay, IsLogout, Balance, ThisYearTimes, Integral)"
                                " VALUES (?, ?, ?, ?, 1, ?, 50000, ?, ?, ?, ?, ?, ?, ?)"_s);
    Statement bill = db.prepare(u"INSERT INTO BillInfo (CardID, BillYear, BillMonth, StartDate, EndDate, BillDate, PayDate,"
                                " Money1, LastArreras, Retain, IsPub, IsPay) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0, ?, 1, 0)"_s);
    const int payDays[] = {0, 5, 10, 20, 25, 120, 125};
    const QStringList owners = {u"张三"_s, u"李四"_s, u"王芳"_s, u"赵强"_s, u"陈静"_s};
    const QStringList banks = {u"招商银行"_s, u"中国银行"_s, u"中国工商银行"_s, u"交通银行"_s, u"中信银行"_s, u"广发银行"_s};
    quint32 seed = 4242;
    // A fixed-seed linear congruential generator whose quint32 arithmetic wraps modulo 2^32, so
    // the same arguments give the same balances and amounts on every run.
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int i = 0; i < cards; ++i) {
        // Every tenth card (i = 9, 19, …) is a month-end card with statement day 0; the others get
        // days 2 to 28, e.g. i = 30 gives 2 + 3 = 5.
        const bool monthEnd = i % 10 == 9;
        const int statementDay = monthEnd ? 0 : 2 + i % 27;
        // Card i takes pay day payDays[i % 7], so pay days and statement days combine differently
        // across cards.
        const auto terms = BillPeriods::CardTerms::fromColumns(statementDay, monthEnd, payDays[i % 7]);
        card.reset();
        // The card number pads i + 1 to 12 digits, e.g. i = 0 gives "6222000000000001"; IsLogout
        // is 1 for every fiftieth card (i % 50 == 49).
        card.bindAll(u"卡%1"_s.arg(i + 1), u"6222%1"_s.arg(i + 1, 12, 10, QChar(u'0')), owners.at(i % owners.size()),
                     banks.at(i % banks.size()), QDate(LastYear - years + 1, 1, 1), statementDay, int(monthEnd),
                     payDays[i % 7], int(i % 50 == 49), Money::fromYuan(qint64(next() % 50000)), qint64(next() % 200),
                     qint64(next() % 100000));
        card.run();
        const qint64 cardId = db.lastInsertId();
        for (int month = 0; month < years * 12; ++month) {
            // Month 13 with 10 years gives year 2015 + 1 = 2016, month 13 % 12 + 1 = 2.
            const BillMonth billMonth{LastYear - years + 1 + month / 12, month % 12 + 1};
            const BillPeriods::BillPeriod period = BillPeriods::billPeriod(terms, billMonth);
            const Money owed = Money::fromYuan(qint64(next() % 20000));
            bill.reset();
            // The same owed amount is bound to both Money1 and Retain.
            bill.bindAll(cardId, billMonth.year, billMonth.month, period.startDate, period.endDate, period.billDate,
                         period.payDate, owed, owed);
            bill.run();
        }
    }
    transaction.commit();
}

// Takes the times by value, so sorting leaves the caller's vector untouched; for the 9 or 5 runs
// used here it picks index 4 or 2, and at() would throw on an empty vector.
double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}

} // namespace

int main(int argc, char *argv[])
{
    // Set before QApplication exists so it takes effect; a platform the caller already chose is
    // kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    int cards = 200;
    int years = 10;
    QString folder;
    const QStringList arguments = app.arguments().mid(1);
    // Arguments are read in name/value pairs: a trailing name without a value is ignored, unknown
    // names skip their value, and counts below 1 or non-numeric (toInt gives 0) become 1.
    for (qsizetype i = 0; i + 1 < arguments.size(); i += 2) {
        if (arguments.at(i) == u"--cards")
            cards = std::max(arguments.at(i + 1).toInt(), 1);
        else if (arguments.at(i) == u"--years")
            years = std::max(arguments.at(i + 1).toInt(), 1);
        else if (arguments.at(i) == u"--folder")
            folder = arguments.at(i + 1);
    }

    BenchDatabase bench(folder);
    if (!bench.isOpen()) {
        out << bench.failure() << '\n';
        return 1;
    }
    // Mid-December: some cards have issued their December statement, others not yet.
    Clock::setToday(QDate(LastYear, 12, 14));
    const double generated = seconds([&] { generate(bench.db(), cards, years); });
    reportTime(out, u"generate %1 cards, %2 statements"_s.arg(cards).arg(cards * years * 12), generated);

    CardOverview overview(bench.db());
    QList<CardOverviewRow> rows;
    // Each step is timed first and described after, as arguments are evaluated in no fixed order.
    double time = seconds([&] { rows = overview.rows(Clock::today(), 7); });
    // The first read is reported on its own, apart from the nine repeats whose median follows.
    reportTime(out, u"overview figures, first read"_s, time, u"%1 open cards"_s.arg(rows.size()));
    std::vector<double> times;
    for (int run = 0; run < 9; ++run)
        times.push_back(seconds([&] { rows = overview.rows(Clock::today(), 7); }));
    reportTime(out, u"overview figures, median of 9"_s, median(times));
    int ranked = 0;
    // The totals are computed only to be timed; their result is discarded.
    time = seconds([&] {
        ranked = int(CardOverview::bestCards(rows).size());
        CardOverview::totals(rows);
    });
    reportTime(out, u"best cards and totals"_s, time, u"%1 ranked"_s.arg(ranked));

    // The window on the same file, as the program opens it.
    AppContext context(AppPaths::forFolder(app.applicationDirPath(), app.applicationDirPath()));
    // The window reads through its own connection on the file the bench just generated.
    if (const auto result = context.data.ConnectDatabase(bench.db().path()); !result.connected) {
        out << result.message << ' ' << result.detail << '\n';
        return 1;
    }
    std::unique_ptr<OverviewWindow> window;
    times.clear();
    for (int run = 0; run < 5; ++run)
        times.push_back(seconds([&] { window = std::make_unique<OverviewWindow>(context); }));
    reportTime(out, u"open the overview window, median of 5"_s, median(times));
    window->resize(1280, 800);
    window->show();
    // Handles the pending show and layout events so they are not counted in the first timed
    // reload.
    QCoreApplication::processEvents();
    times.clear();
    for (int run = 0; run < 9; ++run)
        times.push_back(seconds([&] { window->reload(); }));
    reportTime(out, u"refresh the open window, median of 9"_s, median(times));
    window->setTilesShown(true);
    times.clear();
    for (int run = 0; run < 5; ++run) {
        times.push_back(seconds([&] {
            window->reload();
            // repaint() paints at once rather than scheduling it, so the tiles' painting falls
            // inside the timed span.
            window->repaint();
        }));
    }
    reportTime(out, u"refresh and paint the tiles, median of 5"_s, median(times));
    window->setTilesShown(false);
    return 0;
}
