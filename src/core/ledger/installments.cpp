#include "ledger.h"

#include "ledgerdetail.h"
#include "store/clock.h"
#include "store/dates.h"

#include <map>
#include <set>
#include <vector>

using namespace Qt::StringLiterals;
using namespace LedgerDetail;

namespace {

struct Plan
{
    qint64 id = 0;
    qint64 cardId = 0;
    QDate planDate;
    QDate endDate;
    QDate lastDate;
    int times = 0;
    Money totalMoney;
    Money charge;
    bool onePay = false;
    qint64 moneyType = 0;
    qint64 balanceTypeId = 0;
    QString remark;
};

// The part of `total` due with payment `index` (from 0) of `times`: whole cents, the last payment
// taking what rounding left over, so the payments add up to the total exactly.
Money share(Money total, int index, int times)
{
    const Money part = total.dividedBy(times, 2);
    return index == times - 1 ? total - part * (times - 1) : part;
}

Money installment(const Plan &plan, int index)
{
    Money amount = share(plan.totalMoney, index, plan.times);
    if (plan.onePay)
        amount += index == 0 ? plan.charge : Money();
    else
        amount += share(plan.charge, index, plan.times);
    return amount;
}

// The last payment date on or before `today`, counted from the plan date.
std::optional<QDate> latestPaymentDue(const QDate &planDate, const QDate &today)
{
    int months = Dates::monthsBetween(planDate, today);
    if (Dates::addMonths(planDate, months) > today)
        --months;
    if (months < 0)
        return std::nullopt;
    return Dates::addMonths(planDate, months);
}

// Refreshing the statement after every single posting, a statement built by one refresh is refreshed
// again when a later one starts at or before its month and reaches it through existing statements;
// only then is it judged paid. These are the months, from the refreshes in posting order and the
// months that had a statement before.
std::set<BillMonth> refreshedAfterBuilt(const std::vector<BillMonth> &refreshes, std::set<BillMonth> existing)
{
    std::set<BillMonth> built;
    std::set<BillMonth> refreshedAgain;
    for (const BillMonth &first : refreshes) {
        if (existing.insert(first).second)
            built.insert(first);
        else if (built.contains(first))
            refreshedAgain.insert(first);
        for (BillMonth next = BillPeriods::nextMonth(first); existing.contains(next);
             next = BillPeriods::nextMonth(next)) {
            if (built.contains(next))
                refreshedAgain.insert(next);
        }
    }
    return refreshedAgain;
}

} // namespace

void Ledger::PostInstallments()
{
    CallScope scope(*this);
    Transaction transaction(m_db);
    const QDate today = Clock::today();
    const BillMonth thisMonth = BillPeriods::monthOf(today);

    std::vector<Plan> plans;
    {
        Query select = query(u"SELECT PlanID, CardID, PlanDate, EndDate, LastDate, Times, TotalMoney, Charge, IsOnePay,"
                             " MoneyType, BalanceTypeID, Remark FROM InstallmentPlan"
                             " WHERE "_s + m_db.dialect().dateIsEmpty(u"LastDate"_s)
                             + u" OR (LastDate < EndDate AND LastDate < ?) ORDER BY PlanID"_s);
        select.bind(dayBound(QDate(today.year(), today.month(), 1)));
        while (select->step()) {
            Plan plan;
            plan.id = select->toInt(0);
            plan.cardId = select->toInt(1);
            plan.planDate = select->toDate(2);
            plan.endDate = select->toDate(3);
            plan.lastDate = select->toDate(4);
            plan.times = int(select->toInt(5));
            plan.totalMoney = select->toMoney(6);
            plan.charge = select->toMoney(7);
            plan.onePay = select->toInt(8) == 1;
            plan.moneyType = select->toInt(9);
            plan.balanceTypeId = select->toInt(10);
            plan.remark = select->toText(11);
            plans.push_back(std::move(plan));
        }
    }

    // Statements are refreshed once per card after all postings, from the earliest month touched:
    // the same statements end with the same figures and flags as refreshing after every single posting.
    std::vector<qint64> touchedCards;
    std::map<qint64, std::vector<BillMonth>> dueMonths; // in posting order
    const auto touch = [&](qint64 cardId) {
        if (std::find(touchedCards.begin(), touchedCards.end(), cardId) == touchedCards.end())
            touchedCards.push_back(cardId);
    };

    for (const Plan &plan : plans) {
        // No payments, no date, or a card deleted since: nothing can be posted.
        if (plan.times <= 0 || !plan.planDate.isValid())
            continue;
        const std::optional<CardRow> card = findCard(plan.cardId);
        if (!card)
            continue;
        touch(plan.cardId);
        const bool firstRun = !plan.lastDate.isValid();
        // A plan not yet started keeps an empty LastDate until its first payment falls due.
        if (firstRun && plan.planDate > today)
            continue;

        const QDate from = firstRun ? plan.planDate : plan.lastDate;
        for (BillMonth month = BillPeriods::monthOf(from); month <= thisMonth; month = BillPeriods::nextMonth(month)) {
            const int index = (month.year - plan.planDate.year()) * 12 + (month.month - plan.planDate.month());
            if (index < 0 || index >= plan.times)
                continue;
            const QDate payment = Dates::addMonths(plan.planDate, index);
            if (payment < from || (!firstRun && payment == from))
                continue;
            if ((plan.endDate.isValid() && payment > plan.endDate) || payment > today)
                continue;

            bool posted = false;
            {
                Query existing = query(u"SELECT 1 FROM Balance WHERE OperType = 101 AND PriKey = ?"
                                       " AND BalanceDate >= ? AND BalanceDate < ? LIMIT 1"_s);
                existing.bind(plan.id, dayBound(payment), dayBound(payment.addDays(1)));
                posted = existing->step();
            }
            if (!posted) {
                const Money amount = installment(plan, index);
                Query insert = query(u"INSERT INTO Balance (CardID, CardOwner, BankName, CardNo, Type, BalanceDate,"
                                     " RecordDate, BalanceTypeID, MoneyType, Title, Money, IntegralTimes, Integral,"
                                     " OperType, PriKey, Remark)"
                                     " VALUES (?, ?, ?, ?, 1, ?, ?, ?, ?, ?, ?, 1, ?, 101, ?, ?)"_s);
                insert.bind(plan.cardId, card->owner, card->bankName, card->cardNo, payment, payment,
                            plan.balanceTypeId, plan.moneyType, u"分期付款"_s, amount,
                            amount.units() / Money::Scale, plan.id, plan.remark);
                insert->run();
            }
            dueMonths[plan.cardId].push_back(month);
        }

        if (const std::optional<QDate> reached = latestPaymentDue(plan.planDate, today)) {
            Query progress = query(u"UPDATE InstallmentPlan SET LastDate = ? WHERE PlanID = ?"_s);
            progress.bind(*reached, plan.id);
            progress->run();
        }
    }

    for (const qint64 cardId : touchedCards) {
        const CardRow card = *findCard(cardId);
        const std::vector<BillMonth> &postingOrder = dueMonths[cardId];
        refreshBillsFrom(card, std::set<BillMonth>(postingOrder.begin(), postingOrder.end()),
                         refreshedAfterBuilt(postingOrder, billMonths(cardId)));
        storeThisYearTimes(cardId);
        storeCardIntegral(cardId);
        storeAvailableCredit(cardId);
    }
    transaction.commit();
}
