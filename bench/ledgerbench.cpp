// Measures the ledger engine on a synthetic database: many cards, years of transactions and plans.
// With --server URI (a database the bench may empty) the same rows are copied there, and the build
// and the cascade are timed on the server too, beside the file's.
// Usage: ledger_bench [--cards N] [--years N] [--per-month N] [--plans N] [--folder DIR] [--server URI]

#include "benchsupport.h"
#include "ledger/billperiod.h"
#include "ledger/ledger.h"
#include "store/clock.h"
#include "store/dates.h"

#include <QCoreApplication>
#include <QTextStream>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The engine's own periods of the listed statements, for the floor to sum.
void storePeriods(Database &db, const QList<PendingBill> &pending)
{
    // The temporary table lasts as long as this connection. floorRun joins it, so the floor sums
    // over exactly the periods listed here.
    db.exec(u"CREATE TEMP TABLE Periods (CardID INTEGER, BillYear INTEGER, BillMonth INTEGER, StartDate TEXT, BillDate TEXT)"_s);
    Transaction transaction(db);
    Statement terms = db.prepare(u"SELECT StatementDay, IsMonthEnd, PayDay FROM CreditCardInfo WHERE CardID = ?"_s);
    Statement insert = db.prepare(u"INSERT INTO Periods VALUES (?, ?, ?, ?, ?)"_s);
    for (const PendingBill &bill : pending) {
        terms.reset();
        terms.bindAll(bill.cardId);
        // Each bill's card terms are read one card at a time and turned into its period by
        // BillPeriods::billPeriod.
        terms.step();
        const BillPeriods::BillPeriod period = BillPeriods::billPeriod(
                BillPeriods::CardTerms::fromColumns(terms.toInt(0), terms.toInt(1), terms.toInt(2)),
                {bill.billYear, bill.billMonth});
        insert.reset();
        // Both dates are stored as text in Dates::DateFormat, which floorRun compares with
        // BalanceDate.
        insert.bindAll(bill.cardId, bill.billYear, bill.billMonth, period.startDate.toString(Dates::DateFormat),
                       period.billDate.toString(Dates::DateFormat));
        insert.run();
    }
    transaction.commit();
}

// The tight floor: each of the engine's periods summed through the (CardID, BalanceDate, ...) index
// and inserted as a statement, in one SQL statement.
qint64 floorRun(Database &db)
{
    Transaction transaction(db);
    // Only transactions whose money type (null counts as 0) is one of the card's two types are
    // summed. Each amount is rounded to integer ten-thousandths before summing, then divided back,
    // so the total carries no float drift. The range runs from StartDate up to but not including
    // BillDate. The left join keeps empty periods, where COUNT(b.CardID) gives 0 and COALESCE
    // gives a zero sum.
    db.exec(u"INSERT INTO BillInfo (CardID, BillYear, BillMonth, Money1, Money2, Times)"
            " SELECT p.CardID, p.BillYear, p.BillMonth, COALESCE(SUM(CASE WHEN COALESCE(b.MoneyType, 0) IN (c.MoneyType1,"
            " c.MoneyType2) THEN CAST(round(b.Money * 10000) AS INTEGER) ELSE 0 END), 0) / 10000.0, 0, COUNT(b.CardID)"
            " FROM Periods p JOIN CreditCardInfo c ON c.CardID = p.CardID LEFT JOIN Balance b ON b.CardID = p.CardID"
            " AND b.BalanceDate >= p.StartDate AND b.BalanceDate < p.BillDate GROUP BY p.CardID, p.BillYear, p.BillMonth"_s);
    const qint64 rows = db.changes();
    transaction.commit();
    return rows;
}

