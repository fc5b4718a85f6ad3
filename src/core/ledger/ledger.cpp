#include "ledger.h"

#include "ledgerdetail.h"
#include "store/clock.h"
#include "store/dates.h"

#include <exception>

using namespace Qt::StringLiterals;
using namespace LedgerDetail;

namespace LedgerDetail {

Statement &QueryCache::get(const QString &sql)
{
    auto found = m_statements.find(sql);
    if (found == m_statements.end())
        found = m_statements.emplace(sql, std::make_unique<Statement>(m_db.prepare(sql))).first;
    return *found->second;
}

BillMonth currentBillMonth(const BillPeriods::CardTerms &terms)
{
    return BillPeriods::billMonthOf(terms, Clock::today());
}

QString dayBound(const QDate &date)
{
    return date.toString(Dates::DateFormat);
}

QString exactUnits(const QString &column)
{
    return u"CAST(round(COALESCE(%1, 0) * 10000) AS INTEGER)"_s.arg(column);
}

} // namespace LedgerDetail

Ledger::CallScope::CallScope(Ledger &ledger)
    : m_ledger(ledger)
    , m_exceptionsAtEntry(std::uncaught_exceptions())
{
    if (m_ledger.m_depth++ == 0)
        m_ledger.m_queries = std::make_unique<QueryCache>(m_ledger.m_db);
}

Ledger::CallScope::~CallScope()
{
    if (--m_ledger.m_depth > 0)
        return;
    // Statements are finalised between calls: a restore closes and reopens the connection.
    m_ledger.m_queries.reset();
    if (std::uncaught_exceptions() > m_exceptionsAtEntry)
        m_ledger.m_changedCards.clear(); // the failed call's changes were rolled back
    else
        m_ledger.announceChanges();
}

void Ledger::runAtomically(const std::function<void()> &work)
{
    CallScope scope(*this);
    Transaction transaction(m_db);
    work();
    transaction.commit();
}

Ledger::Ledger(Database &db, QObject *parent)
    : QObject(parent)
    , m_db(db)
{
}

Ledger::~Ledger() = default;

Query Ledger::query(const QString &sql)
{
    return Query(m_queries->get(sql));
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
    if (!card->isNull(8) && !card->toText(8).trimmed().isEmpty())
        row.minPaymentPercent = card->toDouble(8);
    return row;
}

CardRow Ledger::requireCard(qint64 cardId, const QString &failure)
{
    std::optional<CardRow> card = findCard(cardId);
    if (!card)
        throw DatabaseError(u"信用卡帐户(编号 %1)不存在，"_s.arg(cardId) + failure);
    return *card;
}

void Ledger::markChanged(qint64 cardId)
{
    if (!m_changedCards.contains(cardId))
        m_changedCards.append(cardId);
}

void Ledger::announceChanges()
{
    const QList<qint64> cards = std::exchange(m_changedCards, {});
    for (const qint64 cardId : cards)
        Q_EMIT cardFiguresChanged(cardId);
}
