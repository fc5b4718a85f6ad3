/*
 * Shared helpers for the benchmark programs. They open a file database built from the template
 * schema, either new or reused from an earlier run, and can rebuild a server database and copy the
 * file's rows into it. They read command-line options as option-value pairs, and fill a database
 * with the same synthetic cards, transactions and installment plans on every run. They also time
 * and print steps. Opening and copying failures are kept as text in the objects, so callers check
 * isOpen before use.
 */
#include "benchsupport.h"

#include "ledger/ledger.h"
#include "store/dates.h"
#include "store/schema.h"
#include "tools/databasecopy.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>

using namespace Qt::StringLiterals;

BenchDatabase::BenchDatabase(const QString &folder, bool reuse)
{
    if (!folder.isEmpty())
        QDir().mkpath(folder);
    // m_temporary is declared before m_data, so the temporary folder exists before the connection
    // opens and is removed only after m_data is destroyed.
    const QString path = (folder.isEmpty() ? m_temporary.path() : folder) + u"/bench.mdb"_s;
    // Reuse needs the flag, a named folder and an existing file. Otherwise any old file is deleted
    // and a new one is written from the template.
    m_reused = reuse && !folder.isEmpty() && QFile::exists(path);
    if (!m_reused) {
        QFile::remove(path);
        TemplateSchema::writeFile(path);
    }
    // A failed connection is not thrown: its message and detail, joined by a space, go into
    // m_failure, which makes isOpen false.
    if (const auto result = m_data.ConnectDatabase(path); !result.connected)
        m_failure = result.message + u' ' + result.detail;
}

QString readServerUri(const QStringList &arguments)
{
    const qsizetype at = arguments.indexOf(u"--server"_s);
    // A trailing --server with nothing after it gives an empty string, as does no --server at all.
    return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1) : QString();
}

void recreateServerSchema(const QString &uri)
{
    Database db;
    db.openServer(uri);
    // Dropping the public schema with cascade removes every object in it, so the template tables
    // start with no old rows.
    db.exec(u"DROP SCHEMA public CASCADE; CREATE SCHEMA public"_s);
    TemplateSchema::create(db);
}

BenchServer::BenchServer(const QString &uri, Database &source)
{
    // Any DatabaseError from rebuilding or copying ends the constructor with its message kept and
    // m_data never connected.
    try {
        recreateServerSchema(uri);
        Database target;
        target.openServer(uri);
        DatabaseCopy::copyDatabase(source, target);
    } catch (const DatabaseError &error) {
        m_failure = error.message();
        return;
    }
    if (const auto result = m_data.ConnectServer(uri); !result.connected)
        m_failure = result.message + u' ' + result.detail;
}

void readRowsAndFolder(const QStringList &arguments, qint64 &rows, QString &folder)
{
    // Arguments are read in pairs at even positions, and a last option without a value is ignored.
    // A --rows value that is not a number reads as 0, so like anything below 1000 it becomes 1000.
    for (qsizetype i = 0; i + 1 < arguments.size(); i += 2) {
        if (arguments.at(i) == u"--rows")
            rows = std::max<qint64>(arguments.at(i + 1).toLongLong(), 1000);
        else if (arguments.at(i) == u"--folder")
            folder = arguments.at(i + 1);
    }
}

void generateWithStatements(Database &db, Ledger &ledger, const BenchShape &shape, QTextStream &out)
{
    out << "cards " << shape.cards << ", years " << shape.years << ", transactions per card and month "
        << shape.perMonth << "\n";
    out.flush();
    reportTime(out, QStringLiteral("generate database"), seconds([&] { generateBenchData(db, shape); }));
    reportTime(out, QStringLiteral("build every statement"),
               seconds([&] { ledger.buildPendingBills(ledger.scanPendingBills()); }));
}

double seconds(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e9;
}

void reportTime(QTextStream &out, const QString &what, double time, const QString &note)
{
    // The label is padded to 44 characters but never cut. The time gets three decimals in a
    // 9-character column, e.g. 1.23456 prints as "    1.235 s".
    out << what.leftJustified(44) << QString::number(time, 'f', 3).rightJustified(9) << " s"
        << (note.isEmpty() ? QString() : u"  ("_s + note + u')') << '\n';
    out.flush();
}

int benchFirstYear(const BenchShape &shape)
{
    // With the default ten years the data runs from 2015 to December 2024.
    return 2025 - shape.years;
}

