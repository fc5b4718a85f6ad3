/*
 * Computes and stores a card's derived figures: its available credit, this year's swipe count, its
 * reward points and the minimum payment of statements that lack one. It also sums the per-period
 * spending, plan postings and fees that statements are built from. Reads are prepared and
 * prefetched first and stepped only afterwards, so several queries can be in flight before any
 * result is used; PeriodReads carries such prefetched statements from sendPeriodReads to
 * periodFigures. The public Update and Get methods wrap the private store and sum methods in
 * runAtomically or a CallScope, and the batch methods lock every card they touch before storing.
 * Instalment SQL counts months as year × 12 + month, plus InstallmentNo.
 */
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
    // Locks this one card and recomputes inside that run; storeAvailableCredit takes no lock
    // itself, so the batch callers lock their cards before calling it directly.
    runAtomically({cardId}, [&] { storeAvailableCredit(cardId); });
}

void Ledger::storeAvailableCredit(qint64 cardId)
{
    // Every figure asked at once, which a server answers in one round trip.
    Query card = query(u"SELECT Overdraft, TempOverdraft, TempOverdraftDate, StatementDay, IsMonthEnd, PayDay"
                       " FROM CreditCardInfo WHERE CardID = ?"_s);
    card.bind(cardId);
    card->prefetch();
    // The latest statement that is not of the future: a statement date always lies in its own
    // statement month, so the newest month up to today's holds it (its last one, when it has several).
    // The few of the future come before it.
    Query newest = query(u"SELECT BillYear * 100 + BillMonth, Retain FROM BillInfo WHERE CardID = ?"
                         " ORDER BY BillYear DESC, BillMonth DESC, BillDate DESC, BillID DESC"_s);
    newest.bind(cardId);
    newest->prefetch();
    // The two instalment sums are prepared the same way, and are only evaluated by value() after
    // the card row has been read.
    Prefetched<Money> unpaid = unpaidInstalments(cardId);
    Prefetched<Money> unbilled = unbilledStatementInstalments(cardId);

    // A missing card leaves nothing to update.
    if (!card->step())
        return;
    Money credit = card->toMoney(0);
    const QDate temporaryUntil = card->toDate(2);
    // The temporary limit counts up to and including its end date, and an empty date never adds
    // it: with an end of 30 June it counts on 30 June and is dropped from 1 July.
    if (temporaryUntil.isValid() && Clock::today() <= temporaryUntil)
        credit += card->toMoney(1);
    // Compared as year × 100 + month, so December 2024 is 202412 and orders before January 2025 at
    // 202501.
    const int current = BillPeriods::yearMonth(
            currentBillMonth(BillPeriods::CardTerms::fromColumns(card->toInt(3), card->toInt(4), card->toInt(5))));

    Money owed;
    // Rows come newest first, so statements of months after the current one are skipped and the
    // first at or before it gives the outstanding Retain; with no such statement, owed starts at
    // zero.
    while (newest->step()) {
        if (newest->toInt(0) <= current) {
            owed = newest->toMoney(1);
            break;
        }
    }
    // Plan money not yet posted and statement instalments whose target statement doesn't exist yet
    // also reduce the credit. Example: credit 15000, Retain 3000 and 840 unpaid give a Balance of
    // 11160.
    owed += unpaid.value() + unbilled.value();

    Query store = query(u"UPDATE CreditCardInfo SET Balance = ? WHERE CardID = ?"_s);
    store.bind(credit - owed, cardId);
    store->runDeferred();
    markChanged(cardId);
}

Money Ledger::GetUnpaidInstalments(qint64 cardId)
{
    CallScope scope(*this);
    return unpaidInstalments(cardId).value();
}

