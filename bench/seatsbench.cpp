// Several seats on one database server adding purchases to the same cards at once: for each number
// of seats, each on a connection and thread of its own, the purchases all seats stored per second,
// the rows lost (there must be none), the commands that failed, and whether every statement then
// equals a rebuild.
// Usage: seats_bench [--server URI] [--seconds N] [--seats 1,2,4,8] [--cards N]
// The URI (else $LUMOCARD_TEST_SERVER) names a database the bench may empty.

#include "benchsupport.h"
#include "ledger/ledger.h"
#include "store/clock.h"
#include "transactions/transactions.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTextStream>
#include <QThread>

#include <atomic>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

struct Options
{
    QString uri = qEnvironmentVariable("LUMOCARD_TEST_SERVER");
    int seconds = 30;
    QList<int> seats = {1, 2, 4, 8};
    int cards = 200;
};

Options readOptions(const QStringList &arguments)
{
    Options options;
    for (qsizetype at = 0; at + 1 < arguments.size(); at += 2) {
        const QString &name = arguments.at(at);
        const QString &value = arguments.at(at + 1);
        if (name == u"--server")
            options.uri = value;
        else if (name == u"--seconds")
            options.seconds = std::max(1, value.toInt());
        else if (name == u"--cards")
            options.cards = std::max(1, value.toInt());
        else if (name == u"--seats") {
            options.seats.clear();
            for (const QString &count : value.split(u','))
                options.seats.append(std::max(1, count.toInt()));
        }
    }
    return options;
}

// An empty database of the program's shape with `cards` cards, statement days spread over the month.
QList<qint64> prepareDatabase(const QString &uri, int cards)
{
    recreateServerSchema(uri);
    DataModule data;
    const DataModule::ConnectResult connected = data.ConnectServer(uri);
    if (!connected.connected)
        throw DatabaseError(connected.message + u' ' + connected.detail);
    Database &db = data.db();
    Transaction transaction(db);
    Statement insert = db.prepare(u"INSERT INTO CreditCardInfo (CardName, CardNo, Owner, BankName, MoneyType1,"
                                  " MoneyType2, StatementDay, IsMonthEnd, PayDay, IsLogout, Overdraft, StartIntegral,"
                                  " SendDate) VALUES (?, ?, ?, '招商银行', 1, 0, ?, 0, 5, 0, 50000, 0, ?)"_s);
    for (int card = 1; card <= cards; ++card) {
        insert.bindAll(u"信用卡%1"_s.arg(card), u"6225%1"_s.arg(card, 12, 10, QLatin1Char('0')),
                       u"持卡人%1"_s.arg(card % 41), 1 + card % 28, QDate(2024, 1, 1));
        insert.run();
        insert.reset();
    }
    QList<qint64> keys;
    Statement rows = db.prepare(u"SELECT CardID FROM CreditCardInfo ORDER BY CardID"_s);
    while (rows.step())
        keys.append(rows.toInt(0));
    // A new card's available credit is its limit, as the card service stores it.
    Ledger ledger(db);
    for (const qint64 card : std::as_const(keys))
        ledger.UpdateCardBalance(card);
    transaction.commit();
    return keys;
}

struct SeatResult
{
    qint64 stored = 0;
    qint64 failed = 0;
    QString firstFailure;
};

// One seat: its own connection, engine and service, adding purchases on random cards until the
// deadline, each one command as the transaction dialog saves it.
void runSeat(const QString &uri, const QList<qint64> &cards, int seat, const QElapsedTimer &clock, qint64 deadlineMs,
             SeatResult &result)
{
    Database db;
    db.openServer(uri);
    Ledger ledger(db);
    Transactions transactions(db, ledger);
    QRandomGenerator random(quint32(seat + 1));
    while (clock.elapsed() < deadlineMs) {
        TransactionRecord record = transactions.newTransaction(2, cards.at(random.bounded(int(cards.size()))));
        record.balanceDate = QDateTime(QDate(2024, 11, 1).addDays(random.bounded(50)), QTime(10, 0));
        record.money = Money::fromUnits(qint64(random.bounded(1, 500000)) * 100);
        record.title = u"席位%1"_s.arg(seat);
        try {
            if (transactions.save(record))
                ++result.failed;
            else
                ++result.stored;
        } catch (const DatabaseError &error) {
            if (result.firstFailure.isEmpty())
                result.firstFailure = error.message();
            ++result.failed;
        }
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const Options options = readOptions(app.arguments().mid(1));
    if (options.uri.isEmpty()) {
        out << "用法: seats_bench --server URI [--seconds N] [--seats 1,2,4,8] [--cards N]\n";
        return 2;
    }
    Clock::setNow(QDateTime(QDate(2024, 12, 20), QTime(10, 0)));
    out << "seats\tpurchases\tper_second\tvs_one_seat\tfailed\tlost\tstatements_differing\n";
    double oneSeat = 0;
    int exitCode = 0;
    try {
        for (const int seats : options.seats) {
            const QList<qint64> cards = prepareDatabase(options.uri, options.cards);
            std::vector<SeatResult> results(static_cast<size_t>(seats));
            std::vector<std::unique_ptr<QThread>> threads;
            QElapsedTimer clock;
            clock.start();
            const qint64 deadline = qint64(options.seconds) * 1000;
            for (int seat = 0; seat < seats; ++seat) {
                threads.emplace_back(QThread::create([&, seat] {
                    runSeat(options.uri, cards, seat, clock, deadline, results[size_t(seat)]);
                }));
                threads.back()->start();
            }
            for (const auto &thread : threads)
                thread->wait();
            const double elapsed = clock.elapsed() / 1000.0;

            qint64 stored = 0;
            qint64 failed = 0;
            for (const SeatResult &result : results) {
                stored += result.stored;
                failed += result.failed;
                if (!result.firstFailure.isEmpty())
                    out << "# " << result.firstFailure << '\n';
            }
            Database db;
            db.openServer(options.uri);
            const qint64 rows = db.scalarInt(u"SELECT COUNT(*) FROM Balance"_s);
            const QStringList differences = Ledger(db).rebuildDifferences();
            for (const QString &difference : differences.mid(0, 5))
                out << "# " << difference << '\n';
            const double perSecond = stored / elapsed;
            if (seats == 1)
                oneSeat = perSecond;
            out << seats << '\t' << stored << '\t' << QString::number(perSecond, 'f', 1) << '\t'
                << (oneSeat > 0 ? QString::number(perSecond / oneSeat, 'f', 2) : u"-"_s) << '\t' << failed << '\t'
                << (stored - rows) << '\t' << differences.size() << '\n';
            out.flush();
            if (rows != stored || !differences.isEmpty())
                exitCode = 1;
        }
    } catch (const DatabaseError &error) {
        out << error.message() << '\n';
        return 1;
    }
    return exitCode;
}
