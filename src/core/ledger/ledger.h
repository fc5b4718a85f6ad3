#pragma once

#include "store/database.h"
#include "store/money.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace BillPeriods {
struct CardTerms;
struct BillPeriod;
} // namespace BillPeriods

namespace LedgerDetail {
class Query;
class QueryCache;
template<typename T>
class Prefetched;
struct CardRow;
struct PeriodFigures;
struct PeriodReads;
struct RefreshReads;
struct NextCard;
struct StoredBill;
} // namespace LedgerDetail

// A statement month of a card.
struct BillMonth
{
    int year = 0;
    int month = 0;
    auto operator<=>(const BillMonth &) const = default;
};

// One statement the pending scan found missing.
struct PendingBill
{
    qint64 cardId = 0;
    QString cardName;
    QString cardNo;
    int billYear = 0;
    int billMonth = 0;
};

// One statement issued today, for the statement-day reminder.
struct StatementDayReminder
{
    qint64 billId = 0;
    qint64 cardId = 0;
    QString cardName;
    QDate billDate;
    Money money1;
    int times = 0;
    QDate payDate;
};

// One line of the payment-day reminder ("近日提醒"): an unpaid statement overdue or due soon.
struct PaymentReminder
{
    QString alertType;
    QString alertTitle;
    qint64 billId = 0;
    QString cardName;
    QDate payDate;
    Money owed; // Retain
    Money minPayment;
    int daysToPay = 0; // negative: days late
};

// An amount of a card (stored, or a sum of its statement) beyond the range Money keeps: the message
// names the card and the statement. The engine leaves that card as it was.
class AmountRangeError : public DatabaseError
{
public:
    AmountRangeError(qint64 cardId, const QString &message) : DatabaseError(message), m_cardId(cardId) {}
    qint64 cardId() const { return m_cardId; }

private:
    qint64 m_cardId = 0;
};

// What a statement's minimum payment is made of. Installments (plan postings and statement-installment
// rows due this month) and fees are due in full; the rest of what the statement bills only in part.
struct StatementCharges
{
    Money newSpending; // the period's transactions other than installments and fees
    Money carriedArrears; // LastArreras
    Money installments;
    Money fees;
    Money installed; // InstalmentAmount: the part of the statement turned into a statement installment
    static constexpr double DefaultPercent = 10;
    double percent = DefaultPercent; // CreditCardInfo.MinPaymentPercent
    // What the statement bills before repayments.
    Money owed() const { return newSpending + carriedArrears + installments + fees - installed; }
};

// The minimum payment of a statement as Chinese card issuers compute it: `percent` of the new spending
// and carried arrears (less the installed part), plus installments and fees in full, rounded to the
// cent; never more than the statement bills, never below 0.
Money minimumPayment(const StatementCharges &charges);

// The statement-installment rows billed into a card's statement of one month, as the FROM and WHERE
// of a query over BillInstallmentDetail d and the statement it came from, o (joined with `joins`);
// it binds the card and billingMonth(). Row k of a schedule is billed into the k-th statement after
// the one it came from; rows of schedules made before installments were billed (InStatement 0) never.
QString billedScheduleRows(const QString &joins = {});
inline int billingMonth(BillMonth month) { return month.year * 12 + month.month; }
// The condition that the statement schedule row d (of statement o) is billed into exists: until then
// the row has not fallen due.
QString billingStatementExists();

// The transactions of a card's period that count as fees in full: those of this category.
inline const QString FeeCategoryName = QStringLiteral("年费利息");

// Whether a service refreshes the statements and card figures a change touches at once, or leaves
// that to its caller, which refreshes them once after many changes, in the same transaction.
enum class LedgerRefresh { Now, ByCaller };

// Reports progress of long work; returning false asks the work to stop early (where it can).
using ProgressCallback = std::function<bool(int done, int total)>;

// The ledger engine: statements, card figures, installment postings and the statement run's queries.
// Each top-level call is one transaction: it succeeds whole or changes nothing, and a failure reaches
// the caller as a DatabaseError with the engine's message. It never touches a widget; it tells the
// user interface through cardFiguresChanged() when a card's stored figures changed.
class Ledger : public QObject
{
    Q_OBJECT

public:
    explicit Ledger(Database &db, QObject *parent = nullptr);
    ~Ledger() override;