Prefetched<Money> Ledger::unpaidInstalments(qint64 cardId)
{
    // A plan counts as unfinished while LastDate is empty or before EndDate; the correlated
    // subquery sums its posted payments by PlanID.
    Query unfinished = query(u"SELECT TotalMoney, Charge, ("_s + postedSumSql(u"PlanID"_s)
                             + u") FROM InstallmentPlan WHERE CardID = ? AND ("_s
                             + m_db.dialect().dateIsEmpty(u"LastDate"_s) + u" OR LastDate < EndDate)"_s);
    unfinished.bind(cardId);
    return {std::move(unfinished), [](Statement &plans) {
                Money unpaid;
                // Each plan owes its total plus its charge, less what has been posted: a total of
                // 1200, a charge of 60 and 420 posted leave 840.
                while (plans.step())
                    unpaid += plans.toMoney(0) + plans.toMoney(1) - Money::fromUnits(plans.toInt(2));
                return unpaid;
            }};
}

Prefetched<Money> Ledger::unbilledStatementInstalments(qint64 cardId)
{
    // Sums only details marked InStatement whose target statement (the holding statement's month
    // plus InstallmentNo) has not been created for the card.
    Query unbilled = query(u"SELECT "_s + m_db.dialect().exactSum(u"d.PayAmount"_s)
                           + u" FROM BillInstallmentDetail d JOIN BillInfo o ON o.BillID = d.BillID"
                           " WHERE o.CardID = ? AND COALESCE(d.InStatement, 0) = 1 AND NOT "_s
                           + billingStatementExists());
    unbilled.bind(cardId);
    // No row gives zero.
    return {std::move(unbilled), [](Statement &sum) { return sum.step() ? Money::fromUnits(sum.toInt(0)) : Money(); }};
}

// The FROM and WHERE of the detail rows billed into one statement. Bind the card id, then the
// target month as year × 12 + month, which is matched against the holding statement's month plus
// InstallmentNo. `joins` goes before WHERE and may use the aliases d and o.
QString billedScheduleRows(const QString &joins)
{
    return u" FROM BillInstallmentDetail d JOIN BillInfo o ON o.BillID = d.BillID "_s + joins
            + u" WHERE o.CardID = ? AND COALESCE(d.InStatement, 0) = 1"
              " AND o.BillYear * 12 + o.BillMonth + d.InstallmentNo = ?"_s;
}

QString billingStatementExists()
{
    // Expects the aliases o for the holding statement and d for the detail row. Example: a
    // November 2024 statement with InstallmentNo 3 points to 2024 × 12 + 11 + 3 = 24302, which is
    // February 2025.
    return u"EXISTS (SELECT 1 FROM BillInfo b WHERE b.CardID = o.CardID"
           " AND b.BillYear * 12 + b.BillMonth = o.BillYear * 12 + o.BillMonth + d.InstallmentNo)"_s;
}

Money minimumPayment(const StatementCharges &charges)
{
    const Money owed = charges.owed();
    // When nothing is owed, or the card is in credit, no payment is needed.
    if (owed <= Money())
        return Money();
    // Only new spending and carried arrears, less the part turned into instalments, are charged by
    // percentage; instalments and fees are due in full.
    const Money partlyDue = std::max(Money(), charges.newSpending + charges.carriedArrears - charges.installed);
    const double percent = std::clamp(charges.percent, 0.0, 100.0);
    const Money minimum = partlyDue.multipliedBy(percent / 100).rounded(2) + charges.installments + charges.fees;
    // Example: spending 3000, arrears 500, 1000 installed and 10% give 250; adding instalments of
    // 200 and fees of 15 makes 465, and with only 400 owed the clamp returns 400.
    return std::clamp(minimum, Money(), owed);
}

namespace LedgerDetail {

StatementCharges periodCharges(const CardRow &card, const PeriodFigures &figures, Money money1, Money billedInstalments)
{
    StatementCharges charges;
    charges.percent = card.minPaymentPercent;
    // The period's plan postings and the statement instalments billed into this month are both due
    // in full.
    charges.installments = figures.installments + billedInstalments;
    charges.fees = figures.fees;
    // Plan postings and fees are subtracted from Money1 so that they are not charged twice, once
    // in full and once by percentage.
    charges.newSpending = money1 - figures.installments - figures.fees;
    return charges;
}

} // namespace LedgerDetail

