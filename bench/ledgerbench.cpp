// Measures the ledger engine on a synthetic database: many cards, years of transactions and plans.
// Usage: ledger_bench [--cards N] [--years N] [--per-month N] [--plans N] [--folder DIR]

#include "benchsupport.h"
#include "ledger/ledger.h"
#include "store/clock.h"
#include "store/dates.h"

#include <QCoreApplication>
#include <QTextStream>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

struct Shape
{
    int cards = 200;
    int years = 10;
    int perMonth = 30;
    int plans = 300;
};

// Statements run from January of the first year to December of the last; today is 1 December of
// the last year, a day before every card's statement day, so no card has next month's statement due.
int firstYear(const Shape &shape)
{
    return 2025 - shape.years;
}

void generate(Database &db, const Shape &shape)
{
    // A larger page cache keeps the growing tables from spilling to disk before the one commit.
    db.exec(u"PRAGMA cache_size = -262144"_s);
    Transaction transaction(db);
    Statement card = db.prepare(u"INSERT INTO CreditCardInfo (CardName, CardNo, Owner, BankName, MoneyType1, MoneyType2,"
                                " SendDate, Overdraft, StatementDay, IsMonthEnd, PayDay, IsLogout, StartIntegral)"
                                " VALUES (?, ?, '持卡人', '银行', 1, 2, ?, 50000, ?, ?, ?, 0, 0)"_s);
    const int payDays[] = {0, 5, 10, 20, 25, 120, 125};
    for (int i = 0; i < shape.cards; ++i) {
        const bool monthEnd = i % 10 == 9;
        const int statementDay = monthEnd ? 0 : 2 + i % 30;
        card.reset();
        card.bindAll(u"卡%1"_s.arg(i + 1), u"6222%1"_s.arg(i + 1, 12, 10, QChar(u'0')), QDate(firstYear(shape), 1, 1),
                     statementDay, int(monthEnd), payDays[i % 7]);
        card.run();
    }

    Statement row = db.prepare(u"INSERT INTO Balance (CardID, Type, BalanceDate, RecordDate, Title, Money, MoneyType,"
                               " IntegralTimes, Integral) VALUES (?, 2, ?, ?, '消费', ?, ?, 1, ?)"_s);
    quint32 seed = 12345;
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int cardId = 1; cardId <= shape.cards; ++cardId) {
        for (int month = 0; month < shape.years * 12; ++month) {
            const QDate first(firstYear(shape) + month / 12, month % 12 + 1, 1);
            for (int n = 0; n < shape.perMonth; ++n) {
                const QDate day = first.addDays(n * first.daysInMonth() / shape.perMonth);
                const QDateTime when(day, QTime(int(next() % 24), int(next() % 60), int(next() % 60)));
                const Money amount = Money::fromUnits(qint64(next() % 500000) * 100 + 100);
                row.reset();
                row.bindAll(cardId, when, day, amount, n % 5 == 4 ? 2 : 1, amount.units() / Money::Scale);
                row.run();
            }
        }
    }

    Statement plan = db.prepare(u"INSERT INTO InstallmentPlan (CardID, PlanDate, EndDate, Times, TotalMoney, Charge,"
                                " IsOnePay, MoneyType, BalanceTypeID, Title) VALUES (?, ?, ?, ?, ?, ?, ?, 1, 1, '分期')"_s);
    const int times[] = {3, 6, 12, 24, 36};
    for (int i = 0; i < shape.plans; ++i) {
        const int count = times[i % 5];
        const QDate planDate = QDate(firstYear(shape), 1, 1).addDays(qint64(next() % quint32(365 * (shape.years - 1))));
        plan.reset();
        plan.bindAll(i % shape.cards + 1, planDate, Dates::addMonths(planDate, count - 1), count,
                     Money::fromYuan(1200 + 100 * (i % 37)), Money::fromYuan(36 + i % 11), i % 2);
        plan.run();
    }
    transaction.commit();
    db.exec(u"PRAGMA cache_size = -2000"_s);
}

