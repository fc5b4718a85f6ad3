#include "ledger.h"

#include "duestate.h"
#include "ledgerdetail.h"
#include "store/clock.h"
#include "store/dates.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;
using namespace LedgerDetail;

std::optional<BillMonth> Ledger::firstOwedMonth(qint64 cardId, const BillPeriods::CardTerms &terms, QDate opened)
{
    Query first = query(u"SELECT MIN(BalanceDate) FROM Balance WHERE CardID = ? AND "_s
                        + m_db.dialect().dateIsSet(u"BalanceDate"_s));
    first.bind(cardId);
    first->step();
    const QDate firstRow = first->toDate(0);
    if (!firstRow.isValid())
        return std::nullopt;
    const BillMonth owed = BillPeriods::billMonthOf(terms, firstRow);
    return opened.isValid() ? std::max(owed, BillPeriods::billMonthOf(terms, opened)) : owed;
}

QList<PendingBill> Ledger::scanPendingBills(const ProgressCallback &progress)
{
    CallScope scope(*this);
    const QDate today = Clock::today();
    const BillMonth thisMonth = BillPeriods::monthOf(today);

    struct OpenCard
    {
        qint64 id;
        QString name;
        QString number;
        BillPeriods::CardTerms terms;
        QDate opened;
    };
    std::vector<OpenCard> cards;
    {
        Query open = query(u"SELECT CardID, CardName, CardNo, StatementDay, IsMonthEnd, PayDay, SendDate"
                           " FROM CreditCardInfo WHERE COALESCE(IsLogout, 0) = 0 ORDER BY CardID"_s);
        while (open->step()) {
            cards.push_back({open->toInt(0), open->toText(1), open->toText(2),
                             BillPeriods::CardTerms::fromColumns(open->toInt(3), open->toInt(4), open->toInt(5)),
                             open->toDate(6)});
        }
    }

    QList<PendingBill> pending;
    const int total = int(cards.size());
    for (int done = 0; done < total; ++done) {
        if (progress && !progress(done, total))
            return pending;
        const OpenCard &card = cards[size_t(done)];

        const std::optional<BillMonth> firstOwed = firstOwedMonth(card.id, card.terms, card.opened);
        if (!firstOwed)
            continue;
        QSet<int> built;
        {
            Query months = query(u"SELECT BillYear, BillMonth FROM BillInfo WHERE CardID = ?"_s);
            months.bind(card.id);
            while (months->step())
                built.insert(int(months->toInt(0) * 100 + months->toInt(1)));
        }

        const auto add = [&](BillMonth owed) {
            if (!built.contains(BillPeriods::yearMonth(owed)))
                pending.append({card.id, card.name, card.number, owed.year, owed.month});
        };
        BillMonth month = *firstOwed;
        for (; month <= thisMonth; month = BillPeriods::nextMonth(month))
            add(month);
        // Past its statement day a card already spends on next month's statement.
        if (!card.terms.monthEnd && today.day() > card.terms.statementDay && month == BillPeriods::nextMonth(thisMonth))
            add(month);
    }
    if (progress)
        progress(total, total);
    return pending;
}