// `bounds` needs at least two ascending dates: each consecutive pair is one period, with the start
// included and the end excluded, and the front and back limit every read.
PeriodReads Ledger::sendPeriodReads(qint64 cardId, const std::vector<QDate> &bounds)
{
    const Dialect &dialect = m_db.dialect();
    const QString from = dayBound(bounds.front());
    const QString to = dayBound(bounds.back());
    // Plan postings and fees each through an index of their own, (OperType, PriKey) and (CardID,
    // BalanceTypeID, BalanceDate), so that only their own rows are read again; both in one request.
    // The fee category's keys are bound, so that a server finds the index without statistics.
    const QString columns = u", BalanceDate, "_s + dialect.moneyUnits(u"COALESCE(Money, 0)"_s)
            + u", COALESCE(MoneyType, 0), CardID FROM Balance WHERE "_s;
    // The leading 0 or 1 tags a row as a plan posting or a fee for periodFigures. Plan postings
    // are selected by plan, not by card or date, so periodFigures filters them by card, date and
    // currency.
    QString sql = u"SELECT 0"_s + columns
            + u"OperType = 101 AND PriKey IN (SELECT PlanID FROM InstallmentPlan WHERE CardID = ?)"_s;
    const QList<qint64> &feeCategories = feeCategoryKeys();
    // Without a fee category, the fee half of the query and its parameters are left out.
    if (!feeCategories.isEmpty()) {
        sql += u" UNION ALL SELECT 1"_s + columns + u"CardID = ? AND BalanceTypeID IN ("_s
                + QStringList(feeCategories.size(), u"?"_s).join(u", "_s)
                + u") AND BalanceDate >= ? AND BalanceDate < ? AND COALESCE(OperType, 0) <> 101"_s;
    }
    Query postingsAndFees = query(sql);
    // Parameters are bound in the order their placeholders appear: the card, then the card again,
    // each fee category, from and to.
    int parameter = 0;
    postingsAndFees->bind(++parameter, cardId);
    if (!feeCategories.isEmpty()) {
        postingsAndFees->bind(++parameter, cardId);
        for (const qint64 category : feeCategories)
            postingsAndFees->bind(++parameter, category);
        postingsAndFees->bind(++parameter, from);
        postingsAndFees->bind(++parameter, to);
    }
    postingsAndFees->prefetch();

    // Without grouped sums, the individual rows are returned and periodFigures assigns them to
    // periods and adds them itself.
    if (!dialect.prefersGroupedSums()) {
        // Through the (CardID, BalanceDate, MoneyType, Money) index alone.
        Query rows = query(u"SELECT BalanceDate, COALESCE(MoneyType, 0), "_s + dialect.moneyUnits(u"COALESCE(Money, 0)"_s)
                           + u", abs(COALESCE(Money, 0)) FROM Balance WHERE CardID = ? AND BalanceDate >= ? AND BalanceDate < ?"_s);
        rows.bind(cardId, from, to);
        rows->prefetch();
        return {bounds, std::move(postingsAndFees), std::move(rows)};
    }
    // The card's own currencies from its row, so that no value sits in the summed expression.
    const QString spent = dialect.exactSumParts(
            u"CASE WHEN COALESCE(b.MoneyType, 0) IN (COALESCE(c.MoneyType1, 0), COALESCE(c.MoneyType2, 0))"
            " THEN b.Money END"_s);
    // One pass through the (CardID, BalanceDate, MoneyType, Money) index, as a plain read of the rows,
    // and one row back a period, numbered from 1 by the period's start.
    Query sums = query(u"SELECT "_s + dialect.datesOnOrBefore(u"b.BalanceDate"_s)
                       + u", COUNT(*), MAX(abs(COALESCE(b.Money, 0))), "_s + spent
                       + u" FROM CreditCardInfo c JOIN Balance b ON b.CardID = c.CardID WHERE c.CardID = ?"
                         " AND b.BalanceDate >= ? AND b.BalanceDate < ? GROUP BY 1"_s);
    // Every bound but the last starts a period: bounds {5 Mar, 5 Apr, 5 May} give starts {5 Mar, 5
    // Apr}, which is two periods.
    QStringList starts;
    for (size_t period = 0; period + 1 < bounds.size(); ++period)
        starts << dayBound(bounds[period]);
    // The starts are bound as one list value, which datesOnOrBefore uses to number each row's
    // period.
    sums.bind(dialect.dateListValue(starts), cardId, from, to);
    sums->prefetch();
    return {bounds, std::move(postingsAndFees), std::move(sums)};
}

