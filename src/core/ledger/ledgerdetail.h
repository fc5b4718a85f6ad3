#pragma once

// Pieces shared by the engine's source files; not part of its interface.

#include "billperiod.h"
#include "ledger.h"

#include <QString>

#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>

namespace LedgerDetail {

// The prepared statements of one engine call, so loops over months and cards prepare each once.
class QueryCache
{
public:
    explicit QueryCache(Database &db) : m_db(db) {}
    Statement &get(const QString &sql);

private:
    Database &m_db;
    std::unordered_map<QString, std::unique_ptr<Statement>> m_statements;
};

// A cached statement in use: bound afresh by its user and reset when the use ends, so it never
// holds a read open past its scope.
class Query
{
public:
    explicit Query(Statement &statement) : m_statement(&statement) {}
    Query(Query &&other) noexcept : m_statement(std::exchange(other.m_statement, nullptr)) {}
    ~Query()
    {
        if (m_statement)
            m_statement->reset();
    }
    Query(const Query &) = delete;
    Query &operator=(const Query &) = delete;
    Query &operator=(Query &&) = delete;

    template<typename... Args>
    Query &bind(Args &&...args)
    {
        m_statement->bindAll(std::forward<Args>(args)...);
        return *this;
    }
    Statement *operator->() { return m_statement; }
    Statement &operator*() { return *m_statement; }

private:
    Statement *m_statement;
};

// A query sent ahead and what its rows make, read at value(): a server answers the queries sent
// ahead together with the next one read, in one round trip.
template<typename T>
class Prefetched
{
public:
    Prefetched(Query query, std::function<T(Statement &)> read) : m_query(std::move(query)), m_read(std::move(read))
    {
        m_query->prefetch();
    }
    T value() { return m_read(*m_query); }

private:
    Query m_query;
    std::function<T(Statement &)> m_read;
};

// The card columns the engine works with.
struct CardRow
{
    qint64 id = 0;
    BillPeriods::CardTerms terms;
    qint64 moneyType1 = 0;
    qint64 moneyType2 = 0;
    QString owner;
    QString bankName;
    QString cardNo;
    double minPaymentPercent = StatementCharges::DefaultPercent;
};

// Why a statement was not built when its card is missing.
inline const QString NoCardForBill = QStringLiteral("无法生成帐单。");

// The statement month today belongs to: statements after it are of the future.
BillMonth currentBillMonth(const BillPeriods::CardTerms &terms);

// Date-only text: as a lower bound it takes in every time of that day, as an upper bound it leaves
// the whole day out, whether a column holds "yyyy-MM-dd" or "yyyy-MM-dd HH:mm:ss".
QString dayBound(const QDate &date);

// What the rows of one statement period add up to.
struct PeriodFigures
{
    qint64 times = 0; // every row
    qint64 spentUnits = 0; // the rows in the card's currencies, in ten-thousandths
    bool spentOverflows = false;
    double largest = 0; // the largest amount, positive or negative
    Money installments; // plan postings in the card's currencies
    Money fees;
};

// The charges of a statement from its period's figures, the money it bills (Money1) and the
// statement installments due in it; the caller adds the carried arrears and the installed part.
StatementCharges periodCharges(const CardRow &card, const PeriodFigures &figures, Money money1, Money billedInstalments);

} // namespace LedgerDetail

class Ledger::CallScope
{
public:
    explicit CallScope(Ledger &ledger);
    ~CallScope();
    CallScope(const CallScope &) = delete;
    CallScope &operator=(const CallScope &) = delete;

private:
    Ledger &m_ledger;
    int m_exceptionsAtEntry;
};
