/*
 * Tests POS terminals and savings cards on a bare test database. Industries are inserted straight
 * into POS_Trade with the rate as a percentage and an optional cap. Terminals and cards are
 * created through their save methods and linked with bind, which returns either the binding id or
 * a refusal text. keys() reads a list query's key column through ListReader, optionally filtered,
 * so tests compare ids in key order. The cases cover fees, checks, percent text, zero caps,
 * literal search, deleting versus retiring, bindings, bank names, column widths, card titles and
 * an MCC typed by hand.
 */
#include "pos/posterminals.h"
#include "pos/savingscards.h"
#include "transactions/transactions.h"

#include "testdatabase.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class PosTest : public ::testing::Test
{
protected:
    // The rate goes in as a percentage, as the industry table holds it (0.78 for 0.78%); a missing
    // cap binds NULL.
    qint64 addIndustry(const QString &code, const QString &name, double ratePercent, std::optional<double> cap)
    {
        db().prepare(u"INSERT INTO POS_Trade (TradeCode, TradeName, Rate, TopCost) VALUES (?, ?, ?, ?)"_s)
                .bindAll(code, name, ratePercent, cap)
                .run();
        return db().lastInsertId();
    }

    // The default rate 0.0078 is already a fraction, as terminals store it; save fills in posId.
    qint64 addTerminal(const QString &name, double rate = 0.0078)
    {
        PosTerminalRecord terminal;
        terminal.posName = name;
        terminal.rate = rate;
        EXPECT_FALSE(terminals.save(terminal));
        return terminal.posId;
    }

    qint64 addCard(const QString &cardNo)
    {
        SavingsCardRecord card;
        card.cardNo = cardNo;
        card.owner = u"张三"_s;
        EXPECT_FALSE(cards.save(card));
        return card.cardId;
    }

    // bind returns either the new binding's id or a refusal text; on refusal the test fails and 0
    // is returned.
    qint64 bind(qint64 cardId, qint64 posId)
    {
        const auto result = cards.bind(cardId, posId);
        EXPECT_TRUE(std::holds_alternative<qint64>(result));
        return std::holds_alternative<qint64>(result) ? std::get<qint64>(result) : 0;
    }

    // The keys a list query gives, in key order, optionally narrowed.
    QList<qint64> keys(const ListQuery &query, const ListFilter &filter = {})
    {
        // Only the key column is read; forEach keeps going as long as the callback returns true.
        ListReader reader(db(), query, {query.keyField});
        reader.setFilter(filter);
        QList<qint64> result;
        reader.forEach({query.keyField}, [&](const QVariantList &row) {
            result << row.constFirst().toLongLong();
            return true;
        });
        return result;
    }

    qint64 count(const QString &sql) { return db().scalarInt(sql); }
    Database &db() { return fixture.db(); }

    // Members initialise in declaration order, so the fixture must come before terminals and
    // cards, which take its database.
    TestDatabase fixture;
    PosTerminals terminals{fixture.db()};
    SavingsCards cards{fixture.db()};
};

} // namespace

// The industry's percentage becomes an exact fraction on the terminal, and a zero cap is stored as
// none. Fees on 5000: 0.78% gives 39, capped to 25; uncapped it stays 39. 1.25% gives 62.5, under
// its cap of 80, and 0.38% gives 19 with no cap. An unknown terminal has no fee.
TEST_F(PosTest, ChoosingAnIndustryCopiesItAndItsRateAndCapDecideTheFee)
{
    const struct {
        double ratePercent;
        std::optional<double> cap;
        double rate;
        std::optional<Money> storedCap;
        Money feeOn5000;
    } cases[] = {
        {0.78, 25, 0.0078, Money::fromYuan(25), Money::fromYuan(25)},
        {0.78, std::nullopt, 0.0078, std::nullopt, Money::fromYuan(39)},
        {1.25, 80, 0.0125, Money::fromYuan(80), Money::fromDouble(62.5)},
        {0.38, 0, 0.0038, std::nullopt, Money::fromYuan(19)},
    };
    for (const auto &c : cases) {
        // Every iteration inserts another industry with code 5411; it is looked up by its new id,
        // so the repeated code does not matter.
        const qint64 tradeId = addIndustry(u"5411"_s, u"超市"_s, c.ratePercent, c.cap);
        const std::optional<IndustryRecord> industry = terminals.industry(tradeId);
        ASSERT_TRUE(industry);

        PosTerminalRecord terminal;
        terminal.posName = u"一号机"_s;
        PosTerminals::applyIndustry(terminal, *industry);
        EXPECT_EQ(terminal.tradeId, tradeId);
        EXPECT_EQ(terminal.tradeName, u"超市"_s);
        EXPECT_EQ(terminal.mccId, u"5411"_s);
        ASSERT_FALSE(terminals.save(terminal));

        const PosTerminalRecord stored = terminals.load(terminal.posId);
        ASSERT_TRUE(stored.rate);
        EXPECT_EQ(*stored.rate, c.rate) << c.ratePercent; // exact, not 0.0078000000000000005
        EXPECT_EQ(stored.topCost, c.storedCap) << c.ratePercent;
        EXPECT_EQ(stored.tradeName, u"超市"_s);
        EXPECT_EQ(terminals.feeOn(terminal.posId, Money::fromYuan(5000)), c.feeOn5000) << c.ratePercent;
    }
    EXPECT_FALSE(terminals.feeOn(9999, Money::fromYuan(5000)));
}