std::vector<PeriodFigures> Ledger::periodFigures(const CardRow &card, const std::vector<QDate> &bounds)
{
    PeriodReads reads = sendPeriodReads(card.id, bounds);
    return periodFigures(card, reads);
}

// Turns the results of sendPeriodReads into one PeriodFigures for each period, stepping both
// statements in `reads` to their end.
std::vector<PeriodFigures> Ledger::periodFigures(const CardRow &card, PeriodReads &reads)
{
    const std::vector<QDate> &bounds = reads.bounds;
    std::vector<QByteArray> limits;
    limits.reserve(bounds.size());
    // Dates are compared as dayBound text, which has to sort in the same order as the dates
    // themselves.
    for (const QDate &bound : bounds)
        limits.push_back(dayBound(bound).toUtf8());
    std::vector<PeriodFigures> figures(bounds.size() - 1);
    // Consecutive periods meet, so a row's period is the last one starting on or before its date.
    const auto periodOf = [&](QByteArrayView date) -> PeriodFigures & {
        // The search skips the first and last limits, so a date before the first start falls in
        // period 0 and one at or after the end falls in the last period, which keeps the index in
        // range. With limits {L0, L1, L2}, a date before L1 gives index 0 and any date from L1 on
        // gives 1.
        const auto after = std::upper_bound(limits.begin() + 1, limits.end() - 1, date,
                                            [](QByteArrayView row, const QByteArray &limit) { return row < limit; });
        return figures[size_t(after - limits.begin() - 1)];
    };
    Statement &rows = *reads.rows;
    if (m_db.dialect().prefersGroupedSums()) {
        while (rows.step()) {
            // Rows arrive already grouped and numbered from 1, so the number less one is the
            // index; a period with no rows keeps zero figures.
            PeriodFigures &sum = figures[size_t(rows.toInt(0) - 1)];
            sum.times = rows.toInt(1);
            sum.largest = rows.toDouble(2);
            // The sum comes back in two parts; when they don't fit one 64-bit value together, the
            // period is flagged and its spending is left at 0.
            const std::optional<qint64> spentUnits = Dialect::joinSumParts(rows.toInt(3), rows.toInt(4));
            sum.spentOverflows = !spentUnits;
            sum.spentUnits = spentUnits.value_or(0);
        }
    } else {
        while (rows.step()) {
            PeriodFigures &period = periodOf(rows.textBytes(0));
            // Every row counts as a swipe and toward the largest amount, whatever its currency;
            // only the card's two currencies add to spending.
            ++period.times;
            period.largest = std::max(period.largest, rows.toDouble(3));
            const qint64 type = rows.toInt(1);
            if (type == card.moneyType1 || type == card.moneyType2)
                period.spentOverflows |= qAddOverflow(period.spentUnits, rows.toInt(2), &period.spentUnits);
        }
    }
    Statement &postingsAndFees = *reads.postingsAndFees;
    const QByteArray &first = limits.front();
    const QByteArray &end = limits.back();
    while (postingsAndFees.step()) {
        const QByteArrayView date = postingsAndFees.textBytes(1);
        const qint64 type = postingsAndFees.toInt(3);
        // Rows of another card, outside the range or in another currency are dropped here, because
        // the plan half of the read was not limited by them.
        if (postingsAndFees.toInt(4) == card.id && date >= first && date < end
            && (type == card.moneyType1 || type == card.moneyType2)) {
            PeriodFigures &period = periodOf(date);
            // Tag 0 is a plan posting; any other tag is a fee.
            Money &charge = postingsAndFees.toInt(0) == 0 ? period.installments : period.fees;
            charge += Money::fromUnits(postingsAndFees.toInt(2));
        }
    }
    return figures;
}

