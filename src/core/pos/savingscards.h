#pragma once

#include "reports/listquery.h"
#include "store/database.h"
#include "store/datamodule.h"
#include "store/recordmap.h"

#include <QList>
#include <QString>

#include <optional>
#include <variant>

// The values of one SavingsCard row that the savings-card dialog edits.
struct SavingsCardRecord
{
    qint64 cardId = 0; // 0 until the card is stored
    QString cardNo;
    QString owner;
    std::optional<qint64> bankId;
    QString remark;

    bool isNew() const { return cardId == 0; }
};

// The non-visual half of the savings-card screen: the card list and dialog, and the binding of
// POS terminals to a card. Every command is one transaction.
class SavingsCards
{
public:
    static inline const QString DeleteQuestion = QStringLiteral("您确认要删除当前记录吗");
    static inline const QString AlreadyBoundMessage = QStringLiteral("该POS机已绑定到当前储蓄卡。");
    static constexpr int CardNoLength = 100;

    explicit SavingsCards(Database &db) : m_db(db) {}

    static const RecordMap<SavingsCardRecord> &columns();

    static ListQuery listQuery();
    // The terminals bound to the card: the binding's ID with the terminal's PosID and PosName.
    static ListQuery bindingQuery(qint64 cardId);
    // The terminals not yet bound to the card, with their rate in percent (RatePercent).
    static ListQuery unboundTerminalsQuery(qint64 cardId);

    SavingsCardRecord load(qint64 cardId);
    // Stores the card with the chosen bank's name in BankName (a new one with today's AddDate).
    // Returns a message and stores nothing when the card number or the owner is missing, a text is
    // longer than its column or the chosen bank does not exist; on success the record carries its key.
    std::optional<QString> save(SavingsCardRecord &card);
    // Removes the card with its bindings.
    void remove(qint64 cardId);

    // Binds the terminal to the card and returns the binding's key; a message instead, and nothing
    // stored, when the card or the terminal does not exist or the terminal is bound to it already.
    std::variant<qint64, QString> bind(qint64 cardId, qint64 posId);
    // Removes one binding; false when there was none with this key.
    bool unbind(qint64 bindingId);

    QList<LookupEntry> bankChoices();
    // Every card as "owner · bank · last four digits", owners in pinyin order.
    QList<LookupEntry> cardChoices();
    // The SQL text of that title for the SavingsCard row aliased `alias`; empty parts are left out.
    static QString titleExpression(const QString &alias);

private:
    Database &m_db;
};
