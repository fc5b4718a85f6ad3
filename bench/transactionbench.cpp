// Times the transaction register and the transaction service on a long register: the first page of
// the register's presets and filters, its footer sums, saving a transaction whose statement cascade
// runs through ten years, and backdating one ten years on a card that has only this month's statement.
// With --server URI (a database the bench may empty) the rows are copied there and timed there too.
// Usage: transaction_bench [--rows N] [--folder DIR] [--server URI]

#include "benchsupport.h"
#include "ledger/ledger.h"
#include "store/clock.h"
#include "transactions/transactionregister.h"
#include "transactions/transactionrules.h"
#include "transactions/transactions.h"
#include "widgets/gridmodel.h"

#include <QApplication>
#include <QTextStream>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The SQL in generate writes 200 out itself (the CTE bound and 1 + i % 200), so this constant only
// labels the report; a different card count needs all three changed together.
constexpr int Cards = 200;

// `rows` transactions over 200 cards from 2015 to 2024, every tenth through one of three terminals.
void generate(Database &db, qint64 rows)
{
    // Every insert below runs inside this one transaction and is committed at the end, so the
    // whole register is written in a single commit.
    Transaction transaction(db);
    // The generated rows point at PosID 1 to 3, so these three terminals are expected to take
    // those IDs in an empty PosInfo.
    db.exec(u"INSERT INTO PosInfo (PosName, Rate, TopCost) VALUES ('超市POS', 0.0038, 0), ('批发POS', 0.0078, 26),"
            " ('餐饮POS', 0.0125, 0)"_s);
    // Makes 200 cards from a recursive count. StatementDay is 1 + i % 28, so it stays within 1 to
    // 28: card 27 bills on day 28, card 28 on day 1. The card number is '6225' followed by i
    // padded to twelve digits.
    db.exec(u"INSERT INTO CreditCardInfo (CardName, CardNo, Owner, BankName, MoneyType1, MoneyType2, StatementDay,"
            " IsMonthEnd, PayDay, IsLogout, Overdraft, StartIntegral)"
            " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200)"
            " SELECT '信用卡' || i, '6225' || printf('%012d', i), '持卡人' || (i % 41), '招商银行', 1, 0, 1 + i % 28,"
            " 0, 5, 0, 50000, 0 FROM n"_s);
    // The four placeholders are the row count: the first bounds the CTE and the other three
    // divide, spreading i from 1 to rows evenly over 5,256,000 minutes (3650 days) from
    // 2015-01-01. Card is 1 + i % 200, so every card gets rows/200 rows. The amount is (i * 7919 %
    // 500000) / 100, which runs from 0.00 to 4999.99. Only rows with i % 10 = 0 get a terminal, a
    // rate and a fee.
    Statement insert = db.prepare(
        u"INSERT INTO Balance (CardID, Type, BalanceDate, RecordDate, AddDate, BalanceTypeID, Money, MoneyType,"
        " Owner, PosID, Rate, TotalRate, IntegralTimes, Integral, Title)"
        " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?)"
        " SELECT 1 + i % 200, 2, datetime('2015-01-01', '+' || (i * 5256000 / ?) || ' minutes'),"
        " date('2015-01-01', '+' || (i * 3650 / ?) || ' days'), date('2015-01-01', '+' || (i * 3650 / ?) || ' days'),"
        " 1 + i % 19, round((i * 7919 % 500000) / 100.0, 2), 1, '刷卡人' || (i % 13),"
        " CASE WHEN i % 10 = 0 THEN 1 + i % 3 END, CASE WHEN i % 10 = 0 THEN 0.0078 END,"
        " CASE WHEN i % 10 = 0 THEN round((i * 7919 % 500000) / 100.0 * 0.0078, 2) END, 1,"
        " CAST(round((i * 7919 % 500000) / 100.0) AS INTEGER),"
        " CASE i % 4 WHEN 0 THEN '超市购物' WHEN 1 THEN '加油' WHEN 2 THEN '餐饮' ELSE '网购 50%返现' END FROM n"_s);
    // These are bound in placeholder order. With 1,000,000 rows, i = 500,000 gives 2,628,000
    // minutes and 1825 days after 2015-01-01.
    insert.bindAll(rows, rows, rows, rows);
    insert.run();
    transaction.commit();
}

