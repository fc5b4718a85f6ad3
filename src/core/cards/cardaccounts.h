#pragma once

#include "reports/listquery.h"
#include "store/database.h"
#include "store/datamodule.h"
#include "store/money.h"
#include "store/recordmap.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

class Ledger;
struct CustomerRecord;

// The values of one CreditCardInfo row that the card dialog edits. An empty field is an empty
// optional (numbers, choices) or an invalid date.
struct CardRecord
{
    qint64 cardId = 0; // 0 until the card is stored
    QString cardName;
    QString cardNo;
    QString owner;
    std::optional<qint64> bankId;
    std::optional<qint64> moneyType1;
    std::optional<qint64> moneyType2;
    QDate sendDate;
    QDate usefulLife;
    std::optional<Money> overdraft;
    std::optional<Money> cashMoney;
    std::optional<int> statementDay;
    std::optional<int> payDay;
    QString consumePass;
    QString queryPass;
    std::optional<Money> tempOverdraft;
    QDate tempOverdraftDate;
    std::optional<Money> startConsumeMoney;
    QString remark;
    int isLogout = 0;
    int startIntegral = 0;

    bool isNew() const { return cardId == 0; }
};

// The fields the checks can refuse, so the dialog can put the cursor on the one at fault.
enum class CardField {
    CardName, CardNo, Bank, SendDate, MoneyType1, MoneyType2, Overdraft, StatementDay, PayDay, TempOverdraftDate, Text
};

struct CardCheckFailure
{
    CardField field;
    QString message;
};

// The search bar of the card list. Empty texts match every card.
struct CardFilter
{
    QString cardName;
    QString cardNo;
    QString owner;
};

// The non-visual half of the card screens: the list query, the dialog's checks and save with the
// opening debt, delete, close and reopen. Every command is one transaction.
class CardAccounts
{
public:
    static inline const QString OpeningDebtTitle = QStringLiteral("期初欠款");
    static constexpr int CardNoLength = 30;
    static constexpr int PassLength = 50;
    static inline const QString DeleteQuestion =
            QStringLiteral("您确认要删除当前帐户吗？删除操作会删除该帐户的所有信息");
    static inline const QString CloseQuestion = QStringLiteral("您确信要注销当前帐户吗?");

    CardAccounts(Database &db, Ledger &ledger) : m_db(db), m_ledger(ledger) {}

    // The CreditCardInfo columns the dialog owns; the engine's figures are the engine's.
    static const RecordMap<CardRecord> &columns();

    // The card list with its looked-up names and the computed "欠款" (the temporary limit counts
    // through its last day by the clock's today); closed cards only with `showClosed`.
    static ListQuery listQuery(const Dialect &dialect, bool showClosed);
    // The search bar's texts, each matched literally inside its own column.
    static ListFilter searchFilter(const CardFilter &filter);

    // A new card as "添加(&A)" starts it: in use, no opening points, currency 1.
    static CardRecord newCard();
    CardRecord load(qint64 cardId);

    // The dialog's checks in their order; the first that fails, or nothing.
    // The column a failure on `field` concerns, for the typed error the screens show.
    static QString columnOf(CardField field);
    static std::optional<CardCheckFailure> check(const CardRecord &card);
    // The dialog's lists offer only stored banks, currencies and days: a value that is none of them
    // (a deleted bank, a script's typo) is refused.
    std::optional<CardCheckFailure> checkChoices(const CardRecord &card);

    // Checks (both checks) and stores the card; with an opening debt it writes the opening-debt transaction and
    // has the engine rebuild the card's statement and figures. All or nothing: on a failed check
    // nothing is stored and the failure comes back; a database error rolls back and is thrown.
    // On success the record carries its key.
    std::optional<CardCheckFailure> save(CardRecord &card);

    // Removes the card with everything recorded for it.
    void remove(qint64 cardId);
    void close(qint64 cardId);
    void reopen(qint64 cardId);

    // The choices of the card dialog, in the order they are offered.
    QList<LookupEntry> statementDayChoices();
    QList<LookupEntry> payDayChoices();
    QList<LookupEntry> bankChoices();
    QList<LookupEntry> currencyChoices();

    // The holder picker's choice copied into the card: only the values the holder has, so a
    // holder without card data leaves the card's number, dates, limit and days as they were.
    static void applyHolder(CardRecord &card, const CustomerRecord &holder);

private:
    // Writes, changes or (for a debt of 0) removes the opening-debt row and has the engine refresh
    // its statement; false when there was nothing to write.
    bool saveOpeningDebt(const CardRecord &card, const QString &bankName);
    QList<LookupEntry> choices(const QString &sql);

    Database &m_db;
    Ledger &m_ledger;
};
