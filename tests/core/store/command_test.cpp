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

// On the file a Conflict means another program kept the file past the wait: running the command
// again would only make the user wait as long once more, so it reaches the caller as it was.
TEST_F(CommandTest, FailureUndoesEverythingAndIsNotRunAgainOnTheFile)
{
    struct Case
    {
        const char *name;
        std::function<void()> fail;
        QString message;
    };
    const std::vector<Case> cases = {
        {"busy file", [] { throw Conflict(DatabaseBusyMessage); }, DatabaseBusyMessage},
        {"refused value", [] { throw Invalid(u"Money"_s, u"金额无效"_s); }, u"金额无效"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int attempts = 0;
        try {
            runCommand(db(), [&] {
                ++attempts;
                addProbe();
                c.fail();
            });
            ADD_FAILURE() << "the failure was swallowed";
        } catch (const DatabaseError &error) {
            EXPECT_EQ(error.message(), c.message);
        }
        EXPECT_EQ(attempts, 1);
        EXPECT_EQ(probes(), 0);
        EXPECT_FALSE(db().inTransaction());
    }
}

// Work inside a command joins it: a failure undoes the whole outer command, which is the one to
// run again, so the inner one passes it on at once.
TEST_F(CommandTest, InnerWorkJoinsTheOuterCommand)
{
    int innerAttempts = 0;
    EXPECT_THROW(runCommand(db(), [&] {
        addProbe();
        runCommand(db(), [&] {
            ++innerAttempts;
            addProbe();
        });
        EXPECT_EQ(probes(), 2);
        runCommand(db(), [&] {
            ++innerAttempts;
            throw Conflict(DatabaseBusyMessage);
        });
    }),
                 Conflict);
    EXPECT_EQ(innerAttempts, 2);
    EXPECT_EQ(probes(), 0);
}
