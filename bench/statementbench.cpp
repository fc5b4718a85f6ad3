// Measures the statement screens' queries on a synthetic database: a card's statement list and the
// detail of one statement, and the statement query of one month over every card.
// Usage: statement_bench [--cards N] [--years N] [--per-month N] [--folder DIR]

#include "benchsupport.h"
#include "ledger/ledger.h"
#include "reports/listquery.h"
#include "statements/statementbook.h"
#include "statements/statementquery.h"
#include "store/clock.h"

#include <QCoreApplication>
#include <QTextStream>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// What a list shows when it opens: its first page and its footer sums.
qint64 openList(Database &db, const ListQuery &query, const ListSort &sort, const QStringList &summed)
{
    ListReader reader(db, query, {query.keyField});
    reader.setSort(sort);
    const qint64 rows = qint64(reader.fetch(256).size());
    if (!summed.isEmpty())
        reader.sums(summed);
    return rows;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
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

    StatementBook book(db, ledger);
    qint64 rows = 0;
    double time = medianSeconds([&] {
        rows = openList(db, StatementBook::statementsQuery(1), {u"BillDate"_s, false}, {u"Money1"_s});
    });
    reportTime(out, u"statement list of one card"_s, time, u"median of 5, %1 statements"_s.arg(rows));

    const qint64 billId = db.scalarInt(u"SELECT MAX(BillID) FROM BillInfo WHERE CardID = 1 AND IsPub = 1"_s);
    time = medianSeconds([&] {
        rows = openList(db, book.detailQuery(billId), {u"BalanceDate"_s, true}, {u"Money"_s, u"Integral"_s});
    });
    reportTime(out, u"statement detail"_s, time, u"median of 5, %1 transactions"_s.arg(rows));

    const int year = benchFirstYear(shape) + shape.years - 1;
    time = medianSeconds([&] {
        rows = 0;
        for (const StatementQuery::TabInfo &tab : StatementQuery::tabs())
            rows += openList(db, StatementQuery::tabQuery(tab.tab, year, 6), {u"BillDate"_s, true}, {});
    });
    reportTime(out, u"statement query, four tabs of one month"_s, time, u"median of 5, %1 rows"_s.arg(rows));
    return 0;
}
