/*
 * Checks the Dates calendar helpers, which keep a day within its month, count months by the
 * calendar and convert dates to and from their stored text. Also checks the text helpers
 * IsEmptyDateText, SplitText and the version label.
 */
#include "store/dates.h"
#include "store/version.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(Dates, AddMonthsFallsBackToTheMonthsLastDay)
{
    // Worked: 2024-05-10 moved back 17 months lands on 2022-12-10. A 31st moved into a shorter
    // month takes that month's last day, 29 in leap-year 2024 and 28 in 2023.
    const struct {
        QDate from;
        int months;
        QDate expected;
    } cases[] = {
        {{2024, 1, 31}, 1, {2024, 2, 29}}, {{2023, 1, 31}, 1, {2023, 2, 28}}, {{2024, 3, 31}, -1, {2024, 2, 29}},
        {{2024, 1, 31}, 3, {2024, 4, 30}}, {{2024, 12, 15}, 1, {2025, 1, 15}}, {{2024, 1, 15}, -1, {2023, 12, 15}},
        {{2024, 2, 29}, 12, {2025, 2, 28}}, {{2024, 5, 10}, -17, {2022, 12, 10}}, {{2024, 5, 10}, 0, {2024, 5, 10}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Dates::addMonths(c.from, c.months), c.expected) << c.from.toString().toStdString() << " " << c.months;
}

TEST(Dates, DayOfMonthAndMonthDifferences)
{
    // dayOfMonth clamps a day past the month's end, but gives an invalid date for month 13. 2100
    // is not a leap year.
    EXPECT_EQ(Dates::dayOfMonth(2024, 2, 31), QDate(2024, 2, 29));
    EXPECT_EQ(Dates::dayOfMonth(2024, 4, 31), QDate(2024, 4, 30));
    EXPECT_EQ(Dates::dayOfMonth(2024, 4, 15), QDate(2024, 4, 15));
    EXPECT_FALSE(Dates::dayOfMonth(2024, 13, 1).isValid());
    EXPECT_EQ(Dates::lastDayOfMonth(2100, 2), QDate(2100, 2, 28));
    // Months are counted by calendar month, ignoring the day. January 31 to February 1 is 1, and
    // 2014-12 to 2034-11 is 20 × 12 − 1 = 239. An earlier second date gives a negative count.
    EXPECT_EQ(Dates::monthsBetween({2024, 1, 31}, {2024, 2, 1}), 1);
    EXPECT_EQ(Dates::monthsBetween({2014, 12, 1}, {2034, 11, 30}), 239);
    EXPECT_EQ(Dates::monthsBetween({2024, 5, 1}, {2024, 3, 1}), -2);
    EXPECT_EQ(Dates::yearMonth({2024, 2, 29}), 202402);
}

TEST(Dates, StoredTextRoundTripsAndNeverLosesTheDay)
{
    EXPECT_EQ(Dates::toDbText(QDate(2024, 5, 31)), u"2024-05-31 00:00:00"_s);
    EXPECT_EQ(Dates::toDbText(QDateTime({2024, 5, 31}, {14, 5, 9})), u"2024-05-31 14:05:09"_s);
    // Either a space or a T may separate date and time, and the seconds may be left out, but an
    // hour on its own is refused.
    EXPECT_EQ(Dates::dateTimeFromDbText(u"2024-05-31 14:05:09"), QDateTime({2024, 5, 31}, {14, 5, 9}));
    EXPECT_EQ(Dates::dateTimeFromDbText(u"2024-05-31T14:05:09"), QDateTime({2024, 5, 31}, {14, 5, 9}));
    EXPECT_EQ(Dates::dateFromDbText(u"2024-05-31"), QDate(2024, 5, 31));
    EXPECT_EQ(Dates::dateTimeFromDbText(u"2024-05-31 14:05"), QDateTime({2024, 5, 31}, {14, 5}));
    EXPECT_FALSE(Dates::dateTimeFromDbText(u"2024-05-31 14").isValid());
    EXPECT_FALSE(Dates::dateFromDbText(u"").isValid());
    EXPECT_FALSE(Dates::dateFromDbText(u"2024-13-01").isValid());
    // An invalid date is written as empty text.
    EXPECT_TRUE(Dates::toDbText(QDate()).isEmpty());
    EXPECT_EQ(Dates::toLongText(QDate(2024, 5, 31)), u"2024年5月31日"_s);
}

TEST(Helpers, EmptyDateTextIsOnlyTheMask)
{
    // Text of only spaces and separators, as an unfilled date mask leaves, counts as empty. One
    // filled part makes it a date.
    EXPECT_TRUE(IsEmptyDateText(u"    -  -  "));
    EXPECT_TRUE(IsEmptyDateText(u"/  /"));
    EXPECT_TRUE(IsEmptyDateText(u""));
    EXPECT_FALSE(IsEmptyDateText(u"2024-05-31"));
    EXPECT_FALSE(IsEmptyDateText(u"2024-  -  "));
}

TEST(Helpers, SplitTextKeepsEmptyPieces)
{
    // A doubled or trailing separator yields an empty piece instead of being dropped.
    EXPECT_EQ(SplitText(u"a,b,,c"_s, u','), QStringList({u"a"_s, u"b"_s, u""_s, u"c"_s}));
    EXPECT_EQ(SplitText(u"abc"_s, u','), QStringList({u"abc"_s}));
    EXPECT_EQ(SplitText(u"a,"_s, u','), QStringList({u"a"_s, u""_s}));
}

TEST(Helpers, VersionLabelDropsTheBuildAndTheLastDot)
{
    EXPECT_EQ(GetVersionLabel(u"2.0.1.17"_s), u"2.01"_s);
    EXPECT_EQ(GetVersionLabel(u"1.2.3.4"_s), u"1.23"_s);
    EXPECT_EQ(GetVersionLabel(u"1.2"_s), u"1"_s);
    EXPECT_EQ(GetVersionLabel(u""_s), u""_s);
    // The program's own version has four parts.
    EXPECT_EQ(GetFileVersion().count(u'.'), 3);
}