// Missing rate and cap, and a rate of 0.0999, are accepted. A rate of 0.1, or 0.78 typed as if it
// were a percentage, is refused, with the rate shown as a percentage in the message. Empty or
// blank names, negative rates and negative caps are refused too, and no refusal adds a row.
TEST_F(PosTest, ChecksRefuseWithoutStoring)
{
    const struct {
        QString name;
        std::optional<double> rate;
        std::optional<double> cap;
        std::optional<PosTerminalField> field;
        QString inMessage;
    } cases[] = {
        {u"一号机"_s, 0.0078, 25, std::nullopt, {}},
        {u"一号机"_s, std::nullopt, std::nullopt, std::nullopt, {}},
        {u"一号机"_s, 0.0999, 0, std::nullopt, {}},
        {u""_s, 0.0078, 25, PosTerminalField::PosName, u"POS机名称不能为空"_s},
        {u"   "_s, 0.0078, 25, PosTerminalField::PosName, u"POS机名称不能为空"_s},
        {u"一号机"_s, 0.78, 25, PosTerminalField::Rate, u"78.00%"_s}, // the industry's percentage typed as a fraction
        {u"一号机"_s, 0.1, 25, PosTerminalField::Rate, u"10.00%"_s},
        {u"一号机"_s, -0.0078, 25, PosTerminalField::Rate, u"负数"_s},
        {u"一号机"_s, 0.0078, -1, PosTerminalField::TopCost, u"封顶费用不能为负数"_s},
    };
    for (const auto &c : cases) {
        PosTerminalRecord terminal;
        terminal.posName = c.name;
        terminal.rate = c.rate;
        if (c.cap)
            terminal.topCost = Money::fromDouble(*c.cap);
        // Counted per case, because the accepted cases add rows.
        const qint64 before = count(u"SELECT COUNT(*) FROM PosInfo"_s);
        const auto failure = terminals.save(terminal);
        if (!c.field) {
            EXPECT_FALSE(failure) << failure->message.toStdString();
            continue;
        }
        ASSERT_TRUE(failure) << c.rate.value_or(0);
        EXPECT_EQ(failure->field, *c.field);
        EXPECT_TRUE(failure->message.contains(c.inMessage)) << failure->message.toStdString();
        EXPECT_EQ(count(u"SELECT COUNT(*) FROM PosInfo"_s), before);
    }
}

// rateFromPercentText trims the text and divides by 100, and refuses a comma decimal. percentText
// shows the digits that are needed: 0.0078 gives 0.78%, 0.00625 gives 0.625%.
TEST_F(PosTest, PercentTextsReadAndShowTheRate)
{
    EXPECT_EQ(PosTerminals::rateFromPercentText(u"0.78"_s), 0.0078);
    EXPECT_EQ(PosTerminals::rateFromPercentText(u" 1.25 "_s), 0.0125);
    EXPECT_FALSE(PosTerminals::rateFromPercentText(u"0,78%"_s));
    EXPECT_EQ(PosTerminals::percentText(0.0078), u"0.78%"_s);
    EXPECT_EQ(PosTerminals::percentText(0.00625), u"0.625%"_s);
}

// clearZeroIndustryCaps turns only a stored 0 into no cap; 25 and NULL are left as they were.
TEST_F(PosTest, ZeroIndustryCapsBecomeEmptyOthersStay)
{
    const qint64 zero = addIndustry(u"1"_s, u"零"_s, 0.78, 0);
    const qint64 capped = addIndustry(u"2"_s, u"封顶"_s, 0.78, 25);
    const qint64 none = addIndustry(u"3"_s, u"不封顶"_s, 0.78, std::nullopt);
    terminals.clearZeroIndustryCaps();
    EXPECT_FALSE(terminals.industry(zero)->topCost);
    EXPECT_EQ(terminals.industry(capped)->topCost, Money::fromYuan(25));
    EXPECT_FALSE(terminals.industry(none)->topCost);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM POS_Trade WHERE TopCost = 0"_s), 0);
}