void readBenchShape(const QStringList &arguments, BenchShape &shape, QString &folder)
{
    for (qsizetype i = 0; i + 1 < arguments.size(); i += 2) {
        const QString option = arguments.at(i);
        // A value that is not a number reads as 0 and is then raised to each option's minimum.
        const int value = arguments.at(i + 1).toInt();
        if (option == u"--cards")
            shape.cards = std::max(value, 1);
        else if (option == u"--years")
            shape.years = std::clamp(value, 2, 50);
        else if (option == u"--per-month")
            shape.perMonth = std::max(value, 1);
        else if (option == u"--plans")
            shape.plans = std::max(value, 0);
        else if (option == u"--folder")
            folder = arguments.at(i + 1);
    }
}

void generateBenchData(Database &db, const BenchShape &shape)
{
    // A larger page cache keeps the growing tables from spilling to disk before the one commit.
    db.exec(u"PRAGMA cache_size = -262144"_s);
    Transaction transaction(db);
    Statement card = db.prepare(u"INSERT INTO CreditCardInfo (CardName, CardNo, Owner, BankName, MoneyType1, MoneyType2,"
                                " SendDate, Overdraft, StatementDay, IsMonthEnd, PayDay, IsLogout, StartIntegral)"
                                " VALUES (?, ?, '持卡人', '银行', 1, 2, ?, 50000, ?, ?, ?, 0, 0)"_s);
    const int payDays[] = {0, 5, 10, 20, 25, 120, 125};
    for (int i = 0; i < shape.cards; ++i) {
        // Every tenth card (index 9, 19, ...) closes at month end with statement day 0. The others
        // get days 2 to 31, e.g. index 35 gives 7.
        const bool monthEnd = i % 10 == 9;
        const int statementDay = monthEnd ? 0 : 2 + i % 30;
        card.reset();
        // Card numbers are 6222 plus the 1-based index padded to 12 digits, e.g. 6222000000000001.
        card.bindAll(u"卡%1"_s.arg(i + 1), u"6222%1"_s.arg(i + 1, 12, 10, QChar(u'0')), QDate(benchFirstYear(shape), 1, 1),
                     statementDay, int(monthEnd), payDays[i % 7]);
        card.run();
    }

    Statement row = db.prepare(u"INSERT INTO Balance (CardID, Type, BalanceDate, RecordDate, Title, Money, MoneyType,"
                               " IntegralTimes, Integral) VALUES (?, 2, ?, ?, '消费', ?, ?, 1, ?)"_s);
    // The fixed seed and a linear congruential step wrapping modulo 2^32 give the same times,
    // amounts and plan dates on every run.
    quint32 seed = 12345;
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int cardId = 1; cardId <= shape.cards; ++cardId) {
        for (int month = 0; month < shape.years * 12; ++month) {
            const QDate first(benchFirstYear(shape) + month / 12, month % 12 + 1, 1);
            for (int n = 0; n < shape.perMonth; ++n) {
                // Rows spread over the month and never leave it, since n < perMonth keeps the
                // offset below daysInMonth. With 30 per month, n = 29 in January lands on 30
                // January.
                const QDate day = first.addDays(n * first.daysInMonth() / shape.perMonth);
                const QDateTime when(day, QTime(int(next() % 24), int(next() % 60), int(next() % 60)));
                const Money amount = Money::fromUnits(qint64(next() % 500000) * 100 + 100);
                row.reset();
                // Every fifth row uses money type 2 and the rest type 1, and the cards carry both
                // types. The points are the units divided by Money::Scale, truncated.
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
        const QDate planDate = QDate(benchFirstYear(shape), 1, 1).addDays(qint64(next() % quint32(365 * (shape.years - 1))));
        plan.reset();
        // Plans go round the cards from card 1 and end count - 1 months after they start.
        plan.bindAll(i % shape.cards + 1, planDate, Dates::addMonths(planDate, count - 1), count,
                     Money::fromYuan(1200 + 100 * (i % 37)), Money::fromYuan(36 + i % 11), i % 2);
        plan.run();
    }
    // Everything lands in one commit, then the cache returns to SQLite's default of 2000 KiB.
    transaction.commit();
    db.exec(u"PRAGMA cache_size = -2000"_s);
}

double medianSeconds(const std::function<void()> &work)
{
    QList<double> times;
    for (int run = 0; run < 5; ++run)
        times << seconds(work);
    std::sort(times.begin(), times.end());
    // Index 2 of the five sorted times is the median. The work runs five times, so any side effect
    // repeats.
    return times.at(2);
}
