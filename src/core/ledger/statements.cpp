#include "ledger.h"

#include "ledgerdetail.h"
#include "store/clock.h"
#include "store/dates.h"

#include <algorithm>
#include <map>
#include <vector>

using namespace Qt::StringLiterals;
using namespace LedgerDetail;

namespace {

// A statement the refresh builds anew.
struct NewBill
{
    BillMonth month;
    BillPeriods::BillPeriod period;
    Money money1;
    Money carried;
    Money retain;
    bool published = false;
    bool paid = false;
    qint64 times = 0;
    Money minPayment;
};

const QStringList NewBillColumns{u"CardID"_s, u"BillDate"_s, u"Money1"_s, u"Money2"_s, u"LastArreras"_s,
                                 u"Retain"_s, u"StartDate"_s, u"EndDate"_s, u"PayDate"_s, u"BillYear"_s,
                                 u"BillMonth"_s, u"IsPub"_s, u"IsPay"_s, u"Times"_s, u"MinPayment"_s};
// Within the 999 bound values a statement that both engines take.
constexpr size_t NewBillsPerInsert = 64;

// The card's statements seen from `first`: the newest up to today's statement month `current`,
// and the first month without a statement between the card's first statement and `first`.
struct BillRun
{
    std::optional<BillMonth> newestUpToCurrent;
    std::optional<BillMonth> firstMissing;
};

BillRun billRun(const std::map<BillMonth, StoredBill> &bills, BillMonth first, BillMonth current)
{
    BillRun run;
    const auto afterCurrent = bills.upper_bound(current);
    if (afterCurrent != bills.begin())
        run.newestUpToCurrent = std::prev(afterCurrent)->first;
    if (bills.empty() || bills.begin()->first >= first)
        return run;
    BillMonth missing = bills.begin()->first;
    while (bills.contains(missing))
        missing = BillPeriods::nextMonth(missing);
    if (missing < first)
        run.firstMissing = missing;
    return run;
}

// The bounds of consecutive periods: each one's start, then the last one's end.
std::vector<QDate> periodBounds(const std::vector<BillPeriods::BillPeriod> &periods)
{
    std::vector<QDate> bounds{periods.front().startDate};
    for (const BillPeriods::BillPeriod &period : periods)
        bounds.push_back(period.billDate);
    return bounds;
}

} // namespace

void Ledger::CreateBill(qint64 cardId, int year, int month)
{
    runAtomically({cardId}, [&] { createBill(requireCard(cardId, NoCardForBill), year, month); });
}

BillMonth Ledger::createBill(const CardRow &card, int year, int month, std::optional<BillMonth> through)
{
    if (month < 1 || month > 12 || year < 1 || year > 9998)
        throw Invalid(u"BillMonth"_s, u"帐单月份无效: %1年%2月"_s.arg(year).arg(month));
    const qint64 cardId = card.id;
    try {
        const BillMonth reached = refreshBills(card, {year, month}, {}, through);
        storeAvailableCredit(cardId);
        return reached;
    } catch (const MoneyRangeError &error) {
        throw AmountRangeError(cardId, u"生成帐单失败：信用卡“%1”（编号 %2）%3年%4月的帐单：%5"_s
                                               .arg(cardLabel(cardId))
                                               .arg(cardId)
                                               .arg(year)
                                               .arg(month)
                                               .arg(error.message()));
    }
}

QString Ledger::outOfRangeRow(qint64 cardId, const BillPeriods::BillPeriod &period)
{
    Query row = query(u"SELECT BalanceID, Money FROM Balance WHERE CardID = ? AND BalanceDate >= ? AND BalanceDate < ?"
                      " AND abs(COALESCE(Money, 0)) > ? ORDER BY BalanceID LIMIT 1"_s);
    row.bind(cardId, dayBound(period.startDate), dayBound(period.billDate), double(Money::LimitYuan));
    if (!row->step())
        return Money::RangeText;
    return Money::RangeText + u"：交易记录 BalanceID %1 的金额为 %2"_s.arg(row->toInt(0)).arg(row->toText(1));
}

QString Ledger::cardLabel(qint64 cardId)
{
    Query name = query(u"SELECT CardName FROM CreditCardInfo WHERE CardID = ?"_s);
    name.bind(cardId);
    return name->step() ? name->toText(0) : QString();
}

void Ledger::refreshAllBills(qint64 cardId)
{
    runAtomically({cardId}, [&] {
        const CardRow card = requireCard(cardId, NoCardForBill);
        refreshBillsFrom(card, billMonths(cardId));
        storeAvailableCredit(cardId);
    });
}