// Search text is matched literally: an apostrophe does not break the query, and % and _ are not
// wildcards. "O'Hara" therefore misses "超市Ohara". The filter is trimmed, "541" finds the code
// 5411, and empty text returns all three rows in key order.
TEST_F(PosTest, IndustrySearchMatchesQuotesAndWildcardsLiterally)
{
    // The seeded industries are cleared so only the three rows below can match.
    db().exec(u"DELETE FROM POS_Trade"_s);
    const qint64 quoted = addIndustry(u"7011"_s, u"O'Hara 酒店"_s, 0.78, std::nullopt);
    const qint64 percent = addIndustry(u"5812"_s, u"餐饮100%_A"_s, 1.25, 25);
    const qint64 plain = addIndustry(u"5411"_s, u"超市Ohara"_s, 0.38, 25);
    const ListQuery query = PosTerminals::industryQuery();
    EXPECT_EQ(keys(query, PosTerminals::industryFilter(u"O'Hara"_s)), QList<qint64>{quoted});
    EXPECT_EQ(keys(query, PosTerminals::industryFilter(u"  '  "_s)), QList<qint64>{quoted});
    EXPECT_EQ(keys(query, PosTerminals::industryFilter(u"%_"_s)), QList<qint64>{percent});
    EXPECT_EQ(keys(query, PosTerminals::industryFilter(u"541"_s)), QList<qint64>{plain});
    EXPECT_EQ(keys(query, PosTerminals::industryFilter(u""_s)), (QList<qint64>{quoted, percent, plain}));
}

// One Balance row is enough for the terminal to count as used. remove then refuses with a message
// naming it and 停用, and changes nothing. The unused terminal is deleted along with its binding.
// Retiring hides a terminal from the transaction picker while keeping it in the terminal list and
// its bindings.
TEST_F(PosTest, OnlyATerminalWithoutTransactionsIsDeletedOneWithThemIsRetired)
{
    const qint64 used = addTerminal(u"一号机"_s);
    const qint64 unused = addTerminal(u"二号机"_s);
    db().prepare(u"INSERT INTO Balance (CardID, PosID, Money) VALUES (1, ?, 5000)"_s).bindAll(used).run();
    const qint64 card1 = addCard(u"6222"_s);
    const qint64 card2 = addCard(u"6228"_s);
    const qint64 kept = bind(card1, used);
    bind(card2, unused);

    // Deleting it would take its takings out of the statistics: refused, by name, and nothing changes.
    const std::optional<QString> refusal = terminals.remove(used);
    ASSERT_TRUE(refusal);
    EXPECT_TRUE(refusal->contains(u"一号机"_s) && refusal->contains(u"停用"_s)) << refusal->toStdString();
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM PosInfo"_s), 2);
    EXPECT_EQ(keys(SavingsCards::bindingQuery(card1)), QList<qint64>{kept});

    EXPECT_FALSE(terminals.remove(unused));
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM PosInfo"_s), 1);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM SavingsCard_POS"_s), 1);

    // Retired, it leaves the entry dialog's picker and keeps its row and bindings; reactivated it is back.
    terminals.setRetired(used, true);
    EXPECT_TRUE(keys(Transactions::terminalPickerQuery()).isEmpty());
    EXPECT_EQ(keys(PosTerminals::listQuery()), QList<qint64>{used});
    EXPECT_EQ(keys(SavingsCards::bindingQuery(card1)), QList<qint64>{kept});
    terminals.setRetired(used, false);
    EXPECT_EQ(keys(Transactions::terminalPickerQuery()), QList<qint64>{used});
}

