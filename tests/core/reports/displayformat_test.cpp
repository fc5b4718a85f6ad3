/*
 * Checks report display formatting: number patterns applied to Money values parsed from decimal
 * text, named formats and custom patterns turned into spreadsheet number formats, and formatValue
 * on doubles, date-time texts, plain texts, integers and null. Values stored beyond what an amount
 * holds, whether huge, infinite or NaN, must come back as the OutOfRange marker and never as a
 * number.
 */
#include "reports/displayformat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// One row of the pattern table: the input as decimal text, a pattern whose ';'-separated sections
// cover positive, negative and (when present) zero values, and the exact output expected.
struct NumberCase
{
    const char *value;
    const char16_t *pattern;
    const char16_t *expected;
};

// Rounding comes before grouping: "999.999" at two places becomes 1000.00, and only then is the
// thousands comma inserted, giving "1,000.00".
const NumberCase NumberCases[] = {
    { "1234.5", u"0.00;-0.00", u"1234.50" },
    { "-1234.5", u"0.00;-0.00", u"-1234.50" },
    { "0", u"0.00;-0.00", u"0.00" },
    { "-0.004", u"0.00;-0.00", u"0.00" }, // rounds to zero: no "-0.00"
    { "0.005", u"0.00;-0.00", u"0.01" }, // half away from zero
    { "-0.005", u"0.00;-0.00", u"-0.01" },
    { "33.3", u"0.00;-0.00", u"33.30" },
    { "1234567.891", u",0.00;-,0.00", u"1,234,567.89" },
    { "-1234567.891", u",0.00;-,0.00", u"-1,234,567.89" },
    { "999.999", u",0.00;-,0.00", u"1,000.00" },
    { "100", u",0.00;-,0.00", u"100.00" },
    { "123456", u"#,##0.00", u"123,456.00" },
    { "-5", u"0.00", u"-5.00" }, // one section: the sign is added
    { "0.5", u"#.##", u".5" },
    { "1.5", u"0.##", u"1.5" },
    { "2", u"0.##", u"2" },
    { "7.25", u"0", u"7" },
    { "0", u"0.00;-0.00;零", u"零" },
    { "12.5", u"¥,0.00元", u"¥12.50元" },
    { "-12.5", u"¥0.00;(¥0.00)", u"(¥12.50)" },
    { "1.2345", u"0.000000", u"1.234500" },
    { "922337203685.4775", u",0.00", u"922,337,203,685.48" },
};

} // namespace

TEST(DisplayFormatTest, NumberPatterns)
{
    for (const NumberCase &c : NumberCases) {
        // The optional result must hold a value before it is dereferenced, so a parse failure
        // stops the test instead of reading an empty optional.
        const auto value = Money::fromString(QString::fromLatin1(c.value), 4);
        ASSERT_TRUE(value) << c.value;
        // The message names both value and pattern, since one loop covers every row and a failure
        // must point to its row.
        EXPECT_EQ(DisplayFormat::formatNumber(*value, QString::fromUtf16(c.pattern)), QString::fromUtf16(c.expected))
            << c.value << " " << QString::fromUtf16(c.pattern).toStdString();
    }
}

TEST(DisplayFormatTest, SpreadsheetPatterns)
{
    // Named formats expand to their full patterns, a bare "0" passes through unchanged, and a
    // literal currency sign is wrapped in double quotes.
    EXPECT_EQ(DisplayFormat::toSpreadsheetPattern(DisplayFormat::Amount), u"0.00;-0.00"_s);
    EXPECT_EQ(DisplayFormat::toSpreadsheetPattern(DisplayFormat::GroupedAmount), u"#,##0.00;-#,##0.00"_s);
    EXPECT_EQ(DisplayFormat::toSpreadsheetPattern(u"0"), u"0"_s);
    EXPECT_EQ(DisplayFormat::toSpreadsheetPattern(u"¥0.00"), u"\"¥\"0.00"_s);
}

TEST(DisplayFormatTest, ValuesForReports)
{
    // A double takes the grouped pattern, and a date-time text is cut to its date or rewritten by
    // a date pattern with quoted literals.
    EXPECT_EQ(DisplayFormat::formatValue(QVariant(1234.5), DisplayFormat::GroupedAmount), u"1,234.50"_s);
    EXPECT_EQ(DisplayFormat::formatValue(QVariant(u"2024-05-31 14:05:09"_s), DisplayFormat::Date), u"2024-05-31"_s);
    EXPECT_EQ(
        DisplayFormat::formatValue(QVariant(u"2024-05-31 14:05:09"_s), u"yyyy'年'M'月'd'日'"_s), u"2024年5月31日"_s);
    EXPECT_EQ(DisplayFormat::formatValue(QVariant(u"工商银行"_s), DisplayFormat::Amount), u"工商银行"_s);
    EXPECT_EQ(DisplayFormat::formatValue(QVariant(u"工商银行"_s), DisplayFormat::Date), u"工商银行"_s);
    EXPECT_EQ(DisplayFormat::formatValue(QVariant(qlonglong(42)), {}), u"42"_s);
    EXPECT_EQ(DisplayFormat::formatValue(QVariant(), DisplayFormat::Amount), QString());
    // Stored by another program beyond what an amount holds: said so, never 0 or a wrapped figure.
    for (const double outside : { 1e20, -1e13, std::numeric_limits<double>::infinity(), std::nan("") }) {
        // 1e20 and -1e13 are refused here while 1e12 is formatted, so the accepted magnitude lies
        // between 1e12 and 1e13.
        EXPECT_EQ(DisplayFormat::formatValue(QVariant(outside), DisplayFormat::Amount), DisplayFormat::OutOfRange)
            << outside;
        EXPECT_EQ(DisplayFormat::formatStoredNumber(outside, DisplayFormat::GroupedAmount), u"超出范围"_s) << outside;
    }
    // Unlike the plain text on the earlier lines, which comes back unchanged, the text "nan" is
    // read as a number and refused as out of range.
    EXPECT_EQ(DisplayFormat::formatValue(QVariant(u"nan"_s), DisplayFormat::Amount), DisplayFormat::OutOfRange);
    EXPECT_EQ(DisplayFormat::formatStoredNumber(1e12, DisplayFormat::GroupedAmount), u"1,000,000,000,000.00"_s);
    EXPECT_TRUE(DisplayFormat::isNumberPattern(DisplayFormat::GroupedAmount));
    EXPECT_FALSE(DisplayFormat::isNumberPattern(DisplayFormat::Date));
}