const QList<qint64> &Ledger::feeCategoryKeys()
{
    // Read once and kept for the ledger's life; an empty result is kept as well, because the list
    // is created before the query runs.
    if (!m_feeCategoryKeys) {
        m_feeCategoryKeys.emplace();
        Query keys = query(u"SELECT BalanceTypeID FROM BalanceType WHERE BalanceTypeName = ? ORDER BY BalanceTypeID"_s);
        keys.bind(FeeCategoryName);
        while (keys->step())
            m_feeCategoryKeys->append(keys->toInt(0));
    }
    return *m_feeCategoryKeys;
}

Prefetched<std::map<int, Money>> Ledger::billedStatementInstalments(qint64 cardId)
{
    // The map's keys are the target month as year × 12 + month; fillMinimumPayments looks them up
    // with billingMonth.
    const QString billedInto = u"o.BillYear * 12 + o.BillMonth + d.InstallmentNo"_s;
    Query billed = query(u"SELECT "_s + billedInto + u", "_s + m_db.dialect().exactSum(u"d.PayAmount"_s)
                         + u" FROM BillInstallmentDetail d JOIN BillInfo o ON o.BillID = d.BillID"
                           " WHERE o.CardID = ? AND COALESCE(d.InStatement, 0) = 1 GROUP BY "_s
                         + billedInto);
    billed.bind(cardId);
    return {std::move(billed), [](Statement &sums) {
                std::map<int, Money> byMonth;
                while (sums.step())
                    byMonth[int(sums.toInt(0))] = Money::fromUnits(sums.toInt(1));
                return byMonth;
            }};
}

void Ledger::markBilledStatementInstalmentsPaid(qint64 cardId, BillMonth month)
{
    // Only unpaid rows change, so rows already paid keep their RealPayDate.
    Query paid = query(u"UPDATE BillInstallmentDetail SET IsPay = 1, RealPayDate = ?"
                       " WHERE COALESCE(IsPay, 0) = 0 AND DetailID IN (SELECT d.DetailID"_s
                       + billedScheduleRows() + u")"_s);
    paid.bind(Clock::today(), cardId, billingMonth(month));
    paid->run();
}

