/*
 * Checks the Money amount type, which holds whole units of one ten-thousandth (33.3 is 333000
 * units) so that sums stay exact. The tests cover rounding half away from zero when an amount is
 * built from a double, strict parsing of typed amounts and rates, formatting, division and
 * multiplication. They also cover the range rules: amounts beyond 10^12 are refused, arithmetic
 * that would wrap throws MoneyRangeError, and huge doubles saturate.
 */
#include "store/money.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::StringLiterals;

TEST(Money, SumsOfEnteredAmountsAreExact)
{
    const Money owed = Money::fromDouble(100.0);
    // 33.30 + 33.30 + 33.40 is 333000 + 333000 + 334000 = 1000000 units, exactly the 100.0 owed.
    const Money paid = Money::fromDouble(33.30) + Money::fromDouble(33.30) + Money::fromDouble(33.40);
    EXPECT_TRUE((owed - paid).isZero());

    Money total;
    // Each 0.1 is 1000 units, so a thousand of them make exactly 100 yuan, which repeated double
    // addition would miss.
    for (int i = 0; i < 1000; ++i)
        total += Money::fromDouble(0.1);
    EXPECT_EQ(total, Money::fromYuan(100));
}

TEST(Money, FromDoubleRoundsHalfAwayFromZeroAtFourDecimals)
{
    const struct {
        double value;
        qint64 units;
    } cases[] = {
        {33.3, 333000}, {0.00005, 1}, {-0.00005, -1}, {0.00004, 0}, {1234567.8912, 12345678912}, {-2.5, -25000},
    };
    // 0.00005 is half a unit and rounds away from zero to 1 or -1, while 0.00004 drops to 0.
    for (const auto &c : cases)
        EXPECT_EQ(Money::fromDouble(c.value).units(), c.units) << c.value;
}

TEST(Money, ParsesTypedAmountsStrictly)
{
    const struct {
        QString text;
        std::optional<qint64> units;
        int decimals = 2;
    } cases[] = {
        {u"1234.5"_s, 12345000}, {u" -0.01 "_s, -100}, {u"1,234.56"_s, 12345600}, {u"12,345,678"_s, 123456780000},
        {u".5"_s, 5000}, {u"+7"_s, 70000}, {u"12."_s, 120000}, {u"1.2345"_s, 12345, 4},
        // Separators only between groups of three: "1,50" is no 150.00.
        {u"1,50"_s, std::nullopt}, {u"1,2345"_s, std::nullopt}, {u"12,34,567"_s, std::nullopt},
        {u",123"_s, std::nullopt}, {u"1,234,56"_s, std::nullopt}, {u"1.234,50"_s, std::nullopt},
        {u"1.234"_s, std::nullopt}, {u"1.23456"_s, std::nullopt, 4},
        {u"-5-"_s, std::nullopt}, {u"(-5)"_s, std::nullopt}, {u"(5)"_s, std::nullopt}, {u"--5"_s, std::nullopt},
        {u"+-5"_s, std::nullopt}, {u"nan"_s, std::nullopt}, {u"inf"_s, std::nullopt}, {u"-inf"_s, std::nullopt},
        {u"1e5"_s, std::nullopt}, {u"0x10"_s, std::nullopt}, {u""_s, std::nullopt}, {u" "_s, std::nullopt},
        {u"abc"_s, std::nullopt}, {u"-"_s, std::nullopt}, {u"."_s, std::nullopt}, {u"1 000"_s, std::nullopt},
        {u"１２"_s, std::nullopt}, {u"5元"_s, std::nullopt},
    };
    // The decimals argument caps the fraction digits: "1.234" fails at the default 2 but "1.2345"
    // passes at 4, and comma groups must hold exactly three digits.
    for (const auto &c : cases) {
        const auto parsed = Money::fromString(c.text, c.decimals);
        // ASSERT ends the test on the first mismatch, so *c.units below is read only when a value
        // is expected.
        ASSERT_EQ(parsed.has_value(), c.units.has_value()) << c.text.toStdString();
        if (parsed) {
            EXPECT_EQ(parsed->units(), *c.units) << c.text.toStdString();
        }
    }
}

TEST(Money, RatesArePlainFiniteDecimals)
{
    const struct {
        const char16_t *text;
        std::optional<double> value;
    } cases[] = {
        {u"0.0078", 0.0078}, {u" 1 ", 1.0}, {u"-0.5", -0.5}, {u".25", 0.25},
        {u"nan", std::nullopt}, {u"inf", std::nullopt}, {u"-inf", std::nullopt}, {u"1e-3", std::nullopt},
        {u"1e400", std::nullopt}, {u"0,5", std::nullopt}, {u"", std::nullopt}, {u"0x1p3", std::nullopt},
        {u"5%", std::nullopt},
    };
    // parseDecimal accepts only plain decimals, so exponents, hex floats, commas, percent signs
    // and overflow such as 1e400 all give nullopt.
    for (const auto &c : cases)
        EXPECT_EQ(parseDecimal(QString::fromUtf16(c.text)), c.value) << QString::fromUtf16(c.text).toStdString();
}

