/*
 * Checks recountYearIfNeeded, which runs its recount function when the stored last start date
 * falls in an earlier calendar year, and then stores today. A recount that throws leaves the
 * stored date unchanged, so the next start tries again.
 */
#include "shell/startuptasks.h"

#include "store/database.h"
#include "store/settings.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(StartupTasks, RecountsOncePerCalendarYear)
{
    QTemporaryDir dir;
    const Settings settings(dir.filePath(u"LumoCreditCard.ini"_s));
    int recounts = 0;
    const auto recount = [&] { ++recounts; };

    struct Start
    {
        QDate today;
        int recountsAfter;
    };
    const Start starts[] = {
        {QDate(2023, 12, 30), 0}, // the very first start counts as today
        {QDate(2023, 12, 31), 0},
        {QDate(2024, 1, 2), 1},   // a new year
        {QDate(2024, 1, 2), 1},   // the same day again
        {QDate(2024, 11, 5), 1},
        {QDate(2026, 3, 1), 2},   // years skipped still recount once
    };
    // Each start stores its date, and the next start compares against it. A start in the same year
    // as the previous one runs nothing.
    for (const Start &start : starts) {
        StartupTasks::recountYearIfNeeded(settings, start.today, recount);
        EXPECT_EQ(recounts, start.recountsAfter) << start.today.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(settings.lastStartDate(), start.today);
    }
}

TEST(StartupTasks, FailedRecountIsTriedAgainAtTheNextStart)
{
    QTemporaryDir dir;
    const Settings settings(dir.filePath(u"LumoCreditCard.ini"_s));
    settings.setLastStartDate(QDate(2023, 6, 1));
    // The exception passes out of recountYearIfNeeded instead of being swallowed.
    EXPECT_THROW(StartupTasks::recountYearIfNeeded(settings, QDate(2024, 1, 3),
                                                   [] { throw DatabaseError(u"disk I/O error"_s); }),
                 DatabaseError);
    EXPECT_EQ(settings.lastStartDate(), QDate(2023, 6, 1));
    int recounts = 0;
    // The call returns true when the recount ran.
    EXPECT_TRUE(StartupTasks::recountYearIfNeeded(settings, QDate(2024, 1, 4), [&] { ++recounts; }));
    EXPECT_EQ(recounts, 1);
}
