/*
 * Builds the card overview from three reads over the open cards: the card rows, each card's
 * current statement and each card's oldest unpaid statement. The two statement reads go into
 * hashes keyed by card id before the card rows are stepped. rows() combines them with BillPeriods
 * for the period that holds the day and with StatementStanding for the due state, then orders the
 * rows. bestCards() and totals() work only on the list that rows() returns, and
 * setYearTimesTarget() is the one write, made in its own transaction.
 */
#include "cardoverview.h"

#include "store/dates.h"

#include <QHash>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// A null IsLogout counts as open, so only cards marked closed are left out; rows() reads the
// columns by index, so their order here is fixed.
const QString CardsSql = u"SELECT CardID, CardName, CardNo, Owner, BankName, Overdraft, TempOverdraft,"
        " TempOverdraftDate, Balance, StatementDay, IsMonthEnd, PayDay, ThisYearTimes, YearTimesTarget, Integral"
        " FROM CreditCardInfo WHERE COALESCE(IsLogout, 0) = 0"_s;

// Every card's current statement: the newest one issued by the day (a statement built in advance
// for the running period is not due yet). The correlated lookup walks the (CardID, BillYear,
// BillMonth) index back from the newest month, so it reads a row or two per card; of several rows of
// one month the engine counts the latest.
const QString CurrentBillsSql = u"SELECT c.CardID, b.BillYear, b.BillMonth, b.Retain, b.PayDate, b.IsPay, b.MinPayment"
        " FROM CreditCardInfo c"
        " JOIN BillInfo b ON b.BillID = (SELECT x.BillID FROM BillInfo x WHERE x.CardID = c.CardID AND x.BillDate < ?"
        " ORDER BY x.BillYear DESC, x.BillMonth DESC, x.BillDate DESC, x.BillID DESC LIMIT 1)"
        " WHERE COALESCE(c.IsLogout, 0) = 0"_s;

// Every card's oldest unpaid statement issued by the day: an older debt is shown before a newer
// statement's due date.
QString oldestUnpaidBillsSql()
{
    // Same shape as CurrentBillsSql but ascending, so the first unpaid statement found is the
    // oldest; the unpaid test comes from StatementStanding over the alias x, and the columns match
    // so billsByCard() reads both results alike.
    return u"SELECT c.CardID, b.BillYear, b.BillMonth, b.Retain, b.PayDate, b.IsPay, b.MinPayment FROM CreditCardInfo c"
           " JOIN BillInfo b ON b.BillID = (SELECT x.BillID FROM BillInfo x WHERE x.CardID = c.CardID"
           " AND x.BillDate < ? AND "_s
            + StatementStanding::unpaidCondition(u"x"_s)
            + u" ORDER BY x.BillYear, x.BillMonth, x.BillDate, x.BillID LIMIT 1)"
              " WHERE COALESCE(c.IsLogout, 0) = 0"_s;
}

// One statement row as billsByCard() reads it, the fields in the select's column order.
struct DecidingBill
{
    int year = 0;
    int month = 0;
    Money retain;
    QDate payDate;
    bool isPay = false;
    Money minPayment;

    // The paid test is left to StatementStanding, from the pay mark and the remainder.
    bool unpaid() const { return StatementStanding::isUnpaid(isPay, retain); }
};

// The LIMIT 1 lookup yields at most one row per card, so each card id holds one statement; a card
// with no matching statement has no entry.
QHash<qint64, DecidingBill> billsByCard(Database &db, const QString &sql, const QDate &today)
{
    QHash<qint64, DecidingBill> bills;
    Statement rows = db.prepare(sql);
    // The queries test BillDate < day + 1, so a statement issued on the day itself counts as
    // issued.
    rows.bindAll(today.addDays(1));
    while (rows.step()) {
        bills.insert(rows.toInt(0), {int(rows.toInt(1)), int(rows.toInt(2)), rows.toMoney(3), rows.toDate(4),
                                     rows.toInt(5) != 0, rows.toMoney(6)});
    }
    return bills;
}

