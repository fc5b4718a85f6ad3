/*
 * Checks that the candidate lists are not empty, and that startFirst returns false when no
 * candidate can start and true once a later candidate does.
 */
#include "shell/desktopprograms.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(DesktopPrograms, StartsTheFirstInstalledCandidate)
{
    EXPECT_FALSE(DesktopPrograms::calculators().isEmpty());
    EXPECT_FALSE(DesktopPrograms::textEditors().isEmpty());
    EXPECT_FALSE(DesktopPrograms::startFirst({}));
    EXPECT_FALSE(DesktopPrograms::startFirst({{u"no-such-calculator-here"_s, {}}}));
#ifdef Q_OS_UNIX
    // A missing program is skipped and the next one starts.
    EXPECT_TRUE(DesktopPrograms::startFirst({{u"no-such-calculator-here"_s, {}}, {u"true"_s, {}}}));
#endif
}
