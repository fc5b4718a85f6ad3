// Times what a start costs: opening a database to a usable connection (fresh against large), and
// the start-up statement run on its own thread against the same engine run directly, with the
// longest pause of the window's event loop meanwhile; then the plans catching up on a thread of their own.
// Usage: startup_bench [--cards N] [--years N] [--per-month N] [--plans N] [--folder DIR]

#include "benchsupport.h"
#include "ledger/ledger.h"
#include "shell/startuptasks.h"
#include "store/clock.h"
#include "store/dbkey.h"
#include "store/filecheck.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// The median of five opens of `path` to a usable connection.
double openTime(const QString &path)
{
    QList<double> times;
    for (int run = 0; run < 5; ++run) {
        DataModule data;
        times << seconds([&] {
            if (!data.ConnectDatabase(path).connected)
                qFatal("cannot open %s", qPrintable(path));
        });
    }
    std::sort(times.begin(), times.end());
    return times.at(2);
}

void forgetStatements(Database &db)
{
    db.exec(u"DELETE FROM BillInfo; UPDATE CreditCardInfo SET LastBillTime = 0"_s);
}

// Runs `work` on a thread of its own while this thread's event loop ticks every millisecond, and
// gives the longest pause between ticks.
double secondsOnThread(const std::function<void()> &work, qint64 &longestPause)
{
    longestPause = 0;
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] { longestPause = std::max(longestPause, sinceTick.restart()); });
    QThread *thread = QThread::create(work);
    QEventLoop loop;
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    const double time = seconds([&] {
        sinceTick.start();
        ticker.start();
        thread->start();
        loop.exec();
    });
    ticker.stop();
    thread->wait();
    delete thread;
    return time;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    BenchShape shape;
    shape.cards = 800;
    QString folder;
    readBenchShape(app.arguments().mid(1), shape, folder);
    Clock::setToday(QDate(2024, 12, 1));

    BenchDatabase fresh(folder.isEmpty() ? QString() : folder + u"/fresh"_s);
    BenchDatabase large(folder.isEmpty() ? QString() : folder + u"/large"_s);
    if (!fresh.isOpen() || !large.isOpen()) {
        out << fresh.failure() << large.failure() << '\n';
        return 1;
    }
    const QString freshPath = fresh.db().path();
    const QString largePath = large.db().path();
    const double generateTime = seconds([&] { generateBenchData(large.db(), shape); });
    reportTime(out, u"generate %1 cards over %2 years"_s.arg(shape.cards).arg(shape.years), generateTime,
               u"%1 MB"_s.arg(QFileInfo(largePath).size() / 1e6, 0, 'f', 0));

    const double freshOpen = openTime(freshPath);
    const double largeOpen = openTime(largePath);
    reportTime(out, u"open a fresh database (median of 5)"_s, freshOpen);
    reportTime(out, u"open the large database (median of 5)"_s, largeOpen,
               u"%1x the fresh one"_s.arg(largeOpen / freshOpen, 0, 'f', 2));
    reportTime(out, u"  the whole-file check, in the background"_s,
               seconds([&] { FileCheck::wholeFileFinding(largePath, databaseKey()); }));

    Database &db = large.db();
    Ledger ledger(db);
    QList<PendingBill> pending = ledger.scanPendingBills();
    const double direct = seconds([&] { ledger.buildPendingBills(pending); });
    reportTime(out, u"build-pending, the engine run directly"_s, direct, u"%1 statements"_s.arg(pending.size()));

    forgetStatements(db);
    pending = ledger.scanPendingBills();
    QList<qint64> changed;
    qint64 longestPause = 0;
    const double apart = secondsOnThread(
            [&] { StartupTasks::buildPendingBillsApart(largePath, databaseKey(), pending, {}, changed); }, longestPause);
    reportTime(out, u"the same run on its own thread"_s, apart,
               u"%1x the direct run; longest pause of the event loop %2 ms"_s.arg(apart / direct, 0, 'f', 2)
                       .arg(longestPause));

    // A start after months away: every plan catches up before the statements are listed.
    db.exec(u"DELETE FROM Balance WHERE OperType = 101; UPDATE InstallmentPlan SET LastDate = NULL"_s);
    const double posting = secondsOnThread(
            [&] { StartupTasks::postInstallmentsApart(largePath, databaseKey(), changed); }, longestPause);
    reportTime(out, u"plans catching up, on their own thread"_s, posting,
               u"%1 postings; longest pause of the event loop %2 ms"_s
                       .arg(db.scalarInt(u"SELECT COUNT(*) FROM Balance WHERE OperType = 101"_s))
                       .arg(longestPause));
    return 0;
}