void Ledger::refreshBillsFrom(const CardRow &card, const std::set<BillMonth> &firsts,
                              const std::set<BillMonth> &settleWhenNew)
{
    std::optional<BillMonth> refreshedUpTo;
    for (const BillMonth &month : firsts) {
        if (!refreshedUpTo || month > *refreshedUpTo)
            refreshedUpTo = refreshBills(card, month, settleWhenNew);
    }
}

std::set<BillMonth> Ledger::billMonths(qint64 cardId)
{
    std::set<BillMonth> months;
    Query rows = query(u"SELECT DISTINCT BillYear, BillMonth FROM BillInfo WHERE CardID = ?"_s);
    rows.bind(cardId);
    while (rows->step())
        months.insert({int(rows->toInt(0)), int(rows->toInt(1))});
    return months;
}

BillMonth Ledger::refreshBills(const CardRow &card, BillMonth first, const std::set<BillMonth> &settleWhenNew,
                               std::optional<BillMonth> through)
{
    const auto findBill = [&](BillMonth month) -> std::optional<StoredBill> {
        Query bill = query(u"SELECT AlreadyPay, InstalmentAmount, IsPay, Retain FROM BillInfo"
                           " WHERE CardID = ? AND BillYear = ? AND BillMonth = ? ORDER BY BillID DESC LIMIT 1"_s);
        bill.bind(card.id, month.year, month.month);
        if (!bill->step())
            return std::nullopt;
        return StoredBill{bill->toMoney(0), bill->toMoney(1), bill->toInt(2) != 0, bill->toMoney(3)};
    };

    // Every statement of the card, read once: the months this refresh reaches are every one up to
    // fillUpTo, then the stored ones that follow, and the one before, whose remainder the first carries.
    // The statement run may have read them already, while it built the card before.
    std::unique_ptr<RefreshReads> readAhead = takeReadAhead(card.id);
    RefreshReads reads = readAhead ? std::move(*readAhead) : sendRefreshReads(card.id, card.terms, first, through);
    const std::map<BillMonth, StoredBill> storedBills = reads.storedBills.value();
    const QDate today = Clock::today();
    const BillMonth current = currentBillMonth(card.terms);
    // From the card's first statement up to its newest that is not of the future every month gets
    // one, so each carries the remainder of the one before and the cascade reaches the statement the
    // card's figures read.
    const BillRun run = billRun(storedBills, first, current);
    std::optional<BillMonth> fillUpTo = run.newestUpToCurrent;
    BillMonth month = first;
    if (first <= current) {
        month = run.firstMissing.value_or(first);
        fillUpTo = std::max({fillUpTo.value_or(first), first, std::min(through.value_or(first), current)});
    }

    std::vector<BillPeriods::BillPeriod> periods{BillPeriods::billPeriod(card.terms, month)};
    for (BillMonth next = BillPeriods::nextMonth(month); storedBills.contains(next) || (fillUpTo && next <= *fillUpTo);
         next = BillPeriods::nextMonth(next))
        periods.push_back(BillPeriods::billPeriod(card.terms, next));
    // The sums of every period from one pass over the card's rows.
    const std::vector<QDate> bounds = periodBounds(periods);
    if (reads.periods->bounds != bounds)
        reads.periods.emplace(sendPeriodReads(card.id, bounds));
    const std::vector<PeriodFigures> figures = periodFigures(card, *reads.periods);
    const std::map<int, Money> billedInstalments = reads.billedInstalments.value();
    // Every answer is in: the server may read the run's next card while this one is built.
    sendReadAhead(card.id);

    const auto previous = storedBills.find(BillPeriods::previousMonth(month));
    Money carried = previous == storedBills.end() ? Money() : previous->second.retain;
    // Whether a statement was or now is paid off, which may settle the earlier ones.
    bool settling = false;
    // New statements go in several to a statement, before anything reads them.
    std::vector<NewBill> newBills;
    const auto insertNewBills = [&] {
        for (size_t first = 0; first < newBills.size(); first += NewBillsPerInsert) {
            const size_t count = std::min(NewBillsPerInsert, newBills.size() - first);
            Query insert = query(insertSql(u"BillInfo"_s, NewBillColumns, int(count)));
            for (size_t row = 0; row < count; ++row) {
                const NewBill &bill = newBills[first + row];
                insert->bindRow(int(row), card.id, bill.period.billDate, bill.money1, Money(), bill.carried,
                                bill.retain, bill.period.startDate, bill.period.endDate, bill.period.payDate,
                                bill.month.year, bill.month.month, int(bill.published), int(bill.paid), bill.times,
                                bill.minPayment);
            }
            insert->runDeferred();
        }
        newBills.clear();
    };
    for (size_t index = 0;; ++index) {
        const BillPeriods::BillPeriod &period = periods[index];
        const PeriodFigures &sums = figures[index];
        // The largest amount comes along at no extra pass: one beyond the range is named, not summed.
        if (sums.spentOverflows)
            throw MoneyRangeError(Money::RangeText + u"（本期消费合计）"_s);
        if (sums.largest > double(Money::LimitYuan))
            throw MoneyRangeError(outOfRangeRow(card.id, period));
        const qint64 times = sums.times;
        const Money money1 = Money::fromUnits(sums.spentUnits);

        std::optional<StoredBill> stored;
        if (const auto found = storedBills.find(month); found != storedBills.end())
            stored = found->second;
        // A statement of the future stands only for the rows dated in it; one left empty goes,
        // unless repayments were registered against it.
        if (month > current && times == 0 && stored) {
            insertNewBills();
            removeEmptyBill(card.id, month);
            stored = findBill(month);
        }
        const bool built = month <= current || times > 0 || stored;

        const bool published = today >= period.billDate;
        const auto billed = billedInstalments.find(billingMonth(month));
        StatementCharges charges = periodCharges(card, sums, money1,
                                                 billed == billedInstalments.end() ? Money() : billed->second);
        charges.carriedArrears = carried;
        charges.installed = stored ? stored->instalmentAmount : Money();
        const Money minPayment = minimumPayment(charges);
        Money retain = charges.owed();
        if (!built) {
            retain = Money();
        } else if (!stored) {
            // A new statement is unpaid, unless the caller settles it like a refreshed one.
            const bool paid = settleWhenNew.contains(month) && retain.isZero() && published;
            newBills.push_back({month, period, money1, carried, retain, published, paid, times, minPayment});
        } else {
            retain -= stored->alreadyPay;
            const bool paid = retain.isZero() && published;
            Query update = query(u"UPDATE BillInfo SET BillDate = ?, Money1 = ?, Money2 = ?, LastArreras = ?,"
                                 " Retain = ?, StartDate = ?, EndDate = ?, PayDate = ?, IsPub = ?, IsPay = ?,"
                                 " Times = ?, MinPayment = ? WHERE CardID = ? AND BillYear = ? AND BillMonth = ?"_s);
            update.bind(period.billDate, money1, Money(), carried, retain, period.startDate, period.endDate,
                        period.payDate, int(published), int(paid), times, minPayment, card.id, month.year,
                        month.month);
            update->runDeferred();
        }
        // Paying the statement pays the installments billed into it.
        if (built && published && retain <= Money()) {
            if (billed != billedInstalments.end()) {
                insertNewBills();
                markBilledStatementInstalmentsPaid(card.id, month);
            }
            settling = true;
        }
        settling = settling || (stored && stored->paid);

        if (index + 1 == periods.size())
            break;
        carried = retain;
        month = BillPeriods::nextMonth(month);
    }
    insertNewBills();

    if (settling)
        settleEarlierBills(card.id);

    // Every month up to fillUpTo has its statement now; beyond it only those of the future.
    if (month <= current)
        fillUpTo = std::max(fillUpTo.value_or(month), month);
    if (fillUpTo)
        raiseLastBillTime(card, *fillUpTo);
    return month;
}