TEST(Money, FormatsWithRoundingAndGrouping)
{
    EXPECT_EQ(Money::fromDouble(1234.5).toString(), u"1234.50"_s);
    // 1234567.005 first becomes 12345670050 units, so the two-decimal rounding sees an exact half
    // and gives .01.
    EXPECT_EQ(Money::fromDouble(1234567.005).toString(2, true), u"1,234,567.01"_s);
    EXPECT_EQ(Money::fromDouble(-1234.5).toString(2, true), u"-1,234.50"_s);
    // -0.004 rounds to zero cents and shows no minus sign, and 999.995 carries into 1000.00.
    EXPECT_EQ(Money::fromDouble(-0.004).toString(), u"0.00"_s);
    EXPECT_EQ(Money::fromDouble(999.995).toString(), u"1000.00"_s);
    EXPECT_EQ(Money::fromDouble(0.1234).toString(4), u"0.1234"_s);
    EXPECT_EQ(Money::fromDouble(12.6).toString(0), u"13"_s);
}

TEST(Money, DividesAndMultipliesWithRounding)
{
    // 100 is 1000000 units and its third matches 33.33, so quotients are rounded to two decimals;
    // 200 / 3 therefore rounds up to 66.67.
    EXPECT_EQ(Money::fromDouble(100).dividedBy(3), Money::fromDouble(33.33));
    EXPECT_EQ(Money::fromDouble(200).dividedBy(3), Money::fromDouble(66.67));
    EXPECT_EQ(Money::fromDouble(-200).dividedBy(3), Money::fromDouble(-66.67));
    // Dividing by zero gives a zero amount instead of throwing.
    EXPECT_EQ(Money::fromDouble(10).dividedBy(0), Money());
    EXPECT_EQ(Money::fromDouble(5000).multipliedBy(0.0078), Money::fromDouble(39));
    EXPECT_EQ(Money::fromDouble(1000).multipliedBy(0.0078), Money::fromDouble(7.8));
    EXPECT_EQ(Money::fromDouble(110.5).rounded(0), Money::fromDouble(111));
}

TEST(MoneyRange, AmountsBeyondTenToTheTwelfthOrNotFiniteAreRefused)
{
    const struct {
        const char16_t *text;
        bool accepted;
    } typed[] = {
        {u"1000000000000", true}, {u"-1000000000000", true}, {u"1000000000000.0001", false},
        {u"-1000000000000.0001", false}, {u"1000000000000000000", false}, {u"99999999999999", false},
    };
    // Exactly 10^12 of either sign passes, but one ten-thousandth more is refused.
    for (const auto &c : typed)
        EXPECT_EQ(Money::fromString(QString::fromUtf16(c.text)).has_value(), c.accepted) << QString::fromUtf16(c.text).toStdString();

    const struct {
        double value;
        bool accepted;
    } stored[] = {
        {1e12, true}, {-1e12, true}, {1e12 + 1, false}, {-1e18, false}, {1e300, false},
        {std::numeric_limits<double>::infinity(), false}, {-std::numeric_limits<double>::infinity(), false},
        {std::numeric_limits<double>::quiet_NaN(), false},
    };
    for (const auto &c : stored)
        EXPECT_EQ(Money::fromDoubleInRange(c.value).has_value(), c.accepted) << c.value;
}

TEST(MoneyRange, ArithmeticThatWouldWrapAroundThrowsInstead)
{
    const Money top = Money::fromUnits(std::numeric_limits<qint64>::max());
    const Money bottom = Money::fromUnits(std::numeric_limits<qint64>::min());
    // The operators check for 64-bit overflow before they store a result, and negating the minimum
    // has no positive counterpart, so it throws too.
    EXPECT_THROW(top + Money::fromUnits(1), MoneyRangeError);
    EXPECT_THROW(bottom - Money::fromUnits(1), MoneyRangeError);
    EXPECT_THROW(-bottom, MoneyRangeError);
    EXPECT_THROW(Money::fromYuan(Money::LimitYuan) * 1'000'000, MoneyRangeError);
    Money sum = top;
    EXPECT_THROW(sum += top, MoneyRangeError);
    EXPECT_EQ(sum, top); // a refused sum leaves the amount as it was
    // Far beyond the 64-bit range reads as its end, never as a wrapped-around figure.
    EXPECT_EQ(Money::fromDouble(1e30), top);
    EXPECT_EQ(Money::fromDouble(-1e30), bottom);
}