// unboundTerminalsQuery hides only the terminals bound to the given card. A second binding of the
// same pair is refused with AlreadyBoundMessage, and a binding row with a NULL POSID hides
// nothing. unbind reports true once and false for a binding already gone.
TEST_F(PosTest, PickerOffersOnlyTerminalsNotBoundToThatCard)
{
    const qint64 a = addTerminal(u"A"_s);
    const qint64 b = addTerminal(u"B"_s);
    const qint64 card1 = addCard(u"6222"_s);
    const qint64 card2 = addCard(u"6228"_s);

    const qint64 binding = bind(card1, a);
    EXPECT_EQ(keys(SavingsCards::unboundTerminalsQuery(card1)), QList<qint64>{b});
    EXPECT_EQ(keys(SavingsCards::unboundTerminalsQuery(card2)), (QList<qint64>{a, b}));
    EXPECT_EQ(keys(SavingsCards::bindingQuery(card1)), QList<qint64>{binding});
    EXPECT_TRUE(keys(SavingsCards::bindingQuery(card2)).isEmpty());

    // Twice on the same card: refused, as a picker opened before the first binding would try.
    const auto again = cards.bind(card1, a);
    ASSERT_TRUE(std::holds_alternative<QString>(again));
    EXPECT_EQ(std::get<QString>(again), SavingsCards::AlreadyBoundMessage);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM SavingsCard_POS"_s), 1);

    bind(card1, b);
    EXPECT_TRUE(keys(SavingsCards::unboundTerminalsQuery(card1)).isEmpty());

    // A binding without a terminal hides nothing.
    db().prepare(u"INSERT INTO SavingsCard_POS (CardID, POSID) VALUES (?, NULL)"_s).bindAll(card2).run();
    EXPECT_EQ(keys(SavingsCards::unboundTerminalsQuery(card2)), (QList<qint64>{a, b}));

    EXPECT_TRUE(cards.unbind(binding));
    EXPECT_EQ(keys(SavingsCards::unboundTerminalsQuery(card1)), QList<qint64>{a});
    EXPECT_FALSE(cards.unbind(binding));
}

// An unknown card id or terminal id is refused with a text, and no binding row is added.
TEST_F(PosTest, BindingNeedsAnExistingCardAndTerminal)
{
    const qint64 posId = addTerminal(u"A"_s);
    const qint64 cardId = addCard(u"6222"_s);
    EXPECT_TRUE(std::holds_alternative<QString>(cards.bind(cardId + 1, posId)));
    EXPECT_TRUE(std::holds_alternative<QString>(cards.bind(cardId, posId + 1)));
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM SavingsCard_POS"_s), 0);
}

// Removing a card deletes its own bindings; the other card's binding to the same terminal stays.
TEST_F(PosTest, DeletingASavingsCardRemovesOnlyItsBindings)
{
    const qint64 posId = addTerminal(u"A"_s);
    const qint64 card1 = addCard(u"6222"_s);
    const qint64 card2 = addCard(u"6228"_s);
    bind(card1, posId);
    const qint64 kept = bind(card2, posId);

    cards.remove(card1);

    EXPECT_EQ(keys(SavingsCards::listQuery()), QList<qint64>{card2});
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM SavingsCard_POS"_s), 1);
    EXPECT_EQ(keys(SavingsCards::bindingQuery(card2)), QList<qint64>{kept});
}

// save copies the chosen bank's name into BankName and sets AddDate. Clearing the bank on edit
// stores an empty name, and load then gives no bank. An unknown bank id is refused, so the table
// still holds one card.
TEST_F(PosTest, SavingsCardStoresTheChosenBanksName)
{
    const LookupEntry bank = cards.bankChoices().constFirst();
    SavingsCardRecord card;
    card.cardNo = u"6222 0000"_s;
    card.owner = u"李四"_s;
    card.bankId = bank.key.toLongLong();
    ASSERT_FALSE(cards.save(card));
    Statement stored = db().prepare(u"SELECT BankName, AddDate FROM SavingsCard WHERE CardID = ?"_s);
    stored.bindAll(card.cardId);
    ASSERT_TRUE(stored.step());
    EXPECT_EQ(stored.toText(0), bank.text);
    EXPECT_TRUE(stored.toDate(1).isValid());

    // No bank on edit clears the name.
    card.bankId = std::nullopt;
    ASSERT_FALSE(cards.save(card));
    EXPECT_EQ(cards.load(card.cardId).bankId, std::nullopt);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM SavingsCard WHERE BankName = ''"_s), 1);

    SavingsCardRecord unknownBank;
    unknownBank.cardNo = u"1"_s;
    unknownBank.owner = u"李四"_s;
    unknownBank.bankId = 99999;
    EXPECT_TRUE(cards.save(unknownBank));
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM SavingsCard"_s), 1);
}

// A pointer to member lets one loop check each text field against its column width. One character
// over is refused with the width in the message, and the record stays new. Exactly the width is
// saved and reads back unchanged, so each case adds one card.
TEST_F(PosTest, SavingsCardRefusesATextLongerThanItsColumn)
{
    struct Case
    {
        QString SavingsCardRecord::*field;
        int width;
        QString refusal;
    };
    const Case cases[] = {
        {&SavingsCardRecord::cardNo, 100, u"卡号不能超过100个字符"_s},
        {&SavingsCardRecord::owner, 50, u"户主不能超过50个字符"_s},
        {&SavingsCardRecord::remark, 255, u"备注不能超过255个字符"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.refusal.toStdString());
        SavingsCardRecord card;
        card.cardNo = u"6222"_s;
        card.owner = u"王五"_s;
        card.*c.field = QString(c.width + 1, u'9');
        EXPECT_EQ(cards.save(card), c.refusal);
        EXPECT_TRUE(card.isNew());
        card.*c.field = QString(c.width, u'9');
        ASSERT_FALSE(cards.save(card));
        EXPECT_EQ(cards.load(card.cardId).*c.field, card.*c.field);
    }
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM SavingsCard"_s), int(std::size(cases)));
}