// SQLite's plan for a list query wrapped as the list reads it, one line per step.
QString queryPlan(Database &db, const ListQuery &query, const QString &outer)
{
    // The list's select replaces %1 in `outer`, and its parameters are bound from index 1 in
    // order. The wrapper must therefore add no placeholders of its own.
    Statement plan = db.prepare(u"EXPLAIN QUERY PLAN "_s + outer.arg(query.select));
    for (int index = 0; index < query.parameters.size(); ++index)
        plan.bind(index + 1, query.parameters.at(index));
    QStringList steps;
    while (plan.step())
        steps << plan.toText(3);
    return steps.join(u"; "_s);
}

// The register's first pages and sums, then saving with cascades, on one database; every line
// begins with `where`.
void timeRegisterAndSaving(Database &db, QTextStream &out, QObject *parent, const QString &where)
{
    const auto report = [&](const QString &what, double time, const QString &note = {}) {
        reportTime(out, where + what, time, note);
    };
    // The register as it opens, on this month; the sums are read after the first page.
    GridDefinition definition = TransactionRegister::gridDefinition();
    GridModel *model = nullptr;
    // Constructing the model is what loads the first page and the sums, so the timed span covers
    // the register as it opens.
    double time = seconds([&] { model = new GridModel(db, definition, parent); });
    report(u"register opens on this month: first page and sums"_s, time, u"%1 rows shown"_s.arg(model->rowCount()));
    // Footers stay off here so that each later setQuery times only the first page.
    model->setFootersEnabled(false);

    const auto step = [&](const QString &what, const ListQuery &query) {
        model->setFootersEnabled(false);
        // This times only the first page, because footers were switched off just above.
        const double first = seconds([&] { model->setQuery(query, {}); });
        report(what + u": first page"_s, first, u"%1 rows shown"_s.arg(model->rowCount()));
        // Enabling the footers and then waiting for them puts the whole sum computation inside
        // this timed span.
        const double sums = seconds([&] {
            model->setFootersEnabled(true);
            model->waitForFooters();
        });
        report(u"  then the footer sums"_s, sums, u"消费金额 "_s + model->footerText(model->columnOf(u"Money"_s)));
    };
    // main pins the clock at 2024-12-20, so this range and the year's lie inside the generated
    // dates.
    const auto [monthFrom, monthTo] = DatePresets::range(DatePreset::ThisMonth, Clock::today());
    step(u"显示本月所有记录"_s, Transactions::registerQuery({ .from = monthFrom, .to = monthTo }));
    step(u"显示所有记录"_s, Transactions::registerQuery({}));
    step(u"one card, all dates"_s, Transactions::registerQuery({ .cardId = 77 }));
    step(u"one card, this year"_s,
        Transactions::registerQuery({ .cardId = 77, .from = QDate(2024, 1, 1), .to = QDate(2024, 12, 31) }));
    step(u"description '超市'"_s, Transactions::registerQuery({ .title = u"超市"_s }));
    // No row holds this title, so the empty answer is reached only after the filter has examined
    // the register. The plans below show how SQLite does that.
    const ListQuery missing = Transactions::registerQuery({ .title = u"无此描述"_s });
    step(u"description no row holds"_s, missing);
    // EXPLAIN QUERY PLAN is SQLite syntax, so plans are printed only for the local database.
    if (!db.isServer()) {
        out << "  plan of its first page: "
            << queryPlan(db, missing, u"SELECT BalanceID FROM (%1) ORDER BY BalanceID LIMIT 256"_s) << '\n'
            << "  plan of its sums: " << queryPlan(db, missing, u"SELECT SUM(Money) FROM (%1)"_s) << '\n'
            << "  plan sorted by amount: "
            << queryPlan(db, missing, u"SELECT BalanceID FROM (%1 LIMIT -1) ORDER BY Money, BalanceID LIMIT 256"_s)
            << '\n';
    }
    const auto [yearFrom, yearTo] = DatePresets::range(DatePreset::ThisYear, Clock::today());
    step(u"显示本年所有记录"_s, Transactions::registerQuery({ .from = yearFrom, .to = yearTo }));
    // Because 7919 shares no factor with 500000, amounts are spread evenly. Only 999 of every
    // 500,000 values exceed 4990, roughly 0.2% of rows.
    step(u"advanced: amount above 4990"_s, Transactions::advancedQuery({ .moneyAbove = Money::fromYuan(4990) }));

    // The register lists by transaction date; the entry order is a click away. Opening, it finds
    // today's row, which reads the list's keys.
    Ledger ledger(db);
    Transactions transactions(db, ledger);
    const ListQuery month = Transactions::registerQuery({ .from = monthFrom, .to = monthTo });
    const ListQuery all = Transactions::registerQuery({});
    for (const auto &[what, query] : { std::pair { u"显示本月所有记录"_s, month }, std::pair { u"显示所有记录"_s, all } }) {
        // An empty sort gives the entry order; the date order is set back before today's row is
        // looked up.
        model->setSort({});
        step(what + u" in entry order"_s, query);
        model->setSort(Transactions::DateOrder);
        model->setQuery(query, {});
        // lastRowUpTo yields the key of the last row up to today. rowOfKey then finds that key's
        // position, which is the step being timed.
        time = seconds([&] { model->rowOfKey(transactions.lastRowUpTo(query, Clock::today())); });
        report(what + u": today's row found"_s, time);
    }
    const QString byDate = u"SELECT BalanceID FROM (%1) ORDER BY BalanceDate, BalanceID LIMIT 256"_s;
    if (!db.isServer()) {
        out << "  plan of the first page by date: " << queryPlan(db, all, byDate) << '\n'
            << "  plan of a description's first page by date: " << queryPlan(db, missing, byDate) << '\n';
    }

    // A card with ten years of statements; a purchase in its oldest month rebuilds all of them.
    const qint64 card = 77;
    // Builds every month from 2015-01 to 2024-12 for card 77, so the saves below have 120
    // statements to cascade through.
    time = seconds([&] {
        for (int year = 2015; year <= 2024; ++year) {
            for (int month = 1; month <= 12; ++month)
                ledger.CreateBill(card, year, month);
        }
    });
    report(u"build the card's 120 statements"_s, time);
    // The new key is read from record.balanceId after save and returned, so later steps can load
    // and delete that row.
    const auto save = [&](const QString &what, const QString &when, qint64 cardId) {
        TransactionRecord record = transactions.newTransaction(2, cardId);
        record.balanceDate = QDateTime::fromString(when, u"yyyy-MM-dd HH:mm:ss"_s);
        record.money = *Money::fromString(u"1234.56");
        record.posId = 2;
        const double took = seconds([&] { transactions.save(record); });
        report(what, took, u"BalanceID %1"_s.arg(record.balanceId));
        return record.balanceId;
    };
    // Each ledger step is timed alone on card 77, which now holds all 120 statements.
    report(u"  CreateBill of this month"_s, seconds([&] { ledger.CreateBill(card, 2024, 12); }));
    report(u"  UpdateThisYearTimes"_s, seconds([&] { ledger.UpdateThisYearTimes(card); }));
    report(u"  UpdateCardIntegral"_s, seconds([&] { ledger.UpdateCardIntegral(card); }));
    report(u"  UpdateCardBalance"_s, seconds([&] { ledger.UpdateCardBalance(card); }));
    save(u"save a purchase of this month"_s, u"2024-12-18 15:00:00"_s, card);
    const qint64 oldest
        = save(u"save a purchase of the oldest month (120-statement cascade)"_s, u"2015-01-10 15:00:00"_s, card);
    // Moving the oldest purchase to June 2016 touches statements from both its old date and its
    // new one. The following delete removes it from the card.
    TransactionRecord moved = transactions.load(oldest);
    moved.balanceDate = QDateTime(QDate(2016, 6, 10), QTime(9, 0));
    time = seconds([&] { transactions.save(moved); });
    report(u"move it to 2016 (both cascades)"_s, time);
    time = seconds([&] { transactions.remove(oldest); });
    report(u"delete it"_s, time);

    // Only this month's statement: the backdated purchase builds every month between. Five runs,
    // each from that state again.
    const qint64 unbilled = 78;
    QList<double> backdating;
    qint64 statements = 0;
    // At the top of every run, the DELETE brings card 78 back to holding only December 2024,
    // whatever the previous run left behind. The purchase, dated 2014-12-10, comes before every
    // generated row, so the save builds each month in between. It is removed at the end of each
    // run.
    for (int run = 0; run < 5; ++run) {
        db.prepare(u"DELETE FROM BillInfo WHERE CardID = ? AND NOT (BillYear = 2024 AND BillMonth = 12)"_s)
            .bindAll(unbilled)
            .run();
        ledger.CreateBill(unbilled, 2024, 12);
        TransactionRecord record = transactions.newTransaction(2, unbilled);
        record.balanceDate = QDateTime(QDate(2014, 12, 10), QTime(15, 0));
        record.money = *Money::fromString(u"1234.56");
        backdating << seconds([&] { transactions.save(record); });
        statements = db.scalarInt(u"SELECT COUNT(*) FROM BillInfo WHERE CardID = ?"_s, unbilled);
        transactions.remove(record.balanceId);
    }
    // After sorting the five times, index 2 is the median and first and last are the extremes. For
    // example, times of 0.8, 0.9, 1.0, 1.1 and 1.5 report 1.0 with a range of 0.800–1.500 s.
    std::sort(backdating.begin(), backdating.end());
    report(u"save a purchase ten years back on a card with this month's statement only"_s, backdating.at(2),
        u"median of 5, %1–%2 s; %3 statements after"_s.arg(backdating.first(), 0, 'f', 3)
            .arg(backdating.last(), 0, 'f', 3)
            .arg(statements));
}

} // namespace

