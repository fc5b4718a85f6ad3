// How long a reader waits while another connection writes a long import: under the write-ahead log
// (the program's mode) and under the rollback journal, the import in one transaction or in batches.
// Usage: readers_bench [--rows N] [--batch N (0: one transaction)] [--journal wal|delete] [--folder DIR]

#include "benchsupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <atomic>

using namespace Qt::StringLiterals;

namespace {

struct Options
{
    qint64 rows = 300000;
    qint64 batch = 0;
    QString journal = u"wal"_s;
    QString folder;
};

Options readOptions(const QStringList &arguments)
{
    Options options;
    for (qsizetype i = 0; i + 1 < arguments.size(); i += 2) {
        const QString &name = arguments.at(i);
        const QString &value = arguments.at(i + 1);
        if (name == u"--rows")
            options.rows = std::max<qint64>(1000, value.toLongLong());
        else if (name == u"--batch")
            options.batch = std::max<qint64>(0, value.toLongLong());
        else if (name == u"--journal")
            options.journal = value;
        else if (name == u"--folder")
            options.folder = value;
    }
    return options;
}

// An import's rows, written as the import writes them: one prepared insert per row.
void writeRows(const QString &path, const QByteArray &key, const Options &options)
{
    Database db;
    db.open(path, key);
    Statement insert = db.prepare(u"INSERT INTO Balance (CardID, Type, BalanceDate, Money, MoneyType, Title, Remark)"
                                  " VALUES (1, 2, ?, ?, 1, ?, ?)"_s);
    const qint64 batch = options.batch > 0 ? options.batch : options.rows;
    for (qint64 row = 0; row < options.rows; ++row) {
        if (row % batch == 0)
            db.exec(u"BEGIN IMMEDIATE"_s);
        insert.reset();
        insert.bindAll(u"2024-03-01 10:00:00"_s, double(row % 5000) + 0.25, u"导入的消费 "_s + QString::number(row),
                       QString(60, u'备'))
                .run();
        if ((row + 1) % batch == 0 || row + 1 == options.rows)
            db.exec(u"COMMIT"_s);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const Options options = readOptions(app.arguments().mid(1));
    BenchDatabase bench(options.folder);
    if (!bench.isOpen()) {
        out << bench.failure() << '\n';
        return 1;
    }
    bench.db().prepare(u"PRAGMA journal_mode = "_s + (options.journal == u"delete" ? u"DELETE"_s : u"WAL"_s)).step();
    bench.db().exec(u"INSERT INTO CreditCardInfo (CardName, CardNo, IsLogout) VALUES ('工行', '6222', 0)"_s);
    const QString path = bench.db().path();
    const QByteArray key = bench.db().key();

    std::atomic_bool written = false;
    QElapsedTimer writing;
    writing.start();
    double writeSeconds = 0;
    QThread *writer = QThread::create([&] {
        writeRows(path, key, options);
        writeSeconds = writing.elapsed() / 1000.0;
        written = true;
    });
    writer->start();

    // A reader asking every 20 ms, as the overview and the lists do while the user works.
    Database reader;
    reader.open(path, key);
    int reads = 0;
    int busy = 0;
    qint64 longestNs = 0;
    while (!written) {
        QElapsedTimer read;
        read.start();
        try {
            reader.scalarInt(u"SELECT COUNT(*) FROM CreditCardInfo"_s);
            ++reads;
        } catch (const DatabaseError &) {
            ++busy;
        }
        longestNs = std::max(longestNs, read.nsecsElapsed());
        QThread::msleep(20);
    }
    writer->wait();
    delete writer;

    out << "journal " << options.journal << ", " << options.rows << " rows, "
        << (options.batch > 0 ? u"batches of "_s + QString::number(options.batch) : u"one transaction"_s) << '\n';
    reportTime(out, u"the import's writes"_s, writeSeconds);
    reportTime(out, u"longest wait of one read"_s, longestNs / 1e9,
               QString::number(reads) + u" reads answered, "_s + QString::number(busy) + u" failed as busy"_s);
    return 0;
}