    // Statements
    void CreateBill(qint64 cardId, int year, int month);
    // Rebuilds every statement the card has, after its statement day, pay day or currencies changed.
    void refreshAllBills(qint64 cardId);
    Money GetPrevBillRetain(qint64 cardId, int year, int month);
    bool BillExists(qint64 cardId, int year, int month);
    // The statement month a transaction dated `date` belongs to, for the card's statement day.
    BillMonth billMonthOf(qint64 cardId, const QDateTime &date);

    // Card figures
    void UpdateCardBalance(qint64 cardId);
    Money GetUnpaidInstalments(qint64 cardId);
    Money GetPlanPostedSum(qint64 planId);
    void UpdateThisYearTimes(qint64 cardId);
    void UpdateCardIntegral(qint64 cardId);
    // Gives every statement without a minimum payment the one its stored figures make.
    void fillMinimumPayments();
    // The start of a new calendar year: recounts ThisYearTimes of every card.
    void recountYear();
    // Recomputes the available credit of the cards whose temporary limit has ended: the stored
    // figure keeps counting the limit until it is computed again.
    void refreshEndedTemporaryLimits();

    // Installment plans
    void PostInstallments();

    // What rebuilding every card's statements and figures from its rows would change: one line for
    // each statement or card whose stored figures differ from the rebuilt ones; empty when all
    // agree. Nothing is stored.
    QStringList rebuildDifferences();

    // Seats on one database server: locks the cards' rows, in key order, until the transaction the
    // caller is in ends, so a command that changes their figures waits for another seat's command on
    // them instead of mixing with it. Every command that changes a card's figures calls it first,
    // with every card it touches. Nothing to do on the file, which lets one writer in at a time.
    void lockCards(QList<qint64> cardIds);

    // Statement run
    QList<PendingBill> scanPendingBills(const ProgressCallback &progress = {});
    // Builds the listed statements in order; each statement is whole or absent. A card with an
    // amount beyond the range is skipped (its later statements too) and the others are built; the
    // returned messages name each skipped card and statement.
    QStringList buildPendingBills(const QList<PendingBill> &bills, const ProgressCallback &progress = {});
    QList<StatementDayReminder> statementDayReminders();
    // Every unpaid statement of an open card that is overdue or due within `preAlertDays` days,
    // overdue first, oldest due date first.
    QList<PaymentReminder> paymentDayReminders(int preAlertDays);

    // The channel on which a database server tells every seat which cards' figures a commit
    // changed: one notification per card, its text the card's key (CardID), or several keys joined
    // by commas.
    static inline const QString CardsChannel = QStringLiteral("lumocard_cards");

Q_SIGNALS:
    // A card's available credit, yearly count or points were stored anew.
    void cardFiguresChanged(qint64 cardId);

private:
    // Marks one call of the engine: the outermost keeps the prepared statements of the call and
    // announces the changed cards once the call is over.
    class CallScope;
    friend class CallScope;
    // Runs `work` as one engine call in one transaction, the cards locked first: all of it is
    // stored, or none.
    void runAtomically(const QList<qint64> &cardIds, const std::function<void()> &work);

    LedgerDetail::Query query(const QString &sql);
    std::optional<LedgerDetail::CardRow> findCard(qint64 cardId);
    LedgerDetail::CardRow requireCard(qint64 cardId, const QString &failure);

