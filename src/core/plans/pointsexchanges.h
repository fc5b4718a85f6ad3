#pragma once

#include "reports/listquery.h"
#include "store/database.h"
#include "store/datamodule.h"
#include "store/recordmap.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

class Ledger;

// The values of one IntegralChange row that the exchange dialog edits.
struct ExchangeRecord
{
    qint64 changeId = 0; // 0 until stored
    std::optional<qint64> cardId = {};
    QDate changeDate = {};
    QString goodsName = {};
    std::optional<qint64> integral = {}; // empty is allowed and counts as no points
    QString remark = {};

    bool isNew() const { return changeId == 0; }
};

enum class ExchangeField { ChangeDate, Card, Integral, Text };

struct ExchangeCheckFailure
{
    ExchangeField field;
    QString message;
};

// The non-visual half of the points-exchange screens. Every save and delete recounts the points of
// each card it touched, in the same transaction.
class PointsExchanges
{
public:
    static inline const QString DeleteQuestion = QStringLiteral("您确认要删除当前记录吗");
    static inline const QString PointsNotWholeMessage = QStringLiteral("消费积分必须是不小于0的整数！");

    PointsExchanges(Database &db, Ledger &ledger) : m_db(db), m_ledger(ledger) {}

    static const RecordMap<ExchangeRecord> &columns();

    // Newest first; exchanges of cards that no longer exist are left out.
    static ListQuery listQuery();
    static ListSort listSort();

    // Points as typed: empty gives an empty value, a whole number of 0 or more its value, anything
    // else nothing (check with `ok`).
    static std::optional<qint64> parsePoints(const QString &text, bool *ok);

    ExchangeRecord load(qint64 changeId);
    // The column a failure on `field` concerns, for the typed error the screens show.
    static QString columnOf(ExchangeField field);
    std::optional<ExchangeCheckFailure> check(const ExchangeRecord &exchange);
    std::optional<ExchangeCheckFailure> save(ExchangeRecord &exchange);
    void remove(qint64 changeId);

    // Cards in use by name, and `keep` (the exchange's own card) even when it has been closed since.
    QList<LookupEntry> cardChoices(std::optional<qint64> keep = {});

private:
    std::optional<qint64> storedCard(qint64 changeId);

    Database &m_db;
    Ledger &m_ledger;
};