// One SQL pass: every card's period sums grouped by card and statement month, inserted as statements.
qint64 baseline(Database &db, const Shape &shape)
{
    Transaction transaction(db);
    const QString lastDay = u"CAST(strftime('%d', b.BalanceDate, 'start of month', '+1 month', '-1 day') AS INTEGER)"_s;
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
    insert.bindAll(firstYear(shape) * 12, 2024 * 12 + 11);
    insert.run();
    const qint64 rows = db.changes();
    transaction.commit();
    return rows;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    Shape shape;
    QString folder;
    const QStringList arguments = app.arguments().mid(1);
    for (qsizetype i = 0; i + 1 < arguments.size(); i += 2) {
        const QString option = arguments.at(i);
        const int value = arguments.at(i + 1).toInt();
        if (option == u"--cards")
            shape.cards = value;
        else if (option == u"--years")
            shape.years = std::clamp(value, 2, 50);
        else if (option == u"--per-month")
            shape.perMonth = std::max(value, 1);
        else if (option == u"--plans")
            shape.plans = value;
        else if (option == u"--folder")
            folder = arguments.at(i + 1);
    }

    BenchDatabase bench(folder);
    if (!bench.isOpen()) {
        out << bench.failure() << '\n';
        return 1;
    }
    Database &db = bench.db();
    Clock::setToday(QDate(2024, 12, 1));
    Ledger ledger(db);

    const qint64 transactions = qint64(shape.cards) * shape.years * 12 * shape.perMonth;
    out << "cards " << shape.cards << ", years " << shape.years << ", transactions " << transactions << ", plans "
        << shape.plans << "\n";
    out.flush();
    const auto report = [&](const char *what, double time, const QString &note = {}) {
        reportTime(out, QString::fromLatin1(what), time, note);
    };

    report("generate database", seconds([&] { generate(db, shape); }));

    qint64 baselineRows = 0;
    const double baselineTime = seconds([&] { baselineRows = baseline(db, shape); });
    report("baseline: one SQL pass GROUP BY card, period", baselineTime, u"%1 rows"_s.arg(baselineRows));
    // Kept to check the engine's statements against the plain SQL sums.
    db.exec(u"CREATE TEMP TABLE Expected AS SELECT CardID, BillYear, BillMonth, Money1, Times FROM BillInfo;"
            " DELETE FROM BillInfo"_s);

    QList<PendingBill> pending;
    double time = seconds([&] { pending = ledger.scanPendingBills(); });
    report("pending scan, nothing built", time, u"%1 statements"_s.arg(pending.size()));

    const double buildTime = seconds([&] { ledger.buildPendingBills(pending); });
    report("build every listed statement", buildTime, u"%1x baseline"_s.arg(buildTime / baselineTime, 0, 'f', 2));

    const qint64 matching = db.scalarInt(
            u"SELECT COUNT(*) FROM Expected e JOIN BillInfo b ON b.CardID = e.CardID AND b.BillYear = e.BillYear"
            " AND b.BillMonth = e.BillMonth AND b.Times = e.Times AND round(b.Money1 * 100) = round(e.Money1 * 100)"_s);
    out << "statements agreeing with the SQL sums: " << matching << " of " << baselineRows << '\n';

    time = seconds([&] { pending = ledger.scanPendingBills(); });
    report("pending scan, all built", time, u"%1 statements"_s.arg(pending.size()));

    QList<double> cascades;
    for (int run = 0; run < 5; ++run)
        cascades << seconds([&] { ledger.CreateBill(1, firstYear(shape), 1); });
    std::sort(cascades.begin(), cascades.end());
    report("CreateBill on the oldest statement (cascade)", cascades.at(2),
           u"median of 5, %1 statements"_s.arg(db.scalarInt(u"SELECT COUNT(*) FROM BillInfo WHERE CardID = 1"_s)));

    time = seconds([&] { ledger.PostInstallments(); });
    report("PostInstallments catching up every plan", time,
           u"%1 postings"_s.arg(db.scalarInt(u"SELECT COUNT(*) FROM Balance WHERE OperType = 101"_s)));
    return 0;
}
