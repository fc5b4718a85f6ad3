#pragma once

#include "importing/bankfile.h"
#include "importing/importfields.h"
#include "ledger/ledger.h"
#include "store/database.h"
#include "store/money.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>


// One row of a bank file as the import reads it.
struct ImportRow
{
    // Skipped: a totals line, or a row the user left out.
    enum class Status { New, Duplicate, Refused, Skipped };

    int line = 0; // in the file
    QDateTime date;
    bool timeGiven = false; // the file gives the time of day
    RowKind kind = RowKind::Purchase;
    Money amount; // what the row moves, above zero whatever its kind
    qint64 moneyType = 0; // one of the card's currencies
    QString description;
    QString remark;
    Status status = Status::New;
    QString reason; // why refused or skipped, or what it duplicates

    // The amount as a transaction stores it: money back below zero.
    Money signedAmount() const { return kind == RowKind::Refund ? -amount : amount; }
};

// How the rows are read: what the import cannot find in the file itself.
struct ImportOptions
{
    ColumnMapping mapping;
    SignConvention sign = SignConvention::Detect;
    DateOrder dateOrder = DateOrder::Detect;
    QDate statementMonth; // for dates without a year; invalid: the month the preamble names
};

// The rows with what the import found out about the file.
struct ImportAnalysis
{
    QList<ImportRow> rows;
    SignConvention sign = SignConvention::PurchasesPositive; // as read
    bool dayFirst = false;
    QDate statementMonth; // as used; invalid when none is known
    QString cardNumber; // as the preamble gives it
    int blankLines = 0; // below the heading
};

struct ImportCounts
{
    int purchases = 0;
    int refunds = 0;
    int repayments = 0;
    int duplicates = 0; // skipped
    int refused = 0;
    int skipped = 0; // totals lines and rows left out

    int stored() const { return purchases + refunds + repayments; }
};

// Importing a bank's transactions into one card: the rows are read with a column mapping, each
// classed as purchase, refund or repayment, checked, compared with what the card already holds, and
// stored in one transaction: purchases and refunds through the transaction service, repayments
// through the statement service on the statement they pay, every touched statement refreshed once.
class BankImport
{
public:
    BankImport(Database &db, Ledger &ledger)
        : m_db(db)
        , m_ledger(ledger)
    {
    }

    // Every row of the table below the heading, read and marked new, duplicate, refused or skipped.
    ImportAnalysis analyse(const BankTable &table, const ImportOptions &options, qint64 cardId);

    // Stores the new rows, and the duplicates too when `includeDuplicates`. `progress` is told after
    // each row (done, total) and may answer false to cancel, which stores nothing. Throws what the
    // database throws; nothing is stored then either.
    ImportCounts store(qint64 cardId, const QList<ImportRow> &rows, bool includeDuplicates,
        const std::function<bool(int, int)> &progress = {});

    // The statement a repayment made on `day` pays: the newest whose statement date is on or before
    // it, built when missing. Inside the caller's transaction.
    struct PaidStatement
    {
        qint64 billId = 0;
        BillMonth month;
    };
    PaidStatement statementPaidOn(qint64 cardId, const QDate &day);

private:
    Database &m_db;
    Ledger &m_ledger;
};

// The text of a row's kind as the dialog and `lumocard` show it.
QString rowKindText(RowKind kind);
