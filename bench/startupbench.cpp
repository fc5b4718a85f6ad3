// Times what a start costs: opening a database to a usable connection (fresh against large), and
// the start-up statement run on its own thread against the same engine run directly, with the
// longest pause of the window's event loop meanwhile; then the real pending-statement dialog showing
// the list and building it, with the memory the list takes and the longest pause of its event loop;
// then the plans catching up on a thread of their own; last the program's start up to its login
// window, against a bare Qt dialog and after a crash.
// Usage: startup_bench [--cards N] [--years N] [--per-month N] [--plans N] [--folder DIR]
//        startup_bench --login FILE   (only the starts to the login window, on a database made before,
//                                      e.g. the large one a run with --folder DIR leaves in DIR/large)

#include "benchsupport.h"
#include "ledger/ledger.h"
#include "shell/appcontext.h"
#include "shell/startuptasks.h"
#include "shell/statementrundialogs.h"
#include "store/clock.h"
#include "store/dbkey.h"
#include "store/filecheck.h"
#include "store/paths.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <functional>

#include <sys/wait.h>
#include <unistd.h>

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

// The memory the process holds, in MB.
double residentMegabytes()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    }
    return 0;
}

// A timer of this thread that ticks every millisecond and keeps the longest pause between ticks:
// how long the window's thread was held at most.
class PauseProbe
{
public:
    PauseProbe()
    {
        m_ticker.setInterval(1);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] { m_longest = std::max(m_longest, m_sinceTick.restart()); });
        m_sinceTick.start();
        m_ticker.start();
    }
    qint64 longestPause() const { return m_longest; }

private:
    QTimer m_ticker;
    QElapsedTimer m_sinceTick;
    qint64 m_longest = 0;
};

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

// Seconds from starting `program` to its end, which comes as soon as its login window has painted.
double startToLogin(const QString &program, const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    environment.insert(u"LUMO_EXIT_AT_LOGIN"_s, u"1"_s);
    process.setProcessEnvironment(environment);
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        qFatal("%s did not reach its login window: %s", qPrintable(program), process.readAllStandardError().constData());
    return double(timer.nsecsElapsed()) / 1e9;
}

// Leaves the file as a program killed in the middle of a write does: the write half done in a hot
// journal, and the program's open mark behind.
void leaveCrashedWrite(const QString &path)
{
    const pid_t child = fork();
    if (child == 0) {
        OpenMark mark;
        mark.take(path);
        Database db;
        db.open(path, databaseKey());
        db.exec(u"PRAGMA cache_size = 100; BEGIN IMMEDIATE; UPDATE Balance SET Remark = 'crash' WHERE BalanceID <= 100000"_s);
        _exit(0);
    }
    waitpid(child, nullptr, 0);
}

double median(QList<double> times)
{
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}

