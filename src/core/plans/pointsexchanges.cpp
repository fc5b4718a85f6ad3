/*
 * Keeps IntegralChange rows, the points spent on exchanges, in step with each card's points total.
 * check guards the dialog's fields. save runs check, then inside one runCommand locks the cards it
 * touches, writes the row and recounts every touched card through the Ledger. remove does the same
 * for a deleted row. storedCard reads the card a row holds in the database, which check and save
 * compare with the edited record.
 */
#include "pointsexchanges.h"

#include "installmentplans.h"
#include "ledger/ledger.h"
#include "store/command.h"
#include "store/inputchecks.h"

#include <limits>
#include <set>

using namespace Qt::StringLiterals;

ListQuery PointsExchanges::listQuery()
{
    // The inner join on CreditCardInfo leaves out exchanges whose card row is gone.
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
    // Empty text is a valid blank: ok stays true and the value is empty.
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
    // Empty both when no row has this key and when its CardID is NULL.
    return row.step() ? row.toOptionalInt<qint64>(u"CardID"_s) : std::nullopt;
}

const RecordMap<ExchangeRecord> &PointsExchanges::columns()
{
    static const RecordMap<ExchangeRecord> map{u"IntegralChange"_s, u"ChangeID"_s, &ExchangeRecord::changeId,
                                               {{u"CardID"_s, &ExchangeRecord::cardId},
                                                {u"ChangeDate"_s, &ExchangeRecord::changeDate},
                                                {u"GoodsName"_s, &ExchangeRecord::goodsName},
                                                {u"Integral"_s, &ExchangeRecord::integral},
                                                {u"Remark"_s, &ExchangeRecord::remark}}};
    return map;
}

ExchangeRecord PointsExchanges::load(qint64 changeId)
{
    return columns().load(m_db, changeId, u"积分兑换记录(编号 %1)不存在或已被删除。"_s.arg(changeId));
}

QString PointsExchanges::columnOf(ExchangeField field)
{
    switch (field) {
    case ExchangeField::ChangeDate:
        return u"ChangeDate"_s;
    case ExchangeField::Card:
        return u"CardID"_s;
    case ExchangeField::Integral:
        return u"Integral"_s;
    case ExchangeField::Text:
        // Goods name and remark share one failure kind, so both report the GoodsName column.
        break;
    }
    return u"GoodsName"_s;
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
    // Same range as parsePoints; an empty value skips this check.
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
    // exchange is assigned only when runCommand returns, so if the lambda throws, the caller's
    // record stays as it was.
    exchange = runCommand(m_db, [&] {
        ExchangeRecord stored = exchange;
        // A std::set, so an unchanged card adds no second entry, and the cards are locked and
        // recounted in ascending order.
        std::set<qint64> cards{*stored.cardId};
        if (stored.isNew()) {
            m_ledger.lockCards({*stored.cardId});
            columns().insert(m_db, stored);
        } else {
            const std::optional<qint64> previous = storedCard(stored.changeId);
            // storedCard alone cannot tell a missing row from a NULL CardID, hence this existence
            // test.
            if (!m_db.hasRow(u"SELECT 1 FROM IntegralChange WHERE ChangeID = ?"_s, stored.changeId))
                throw NotFound(u"积分兑换记录(编号 %1)不存在或已被删除。"_s.arg(stored.changeId));
            // The card the exchange leaves gets its points back at once.
            if (previous && cardExists(m_db, *previous))
                cards.insert(*previous);
            m_ledger.lockCards(QList<qint64>(cards.begin(), cards.end()));
            columns().update(m_db, stored);
        }
        // The recount runs after the write, so each total now includes the changed row or no
        // longer counts it.
        for (const qint64 cardId : cards)
            m_ledger.UpdateCardIntegral(cardId);
        return stored;
    });
    return std::nullopt;
}

void PointsExchanges::remove(qint64 changeId)
{
    runCommand(m_db, [&] {
        // The card is read before the delete, since afterwards the row is gone; a missing row
        // leaves it empty and the delete touches nothing.
        const std::optional<qint64> cardId = storedCard(changeId);
        if (cardId)
            m_ledger.lockCards({*cardId});
        m_db.prepare(u"DELETE FROM IntegralChange WHERE ChangeID = ?"_s).bindAll(changeId).run();
        if (cardId && cardExists(m_db, *cardId))
            m_ledger.UpdateCardIntegral(*cardId);
    });
}

QList<LookupEntry> PointsExchanges::cardChoices(std::optional<qint64> keep)
{
    return cardsInUse(m_db, keep);
}
