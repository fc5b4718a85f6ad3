#include "ledger.h"

#include "ledgerdetail.h"
#include "store/clock.h"

#include <optional>
#include <vector>

using namespace Qt::StringLiterals;
using namespace LedgerDetail;

void Ledger::UpdateCardBalance(qint64 cardId)
{
    runAtomically([&] { storeAvailableCredit(cardId); });
}

void Ledger::storeAvailableCredit(qint64 cardId)
{
    Money credit;
    BillMonth current;
    {
        Query card = query(u"SELECT Overdraft, TempOverdraft, TempOverdraftDate, StatementDay, IsMonthEnd, PayDay"
                           " FROM CreditCardInfo WHERE CardID = ?"_s);
        card.bind(cardId);
        if (!card->step())
            return;
        credit = card->toMoney(0);
        const QDate temporaryUntil = card->toDate(2);
        if (temporaryUntil.isValid() && Clock::today() <= temporaryUntil)
            credit += card->toMoney(1);
        current = currentBillMonth(BillPeriods::CardTerms::fromColumns(card->toInt(3), card->toInt(4), card->toInt(5)));
    }

    // The latest statement that is not of the future: a statement date always lies in its own
    // statement month, so the newest month up to today's (found through the index) holds it.
    Money owed;
    std::optional<BillMonth> newest;
    {
        Query months = query(u"SELECT BillYear, BillMonth FROM BillInfo WHERE CardID = ? AND BillYear * 100 + BillMonth <= ?"
                             " ORDER BY BillYear DESC, BillMonth DESC LIMIT 1"_s);
        months.bind(cardId, BillPeriods::yearMonth(current));
        if (months->step())
            newest = BillMonth{int(months->toInt(0)), int(months->toInt(1))};
    }
    if (newest) {
        Query latest = query(u"SELECT Retain FROM BillInfo WHERE CardID = ? AND BillYear = ? AND BillMonth = ?"
                             " ORDER BY BillDate DESC, BillID DESC LIMIT 1"_s);
        latest.bind(cardId, newest->year, newest->month);
        if (latest->step())
            owed = latest->toMoney(0);
    }
    owed += unpaidInstalments(cardId);

    Query store = query(u"UPDATE CreditCardInfo SET Balance = ? WHERE CardID = ?"_s);
    store.bind(credit - owed, cardId);
    store->run();
    markChanged(cardId);
}

Money Ledger::GetUnpaidInstalments(qint64 cardId)
{
    CallScope scope(*this);
    return unpaidInstalments(cardId);
}

Money Ledger::unpaidInstalments(qint64 cardId)
{
    struct Plan
    {
        qint64 id;
        Money amount;
    };
    std::vector<Plan> plans;
    {
        Query unfinished = query(u"SELECT PlanID, TotalMoney, Charge FROM InstallmentPlan"
                                 " WHERE CardID = ? AND (LastDate IS NULL OR LastDate = '' OR LastDate < EndDate)"_s);
        unfinished.bind(cardId);
        while (unfinished->step())
            plans.push_back({unfinished->toInt(0), unfinished->toMoney(1) + unfinished->toMoney(2)});
    }
    Money unpaid;
    for (const Plan &plan : plans)
        unpaid += plan.amount - planPostedSum(plan.id);
    return unpaid;
}

Money Ledger::GetPlanPostedSum(qint64 planId)
{
    CallScope scope(*this);
    return planPostedSum(planId);
}

Money Ledger::planPostedSum(qint64 planId)
{
    Query posted = query(u"SELECT "_s + ExactSumOfMoney + u" FROM Balance WHERE PriKey = ? AND OperType = 101"_s);
    posted.bind(planId);
    return posted->step() ? Money::fromUnits(posted->toInt(0)) : Money();
}

void Ledger::UpdateThisYearTimes(qint64 cardId)
{
    runAtomically([&] { storeThisYearTimes(cardId); });
}

void Ledger::storeThisYearTimes(qint64 cardId)
{
    const int year = Clock::today().year();
    qint64 times = 0;
    {
        Query count = query(u"SELECT COUNT(*) FROM Balance WHERE CardID = ? AND BalanceDate >= ? AND BalanceDate < ?"_s);
        count.bind(cardId, dayBound(QDate(year, 1, 1)), dayBound(QDate(year + 1, 1, 1)));
        count->step();
        times = count->toInt(0);
    }
    Query store = query(u"UPDATE CreditCardInfo SET ThisYearTimes = ? WHERE CardID = ?"_s);
    store.bind(times, cardId);
    store->run();
    if (m_db.changes() > 0)
        markChanged(cardId);
}

void Ledger::UpdateCardIntegral(qint64 cardId)
{
    runAtomically([&] { storeCardIntegral(cardId); });
}

void Ledger::storeCardIntegral(qint64 cardId)
{
    const auto sum = [&](const QString &sql) {
        Query points = query(sql);
        points.bind(cardId);
        return points->step() ? points->toInt(0) : 0;
    };
    const qint64 earned = sum(u"SELECT SUM(Integral) FROM Balance WHERE CardID = ?"_s);
    const qint64 spent = sum(u"SELECT SUM(Integral) FROM IntegralChange WHERE CardID = ?"_s);
    // An empty opening figure counts as none, so the points still show.
    Query store = query(u"UPDATE CreditCardInfo SET Integral = COALESCE(StartIntegral, 0) + ? WHERE CardID = ?"_s);
    store.bind(earned - spent, cardId);
    store->run();
    if (m_db.changes() > 0)
        markChanged(cardId);
}

void Ledger::refreshEndedTemporaryLimits()
{
    runAtomically([&] {
        std::vector<qint64> cards;
        {
            Query ended = query(u"SELECT CardID FROM CreditCardInfo WHERE COALESCE(TempOverdraft, 0) <> 0"
                                " AND TempOverdraftDate IS NOT NULL AND TempOverdraftDate <> ''"
                                " AND TempOverdraftDate < ? ORDER BY CardID"_s);
            ended.bind(dayBound(Clock::today()));
            while (ended->step())
                cards.push_back(ended->toInt(0));
        }
        for (const qint64 cardId : cards)
            storeAvailableCredit(cardId);
    });
}

void Ledger::recountYear()
{
    CallScope scope(*this);
    Transaction transaction(m_db);
    std::vector<qint64> cards;
    {
        Query all = query(u"SELECT CardID FROM CreditCardInfo ORDER BY CardID"_s);
        while (all->step())
            cards.push_back(all->toInt(0));
    }
    for (const qint64 cardId : cards)
        storeThisYearTimes(cardId);
    transaction.commit();
}