QStringList Ledger::buildPendingBills(const QList<PendingBill> &bills, const ProgressCallback &progress)
{
    CallScope scope(*this);
    // While a card is built the next one's reads are out, so that the server answers them meanwhile.
    // They hold while the card stays locked: until the transaction ends or a savepoint is given up.
    const auto dropReadAhead = [&] {
        m_nextCard.reset();
        m_readAhead.reset();
    };
    const auto forgetReadAhead = qScopeGuard(dropReadAhead);
    // The finished statements are committed together about twice a second, since a commit per
    // statement would spend most of the time waiting for the disk.
    std::optional<Transaction> batch;
    QElapsedTimer sinceCommit;
    const auto commitBatch = [&] {
        dropReadAhead();
        if (batch) {
            batch->commit();
            batch.reset();
        }
    };
    const int total = int(bills.size());
    QStringList skipped;
    QSet<qint64> skippedCards;
    std::map<qint64, BillMonth> builtUpTo;
    const auto monthAt = [&](int at) { return BillMonth{bills.at(at).billYear, bills.at(at).billMonth}; };
    // Building a month fills the missing ones up to the card's newest statement, so a later row of
    // the list may already stand.
    const auto alreadyBuilt = [&](int at) {
        const auto built = builtUpTo.find(bills.at(at).cardId);
        return built != builtUpTo.end() && monthAt(at) <= built->second;
    };
    // Each statement in a savepoint of its own: a card with an amount beyond the range keeps the
    // statements before the bad one and is skipped from there on.
    const auto buildOneByOne = [&](int from, int to) {
        dropReadAhead();
        for (int at = from; at < to; ++at) {
            const qint64 cardId = bills.at(at).cardId;
            if (skippedCards.contains(cardId) || alreadyBuilt(at))
                continue;
            Transaction statement(m_db);
            lockCards({cardId});
            try {
                builtUpTo[cardId] = createBill(requireCard(cardId, NoCardForBill), bills.at(at).billYear,
                                               bills.at(at).billMonth);
            } catch (const AmountRangeError &error) {
                skippedCards.insert(cardId);
                skipped.append(error.message());
                continue;
            }
            statement.commit();
        }
    };
    // A card's consecutive months up to its current statement are built by one refresh: the sums of
    // all their periods come from one pass over the card's rows, and the arrears carry on in memory.
    const auto buildRun = [&](int from, int to) {
        const qint64 cardId = bills.at(from).cardId;
        while (from < to && alreadyBuilt(from))
            ++from;
        if (skippedCards.contains(cardId) || from == to)
            return;
        {
            Transaction statements(m_db);
            lockCards({cardId});
            const std::optional<CardRow> card = findCard(cardId);
            if (card && monthAt(to - 1) <= currentBillMonth(card->terms)) {
                try {
                    builtUpTo[cardId] = createBill(*card, bills.at(from).billYear, bills.at(from).billMonth,
                                                   monthAt(to - 1));
                    statements.commit();
                    return;
                } catch (const AmountRangeError &) {
                    // Built again one by one below, which keeps the statements before the bad one.
                }
            }
        }
        buildOneByOne(from, to);
    };
    // The end of the run of one card's consecutive months that starts at `from`.
    const auto runEnd = [&](int from) {
        int end = from + 1;
        while (end < total && bills.at(end).cardId == bills.at(from).cardId
               && monthAt(end) == BillPeriods::nextMonth(monthAt(end - 1)))
            ++end;
        return end;
    };
    // The cards' terms, read once the run is under way: enough to foresee the next card's periods.
    std::optional<std::map<qint64, BillPeriods::CardTerms>> terms;
    const auto planReadAhead = [&](int from) {
        if (!terms) {
            terms.emplace();
            Query cards = query(u"SELECT CardID, StatementDay, IsMonthEnd, PayDay FROM CreditCardInfo"_s);
            while (cards->step()) {
                (*terms)[cards->toInt(0)]
                        = BillPeriods::CardTerms::fromColumns(cards->toInt(1), cards->toInt(2), cards->toInt(3));
            }
        }
        const auto card = terms->find(bills.at(from).cardId);
        if (card == terms->end())
            return;
        m_nextCard = std::make_unique<NextCard>(
                NextCard{card->first, card->second, monthAt(from), monthAt(runEnd(from) - 1)});
    };
    try {
        for (int done = 0; done < total;) {
            const int end = runEnd(done);
            int allowed = done;
            while (allowed < end && (!progress || progress(allowed, total)))
                ++allowed;
            if (allowed > done) {
                if (!batch) {
                    batch.emplace(m_db);
                    sinceCommit.start();
                }
                if (allowed == end && end < total)
                    planReadAhead(end);
                buildRun(done, allowed);
                if (sinceCommit.hasExpired(500))
                    commitBatch();
            }
            if (allowed < end) {
                commitBatch();
                return skipped;
            }
            done = end;
        }
        commitBatch();
    } catch (...) {
        // The failing statements are already undone; those built before them stay built.
        try {
            commitBatch();
        } catch (const DatabaseError &) {
            // The engine gave up the whole transaction itself; the first error is the one to report.
        }
        announceChanges();
        throw;
    }
    if (progress)
        progress(total, total);
    return skipped;
}