// Card number and owner are required, and blanks count as empty. Titles read owner · bank · last
// four digits. A number shorter than four digits is shown whole, and a missing bank leaves its
// part out.
TEST_F(PosTest, SavingsCardNeedsNumberAndOwnerAndShowsAsOwnerBankAndLastFourDigits)
{
    const struct {
        QString cardNo;
        QString owner;
        QString refusal;
    } refused[] = {
        {u""_s, u"张伟"_s, u"卡号不能为空，请输入！"_s},
        {u"   "_s, u"张伟"_s, u"卡号不能为空，请输入！"_s},
        {u"6217000011112222"_s, u""_s, u"户主不能为空，请输入！"_s},
    };
    for (const auto &c : refused) {
        SavingsCardRecord card;
        card.cardNo = c.cardNo;
        card.owner = c.owner;
        EXPECT_EQ(cards.save(card), c.refusal);
    }
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM SavingsCard"_s), 0);

    const LookupEntry bank = cards.bankChoices().constFirst();
    const auto add = [&](const QString &owner, const QString &cardNo, std::optional<qint64> bankId) {
        SavingsCardRecord card;
        card.owner = owner;
        card.cardNo = cardNo;
        card.bankId = bankId;
        EXPECT_FALSE(cards.save(card));
    };
    add(u"张伟"_s, u"6217000011112222"_s, bank.key.toLongLong());
    add(u"李娜"_s, u"123"_s, std::nullopt);
    add(u"阿明"_s, u"6222 0000 8888"_s, bank.key.toLongLong());
    QStringList titles;
    for (const LookupEntry &entry : cards.cardChoices())
        titles << entry.text;
    // Owners in pinyin order (阿 a, 李 li, 张 zhang); a missing bank leaves no empty part.
    EXPECT_EQ(titles, (QStringList{u"阿明 · %1 · 8888"_s.arg(bank.text), u"李娜 · 123"_s,
                                   u"张伟 · %1 · 2222"_s.arg(bank.text)}));
}

// A typed MCC is trimmed and matched to its industry, taking the name and the rate 1.25%, so the
// fee on 1000 is 12.5. On edit, another code moves the terminal to that industry: the rate typed
// with it (0.006) is kept, and the cleared cap takes the industry's 25. An unknown code is
// refused, naming the code, and adds no row.
TEST_F(PosTest, AnMccTypedByHandTakesItsIndustryOrIsRefused)
{
    const qint64 market = addIndustry(u"9411"_s, u"超市"_s, 0.78, 25);
    const qint64 hotel = addIndustry(u"9011"_s, u"酒店"_s, 1.25, std::nullopt);

    PosTerminalRecord typed;
    typed.posName = u"前台"_s;
    typed.mccId = u" 9011 "_s;
    ASSERT_FALSE(terminals.save(typed));
    PosTerminalRecord stored = terminals.load(typed.posId);
    EXPECT_EQ(stored.tradeId, hotel);
    EXPECT_EQ(stored.tradeName, u"酒店"_s);
    EXPECT_EQ(stored.rate, 0.0125);
    EXPECT_EQ(terminals.feeOn(typed.posId, Money::fromYuan(1000)), Money::fromDouble(12.5));

    // Another code on a stored terminal moves it to that industry; a rate typed with it stays.
    stored.mccId = u"9411"_s;
    stored.rate = 0.006;
    stored.topCost = std::nullopt;
    ASSERT_FALSE(terminals.save(stored));
    stored = terminals.load(typed.posId);
    EXPECT_EQ(stored.tradeId, market);
    EXPECT_EQ(stored.rate, 0.006);
    EXPECT_EQ(stored.topCost, Money::fromYuan(25));

    PosTerminalRecord unknown;
    unknown.posName = u"批发部"_s;
    unknown.mccId = u"9999x"_s;
    const auto failure = terminals.save(unknown);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->field, PosTerminalField::MccId);
    EXPECT_TRUE(failure->message.contains(u"9999x"_s)) << failure->message.toStdString();
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM PosInfo"_s), 1);
}