Prefetched<std::map<BillMonth, StoredBill>> Ledger::storedBills(qint64 cardId)
{
    Query bills = query(u"SELECT BillYear, BillMonth, AlreadyPay, InstalmentAmount, IsPay, Retain FROM BillInfo"
                        " WHERE CardID = ? ORDER BY BillID"_s);
    bills.bind(cardId);
    return {std::move(bills), [](Statement &rows) {
                std::map<BillMonth, StoredBill> stored;
                while (rows.step()) {
                    stored[{int(rows.toInt(0)), int(rows.toInt(1))}]
                            = StoredBill{rows.toMoney(2), rows.toMoney(3), rows.toInt(4) != 0, rows.toMoney(5)};
                }
                return stored;
            }};
}

RefreshReads Ledger::sendRefreshReads(qint64 cardId, const BillPeriods::CardTerms &terms, BillMonth first,
                                      std::optional<BillMonth> through)
{
    // The periods of a card with no statement from `first` on, as a statement run finds it.
    const BillMonth current = currentBillMonth(terms);
    BillMonth last = first;
    if (through && first <= current)
        last = std::max(first, std::min(*through, current));
    std::vector<BillPeriods::BillPeriod> periods;
    for (BillMonth month = first; month <= last; month = BillPeriods::nextMonth(month))
        periods.push_back(BillPeriods::billPeriod(terms, month));
    RefreshReads reads{cardId, storedBills(cardId), billedStatementInstalments(cardId), {}, {}};
    reads.periods.emplace(sendPeriodReads(cardId, periodBounds(periods)));
    return reads;
}