int main(int argc, char *argv[])
{
    // Charts and grids need a platform, so unless one is set, the offscreen platform lets
    // QApplication start without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    // This is the default register size, which readRowsAndFolder may replace.
    qint64 rows = 1'000'000;
    QString folder;
    readRowsAndFolder(app.arguments().mid(1), rows, folder);
    // The clock is fixed before anything else, so "this month", "this year" and "today" are the
    // same on every run.
    Clock::setNow(QDateTime(QDate(2024, 12, 20), QTime(10, 0)));

    BenchDatabase bench(folder);
    if (!bench.isOpen()) {
        out << bench.failure() << '\n';
        return 1;
    }
    Database &db = bench.db();
    reportTime(
        out, u"generate %1 transactions over %2 cards"_s.arg(rows).arg(Cards), seconds([&] { generate(db, rows); }));

    std::unique_ptr<BenchServer> server;
    // An empty URI means no server run. The copy is made before any timing, so the server starts
    // from the freshly generated rows and not from the local run's saves and deletions.
    if (const QString uri = readServerUri(app.arguments()); !uri.isEmpty()) {
        reportTime(out, u"copy the database to the server"_s,
                   seconds([&] { server = std::make_unique<BenchServer>(uri, db); }));
        if (!server->isOpen()) {
            out << server->failure() << '\n';
            return 1;
        }
    }
    // Both runs go through the same steps; only the prefix on each report line tells them apart.
    timeRegisterAndSaving(db, out, &app, {});
    if (server)
        timeRegisterAndSaving(server->db(), out, &app, u"server: "_s);
    return 0;
}
