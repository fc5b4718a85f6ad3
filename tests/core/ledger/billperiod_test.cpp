/*
 * Checks how a card's statement day and pay day fix each bill month's period, statement date and
 * payment date. A table of cases is run through BillPeriods::billPeriod directly and through
 * Ledger::CreateBill, which must store the same dates and move LastBillTime on. Further tests walk
 * every day of four years to show that consecutive periods tile the calendar and agree with
 * billMonthOf. Others check billMonthOf on chosen boundaries and through the ledger, and check
 * that a statement day of 0 means month end whatever the stored flag says.
 */
#include "ledger/billperiod.h"
#include "ledgerfixture.h"

using namespace Qt::StringLiterals;
using BillPeriods::CardTerms;

namespace {

QDate day(const char *text)
{
    return QDate::fromString(QString::fromLatin1(text), u"yyyy-MM-dd"_s);
}

struct PeriodCase
{
    const char *label;
    int statementDay; // 0: month-end card
    // 1 to 31 is a day of the month, capped at the month's length. It falls in the bill month when
    // it is not before the statement day, otherwise in the next month, and always in the next
    // month for month-end cards. 0 is the month's last day. Above 100 it counts that many days
    // less 100 after the period's end, so 120 on a period ending 2024-03-14 gives 2024-04-03.
    int payDay;
    BillMonth month;
    const char *start;
    const char *end;
    const char *billDate;
    const char *payDate;
};

// A bill month's statement date is the statement day in that month, capped at its last day. The
// period runs from the previous month's statement date to the day before, so day 31 in April gives
// 2024-04-30 and a period of 2024-03-31 to 2024-04-29.
const PeriodCase PeriodCases[] = {
    {"day15_pay5_nextMonth", 15, 5, {2024, 3}, "2024-02-15", "2024-03-14", "2024-03-15", "2024-04-05"},
    {"day15_pay25_sameMonth", 15, 25, {2024, 3}, "2024-02-15", "2024-03-14", "2024-03-15", "2024-03-25"},
    {"day15_pay15_onStatementDay", 15, 15, {2024, 3}, "2024-02-15", "2024-03-14", "2024-03-15", "2024-03-15"},
    {"day15_pay120_daysAfter", 15, 120, {2024, 3}, "2024-02-15", "2024-03-14", "2024-03-15", "2024-04-03"},
    {"day15_pay0_monthEnd", 15, 0, {2024, 3}, "2024-02-15", "2024-03-14", "2024-03-15", "2024-03-31"},
    {"day15_december_paysInJanuary", 15, 5, {2024, 12}, "2024-11-15", "2024-12-14", "2024-12-15", "2025-01-05"},
    {"day15_january_startsInDecember", 15, 25, {2024, 1}, "2023-12-15", "2024-01-14", "2024-01-15", "2024-01-25"},
    {"day10_pay105", 10, 105, {2024, 4}, "2024-03-10", "2024-04-09", "2024-04-10", "2024-04-14"},
    {"day10_pay3", 10, 3, {2024, 4}, "2024-03-10", "2024-04-09", "2024-04-10", "2024-05-03"},
    {"day10_pay0_thirtyDayMonth", 10, 0, {2024, 4}, "2024-03-10", "2024-04-09", "2024-04-10", "2024-04-30"},
    {"day1_periodIsPreviousMonth", 1, 20, {2024, 3}, "2024-02-01", "2024-02-29", "2024-03-01", "2024-03-20"},
    {"monthEnd_leapFebruary_pay120", 0, 120, {2024, 2}, "2024-01-31", "2024-02-28", "2024-02-29", "2024-03-19"},
    {"monthEnd_pay0_isStatementDate", 0, 0, {2024, 2}, "2024-01-31", "2024-02-28", "2024-02-29", "2024-02-29"},
    {"monthEnd_dayPaysNextMonth", 0, 20, {2024, 3}, "2024-02-29", "2024-03-30", "2024-03-31", "2024-04-20"},
    {"day31_shortMonthEndsOnLastDay", 31, 10, {2024, 4}, "2024-03-31", "2024-04-29", "2024-04-30", "2024-05-10"},
    {"day31_startsOnLastDayOfFebruary", 31, 10, {2024, 3}, "2024-02-29", "2024-03-30", "2024-03-31", "2024-04-10"},
    {"day30_february", 30, 0, {2023, 2}, "2023-01-30", "2023-02-27", "2023-02-28", "2023-02-28"},
    {"day31_pay30_comparesStoredDay", 31, 30, {2024, 4}, "2024-03-31", "2024-04-29", "2024-04-30", "2024-05-30"},
    {"day5_pay31_thirtyDayMonth", 5, 31, {2024, 4}, "2024-03-05", "2024-04-04", "2024-04-05", "2024-04-30"},
    {"day20_pay31_inFebruary", 20, 31, {2023, 2}, "2023-01-20", "2023-02-19", "2023-02-20", "2023-02-28"},
};

class BillPeriodTest : public LedgerTest, public ::testing::WithParamInterface<PeriodCase>
{
};

TEST_P(BillPeriodTest, DatesOfTheStatement)
{
    const PeriodCase &c = GetParam();
    // fromColumns takes the stored statement day, month-end flag and pay day; here the flag is set
    // only for day 0.
    const auto period = BillPeriods::billPeriod(CardTerms::fromColumns(c.statementDay, c.statementDay == 0, c.payDay),
                                                c.month);
    EXPECT_EQ(period.startDate, day(c.start));
    EXPECT_EQ(period.endDate, day(c.end));
    EXPECT_EQ(period.billDate, day(c.billDate));
    EXPECT_EQ(period.payDate, day(c.payDate));
}

TEST_P(BillPeriodTest, CreateBillStoresTheseDates)
{
    const PeriodCase &c = GetParam();
    const qint64 card = addCard({.statementDay = c.statementDay, .payDay = c.payDay});
    // On the period's last day the statement is today's, so LastBillTime moves on to it.
    Clock::setToday(day(c.end));
    ledger.CreateBill(card, c.month.year, c.month.month);
    const auto stored = bill(card, c.month.year, c.month.month);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->startDate, day(c.start));
    EXPECT_EQ(stored->endDate, day(c.end));
    EXPECT_EQ(stored->billDate, day(c.billDate));
    EXPECT_EQ(stored->payDate, day(c.payDate));
    // The expected value is year times 100 plus the month of the period's end, 202403 for an end
    // on 2024-03-14. For the day-1 card the end falls in February, giving 202402 although the bill
    // month is March.
    EXPECT_EQ(cardInt(card, u"LastBillTime"_s), day(c.end).year() * 100 + day(c.end).month());
}