QString lastFourOf(const QString &cardNo)
{
    // Only the surrounding blanks are dropped; a number shorter than four characters comes back
    // whole, so "12" stays "12".
    const QString digits = cardNo.trimmed();
    return digits.right(4);
}

} // namespace

// Computes used * 100 / limit rounded half up as (used * 200 + limit) / (limit * 2), all in whole
// units: limit 200 with 1 used gives (200 + 200) / 400 = 1, while limit 300 with 1 used gives 500
// / 600 = 0.
int CardOverviewRow::usedPercent() const
{
    // Without a positive limit no share exists, so 0 is returned rather than dividing by zero or
    // by a negative limit.
    if (creditLimit.units() <= 0)
        return 0;
    // Rounded half up in whole units, so no double enters the figure.
    return int((used().units() * 200 + creditLimit.units()) / (creditLimit.units() * 2));
}

int CardOverview::interestFreeDays(const BillPeriods::CardTerms &terms, const QDate &today)
{
    // Takes the bill month that holds the day and counts the days to that period's due date;
    // rows() works out the same figure inline for each card.
    const BillPeriods::BillPeriod period = BillPeriods::billPeriod(terms, BillPeriods::billMonthOf(terms, today));
    return int(today.daysTo(period.payDate));
}

QList<CardOverviewRow> CardOverview::rows(const QDate &today, int preAlertDays)
{
    // Both statement reads run once before the card loop, so each card needs only two hash
    // lookups.
    const QHash<qint64, DecidingBill> currentBills = billsByCard(m_db, CurrentBillsSql, today);
    const QHash<qint64, DecidingBill> oldestUnpaid = billsByCard(m_db, oldestUnpaidBillsSql(), today);

    QList<CardOverviewRow> result;
    Statement cards = m_db.prepare(CardsSql);
    while (cards.step()) {
        CardOverviewRow row;
        row.cardId = cards.toInt(0);
        row.cardName = cards.toText(1);
        row.lastFour = lastFourOf(cards.toText(2));
        row.owner = cards.toText(3);
        row.bankName = cards.toText(4);
        row.overdraft = cards.toMoney(5);
        row.tempOverdraft = cards.toMoney(6);
        row.tempOverdraftDate = cards.toDate(7);
        // The temporary limit counts through its last day, as the engine counts it.
        row.tempActive = !row.tempOverdraft.isZero() && row.tempOverdraftDate.isValid() && today <= row.tempOverdraftDate;
        // Example: a permanent 10000 with a temporary 2000 running through today gives 12000; on
        // the day after the temporary limit's last day it gives 10000.
        row.creditLimit = row.overdraft + (row.tempActive ? row.tempOverdraft : Money());
        // A card the engine has not figured yet owes nothing.
        row.available = cards.isNull(8) ? row.creditLimit : cards.toMoney(8);

        // The statement day, month-end mark and payment day columns make the card's billing terms.
        const auto terms = BillPeriods::CardTerms::fromColumns(cards.toInt(9), cards.toInt(10), cards.toInt(11));
        const BillPeriods::BillPeriod current = BillPeriods::billPeriod(terms, BillPeriods::billMonthOf(terms, today));
        row.nextBillDate = current.billDate;
        row.daysToBill = int(today.daysTo(current.billDate));
        row.freePayDate = current.payDate;
        row.interestFreeDays = int(today.daysTo(current.payDate));

        row.thisYearTimes = cards.toInt(12);
        // A null, zero or negative target leaves yearTimesTarget empty.
        if (!cards.isNull(13) && cards.toInt(13) > 0)
            row.yearTimesTarget = int(cards.toInt(13));
        row.integral = cards.toInt(14);

        // Returns a pointer into one of the hashes, or null; the hashes are locals of rows() and
        // outlive the loop.
        const auto find = [&row](const QHash<qint64, DecidingBill> &bills) -> const DecidingBill * {
            const auto bill = bills.constFind(row.cardId);
            return bill != bills.cend() ? &*bill : nullptr;
        };
        const DecidingBill *currentBill = find(currentBills);
        const DecidingBill *unpaid = find(oldestUnpaid);
        // An oldest unpaid statement decides the dates ahead of the current one; a card with
        // neither keeps hasStatement false and its zero amounts.
        if (const DecidingBill *deciding = unpaid ? unpaid : currentBill) {
            row.hasStatement = true;
            row.billYear = deciding->year;
            row.billMonth = deciding->month;
            row.payDate = deciding->payDate;
            // Without a valid due date daysToPay stays 0.
            row.daysToPay = row.payDate.isValid() ? int(today.daysTo(row.payDate)) : 0;
            // The newest statement carries the older arrears in what it owes.
            const DecidingBill *owing = currentBill && currentBill->unpaid() ? currentBill : deciding;
            // Example: March is unpaid and April, the current statement, is also unpaid; the due
            // date comes from March, and the amounts come from April. If April is paid, the
            // amounts come from March.
            row.retain = owing->retain;
            row.minPayment = owing->minPayment;
        }
        // The state is told only whether an unpaid statement exists, not which statement decides.
        row.state = StatementStanding::state(row.hasStatement, unpaid != nullptr, row.daysToPay, preAlertDays);
        result.append(row);
    }

    // Cards that owe come first, the earliest due date first; all cards then go by next statement
    // date, and the card id makes the order total.
    std::stable_sort(result.begin(), result.end(), [](const CardOverviewRow &a, const CardOverviewRow &b) {
        if (a.owes() != b.owes())
            return a.owes();
        if (a.owes() && a.payDate != b.payDate)
            return a.payDate < b.payDate;
        if (a.nextBillDate != b.nextBillDate)
            return a.nextBillDate < b.nextBillDate;
        return a.cardId < b.cardId;
    });
    return result;
}

