#pragma once

#include "importing/bankfile.h"
#include "importing/importfields.h"
#include "store/database.h"
#include "store/money.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

class Ledger;

// One row of a bank file as the import reads it.
struct ImportRow
{
    enum class Status { New, Duplicate, Refused };

    int line = 0; // in the file, the heading line included
    QDateTime date;
    Money amount; // positive: a purchase
    QString description;
    QString remark;
    Status status = Status::New;
    QString reason; // why refused, or what it duplicates
};

struct ImportCounts
{
    int imported = 0;
    int duplicates = 0; // skipped
    int refused = 0;
};

// Importing a bank's transactions into one card: the rows are read with a column mapping, checked,
// compared with what the card already holds, and stored through the transaction service, all in
// one transaction.
class BankImport
{
public:
    BankImport(Database &db, Ledger &ledger)
        : m_db(db)
        , m_ledger(ledger)
    {
    }

    // Every row of the table, read with the mapping and marked new, duplicate or refused.
    QList<ImportRow> analyse(const BankTable &table, const ColumnMapping &mapping, qint64 cardId);

    // Stores the new rows, and the duplicates too when `includeDuplicates`. `progress` is told after
    // each row (done, total) and may answer false to cancel, which stores nothing. Throws what the
    // database throws; nothing is stored then either.
    ImportCounts store(qint64 cardId, const QList<ImportRow> &rows, bool includeDuplicates,
        const std::function<bool(int, int)> &progress = {});

    // The bank name the card's mapping is remembered under.
    QString bankOf(qint64 cardId);

private:
    Database &m_db;
    Ledger &m_ledger;
};