QList<StatementDayReminder> Ledger::statementDayReminders()
{
    CallScope scope(*this);
    const QDate today = Clock::today();
    Query rows = query(u"SELECT A.BillID, A.CardID, B.CardName, A.BillDate, A.Money1, A.Times, A.PayDate"
                       " FROM BillInfo A JOIN CreditCardInfo B ON A.CardID = B.CardID"
                       " WHERE COALESCE(B.IsLogout, 0) = 0 AND A.BillDate >= ? AND A.BillDate < ?"
                       " ORDER BY A.BillID"_s);
    rows.bind(dayBound(today), dayBound(today.addDays(1)));
    QList<StatementDayReminder> reminders;
    while (rows->step()) {
        reminders.append({rows->toInt(0), rows->toInt(1), rows->toText(2), rows->toDate(3), rows->toMoney(4),
                          int(rows->toInt(5)), rows->toDate(6)});
    }
    return reminders;
}

QList<PaymentReminder> Ledger::paymentDayReminders(int preAlertDays)
{
    CallScope scope(*this);
    Transaction transaction(m_db);
    // A read-only file keeps its empty flags; the query below reads them as unpaid.
    if (!m_db.isReadOnly())
        query(u"UPDATE BillInfo SET IsPay = 0 WHERE IsPay IS NULL"_s)->run();

    // Until it is paid, from `preAlertDays` days before its due date on; a statement built ahead of
    // its statement date is not issued yet.
    const QDate today = Clock::today();
    QList<PaymentReminder> reminders;
    {
        Query rows = query(u"SELECT A.BillID, A.PayDate, B.CardName, A.Retain, A.MinPayment FROM BillInfo A"
                           " JOIN CreditCardInfo B ON A.CardID = B.CardID"
                           " WHERE COALESCE(B.IsLogout, 0) = 0 AND "_s
                           + StatementStanding::unpaidCondition(u"A"_s)
                           + u" AND A.BillDate < ? AND A.PayDate < ? ORDER BY A.PayDate, A.BillID"_s);
        rows.bind(dayBound(today.addDays(1)), dayBound(today.addDays(qMax(preAlertDays, 0) + 1)));
        while (rows->step()) {
            PaymentReminder reminder;
            reminder.billId = rows->toInt(0);
            reminder.payDate = rows->toDate(1);
            reminder.cardName = rows->toText(2);
            reminder.owed = rows->toMoney(3);
            reminder.minPayment = rows->toMoney(4);
            reminder.daysToPay = int(today.daysTo(reminder.payDate));
            const bool overdue = StatementStanding::state(true, true, reminder.daysToPay, preAlertDays)
                    == DueState::Overdue;
            const QString when = overdue ? u"已"_s + StatementStanding::daysText(reminder.daysToPay)
                    : reminder.daysToPay == 0 ? u"今天到期"_s
                                              : u"还有"_s + StatementStanding::daysText(reminder.daysToPay);
            reminder.alertType = overdue ? u"逾期提醒"_s : u"还款日提醒"_s;
            reminder.alertTitle = reminder.payDate.toString(Dates::DateFormat) + u"为信用卡帐户:"_s + reminder.cardName
                    + u"还款日,"_s + when + u",尚欠"_s + reminder.owed.toString(2) + u"元,最低还款"_s
                    + reminder.minPayment.toString(2) + u"元,"_s
                    + (overdue ? u"请尽快还款!"_s : u"请注意及时办理!"_s);
            reminders.append(reminder);
        }
    }
    transaction.commit();
    return reminders;
}
