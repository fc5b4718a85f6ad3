#pragma once

#include "ledger/ledger.h"
#include "reports/listquery.h"
#include "store/database.h"
#include "store/datamodule.h"
#include "store/money.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>


// The values of one Balance row that the transaction dialog edits. An empty field is an empty
// optional or an invalid date.
struct TransactionRecord
{
    qint64 balanceId = 0; // 0 until stored
    int type = 2; // 1 income, 2 expense
    QDateTime balanceDate;
    QDate recordDate;
    QDate addDate;
    qint64 cardId = 0; // 0: no card chosen
    QString cardOwner;
    QString bankName;
    QString cardNo;
    std::optional<Money> rest; // the card's available credit when it was chosen
    std::optional<qint64> balanceTypeId;
    std::optional<Money> money; // below zero for a refund
    bool refund = false; // money back on a purchase ("退款"): no fee, no points
    std::optional<qint64> moneyType;
    QString owner; // the card swiper
    std::optional<qint64> posId;
    std::optional<Money> shouldReceive;
    std::optional<Money> realReceive;
    QString title;
    QString remark;
    QString remark2;
    std::optional<double> rate;
    std::optional<Money> totalRate;
    int integralTimes = 1;
    std::optional<qint64> integral;

    bool isNew() const { return balanceId == 0; }
};

enum class TransactionField { BalanceDate, Money, Card, Pos, Category, Text };

struct TransactionCheckFailure
{
    TransactionField field;
    QString message;
};

// A card as the dialog's card picker lists it.
struct CardChoice
{
    qint64 cardId = 0;
    QString cardName;
    QString owner;
    QString bankName;
    QString cardNo;
    std::optional<Money> balance; // the available credit
    std::optional<qint64> moneyType1;
    std::optional<qint64> moneyType2;
    bool closed = false;
};

struct PosTerminal
{
    qint64 posId = 0;
    QString posName;
    double rate = 0;
    std::optional<Money> topCost;
    QString remark;
};

// The register's quick-filter bar and card selector. Empty texts and invalid dates filter nothing.
struct RegisterFilter
{
    qint64 cardId = 0; // 0: all cards
    QDate from = {};
    QDate to = {}; // the whole day included
    QString title = {};
    QString owner = {};
};

// "收支查询": every field left empty (or an amount of 0) adds no condition.
struct AdvancedSearch
{
    QDate from = {};
    QDate to = {};
    std::optional<qint64> balanceTypeId = {};
    std::optional<qint64> cardId = {};
    std::optional<qint64> posId = {};
    QString owner = {};
    QString remark = {};
    std::optional<Money> moneyAbove = {};
    std::optional<Money> moneyBelow = {};

    bool isEmpty() const;
};

// The non-visual half of the register and the transaction dialog: the register's queries, the
// dialog's choices, checks and save with fee, points and the ledger refresh, and delete. Each
// command is one transaction: it is stored whole with its statements and card figures, or not at all.
class Transactions
{
public:
    static inline const QString DeleteQuestion = QStringLiteral("您确认要删除所选消费记录吗?");
    static inline const QString KeyField = QStringLiteral("BalanceID");
    static constexpr int OwnerLength = 50; // the card swiper's name

    // The Balance column a check failure is about, for Invalid's field.
    static QString columnOf(TransactionField field);

    Transactions(Database &db, Ledger &ledger)
        : m_db(db)
        , m_ledger(ledger)
    {
    }

    // The register's rows for the quick search, and for the advanced search. Listed in DateOrder,
    // newest at the bottom, read off a date index, so the first page comes at once.
    static ListQuery registerQuery(const RegisterFilter &filter);
    static ListQuery advancedQuery(const AdvancedSearch &search);
    static inline const ListSort DateOrder{QStringLiteral("BalanceDate"), true};
    // The key of the last row of `query` dated `day` or before, in DateOrder; empty when none.
    QVariant lastRowUpTo(const ListQuery &query, const QDate &day);
    // The lists of the dialog's pickers: cards in use (with "CardTitle", the name with holder, bank
    // and number), POS terminals, card swipers.
    static ListQuery cardPickerQuery();
    static ListQuery terminalPickerQuery();
    static ListQuery swiperPickerQuery();
    // The name the card field shows for a chosen card.
    static QString cardTitle(const CardChoice &card);

    // A new row as the dialog starts it: now, today, single points, the card chosen when given.
    TransactionRecord newTransaction(int type, qint64 cardId = 0);
    TransactionRecord load(qint64 balanceId);

    // Copies the card's holder, bank, number and available credit into the row and takes the card's
    // first currency (the row's own when it is one of the card's).
    void applyCard(TransactionRecord &record, qint64 cardId);
    // The fee at the row's terminal, and the points at its multiple, as the dialog shows them.
    void computeFee(TransactionRecord &record);
    static void computePoints(TransactionRecord &record);

    // The checks in order; the first that fails, or nothing.
    std::optional<TransactionCheckFailure> check(const TransactionRecord &record);
    // Checks and stores the row with its fee and points, then refreshes the statement the row is
    // in (and the one it left, when it moved), the yearly count, the points and the available
    // credit. On success the record holds what was stored, its key included.
    std::optional<TransactionCheckFailure> save(TransactionRecord &record, LedgerRefresh refresh = LedgerRefresh::Now);
    // Deletes the row and refreshes its statement and the card's figures.
    void remove(qint64 balanceId);

    // The dialog's choices.
    QList<CardChoice> cards(const QString &search = {});
    std::optional<CardChoice> card(qint64 cardId);
    QList<LookupEntry> currencies(qint64 cardId);
    QList<PosTerminal> terminals(const QString &search = {});
    std::optional<PosTerminal> terminal(qint64 posId);
    QList<LookupEntry> categories(); // expense categories, all levels, by sort number
    QStringList swipers(const QString &search = {});

private:
    void refreshAfterChange(qint64 cardId, const QDateTime &date);
    // Where a stored row is: its card and date.
    struct StoredPlace
    {
        qint64 cardId = 0;
        QDateTime date;
    };
    StoredPlace storedPlace(qint64 balanceId);
    // The stored row's place with its card locked, and `joiningCard`, the card it moves to, too.
    StoredPlace lockStoredPlace(qint64 balanceId, std::optional<qint64> joiningCard = std::nullopt);

    Database &m_db;
    Ledger &m_ledger;
};
