/*
 * Holds the engine's call bookkeeping and card reads. Each public operation opens a CallScope. The
 * outermost scope owns a QueryCache of prepared statements for the call's length. When that scope
 * ends, it announces the cards markChanged() recorded, or drops them if the call is unwinding an
 * exception. runAtomically() runs work as one command with its cards locked first through
 * lockCards().
 */
#include "ledger.h"

#include "ledgerdetail.h"
#include "store/clock.h"
#include "store/command.h"
#include "store/dates.h"

#include <algorithm>
#include <exception>

using namespace Qt::StringLiterals;
using namespace LedgerDetail;

namespace LedgerDetail {

Query QueryCache::take(const QString &sql)
{
    const auto [first, last] = m_statements.equal_range(sql);
    const auto free = std::find_if(first, last, [](const auto &entry) { return !entry.second.inUse; });
    if (free != last)
        return Query(free->second);
    // Nodes of an unordered container keep their address when it rehashes, so the reference each
    // Query holds stays valid as later entries are added.
    return Query(m_statements.emplace(sql, CachedStatement{std::make_unique<Statement>(m_db.prepare(sql))})->second);
}

BillMonth currentBillMonth(const BillPeriods::CardTerms &terms)
{
    return BillPeriods::billMonthOf(terms, Clock::today());
}

QString dayBound(const QDate &date)
{
    return date.toString(Dates::DateFormat);
}

} // namespace LedgerDetail

Ledger::CallScope::CallScope(Ledger &ledger)
    : m_ledger(ledger)
    , m_exceptionsAtEntry(std::uncaught_exceptions())
{
    // Only the outermost scope makes the cache; nested calls share it.
    if (m_ledger.m_depth++ == 0)
        m_ledger.m_queries = std::make_unique<QueryCache>(m_ledger.m_db);
}

Ledger::CallScope::~CallScope()
{
    if (--m_ledger.m_depth > 0)
        return;
    // Statements are finalised between calls: a restore closes and reopens the connection.
    m_ledger.m_queries.reset();
    m_ledger.m_feeCategoryKeys.reset();
    // Compared with the count at entry, so a scope opened while another exception unwinds still
    // announces its changes when its own call ends normally.
    if (std::uncaught_exceptions() > m_exceptionsAtEntry)
        m_ledger.m_changedCards.clear(); // the failed call's changes were rolled back
    else
        m_ledger.announceChanges();
}

void Ledger::runAtomically(const QList<qint64> &cardIds, const std::function<void()> &work)
{
    // Built before the command starts, so it is destroyed only after the command has finished, and
    // the changed cards are announced then.
    CallScope scope(*this);
    runCommand(m_db, [&] {
        lockCards(cardIds);
        work();
    });
}

void Ledger::lockCards(QList<qint64> cardIds)
{
    Q_ASSERT(m_db.inTransaction());
    // Sorted and deduplicated so every seat takes the row locks in the same order and no card is
    // bound twice.
    std::sort(cardIds.begin(), cardIds.end());
    cardIds.erase(std::unique(cardIds.begin(), cardIds.end()), cardIds.end());
    // Bounded statements, so locking every card stays within the engine's limit of parameters.
    constexpr qsizetype PerStatement = 500;
    // For example, 1200 cards are locked by statements of 500, 500 and 200 keys.
    for (qsizetype from = 0; from < cardIds.size(); from += PerStatement) {
        const QList<qint64> part = cardIds.mid(from, PerStatement);
        const QString sql = m_db.dialect().lockRows(u"CreditCardInfo"_s, u"CardID"_s, int(part.size()));
        // An empty statement from the dialect means it has no row lock, so nothing is locked at
        // all.
        if (sql.isEmpty())
            return;
        Statement lock = m_db.prepare(sql);
        for (qsizetype at = 0; at < part.size(); ++at)
            lock.bind(int(at) + 1, part.at(at));
        // Every row is stepped through so the locking statement runs to its end.
        while (lock.step()) {
        }
    }
}

Ledger::Ledger(Database &db, QObject *parent)
    : QObject(parent)
    , m_db(db)
{
}

Ledger::~Ledger() = default;

Query Ledger::query(const QString &sql)
{
    return m_queries->take(sql);
}

std::optional<CardRow> Ledger::findCard(qint64 cardId)
{
    Query card = query(u"SELECT StatementDay, IsMonthEnd, PayDay, MoneyType1, MoneyType2, Owner, BankName, CardNo,"
                       " MinPaymentPercent FROM CreditCardInfo WHERE CardID = ?"_s);
    card.bind(cardId);
    if (!card->step())
        return std::nullopt;
    CardRow row;
    row.id = cardId;
    row.terms = BillPeriods::CardTerms::fromColumns(card->toInt(0), card->toInt(1), card->toInt(2));
    row.moneyType1 = card->toInt(3);
    row.moneyType2 = card->toInt(4);
    row.owner = card->toText(5);
    row.bankName = card->toText(6);
    row.cardNo = card->toText(7);
    // A null or blank percent keeps the CardRow default of 10.
    if (!card->isNull(8) && !card->toText(8).trimmed().isEmpty())
        row.minPaymentPercent = card->toDouble(8);
    return row;
}

CardRow Ledger::requireCard(qint64 cardId, const QString &failure)
{
    std::optional<CardRow> card = findCard(cardId);
    if (!card)
        throw NotFound(u"信用卡帐户(编号 %1)不存在，"_s.arg(cardId) + failure);
    return *card;
}

void Ledger::markChanged(qint64 cardId)
{
    if (m_changedCards.contains(cardId))
        return;
    m_changedCards.append(cardId);
    // Other seats hear of it when the change commits, and not at all when it is undone.
    if (const QString notify = m_db.dialect().notification(); !notify.isEmpty())
        m_db.prepare(notify).bindAll(CardsChannel, QString::number(cardId)).runDeferred();
}

void Ledger::announceChanges()
{
    // Emptied before the signals go out, so a slot that changes cards again starts a new list
    // instead of altering the one being walked.
    const QList<qint64> cards = std::exchange(m_changedCards, {});
    for (const qint64 cardId : cards)
        Q_EMIT cardFiguresChanged(cardId);
}