// The program's start to its login window on `databasePath`: against the floor, a bare Qt Widgets
// dialog with the same texts, and after a crash against a clean start; the runs interleaved.
void reportStartToLogin(QTextStream &out, const QString &databasePath)
{
    const QString folder = QCoreApplication::applicationDirPath();
    const QString program = folder + u"/LumoCreditCard"_s;
    const QString floor = folder + u"/login_floor"_s;
    QTemporaryDir programFolder;
    const QString linked = programFolder.filePath(AppPaths::DatabaseFileName);
    if (!QFileInfo::exists(program) || !QFileInfo::exists(floor) || !QFile::link(databasePath, linked)) {
        out << "start to the login window: skipped (LumoCreditCard or login_floor not built)\n";
        return;
    }
    const QStringList arguments{u"--folder"_s, programFolder.path()};
    const QString mark = linked + u".inuse"_s; // the program's open mark; removed, the last run ended cleanly
    startToLogin(program, arguments); // the first start in a folder writes its settings
    QList<double> floorTimes, cleanTimes, crashTimes;
    for (int run = 0; run < 5; ++run) {
        floorTimes << startToLogin(floor, {});
        QFile::remove(mark);
        cleanTimes << startToLogin(program, arguments);
        QFile::remove(mark);
        leaveCrashedWrite(linked);
        crashTimes << startToLogin(program, arguments);
    }
    QFile::remove(mark);
    const double floorTime = median(floorTimes);
    const double cleanTime = median(cleanTimes);
    const double crashTime = median(crashTimes);
    reportTime(out, u"start to the login window, a bare Qt dialog (median of 5)"_s, floorTime);
    reportTime(out, u"start to the login window, the program"_s, cleanTime,
               u"%1x the bare dialog"_s.arg(cleanTime / floorTime, 0, 'f', 2));
    reportTime(out, u"  the same after a crash in the middle of a write"_s, crashTime,
               u"%1x a clean start, %2 MB file"_s.arg(crashTime / cleanTime, 0, 'f', 2)
                       .arg(QFileInfo(databasePath).size() / 1e6, 0, 'f', 0));
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    if (const qsizetype login = app.arguments().indexOf(u"--login"_s); login > 0 && login + 1 < app.arguments().size()) {
        reportStartToLogin(out, QFileInfo(app.arguments().at(login + 1)).absoluteFilePath());
        return 0;
    }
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
            [&] { StartupTasks::buildPendingBillsApart(large.db().location(), pending, {}, changed); }, longestPause);
    reportTime(out, u"the same run on its own thread"_s, apart,
               u"%1x the direct run; longest pause of the event loop %2 ms"_s.arg(apart / direct, 0, 'f', 2)
                       .arg(longestPause));

    // The program's run: the real dialog lists the statements and builds them on "现在生成", its
    // connection opened on the file under the program's own name.
    {
        const QString programFolder = QFileInfo(largePath).absolutePath();
        const QString programPath = AppPaths::forFolder(programFolder, programFolder).databasePath();
        QFile::remove(programPath);
        QFile::link(largePath, programPath);
        AppContext context(AppPaths::forFolder(programFolder, programFolder));
        if (!context.data.ConnectDatabase(programPath).connected)
            qFatal("cannot open %s", qPrintable(programPath));
        forgetStatements(db);
        pending = context.ledger.scanPendingBills();
        {
            // Fonts and styles load with the first window; the program has them before the run.
            PendingBillsDialog first(context, pending.mid(0, 1));
            first.show();
            QApplication::processEvents();
        }
        const double memoryBefore = residentMegabytes();
        PauseProbe probe;
        std::unique_ptr<PendingBillsDialog> dialog;
        double listMemory = 0;
        const double program = seconds([&] {
            dialog = std::make_unique<PendingBillsDialog>(context, pending);
            QTimer::singleShot(0, dialog.get(), [&] {
                listMemory = residentMegabytes() - memoryBefore;
                dialog->findChild<QPushButton *>(u"generateButton"_s)->click();
            });
            dialog->exec();
        });
        reportTime(out, u"the same run in the program's dialog"_s, program,
                   u"%1x the direct run; the list holds %2 MB; longest pause of the window %3 ms"_s
                           .arg(program / direct, 0, 'f', 2)
                           .arg(listMemory, 0, 'f', 0)
                           .arg(probe.longestPause()));
        dialog.reset();
        context.data.close();
        QFile::remove(programPath);
    }

    // A start after months away: every plan catches up before the statements are listed.
    db.exec(u"DELETE FROM Balance WHERE OperType = 101; UPDATE InstallmentPlan SET LastDate = NULL"_s);
    const double posting = secondsOnThread(
            [&] { StartupTasks::postInstallmentsApart(large.db().location(), changed); }, longestPause);
    reportTime(out, u"plans catching up, on their own thread"_s, posting,
               u"%1 postings; longest pause of the event loop %2 ms"_s
                       .arg(db.scalarInt(u"SELECT COUNT(*) FROM Balance WHERE OperType = 101"_s))
                       .arg(longestPause));

    large.close();
    reportStartToLogin(out, largePath);
    return 0;
}