    // The work of the public operations, inside the caller's transaction.
    // Returns the last month refreshed. Every month up to `through` (not of the future) is built too.
    BillMonth createBill(const LedgerDetail::CardRow &card, int year, int month,
                         std::optional<BillMonth> through = std::nullopt);
    QString outOfRangeRow(qint64 cardId, const BillPeriods::BillPeriod &period);
    QString cardLabel(qint64 cardId);
    Money previousRetain(qint64 cardId, BillMonth month);
    // Builds or refreshes `first` and the statements after it: every month up to the newest statement
    // that is not of the future, missing ones between the card's first statement and `first`
    // included, then the consecutive existing ones. A statement of the future is kept only while
    // rows are dated in it. Returns the last month refreshed. A statement built new is settled by the
    // refresh rule when its month is in `settleWhenNew`. Every month up to `through` (not of the future)
    // is built as well. The card's available credit is left to the caller.
    BillMonth refreshBills(const LedgerDetail::CardRow &card, BillMonth first,
                           const std::set<BillMonth> &settleWhenNew = {}, std::optional<BillMonth> through = std::nullopt);
    // The card's stored statements, by month (the last row of a month that has several).
    LedgerDetail::Prefetched<std::map<BillMonth, LedgerDetail::StoredBill>> storedBills(qint64 cardId);
    // The reads a refresh from `first` starts with. The sums are asked for the periods a card with no
    // statement from `first` on has: every month through `through` that is not of the future.
    LedgerDetail::RefreshReads sendRefreshReads(qint64 cardId, const BillPeriods::CardTerms &terms, BillMonth first,
                                                std::optional<BillMonth> through);
    // A statement run's next card (m_nextCard) locked and its reads sent, for the server to answer while
    // the card `refreshedCardId` is built; a later refresh of it takes them (takeReadAhead).
    void sendReadAhead(qint64 refreshedCardId);
    std::unique_ptr<LedgerDetail::RefreshReads> takeReadAhead(qint64 cardId);
    // Refreshes from each of `firsts` in turn, skipping those a refresh before already reached.
    void refreshBillsFrom(const LedgerDetail::CardRow &card, const std::set<BillMonth> &firsts,
                          const std::set<BillMonth> &settleWhenNew = {});
    std::set<BillMonth> billMonths(qint64 cardId);
    // Drops the card's statement of `month` unless repayments or installments were registered against it.
    // Marks paid the statements whose remainder a later statement paid off carried.
    void settleEarlierBills(qint64 cardId);
    void removeEmptyBill(qint64 cardId, BillMonth month);
    // The first statement the card owes: the one holding its first row (opening debt, transaction or
    // plan posting), or the one holding its opening date when that is later; none without a row.
    std::optional<BillMonth> firstOwedMonth(qint64 cardId, const BillPeriods::CardTerms &terms, QDate opened);
    // Raises LastBillTime to `newest`, the card's newest statement that is not of the future.
    void raiseLastBillTime(const LedgerDetail::CardRow &card, BillMonth newest);
    void storeAvailableCredit(qint64 cardId);
    // What the rows of the card's consecutive periods add up to, each period running from one of
    // `bounds` up to the next: one pass over the card's rows of the whole span.
    std::vector<LedgerDetail::PeriodFigures> periodFigures(const LedgerDetail::CardRow &card,
                                                          const std::vector<QDate> &bounds);
    // The same in two steps: the queries sent ahead, then their answers read.
    LedgerDetail::PeriodReads sendPeriodReads(qint64 cardId, const std::vector<QDate> &bounds);
    std::vector<LedgerDetail::PeriodFigures> periodFigures(const LedgerDetail::CardRow &card,
                                                          LedgerDetail::PeriodReads &reads);
    // The keys of the fee category (FeeCategoryName), read once a call.
    const QList<qint64> &feeCategoryKeys();
    // The statement installments billed into each of the card's statements, by billingMonth().
    LedgerDetail::Prefetched<std::map<int, Money>> billedStatementInstalments(qint64 cardId);
    // Statement-installment rows not yet billed: they keep the credit they hold until paid.
    LedgerDetail::Prefetched<Money> unbilledStatementInstalments(qint64 cardId);
    void markBilledStatementInstalmentsPaid(qint64 cardId, BillMonth month);
    LedgerDetail::Prefetched<Money> unpaidInstalments(qint64 cardId);
    Money planPostedSum(qint64 planId);
    // The SELECT of the exact sum of the postings of the plan whose key `planKey` gives.
    QString postedSumSql(const QString &planKey) const;
    void storeThisYearTimes(qint64 cardId);
    void storeCardIntegral(qint64 cardId);

    void markChanged(qint64 cardId);
    void announceChanges();

    Database &m_db;
    int m_depth = 0;
    std::unique_ptr<LedgerDetail::QueryCache> m_queries;
    std::optional<QList<qint64>> m_feeCategoryKeys; // of the current call
    // Within a statement run: the card to read ahead, and the reads sent for it.
    std::unique_ptr<LedgerDetail::NextCard> m_nextCard;
    std::unique_ptr<LedgerDetail::RefreshReads> m_readAhead;
    QList<qint64> m_changedCards;
};
