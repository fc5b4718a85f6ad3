#include "ledger.h"

#include "ledgerdetail.h"
#include "store/clock.h"

#include <algorithm>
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
    owed += unpaidInstalments(cardId) + unbilledStatementInstalments(cardId);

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

Money Ledger::unbilledStatementInstalments(qint64 cardId)
{
    Query unbilled = query(u"SELECT SUM(CAST(round(COALESCE(d.PayAmount, 0) * 10000) AS INTEGER))"
                           " FROM BillInstallmentDetail d JOIN BillInfo o ON o.BillID = d.BillID"
                           " WHERE o.CardID = ? AND COALESCE(d.InStatement, 0) = 1 AND NOT "_s
                           + billingStatementExists());
    unbilled.bind(cardId);
    return unbilled->step() ? Money::fromUnits(unbilled->toInt(0)) : Money();
}

QString billedScheduleRows(const QString &joins)
{
    return u" FROM BillInstallmentDetail d JOIN BillInfo o ON o.BillID = d.BillID "_s + joins
            + u" WHERE o.CardID = ? AND COALESCE(d.InStatement, 0) = 1"
              " AND o.BillYear * 12 + o.BillMonth + d.InstallmentNo = ?"_s;
}

QString billingStatementExists()
{
    return u"EXISTS (SELECT 1 FROM BillInfo b WHERE b.CardID = o.CardID"
           " AND b.BillYear * 12 + b.BillMonth = o.BillYear * 12 + o.BillMonth + d.InstallmentNo)"_s;
}

Money minimumPayment(const StatementCharges &charges)
{
    const Money owed = charges.owed();
    if (owed <= Money())
        return Money();
    const Money partlyDue = std::max(Money(), charges.newSpending + charges.carriedArrears - charges.installed);
    const double percent = std::clamp(charges.percent, 0.0, 100.0);
    const Money minimum = partlyDue.multipliedBy(percent / 100).rounded(2) + charges.installments + charges.fees;
    return std::clamp(minimum, Money(), owed);
}

StatementCharges Ledger::periodCharges(const CardRow &card, const BillPeriods::BillPeriod &period, BillMonth month,
                                       Money money1)
{
    StatementCharges charges;
    charges.percent = card.minPaymentPercent;
    // Each part through an index of its own (plan postings by plan, fees by category), so the period's
    // other rows are never read.
    const QString inPeriod = u" AND CardID = ? AND BalanceDate >= ? AND BalanceDate < ?"
                             " AND COALESCE(MoneyType, 0) IN (?, ?)"_s;
    {
        Query postings = query(u"SELECT "_s + ExactSumOfMoney
                               + u" FROM Balance WHERE OperType = 101"
                                 " AND PriKey IN (SELECT PlanID FROM InstallmentPlan WHERE CardID = ?)"_s
                               + inPeriod);
        postings.bind(card.id, card.id, dayBound(period.startDate), dayBound(period.billDate), card.moneyType1,
                      card.moneyType2);
        charges.installments = postings->step() ? Money::fromUnits(postings->toInt(0)) : Money();
    }
    {
        Query fees = query(u"SELECT "_s + ExactSumOfMoney
                           + u" FROM Balance WHERE BalanceTypeID IN (SELECT BalanceTypeID FROM BalanceType"
                             " WHERE BalanceTypeName = ?) AND COALESCE(OperType, 0) <> 101"_s
                           + inPeriod);
        fees.bind(FeeCategoryName, card.id, dayBound(period.startDate), dayBound(period.billDate), card.moneyType1,
                  card.moneyType2);
        charges.fees = fees->step() ? Money::fromUnits(fees->toInt(0)) : Money();
    }
    charges.newSpending = money1 - charges.installments - charges.fees;
    charges.installments += billedStatementInstalments(card.id, month);
    return charges;
}

Money Ledger::billedStatementInstalments(qint64 cardId, BillMonth month)
{
    Query billed = query(u"SELECT SUM(CAST(round(COALESCE(d.PayAmount, 0) * 10000) AS INTEGER))"_s
                         + billedScheduleRows());
    billed.bind(cardId, billingMonth(month));
    return billed->step() ? Money::fromUnits(billed->toInt(0)) : Money();
}

void Ledger::markBilledStatementInstalmentsPaid(qint64 cardId, BillMonth month)
{
    Query paid = query(u"UPDATE BillInstallmentDetail SET IsPay = 1, RealPayDate = ?"
                       " WHERE COALESCE(IsPay, 0) = 0 AND DetailID IN (SELECT d.DetailID"_s
                       + billedScheduleRows() + u")"_s);
    paid.bind(Clock::today(), cardId, billingMonth(month));
    paid->run();
}

void Ledger::fillMinimumPayments()
{
    runAtomically([&] {
        struct Bill
        {
            qint64 id;
            qint64 cardId;
            BillMonth month;
            Money money1;
            Money carried;
            Money installed;
            QDate startDate;
            QDate endDate;
        };
        std::vector<Bill> bills;
        {
            Query empty = query(u"SELECT BillID, CardID, BillYear, BillMonth, Money1, LastArreras, InstalmentAmount,"
                                " StartDate, EndDate FROM BillInfo WHERE MinPayment IS NULL ORDER BY CardID, BillYear, BillMonth"_s);
            while (empty->step()) {
                bills.push_back({empty->toInt(0), empty->toInt(1), {int(empty->toInt(2)), int(empty->toInt(3))},
                                 empty->toMoney(4), empty->toMoney(5), empty->toMoney(6), empty->toDate(7),
                                 empty->toDate(8)});
            }
        }
        std::optional<CardRow> card;
        for (const Bill &bill : bills) {
            if (!card || card->id != bill.cardId)
                card = findCard(bill.cardId);
            if (!card || bill.month.month < 1 || bill.month.month > 12)
                continue; // a statement of a deleted card or of no month: nothing to bill
            // The period the stored spending was summed over, when the row has it.
            BillPeriods::BillPeriod period = BillPeriods::billPeriod(card->terms, bill.month);
            if (bill.startDate.isValid() && bill.endDate.isValid()) {
                period.startDate = bill.startDate;
                period.billDate = bill.endDate.addDays(1);
            }
            StatementCharges charges = periodCharges(*card, period, bill.month, bill.money1);
            charges.carriedArrears = bill.carried;
            charges.installed = bill.installed;
            Query store = query(u"UPDATE BillInfo SET MinPayment = ? WHERE BillID = ?"_s);
            store.bind(minimumPayment(charges), bill.id);
            store->run();
        }
    });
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
        // Money back is no swipe.
        Query count = query(u"SELECT COUNT(*) FROM Balance WHERE CardID = ? AND BalanceDate >= ? AND BalanceDate < ?"
                            " AND Money > 0"_s);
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
