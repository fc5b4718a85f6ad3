#include "store/command.h"

#include "testdatabase.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class CommandTest : public ::testing::Test
{
protected:
    void SetUp() override { db().exec(u"CREATE TABLE CommandProbe (Value INTEGER)"_s); }
    Database &db() { return m_database.db(); }
    qint64 probes() { return db().scalarInt(u"SELECT COUNT(*) FROM CommandProbe"_s); }
    void addProbe() { db().prepare(u"INSERT INTO CommandProbe (Value) VALUES (1)"_s).run(); }

    TestDatabase m_database;
};

} // namespace

TEST_F(CommandTest, StoresTheWorkAndGivesItsResult)
{
    const int result = runCommand(db(), [&] {
        addProbe();
        return 7;
    });
    EXPECT_EQ(result, 7);
    EXPECT_EQ(probes(), 1);
    EXPECT_FALSE(db().inTransaction());
}

// Only a command the server undid whole runs again; a busy file would make the user wait as long
// once more, and a refused value fails the same way every time.
TEST_F(CommandTest, OnlyACommandTheServerUndidRunsAgainAndEachAttemptLeavesNothing)
{
    const auto undone = [] { throw Conflict(u"deadlock detected"_s, Conflict::UndoneCode); };
    struct Case
    {
        const char *name;
        int failingAttempts;
        std::function<void()> fail;
        int attempts;
        QString message; // empty: the command succeeds
    };
    const std::vector<Case> cases = {
        {"undone once", 1, undone, 2, {}},
        {"undone three times", 3, undone, 4, {}},
        {"undone every time", 100, undone, 1 + CommandRetries, SeatConflictMessage},
        {"busy file", 100, [] { throw Conflict(DatabaseBusyMessage); }, 1, DatabaseBusyMessage},
        {"refused value", 100, [] { throw Invalid(u"Money"_s, u"金额无效"_s); }, 1, u"金额无效"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        db().exec(u"DELETE FROM CommandProbe"_s);
        int attempts = 0;
        QString message;
        try {
            runCommand(db(), [&] {
                EXPECT_EQ(probes(), 0); // nothing of an attempt before
                addProbe();
                if (++attempts <= c.failingAttempts)
                    c.fail();
            });
        } catch (const DatabaseError &error) {
            message = error.message();
        }
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(attempts, c.attempts);
        EXPECT_EQ(probes(), c.message.isEmpty() ? 1 : 0);
        EXPECT_FALSE(db().inTransaction());
    }
}

// Work inside a command joins it. The server undoes the whole outer command, so the inner work
// passes the failure on and the outer command runs again, its inner work included.
TEST_F(CommandTest, InnerWorkJoinsTheOuterCommand)
{
    int outerAttempts = 0;
    int innerAttempts = 0;
    runCommand(db(), [&] {
        ++outerAttempts;
        addProbe();
        runCommand(db(), [&] {
            addProbe();
            if (++innerAttempts == 1)
                throw Conflict(u"deadlock detected"_s, Conflict::UndoneCode);
        });
    });
    EXPECT_EQ(outerAttempts, 2);
    EXPECT_EQ(innerAttempts, 2);
    EXPECT_EQ(probes(), 2);
}
