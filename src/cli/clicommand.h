#pragma once

#include "reports/listquery.h"
#include "store/datamodule.h"
#include "store/paths.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <functional>

// What a command of the command-line companion works with.
struct CliContext
{
    AppPaths paths;
    QString databasePath;
    DataModule &data;
    QTextStream &out;
    QTextStream &err;
    // The PostgreSQL database (libpq URI) used instead of the file, when set.
    QString serverUri = {};

    Database &db() { return data.db(); }
};

// Connects the context's database as every command that opens it does; false after telling why.
bool connectCli(CliContext &context);

struct CliCommand
{
    QString name;
    QString arguments; // shown in the usage text
    QString summary;
    bool opensDatabase; // the database is connected (and upgraded) before run() is called
    std::function<int(CliContext &, const QStringList &)> run;
    bool listing = false; // prints a header line and rows; with --json one JSON array of objects instead
};

// Commands grouped by the part of the program they serve; main() lists them all.
QList<CliCommand> storeCommands();
QList<CliCommand> ledgerCommands();
QList<CliCommand> statementCommands();
QList<CliCommand> posCommands();
QList<CliCommand> planCommands();
QList<CliCommand> transactionCommands();
QList<CliCommand> overviewCommands();
QList<CliCommand> toolCommands();
QList<CliCommand> statisticsCommands();
QList<CliCommand> importCommands();
QList<CliCommand> reportCommands();
QList<CliCommand> cardCommands();
QList<CliCommand> masterDataCommands();

// Prints one line of tab-separated fields; tabs and line breaks inside a field become blanks.
void printLine(QTextStream &out, const QStringList &fields);
// A listing's lines as one JSON array of objects keyed by its header line; every value a string, so
// amounts keep their exact decimals.
QByteArray listingAsJson(const QString &lines);
// Prints the fields of a list's rows under a header line of their names.
void printTable(CliContext &context, const ListQuery &query, const QStringList &fields, const ListFilter &filter = {});
// Prints a statement's rows as tab-separated text under a header line of column names.
void printRows(Statement &rows, QTextStream &out, const QHash<QString, QString> &spellings = {});