void Ledger::sendReadAhead(qint64 refreshedCardId)
{
    if (!m_nextCard || m_nextCard->cardId == refreshedCardId)
        return;
    const NextCard next = *std::exchange(m_nextCard, nullptr);
    // Locked before it is read, as the card's own turn would.
    std::optional<Query> lock;
    if (const QString sql = m_db.dialect().lockRows(u"CreditCardInfo"_s, u"CardID"_s, 1); !sql.isEmpty()) {
        lock.emplace(query(sql));
        lock->bind(next.cardId);
        (*lock)->prefetch();
    }
    m_readAhead = std::make_unique<RefreshReads>(sendRefreshReads(next.cardId, next.terms, next.first, next.through));
    if (lock)
        m_readAhead->cardLock.emplace(std::move(*lock));
}

std::unique_ptr<RefreshReads> Ledger::takeReadAhead(qint64 cardId)
{
    // Reads sent ahead for another card are of no use any more.
    if (m_readAhead && m_readAhead->cardId != cardId)
        m_readAhead.reset();
    return std::move(m_readAhead);
}

void Ledger::settleEarlierBills(qint64 cardId)
{
    // A later statement carries the earlier remainders on, so once one is paid off they are paid too;
    // taking its repayment back makes them owing again.
    Query settle = query(u"UPDATE BillInfo SET IsPay = CASE WHEN EXISTS (SELECT 1 FROM BillInfo later"
                         " WHERE later.CardID = BillInfo.CardID AND later.IsPub = 1 AND later.Retain <= 0"
                         " AND later.BillYear * 100 + later.BillMonth > BillInfo.BillYear * 100 + BillInfo.BillMonth)"
                         " THEN 1 ELSE 0 END WHERE CardID = ? AND Retain > 0"_s);
    settle.bind(cardId);
    settle->runDeferred();
}

void Ledger::removeEmptyBill(qint64 cardId, BillMonth month)
{
    Query remove = query(u"DELETE FROM BillInfo WHERE CardID = ? AND BillYear = ? AND BillMonth = ?"
                         " AND COALESCE(AlreadyPay, 0) = 0 AND COALESCE(InstalmentAmount, 0) = 0"
                         " AND NOT EXISTS (SELECT 1 FROM RepaymentDetail r WHERE r.BillID = BillInfo.BillID)"
                         " AND NOT EXISTS (SELECT 1 FROM BillInstallmentDetail d WHERE d.BillID = BillInfo.BillID)"_s);
    remove.bind(cardId, month.year, month.month);
    remove->run();
}

void Ledger::raiseLastBillTime(const CardRow &card, BillMonth newest)
{
    // Stored as the month of the period's end, as it always was.
    const int lastBillTime = Dates::yearMonth(BillPeriods::billPeriod(card.terms, newest).endDate);
    Query raise = query(u"UPDATE CreditCardInfo SET LastBillTime = ?"
                        " WHERE CardID = ? AND (LastBillTime IS NULL OR LastBillTime < ?)"_s);
    raise.bind(lastBillTime, card.id, lastBillTime);
    raise->runDeferred();
}

Money Ledger::GetPrevBillRetain(qint64 cardId, int year, int month)
{
    CallScope scope(*this);
    return previousRetain(cardId, {year, month});
}

Money Ledger::previousRetain(qint64 cardId, BillMonth month)
{
    const BillMonth previous = BillPeriods::previousMonth(month);
    Query bill = query(u"SELECT Retain FROM BillInfo WHERE CardID = ? AND BillYear = ? AND BillMonth = ?"
                       " ORDER BY BillID DESC LIMIT 1"_s);
    bill.bind(cardId, previous.year, previous.month);
    return bill->step() ? bill->toMoney(0) : Money();
}

bool Ledger::BillExists(qint64 cardId, int year, int month)
{
    CallScope scope(*this);
    Query bill = query(u"SELECT 1 FROM BillInfo WHERE CardID = ? AND BillYear = ? AND BillMonth = ? LIMIT 1"_s);
    bill.bind(cardId, year, month);
    return bill->step();
}

BillMonth Ledger::billMonthOf(qint64 cardId, const QDateTime &date)
{
    CallScope scope(*this);
    if (!date.isValid())
        throw Invalid(u"BalanceDate"_s, u"交易日期无效，无法确定帐单月份。"_s);
    const CardRow card = requireCard(cardId, u"无法确定帐单月份。"_s);
    return BillPeriods::billMonthOf(card.terms, date.date());
}
