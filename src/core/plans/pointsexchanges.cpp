#include "pointsexchanges.h"

#include "installmentplans.h"
#include "ledger/ledger.h"
#include "store/inputchecks.h"

#include <limits>
#include <set>

using namespace Qt::StringLiterals;

ListQuery PointsExchanges::listQuery()
{
    return {u"SELECT A.*, B.CardName FROM IntegralChange A, CreditCardInfo B WHERE A.CardID = B.CardID"_s, {},
            u"ChangeID"_s};
}

ListSort PointsExchanges::listSort()
{
    return {u"ChangeID"_s, false};
}

std::optional<qint64> PointsExchanges::parsePoints(const QString &text, bool *ok)
{
    const QString trimmed = text.trimmed();
    *ok = true;
    if (trimmed.isEmpty())
        return std::nullopt;
    bool number = false;
    const qint64 points = trimmed.toLongLong(&number);
    *ok = number && points >= 0 && points <= std::numeric_limits<qint32>::max();
    return *ok ? std::optional<qint64>(points) : std::nullopt;
}

std::optional<qint64> PointsExchanges::storedCard(qint64 changeId)
{
    Statement row = m_db.prepare(u"SELECT CardID FROM IntegralChange WHERE ChangeID = ?"_s);
    row.bindAll(changeId);
    return row.step() ? row.toOptionalInt<qint64>(u"CardID"_s) : std::nullopt;
}

ExchangeRecord PointsExchanges::load(qint64 changeId)
{
    Statement row = m_db.prepare(u"SELECT * FROM IntegralChange WHERE ChangeID = ?"_s);
    row.bindAll(changeId);
    if (!row.step())
        throw NotFound(u"积分兑换记录(编号 %1)不存在或已被删除。"_s.arg(changeId));
    ExchangeRecord exchange;
    exchange.changeId = changeId;
    exchange.cardId = row.toOptionalInt<qint64>(u"CardID"_s);
    exchange.changeDate = row.toDate(u"ChangeDate"_s);
    exchange.goodsName = row.toText(u"GoodsName"_s);
    exchange.integral = row.toOptionalInt<qint64>(u"Integral"_s);
    exchange.remark = row.toText(u"Remark"_s);
    return exchange;
}

std::optional<ExchangeCheckFailure> PointsExchanges::check(const ExchangeRecord &exchange)
{
    if (!exchange.changeDate.isValid())
        return ExchangeCheckFailure{ExchangeField::ChangeDate, u"请选择兑换日期!"_s};
    if (!exchange.cardId)
        return ExchangeCheckFailure{ExchangeField::Card, u"请选择兑换帐户!"_s};
    // An exchange may stay on a card closed since, but none is moved onto a closed card.
    const bool keepsCard = !exchange.isNew() && storedCard(exchange.changeId) == exchange.cardId
            && cardExists(m_db, *exchange.cardId);
    if (!keepsCard && !isCardInUse(m_db, *exchange.cardId))
        return ExchangeCheckFailure{ExchangeField::Card, u"兑换帐户不存在或已注销，请重新选择！"_s};
    if (exchange.integral && (*exchange.integral < 0 || *exchange.integral > std::numeric_limits<qint32>::max()))
        return ExchangeCheckFailure{ExchangeField::Integral, PointsNotWholeMessage};
    if (const auto tooLong = InputChecks::textTooLong({{u"兑换物品"_s, exchange.goodsName, InputChecks::TitleLength},
                                                       {u"备注"_s, exchange.remark, InputChecks::RemarkLength}}))
        return ExchangeCheckFailure{ExchangeField::Text, *tooLong};
    return std::nullopt;
}

std::optional<ExchangeCheckFailure> PointsExchanges::save(ExchangeRecord &exchange)
{
    if (auto failure = check(exchange))
        return failure;
    Transaction transaction(m_db);
    std::set<qint64> cards{*exchange.cardId};
    const QStringList columns = {u"CardID"_s, u"ChangeDate"_s, u"GoodsName"_s, u"Integral"_s, u"Remark"_s};
    if (exchange.isNew()) {
        m_db.prepare(insertSql(u"IntegralChange"_s, columns))
                .bindAll(*exchange.cardId, exchange.changeDate, exchange.goodsName, exchange.integral, exchange.remark)
                .run();
        exchange.changeId = m_db.lastInsertId();
    } else {
        const std::optional<qint64> previous = storedCard(exchange.changeId);
        if (!m_db.hasRow(u"SELECT 1 FROM IntegralChange WHERE ChangeID = ?"_s, exchange.changeId))
            throw NotFound(u"积分兑换记录(编号 %1)不存在或已被删除。"_s.arg(exchange.changeId));
        // The card the exchange leaves gets its points back at once.
        if (previous && cardExists(m_db, *previous))
            cards.insert(*previous);
        m_db.prepare(updateSql(u"IntegralChange"_s, columns, u"ChangeID"_s))
                .bindAll(*exchange.cardId, exchange.changeDate, exchange.goodsName, exchange.integral, exchange.remark,
                         exchange.changeId)
                .run();
    }
    for (const qint64 cardId : cards)
        m_ledger.UpdateCardIntegral(cardId);
    transaction.commit();
    return std::nullopt;
}

void PointsExchanges::remove(qint64 changeId)
{
    Transaction transaction(m_db);
    const std::optional<qint64> cardId = storedCard(changeId);
    m_db.prepare(u"DELETE FROM IntegralChange WHERE ChangeID = ?"_s).bindAll(changeId).run();
    if (cardId && cardExists(m_db, *cardId))
        m_ledger.UpdateCardIntegral(*cardId);
    transaction.commit();
}

QList<LookupEntry> PointsExchanges::cardChoices(std::optional<qint64> keep)
{
    return cardsInUse(m_db, keep);
}