// The old baseline, one SQL pass: every card's period sums grouped by card and statement month
// (four strftime calls per row, then a sort of every row), inserted as statements.
qint64 baseline(Database &db, const BenchShape &shape)
{
    Transaction transaction(db);
    // The day number of the last day of the row's own month, e.g. 29 for any date in February
    // 2024.
    const QString lastDay = u"CAST(strftime('%d', b.BalanceDate, 'start of month', '+1 month', '-1 day') AS INTEGER)"_s;
    // k is year * 12 + month - 1, plus one when the day is on or after the statement day, which is
    // capped at the month's last day. Month-end cards and statement days of 0 or less use the last
    // day. E.g. statement day 15 and 20 March 2020 give 24240 + 2 + 1 = 24243, so year 2020, month
    // 4; 10 March gives 24242, month 3. Every row is grouped before HAVING drops keys outside the
    // range.
    Statement insert = db.prepare(
            u"INSERT INTO BillInfo (CardID, BillYear, BillMonth, Money1, Money2, Times)"
            " SELECT CardID, k / 12, k % 12 + 1, SUM(CASE WHEN COALESCE(MoneyType, 0) IN (C1, C2) THEN units ELSE 0 END)"
            " / 10000.0, 0, COUNT(*) FROM ("
            "  SELECT b.CardID, b.MoneyType, c.MoneyType1 AS C1, c.MoneyType2 AS C2,"
            "   CAST(round(COALESCE(b.Money, 0) * 10000) AS INTEGER) AS units,"
            "   CAST(strftime('%Y', b.BalanceDate) AS INTEGER) * 12 + CAST(strftime('%m', b.BalanceDate) AS INTEGER) - 1"
            "   + (CAST(strftime('%d', b.BalanceDate) AS INTEGER) >= CASE WHEN c.IsMonthEnd <> 0 OR c.StatementDay <= 0"
            "      THEN "_s + lastDay + u" ELSE min(c.StatementDay, "_s + lastDay + u") END) AS k"
            "  FROM Balance b JOIN CreditCardInfo c ON c.CardID = b.CardID)"
            " GROUP BY CardID, k HAVING k BETWEEN ? AND ?"_s);
    // Keys run from January of the first year to December 2024.
    insert.bindAll(benchFirstYear(shape) * 12, 2024 * 12 + 11);
    insert.run();
    const qint64 rows = db.changes();
    transaction.commit();
    return rows;
}

// Months without a statement between an open card's first statement and its last, over all cards.
qint64 missingMonths(Database &db)
{
    // Gaps are counted per open card as the span from first to last statement month minus its
    // distinct months. E.g. January, February and April give a span of 4 with 3 months, so 1
    // missing. No statements at all gives 0.
    return db.scalarInt(u"SELECT COALESCE(SUM(span - months), 0) FROM ("
                        " SELECT MAX(BillYear * 12 + BillMonth) - MIN(BillYear * 12 + BillMonth) + 1 AS span,"
                        "  COUNT(DISTINCT BillYear * 12 + BillMonth) AS months"
                        " FROM BillInfo b JOIN CreditCardInfo c ON c.CardID = b.CardID"
                        " WHERE COALESCE(c.IsLogout, 0) = 0 GROUP BY b.CardID)"_s);
}

