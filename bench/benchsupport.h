#pragma once

#include "store/datamodule.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>

#include <functional>

class Ledger;

// A new database from the template, named bench.mdb, in the folder given (created when missing)
// or in a temporary folder that goes with the object.
class BenchDatabase
{
public:
    // A fresh database in `folder` (a temporary one when empty); with `reuse`, the one a run before left
    // there, when there is one.
    explicit BenchDatabase(const QString &folder, bool reuse = false);

    // Whether the database is the one a run before left.
    bool reused() const { return m_reused; }

    bool isOpen() const { return m_failure.isEmpty(); }
    const QString &failure() const { return m_failure; }
    Database &db() { return m_data.db(); }
    // Closes the connection, leaving the file whole for another program to open.
    void close() { m_data.close(); }

private:
    QTemporaryDir m_temporary;
    DataModule m_data;
    QString m_failure;
    bool m_reused = false;
};

// The server database a bench may empty, named by --server URI on the command line; empty without.
QString readServerUri(const QStringList &arguments);

// The server database at a URI emptied and given every table and row of a bench's file database
// (keys kept), then connected as the program connects to it.
class BenchServer
{
public:
    BenchServer(const QString &uri, Database &source);

    bool isOpen() const { return m_failure.isEmpty(); }
    const QString &failure() const { return m_failure; }
    Database &db() { return m_data.db(); }

private:
    DataModule m_data;
    QString m_failure;
};

// Drops everything in the server database at `uri` (a bench's own) and creates the program's tables
// and starting rows there.
void recreateServerSchema(const QString &uri);

// The synthetic data of the benchmarks: cards with years of transactions and installment plans.
struct BenchShape
{
    int cards = 200;
    int years = 10;
    int perMonth = 30;
    int plans = 300;
};

// Statements run from January of the first year to December of the last; today is 1 December of
// the last year, a day before every card's statement day, so no card has next month's statement due.
int benchFirstYear(const BenchShape &shape);
// Reads --rows (at least 1000) and --folder, for the benches over one long register.
void readRowsAndFolder(const QStringList &arguments, qint64 &rows, QString &folder);
// Reads --cards, --years, --per-month, --plans and --folder from the command line into the shape.
void readBenchShape(const QStringList &arguments, BenchShape &shape, QString &folder);
// Writes the cards, transactions and plans in one transaction (no statements).
void generateBenchData(Database &db, const BenchShape &shape);
// Says what is generated, generates it and builds every statement, reporting both times.
void generateWithStatements(Database &db, Ledger &ledger, const BenchShape &shape, QTextStream &out);

// The seconds `work` took.
double seconds(const std::function<void()> &work);
// The median of five runs of `work`, in seconds.
double medianSeconds(const std::function<void()> &work);

// One line of a benchmark's table: what was timed, its time and a note.
void reportTime(QTextStream &out, const QString &what, double time, const QString &note = {});
