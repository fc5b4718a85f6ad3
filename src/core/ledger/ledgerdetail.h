#pragma once

// Pieces shared by the engine's source files; not part of its interface.

#include "billperiod.h"
#include "ledger.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace LedgerDetail {

// A prepared statement of the engine call and whether a Query holds it.
struct CachedStatement
{
    std::unique_ptr<Statement> statement;
    bool inUse = false;
};

// The prepared statements of one engine call, so loops over months and cards prepare each once.
class QueryCache
{
public:
    explicit QueryCache(Database &db) : m_db(db) {}
    // A statement of `sql` no Query holds: a query sent ahead keeps its own while the same text runs
    // again for another card.
    Query take(const QString &sql);

private:
    Database &m_db;
    std::unordered_multimap<QString, CachedStatement> m_statements;
};

// A cached statement in use: bound afresh by its user and reset when the use ends, so it never
// holds a read open past its scope.
class Query
{
public:
    explicit Query(CachedStatement &cached) : m_cached(&cached) { cached.inUse = true; }
    Query(Query &&other) noexcept : m_cached(std::exchange(other.m_cached, nullptr)) {}
    ~Query()
    {
        if (m_cached) {
            m_cached->statement->reset();
            m_cached->inUse = false;
        }
    }
    Query(const Query &) = delete;
    Query &operator=(const Query &) = delete;
    Query &operator=(Query &&) = delete;

    template<typename... Args>
    Query &bind(Args &&...args)
    {
        m_cached->statement->bindAll(std::forward<Args>(args)...);
        return *this;
    }
    Statement *operator->() { return m_cached->statement.get(); }
    Statement &operator*() { return *m_cached->statement; }

private:
    CachedStatement *m_cached;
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

// What a refresh keeps from a stored statement (the last row when a month has several).
struct StoredBill
{
    Money alreadyPay;
    Money instalmentAmount;
    bool paid = false;
    Money retain;
};

// The queries of the figures of a card's consecutive periods, each running from one of `bounds`
// up to the next, sent ahead.
struct PeriodReads
{
    std::vector<QDate> bounds;
    Query postingsAndFees;
    Query rows; // one row a period where the engine groups them, else the card's rows themselves
};

// What a refresh of a card's statements reads first, sent together: the card's stored statements,
// the installments billed into them, and the figures of the periods it is expected to cover, used
// when the statements it finds make the same periods.
struct RefreshReads
{
    qint64 cardId = 0;
    Prefetched<std::map<BillMonth, StoredBill>> storedBills;
    Prefetched<std::map<int, Money>> billedInstalments;
    std::optional<PeriodReads> periods;
    std::optional<Query> cardLock; // taken first when the reads went out ahead of the card's turn
};

// The card a statement run refreshes next and the months it is expected to build, from `first`
// through `through`.
struct NextCard
{
    qint64 cardId = 0;
    BillPeriods::CardTerms terms;
    BillMonth first;
    std::optional<BillMonth> through;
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