QList<CardOverviewRow> CardOverview::bestCards(const QList<CardOverviewRow> &rows)
{
    QList<CardOverviewRow> best;
    for (const CardOverviewRow &row : rows) {
        // Only a positive available credit qualifies, so a card at or over its limit is left out.
        if (row.available > Money())
            best.append(row);
    }
    // Ties on interest-free days go to the card with more credit left, then to the lower card id.
    std::stable_sort(best.begin(), best.end(), [](const CardOverviewRow &a, const CardOverviewRow &b) {
        if (a.interestFreeDays != b.interestFreeDays)
            return a.interestFreeDays > b.interestFreeDays;
        if (a.available != b.available)
            return a.available > b.available;
        return a.cardId < b.cardId;
    });
    return best;
}

OverviewTotals CardOverview::totals(const QList<CardOverviewRow> &rows)
{
    OverviewTotals totals;
    for (const CardOverviewRow &row : rows) {
        totals.creditLimit += row.creditLimit;
        totals.available += row.available;
        // The limit and the available credit are summed for every card, but only cards that owe
        // add to the owed totals.
        if (!row.owes())
            continue;
        totals.owedThisCycle += row.retain;
        // An overdue card has a negative daysToPay, so it also counts as due within the week.
        if (row.daysToPay <= WeekDays)
            totals.owedWithinWeek += row.retain;
    }
    return totals;
}

std::optional<QString> CardOverview::setYearTimesTarget(qint64 cardId, const QString &text)
{
    std::optional<int> target;
    // A text of blanks counts as empty and clears the target.
    const QString trimmed = text.trimmed();
    if (!trimmed.isEmpty()) {
        bool ok = false;
        // toInt() refuses text such as "12.5" or "1,000", and the range test then refuses 0 and
        // 10000.
        const int value = trimmed.toInt(&ok);
        if (!ok || value < 1 || value > 9999)
            return InvalidTargetMessage;
        target = value;
    }
    Transaction transaction(m_db);
    Statement update = m_db.prepare(u"UPDATE CreditCardInfo SET YearTimesTarget = ? WHERE CardID = ?"_s);
    update.bindAll(target, cardId).run();
    // No changed row means no card has the id; the throw comes before commit().
    if (m_db.changes() == 0)
        throw NotFound(MissingCardMessage);
    transaction.commit();
    return std::nullopt;
}