INSTANTIATE_TEST_SUITE_P(Cards, BillPeriodTest, ::testing::ValuesIn(PeriodCases),
                         [](const auto &info) { return std::string(info.param.label); });

// Every day of four years, for every kind of statement day: the periods meet without gap or overlap,
// and the bill month of a day is the statement whose period holds it.
TEST(BillPeriodRules, PeriodsTileTheCalendarAndBillMonthAgrees)
{
    // Days 28 to 31 run past the end of shorter months, so they exercise the capping; the pay day
    // plays no part in these checks.
    for (const int statementDay : {0, 1, 15, 28, 29, 30, 31}) {
        const CardTerms terms = CardTerms::fromColumns(statementDay, statementDay == 0, 5);
        // The four years take in the leap day of 2024 and four year ends.
        for (QDate date(2023, 1, 1); date < QDate(2027, 1, 1); date = date.addDays(1)) {
            const BillMonth month = BillPeriods::billMonthOf(terms, date);
            const auto period = BillPeriods::billPeriod(terms, month);
            ASSERT_TRUE(period.startDate <= date && date <= period.endDate)
                    << "statement day " << statementDay << " date " << qPrintable(date.toString(Qt::ISODate));
            ASSERT_EQ(BillPeriods::billPeriod(terms, BillPeriods::nextMonth(month)).startDate, period.billDate);
        }
    }
}

struct BillMonthCase
{
    int statementDay;
    const char *date;
    BillMonth expected;
};

TEST(BillPeriodRules, BillMonthOfADate)
{
    // A date before its month's statement date belongs to that month; from the statement date on,
    // it belongs to the next. So 2024-12-20 on day 15 falls in January 2025.
    const BillMonthCase cases[] = {
        {15, "2024-03-14", {2024, 3}},
        {15, "2024-03-15", {2024, 4}},
        {15, "2024-12-20", {2025, 1}},
        {1, "2024-03-01", {2024, 4}},
        {1, "2024-02-29", {2024, 3}},
        {0, "2024-02-28", {2024, 2}},
        {0, "2024-02-29", {2024, 3}},
        {0, "2024-12-31", {2025, 1}},
        {31, "2024-04-29", {2024, 4}},
        {31, "2024-04-30", {2024, 5}},
    };
    for (const BillMonthCase &c : cases) {
        EXPECT_EQ(BillPeriods::billMonthOf(CardTerms::fromColumns(c.statementDay, c.statementDay == 0, 5), day(c.date)),
                  c.expected)
                << c.statementDay << " " << c.date;
    }
}

TEST_F(LedgerTest, BillMonthOfReadsTheCardAndIgnoresTheTimeOfDay)
{
    const qint64 card = addCard({.statementDay = 15});
    // Only the date counts: one second before midnight on 03-14 is still March, and midnight on
    // 03-15 is already April.
    EXPECT_EQ(ledger.billMonthOf(card, QDateTime(QDate(2024, 3, 14), QTime(23, 59, 59))), (BillMonth{2024, 3}));
    EXPECT_EQ(ledger.billMonthOf(card, QDateTime(QDate(2024, 3, 15), QTime(0, 0))), (BillMonth{2024, 4}));
    // An unknown card id and an invalid QDateTime both throw DatabaseError.
    EXPECT_THROW(ledger.billMonthOf(card + 1, QDateTime(QDate(2024, 3, 15), QTime(0, 0))), DatabaseError);
    EXPECT_THROW(ledger.billMonthOf(card, QDateTime()), DatabaseError);
}

TEST(BillPeriodRules, InconsistentMonthEndFlagFollowsStatementDayZero)
{
    // A statement day of 0 stored without the month-end flag still means the month's last day.
    const CardTerms terms = CardTerms::fromColumns(0, 0, 0);
    EXPECT_TRUE(terms.monthEnd);
    // With day 0 read as month end, April's statement falls on the 30th.
    EXPECT_EQ(BillPeriods::billPeriod(terms, {2024, 4}).billDate, QDate(2024, 4, 30));
}

} // namespace
