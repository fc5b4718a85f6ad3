// Times importing a bank file into a card with ten years of statements against inserting the same
// rows through the transaction service alone, each on its own copy of the database.
// Usage: import_bench [--rows N] [--folder DIR]

#include "benchsupport.h"
#include "importing/bankimport.h"
#include "ledger/ledger.h"
#include "store/clock.h"
#include "transactions/transactions.h"

#include <QCoreApplication>
#include <QTextStream>

using namespace Qt::StringLiterals;

namespace {

const BenchShape Shape { .cards = 1, .years = 10, .perMonth = 30, .plans = 0 };

// `rows` purchases in date order over the card's ten years, with a refund and a repayment now and then.
QByteArray bankFile(qint64 rows)
{
    const QDateTime first(QDate(benchFirstYear(Shape), 1, 1), QTime(8, 0));
    const qint64 span = qint64(Shape.years) * 365 * 86400;
    QByteArray text = "交易时间,交易摘要,交易金额\n";
    for (qint64 i = 0; i < rows; ++i) {
        const QDateTime when = first.addSecs(i * span / rows);
        const qint64 cents = 100 + (i * 7919) % 500000;
        const char *title = i % 97 == 0 ? "退货 网购" : i % 1009 == 0 ? "信用卡还款" : i % 2 ? "超市购物" : "加油";
        const QByteArray amount = QByteArray::number(cents / 100) + '.' + QByteArray::number(cents % 100).rightJustified(2, '0');
        text += when.toString(u"yyyy-MM-dd HH:mm:ss"_s).toUtf8() + ',' + title + ',' + (i % 1009 == 0 ? "-" : "")
            + amount + '\n';
    }
    return text;
}

struct Copy
{
    BenchDatabase bench { {} };
    Ledger ledger { bench.db() };
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    qint64 rows = 100'000;
    QString folder;
    readRowsAndFolder(app.arguments().mid(1), rows, folder);
    Clock::setToday(QDate(2024, 12, 1));

    Copy service;
    Copy imported;
    for (Copy *copy : { &service, &imported }) {
        if (!copy->bench.isOpen()) {
            out << copy->bench.failure() << '\n';
            return 1;
        }
        generateWithStatements(copy->bench.db(), copy->ledger, Shape, out);
    }
    const QByteArray file = bankFile(rows);

    // The rows the import stores as transactions, saved one by one through the service, with no
    // statement refreshed: the least an import can do.
    Database &db = service.bench.db();
    const BankTable table = BankFile::readCsv(file);
    const QList<ImportRow> rowsRead
        = BankImport(db, service.ledger).analyse(table, { .mapping = ColumnMapping::guess(table.headings) }, 1).rows;
    Transactions transactions(db, service.ledger);
    const TransactionRecord blank = transactions.newTransaction(2, 1);
    const double inserting = seconds([&] {
        Transaction transaction(db);
        for (const ImportRow &row : rowsRead) {
            if (row.kind == RowKind::Repayment)
                continue;
            TransactionRecord record = blank;
            record.balanceDate = row.date;
            record.money = row.signedAmount();
            record.refund = row.kind == RowKind::Refund;
            record.title = row.description;
            transactions.save(record, LedgerRefresh::ByCaller);
        }
        transaction.commit();
    });
    reportTime(out, u"transaction service alone: the rows saved, no statement refreshed"_s, inserting,
        u"%1 rows"_s.arg(rows));

    ImportCounts counts;
    const double importing = seconds([&] {
        const BankTable table = BankFile::readCsv(file);
        BankImport import(imported.bench.db(), imported.ledger);
        const ImportAnalysis analysis
            = import.analyse(table, { .mapping = ColumnMapping::guess(table.headings) }, 1);
        counts = import.store(1, analysis.rows, false);
    });
    reportTime(out, u"import: read, classify, check duplicates, store, refresh statements"_s, importing,
        u"%1 purchases, %2 refunds, %3 repayments; %4× the service alone"_s.arg(counts.purchases)
            .arg(counts.refunds)
            .arg(counts.repayments)
            .arg(importing / inserting, 0, 'f', 2));
    return 0;
}