// What every statement adds up to, to tell two databases' statements apart.
QString statementTotals(Database &db)
{
    const Dialect &dialect = db.dialect();
    // The sums go through the dialect's exactSum, so the file and the server total the same way,
    // and the results are read as Money units.
    Statement totals = db.prepare(u"SELECT COUNT(*), SUM(Times), "_s + dialect.exactSum(u"Money1"_s) + u", "_s
                                  + dialect.exactSum(u"Money2"_s) + u", "_s + dialect.exactSum(u"Retain"_s)
                                  + u" FROM BillInfo"_s);
    totals.step();
    // Sums print with four decimals, and two databases match only when the whole text is
    // identical.
    return u"%1 statements, %2 transactions, sums %3 / %4 / %5"_s.arg(totals.toInt(0))
            .arg(totals.toInt(1))
            .arg(Money::fromUnits(totals.toInt(2)).toString(4), Money::fromUnits(totals.toInt(3)).toString(4),
                 Money::fromUnits(totals.toInt(4)).toString(4));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    BenchShape shape;
    QString folder;
    readBenchShape(app.arguments().mid(1), shape, folder);

    // Without reuse the bench always starts from a new file.
    BenchDatabase bench(folder);
    if (!bench.isOpen()) {
        out << bench.failure() << '\n';
        return 1;
    }
    Database &db = bench.db();
    // With benchFirstYear at 2025 - years, today's date puts the data's last month at December
    // 2024.
    Clock::setToday(QDate(2024, 12, 1));
    Ledger ledger(db);

    // Computed in 64 bits; the defaults give 200 * 10 * 12 * 30 = 720,000.
    const qint64 transactions = qint64(shape.cards) * shape.years * 12 * shape.perMonth;
    out << "cards " << shape.cards << ", years " << shape.years << ", transactions " << transactions << ", plans "
        << shape.plans << "\n";
    out.flush();
    const auto report = [&](const char *what, double time, const QString &note = {}) {
        reportTime(out, QString::fromLatin1(what), time, note);
    };

    report("generate database", seconds([&] { generateBenchData(db, shape); }));

    std::unique_ptr<BenchServer> server;
    if (const QString uri = readServerUri(app.arguments()); !uri.isEmpty()) {
        // The copy is made right after generation, so the server holds the same rows as the file
        // and no statements.
        report("copy the database to the server", seconds([&] { server = std::make_unique<BenchServer>(uri, db); }));
        if (!server->isOpen()) {
            out << server->failure() << '\n';
            return 1;
        }
    }

    QList<PendingBill> pending;
    // Every build round below reuses this list; the scan is not repeated between rounds.
    double time = seconds([&] { pending = ledger.scanPendingBills(); });
    report("pending scan, nothing built", time, u"%1 statements"_s.arg(pending.size()));
    // Stored after the timed scan, so its cost counts in no time.
    storePeriods(db, pending);

    const auto forget = [](Database &on) {
        // Deleting every statement and zeroing every card's LastBillTime returns a database to its
        // state before any build.
        on.exec(u"DELETE FROM BillInfo; UPDATE CreditCardInfo SET LastBillTime = 0"_s);
    };
    QList<PendingBill> serverPending;
    std::unique_ptr<Ledger> serverLedger;
    if (server) {
        serverLedger = std::make_unique<Ledger>(server->db());
        time = seconds([&] { serverPending = serverLedger->scanPendingBills(); });
        report("server: pending scan, nothing built", time, u"%1 statements"_s.arg(serverPending.size()));
    }
    // Floor, old baseline and engine in turn, three times (the server's build after the file's); the
    // medians are compared.
    QList<double> floorTimes;
    QList<double> baselineTimes;
    QList<double> buildTimes;
    QList<double> serverBuildTimes;
    qint64 baselineRows = 0;
    // Each round runs the floor, the baseline and the engine, each from no statements. After
    // rounds 0 and 1 both databases are cleared. After the last round the engine's statements
    // stay, for the checks and steps that follow.
    for (int round = 0; round < 3; ++round) {
        floorTimes << seconds([&] { floorRun(db); });
        if (round == 0) // kept to check the engine's statements against the plain SQL sums
            db.exec(u"CREATE TEMP TABLE Expected AS SELECT CardID, BillYear, BillMonth, Money1, Times FROM BillInfo"_s);
        forget(db);
        baselineTimes << seconds([&] { baselineRows = baseline(db, shape); });
        forget(db);
        buildTimes << seconds([&] { ledger.buildPendingBills(pending); });
        if (server)
            serverBuildTimes << seconds([&] { serverLedger->buildPendingBills(serverPending); });
        if (round < 2) {
            forget(db);
            if (server)
                forget(server->db());
        }
    }
    // The list is taken by value so sorting leaves the caller's alone; index 1 of three is the
    // median.
    const auto median = [](QList<double> times) {
        std::sort(times.begin(), times.end());
        return times.at(1);
    };
    const double floorTime = median(floorTimes);
    const double baselineTime = median(baselineTimes);
    const double buildTime = median(buildTimes);
    report("floor: the engine's periods summed, one SQL", floorTime, u"median of 3"_s);
    report("old baseline: GROUP BY card, strftime month", baselineTime, u"median of 3, %1 rows"_s.arg(baselineRows));
    report("build every listed statement", buildTime,
           u"median of 3; %1x the floor, %2x the old baseline"_s.arg(buildTime / floorTime, 0, 'f', 2)
                   .arg(buildTime / baselineTime, 0, 'f', 2));

    const qint64 expectedRows = db.scalarInt(u"SELECT COUNT(*) FROM Expected"_s);
    // A statement agrees when an engine statement for the same card and month has the same count
    // and the same Money1 to the cent.
    const qint64 matching = db.scalarInt(
            u"SELECT COUNT(*) FROM Expected e JOIN BillInfo b ON b.CardID = e.CardID AND b.BillYear = e.BillYear"
            " AND b.BillMonth = e.BillMonth AND b.Times = e.Times AND round(b.Money1 * 100) = round(e.Money1 * 100)"_s);
    out << "statements agreeing with the SQL sums: " << matching << " of " << expectedRows << '\n';
    if (server) {
        const double serverBuildTime = median(serverBuildTimes);
        report("server: build every listed statement", serverBuildTime,
               u"median of 3; %1x the file's build"_s.arg(serverBuildTime / buildTime, 0, 'f', 2));
        const QString fileTotals = statementTotals(db);
        const QString serverTotals = statementTotals(server->db());
        out << "file:   " << fileTotals << "\nserver: " << serverTotals << '\n'
            << (fileTotals == serverTotals ? "the server's statements equal the file's\n"
                                           : "the server's statements DIFFER from the file's\n");
        // Differing totals end the bench with exit code 1, before the cascade and plan steps.
        if (fileTotals != serverTotals)
            return 1;
    }

    // After the last round every listed statement is built, so this times a scan that finds the
    // backlog already done.
    time = seconds([&] { pending = ledger.scanPendingBills(); });
    report("pending scan, all built", time, u"%1 statements"_s.arg(pending.size()));

    // Card 1's statement for January of the first year is rebuilt five times. The note counts how
    // many statements card 1 has.
    const double cascade = medianSeconds([&] { ledger.CreateBill(1, benchFirstYear(shape), 1); });
    report("CreateBill on the oldest statement (cascade)", cascade,
           u"median of 5, %1 statements"_s.arg(db.scalarInt(u"SELECT COUNT(*) FROM BillInfo WHERE CardID = 1"_s)));
    if (server) {
        const double serverCascade = medianSeconds([&] { serverLedger->CreateBill(1, benchFirstYear(shape), 1); });
        report("server: CreateBill on the oldest statement", serverCascade,
               u"median of 5; %1x the file's"_s.arg(serverCascade / cascade, 0, 'f', 2));
    }

    // Postings are counted as Balance rows with OperType 101, the same rows the reset below
    // deletes.
    time = seconds([&] { ledger.PostInstallments(); });
    report("PostInstallments catching up every plan", time,
           u"%1 postings"_s.arg(db.scalarInt(u"SELECT COUNT(*) FROM Balance WHERE OperType = 101"_s)));
    out << "months without statement after the build: " << missingMonths(db) << '\n';

    // The start-up order on a file whose statements were never built: the plans post first and
    // build the statements of their months, then the run builds what is still missing.
    db.exec(u"DELETE FROM BillInfo; DELETE FROM Balance WHERE OperType = 101; UPDATE CreditCardInfo SET LastBillTime = 0;"
            " UPDATE InstallmentPlan SET LastDate = NULL"_s);
    // The reset clears statements, postings, LastBillTime and each plan's LastDate, so plans post
    // again from their start. Posting runs before the scan, as the start-up order requires.
    time = seconds([&] {
        ledger.PostInstallments();
        pending = ledger.scanPendingBills();
        ledger.buildPendingBills(pending);
    });
    report("start-up run from nothing: plans, then the missing statements", time,
           u"%1 statements listed"_s.arg(pending.size()));
    // Both checks run on the database the start-up run left.
    const qint64 missing = missingMonths(db);
    const qint64 unlisted = ledger.scanPendingBills().size();
    out << "months without statement after the start-up run: " << missing << ", still pending: " << unlisted << '\n';
    // Exit code 0 only when no open card has a gap and the scan lists nothing more.
    return missing == 0 && unlisted == 0 ? 0 : 1;
}
