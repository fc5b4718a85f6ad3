/*
 * Checks the stored figures against a rebuild. Every statement's and every card's stored figures
 * become one line of text each. Every card's statements and figures are then rebuilt inside a
 * transaction that is left uncommitted, and the texts from before and after are compared by name.
 * A name missing on one side is shown as （无）, so a statement that only the rebuild makes, or only
 * the store has, is listed too.
 */
#include "ledger.h"

#include "ledgerdetail.h"

#include <map>

using namespace Qt::StringLiterals;
using namespace LedgerDetail;

namespace {

// Every statement's figures and every card's stored figures, by a name a reader can find them by.
std::map<QString, QString> storedFigures(Database &db)
{
    std::map<QString, QString> figures;
    Statement bills = db.prepare(u"SELECT CardID, BillYear, BillMonth, BillDate, Money1, LastArreras, AlreadyPay,"
                                 " Retain, MinPayment, IsPay, Times FROM BillInfo"_s);
    while (bills.step()) {
        // A month with several rows keeps the last one read, since the later assignment overwrites
        // the earlier.
        figures[u"帐户 %1 %2年%3月的帐单"_s.arg(bills.toInt(0)).arg(bills.toInt(1)).arg(bills.toInt(2))]
                = QStringList{bills.toText(3),
                              bills.toMoney(4).toString(4),
                              bills.toMoney(5).toString(4),
                              bills.toMoney(6).toString(4),
                              bills.toMoney(7).toString(4),
                              bills.toMoney(8).toString(4),
                              QString::number(bills.toInt(9)),
                              QString::number(bills.toInt(10))}
                          .join(u' ');
    }
    Statement cards = db.prepare(u"SELECT CardID, Balance, Integral, ThisYearTimes FROM CreditCardInfo"_s);
    while (cards.step()) {
        figures[u"帐户 %1 的可用余额、积分和本年次数"_s.arg(cards.toInt(0))] =
                QStringList{cards.toMoney(1).toString(4), QString::number(cards.toInt(2)), QString::number(cards.toInt(3))}
                        .join(u' ');
    }
    return figures;
}

} // namespace

QStringList Ledger::rebuildDifferences()
{
    CallScope scope(*this);
    // Rebuilt in a transaction that is never committed, so the stored figures stay as they are.
    Transaction rebuild(m_db);
    const std::map<QString, QString> stored = storedFigures(m_db);
    // The keys are read first, in their own scope, so that query is reset before the refreshes run
    // theirs.
    std::vector<qint64> cards;
    {
        Query all = query(u"SELECT CardID FROM CreditCardInfo ORDER BY CardID"_s);
        while (all->step())
            cards.push_back(all->toInt(0));
    }
    for (const qint64 cardId : cards) {
        const std::optional<CardRow> card = findCard(cardId);
        refreshBillsFrom(*card, billMonths(cardId));
        storeAvailableCredit(cardId);
        storeThisYearTimes(cardId);
        storeCardIntegral(cardId);
    }
    const std::map<QString, QString> rebuilt = storedFigures(m_db);
    // Clearing the list stops CallScope from announcing changes that are rolled back.
    m_changedCards.clear();

    QStringList differences;
    const auto describe = [](const std::map<QString, QString> &figures, const QString &name) {
        const auto found = figures.find(name);
        return found == figures.end() ? u"（无）"_s : found->second;
    };
    // Only the keys of the merged map are used; insert keeps the stored value wherever both maps
    // have a name.
    std::map<QString, QString> names = stored;
    names.insert(rebuilt.begin(), rebuilt.end());
    for (const auto &[name, unused] : names) {
        const QString before = describe(stored, name);
        const QString after = describe(rebuilt, name);
        if (before != after)
            differences.append(u"%1：存储为 %2，重建为 %3"_s.arg(name, before, after));
    }
    return differences;
}