void Ledger::fillMinimumPayments()
{
    runAtomically({}, [&] {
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
            // Ordered by card and month, so each card's statements are consecutive and its card
            // row and billed instalments are read once for each run of them.
            Query empty = query(u"SELECT BillID, CardID, BillYear, BillMonth, Money1, LastArreras, InstalmentAmount,"
                                " StartDate, EndDate FROM BillInfo WHERE MinPayment IS NULL ORDER BY CardID, BillYear, BillMonth"_s);
            while (empty->step()) {
                bills.push_back({empty->toInt(0), empty->toInt(1), {int(empty->toInt(2)), int(empty->toInt(3))},
                                 empty->toMoney(4), empty->toMoney(5), empty->toMoney(6), empty->toDate(7),
                                 empty->toDate(8)});
            }
        }
        QList<qint64> cards;
        for (const Bill &bill : bills)
            cards.append(bill.cardId);
        // Every card is locked before any statement is stored; the list holds a card once for each
        // of its statements.
        lockCards(cards);
        std::optional<CardRow> card;
        std::map<int, Money> billed;
        for (const Bill &bill : bills) {
            // Reloaded only when the card changes; a deleted card leaves `card` empty, so the next
            // statement of that card looks it up again.
            if (!card || card->id != bill.cardId) {
                card = findCard(bill.cardId);
                billed = billedStatementInstalments(bill.cardId).value();
            }
            if (!card || bill.month.month < 1 || bill.month.month > 12)
                continue; // a statement of a deleted card or of no month: nothing to bill
            // The period the stored spending was summed over, when the row has it.
            BillPeriods::BillPeriod period = BillPeriods::billPeriod(card->terms, bill.month);
            // The stored EndDate is the period's last day, so the exclusive end bound is the day
            // after it.
            if (bill.startDate.isValid() && bill.endDate.isValid()) {
                period.startDate = bill.startDate;
                period.billDate = bill.endDate.addDays(1);
            }
            const auto billedInto = billed.find(billingMonth(bill.month));
            StatementCharges charges
                    = periodCharges(*card, periodFigures(*card, {period.startDate, period.billDate}).front(), bill.money1,
                                    billedInto == billed.end() ? Money() : billedInto->second);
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
    // The plan id is bound to the placeholder that postedSumSql puts in place of the key.
    Query posted = query(postedSumSql(u"?"_s));
    posted.bind(planId);
    return posted->step() ? Money::fromUnits(posted->toInt(0)) : Money();
}

QString Ledger::postedSumSql(const QString &planKey) const
{
    // `planKey` is spliced into the SQL text, so it is either a placeholder or a column such as
    // PlanID for a correlated subquery; plan postings are the Balance rows of OperType 101.
    return u"SELECT "_s + m_db.dialect().exactSum(u"posting.Money"_s) + u" FROM Balance posting WHERE posting.PriKey = "_s
            + planKey + u" AND posting.OperType = 101"_s;
}

void Ledger::UpdateThisYearTimes(qint64 cardId)
{
    runAtomically({cardId}, [&] { storeThisYearTimes(cardId); });
}

void Ledger::storeThisYearTimes(qint64 cardId)
{
    // Today's calendar year, read as the half-open range from 1 January to the next 1 January.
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
    // The card is marked as changed only when the update reports a changed row.
    if (m_db.changes() > 0)
        markChanged(cardId);
}

void Ledger::UpdateCardIntegral(qint64 cardId)
{
    runAtomically({cardId}, [&] { storeCardIntegral(cardId); });
}

void Ledger::storeCardIntegral(qint64 cardId)
{
    const auto sum = [&](const QString &sql) {
        Query points = query(sql);
        points.bind(cardId);
        // A missing row gives 0.
        return points->step() ? points->toInt(0) : 0;
    };
    const qint64 earned = sum(u"SELECT SUM(Integral) FROM Balance WHERE CardID = ?"_s);
    const qint64 spent = sum(u"SELECT SUM(Integral) FROM IntegralChange WHERE CardID = ?"_s);
    // An empty opening figure counts as none, so the points still show.
    Query store = query(u"UPDATE CreditCardInfo SET Integral = COALESCE(StartIntegral, 0) + ? WHERE CardID = ?"_s);
    // Transaction points add and recorded changes subtract: 500 earned, 120 spent and a
    // StartIntegral of 100 store 480.
    store.bind(earned - spent, cardId);
    store->run();
    if (m_db.changes() > 0)
        markChanged(cardId);
}

void Ledger::refreshEndedTemporaryLimits()
{
    runAtomically({}, [&] {
        QList<qint64> cards;
        {
            // Selects cards with a nonzero temporary limit whose end date is set and already past;
            // recomputing their balance leaves the limit out, because today is after that date.
            Query ended = query(u"SELECT CardID FROM CreditCardInfo WHERE COALESCE(TempOverdraft, 0) <> 0 AND "_s
                                + m_db.dialect().dateIsSet(u"TempOverdraftDate"_s)
                                + u" AND TempOverdraftDate < ? ORDER BY CardID"_s);
            ended.bind(dayBound(Clock::today()));
            while (ended->step())
                cards.append(ended->toInt(0));
        }
        // The selected cards, in ascending id order, are locked before any balance is stored.
        lockCards(cards);
        for (const qint64 cardId : cards)
            storeAvailableCredit(cardId);
    });
}

void Ledger::recountYear()
{
    runAtomically({}, [&] {
        QList<qint64> cards;
        {
            Query all = query(u"SELECT CardID FROM CreditCardInfo ORDER BY CardID"_s);
            while (all->step())
                cards.append(all->toInt(0));
        }
        lockCards(cards);
        // Recounts every card's swipes for the current calendar year.
        for (const qint64 cardId : cards)
            storeThisYearTimes(cardId);
    });
}
