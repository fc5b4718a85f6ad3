/*
 * Tests points exchanges on the ledger fixture. A card's starting points are written to
 * StartIntegral and recounted with UpdateCardIntegral. After that, saving, moving or removing
 * exchanges must leave each card's Integral equal to its start less its exchanges. Further tests
 * cover how a closed card is offered, listed and edited, the required date and card, and how point
 * text is parsed.
 */
#include "ledgerfixture.h"

#include "plans/pointsexchanges.h"
#include "reports/listquery.h"

using namespace Qt::StringLiterals;

namespace {

class PointsExchangesTest : public LedgerTest
{
protected:
    PointsExchanges exchanges{db(), ledger};

    // Writes the start points directly, then recounts so that Integral reflects them before any
    // exchange.
    qint64 cardWithPoints(int points, const TestCard &terms = {})
    {
        const qint64 card = addCard(terms);
        db().prepare(u"UPDATE CreditCardInfo SET StartIntegral = ? WHERE CardID = ?"_s).bindAll(points, card).run();
        ledger.UpdateCardIntegral(card);
        return card;
    }
    // Saves a fixed exchange dated 1 April and returns the changeId that save fills in.
    qint64 exchange(qint64 cardId, qint64 points)
    {
        ExchangeRecord record{.cardId = cardId, .changeDate = QDate(2024, 4, 1), .goodsName = u"电饭煲"_s,
                              .integral = points};
        const auto failure = exchanges.save(record);
        EXPECT_FALSE(failure);
        return record.changeId;
    }
    qint64 points(qint64 cardId) { return cardInt(cardId, u"Integral"_s); }
};

// 3000 − 5000 = −2000: an exchange may take the points below zero. Removing it restores the 3000.
TEST_F(PointsExchangesTest, ExchangeSpendsPointsAndDeleteGivesThemBack)
{
    const qint64 card = cardWithPoints(3000);
    const qint64 changeId = exchange(card, 5000);
    EXPECT_EQ(points(card), -2000);

    exchanges.remove(changeId);
    EXPECT_EQ(points(card), 3000);
}

// Moving the 500-point exchange recounts both cards in one save: the first goes back to its 3000,
// the second drops to 1000 − 500.
TEST_F(PointsExchangesTest, MovingToAnotherCardRecountsBothAtOnce)
{
    const qint64 first = cardWithPoints(3000);
    const qint64 second = cardWithPoints(1000, {.name = u"招行卡"});
    ExchangeRecord record = exchanges.load(exchange(first, 500));

    record.cardId = second;
    ASSERT_FALSE(exchanges.save(record));
    EXPECT_EQ(points(first), 3000);
    EXPECT_EQ(points(second), 500);
}

// The card is closed only after its exchange exists. It is then missing from the choices, but the
// list still shows its name. A new exchange on it is refused on the Card field, while the old one
// can still be edited.
TEST_F(PointsExchangesTest, ClosedCardIsNotOfferedButItsExchangesStayListedAndEditable)
{
    const qint64 open = cardWithPoints(100);
    const qint64 closing = cardWithPoints(900, {.name = u"旧卡"});
    const qint64 changeId = exchange(closing, 200);
    db().prepare(u"UPDATE CreditCardInfo SET IsLogout = 1 WHERE CardID = ?"_s).bindAll(closing).run();

    QStringList offered;
    for (const LookupEntry &entry : exchanges.cardChoices())
        offered << entry.key;
    EXPECT_EQ(offered, QStringList{QString::number(open)});

    ListReader reader(db(), PointsExchanges::listQuery(), {u"ChangeID"_s, u"CardName"_s});
    reader.setSort(PointsExchanges::listSort());
    const ListTable table = reader.readAll({u"ChangeID"_s, u"CardName"_s});
    ASSERT_EQ(table.rows.size(), 1u);
    EXPECT_EQ(table.value(0, u"CardName"_s).toString(), u"旧卡"_s);

    ExchangeRecord newOnClosed{.cardId = closing, .changeDate = QDate(2024, 4, 2), .integral = 1};
    const auto refused = exchanges.save(newOnClosed);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->field, ExchangeField::Card);

    ExchangeRecord existing = exchanges.load(changeId);
    existing.remark = u"补记"_s;
    EXPECT_FALSE(exchanges.save(existing));
}

// Date and card are checked in that order with their own messages, and neither refusal stores a
// row. parsePoints accepts blank text as no value and accepts 0, but refuses decimals, negatives
// and Chinese numerals with ok false.
TEST_F(PointsExchangesTest, DateAndCardAreRequiredAndPointsAreWholeNumbers)
{
    const qint64 card = cardWithPoints(10);
    ExchangeRecord noDate{.cardId = card};
    EXPECT_EQ(exchanges.save(noDate)->message, u"请选择兑换日期!"_s);
    ExchangeRecord noCard{.changeDate = QDate(2024, 4, 1)};
    EXPECT_EQ(exchanges.save(noCard)->message, u"请选择兑换帐户!"_s);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM IntegralChange"_s), 0);

    struct Case
    {
        QString text;
        bool ok;
        std::optional<qint64> points;
    };
    const Case cases[] = {
        {u"120"_s, true, 120}, {u" "_s, true, std::nullopt}, {u"0"_s, true, 0},
        {u"1.5"_s, false, std::nullopt}, {u"-3"_s, false, std::nullopt}, {u"十"_s, false, std::nullopt},
    };
    for (const Case &c : cases) {
        bool ok = false;
        EXPECT_EQ(PointsExchanges::parsePoints(c.text, &ok), c.points) << c.text.toStdString();
        EXPECT_EQ(ok, c.ok) << c.text.toStdString();
    }
}

} // namespace
