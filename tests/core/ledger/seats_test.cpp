// Seats on one database server as real `lumocard` processes: writers at once on the same cards, and
// a writer killed mid-command. Skipped unless $LUMOCARD_TEST_SERVER names a database to use.

#include "ledger/ledger.h"
#include "store/clock.h"
#include "store/command.h"
#include "store/datamodule.h"
#include "serverschema.h"
#include "transactions/transactions.h"

#include <QCoreApplication>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

const QString Today = u"2024-12-20"_s;

// The test's own schema in the test server's database; every connection (the test's and the
// writers') reaches it through the URI.
class SeatsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!m_schema.available())
            GTEST_SKIP() << "LUMOCARD_TEST_SERVER is not set";
        const DataModule::ConnectResult connected = m_data.ConnectServer(m_schema.uri());
        ASSERT_TRUE(connected.connected) << connected.message.toStdString() << ' ' << connected.detail.toStdString();
        Clock::setToday(QDate::fromString(Today, Qt::ISODate));
    }

    Database &db() { return m_data.db(); }
    qint64 count(const QString &sql) { return db().scalarInt(sql); }

    qint64 addCard(int number)
    {
        Transaction transaction(db());
        Statement insert = db().prepare(u"INSERT INTO CreditCardInfo (CardName, CardNo, Owner, MoneyType1,"
                                        " MoneyType2, StatementDay, IsMonthEnd, PayDay, IsLogout, Overdraft,"
                                        " StartIntegral, SendDate) VALUES (?, ?, '张三', 1, 0, 10, 0, 5, 0,"
                                        " 50000, 0, '2024-01-01 00:00:00')"_s
                                        + db().dialect().returningKey(u"CardID"_s));
        insert.bindAll(u"卡%1"_s.arg(number), u"62250000%1"_s.arg(number));
        const qint64 cardId = db().insertedKey(insert);
        transaction.commit();
        return cardId;
    }

    // A card with a November purchase and its November statement, for repayments to pay.
    std::pair<qint64, qint64> addCardWithStatement(int number)
    {
        const qint64 cardId = addCard(number);
        Ledger ledger(db());
        Transactions transactions(db(), ledger);
        TransactionRecord purchase = transactions.newTransaction(2, cardId);
        purchase.balanceDate = QDateTime(QDate(2024, 11, 1), QTime(12, 0));
        purchase.money = Money::fromUnits(1000 * Money::Scale);
        EXPECT_FALSE(transactions.save(purchase));
        const qint64 billId = db().scalarInt(u"SELECT BillID FROM BillInfo WHERE CardID = ? AND BillYear = 2024"
                                             " AND BillMonth = 11"_s, cardId);
        EXPECT_NE(billId, 0);
        return {cardId, billId};
    }

    QStringList lumocard(const QStringList &command) const
    {
        return QStringList{u"--server"_s, m_schema.uri(), u"--today"_s, Today} + command;
    }

    ServerSchema m_schema;
    DataModule m_data;
};

TEST_F(SeatsTest, LockedCardsStayLockedUntilTheCommandEnds)
{
    const qint64 first = addCard(1);
    const qint64 second = addCard(2);
    const qint64 third = addCard(3);
    Database otherSeat;
    otherSeat.openServer(m_schema.uri());
    const auto lockedElsewhere = [&](qint64 cardId) {
        Transaction attempt(otherSeat);
        try {
            otherSeat.hasRow(u"SELECT CardID FROM CreditCardInfo WHERE CardID = ? FOR UPDATE NOWAIT"_s, cardId);
        } catch (const Conflict &) {
            return true;
        }
        return false;
    };

    auto command = std::make_unique<Transaction>(db());
    Ledger(db()).lockCards({second, first});
    EXPECT_TRUE(lockedElsewhere(first));
    EXPECT_TRUE(lockedElsewhere(second));
    EXPECT_FALSE(lockedElsewhere(third));
    command->commit();
    command.reset();
    EXPECT_FALSE(lockedElsewhere(first));
    EXPECT_FALSE(lockedElsewhere(second));
}

// Other seats hear of the cards a command changed once it commits, never of one undone; a seat
// does not hear of its own.
TEST_F(SeatsTest, OtherSeatsHearOfTheCardsACommittedCommandChanged)
{
    const qint64 first = addCard(1);
    const qint64 second = addCard(2);
    Database otherSeat;
    otherSeat.openServer(m_schema.uri());
    otherSeat.listen(Ledger::CardsChannel);
    db().listen(Ledger::CardsChannel);
    // A statement on the listening connection takes in what the server has sent it by then.
    const auto heardElsewhere = [&] {
        otherSeat.scalarInt(u"SELECT 1"_s);
        return otherSeat.takeNotifications(Ledger::CardsChannel);
    };
    Ledger ledger(db());

    runCommand(db(), [&] {
        ledger.lockCards({first});
        // Two engine calls storing the card's figures: one announcement.
        ledger.UpdateThisYearTimes(first);
        ledger.UpdateCardIntegral(first);
    });
    EXPECT_EQ(heardElsewhere(), QStringList{QString::number(first)});
    db().scalarInt(u"SELECT 1"_s);
    EXPECT_EQ(db().takeNotifications(Ledger::CardsChannel), QStringList());

    EXPECT_THROW(runCommand(db(), [&] {
        ledger.lockCards({second});
        ledger.UpdateThisYearTimes(second);
        throw Invalid(u"Money"_s, u"金额无效"_s);
    }),
                 Invalid);
    EXPECT_EQ(heardElsewhere(), QStringList());
}

TEST_F(SeatsTest, WritersAtOnceOnTheSameCardsLoseNothingAndLeaveStatementsAsARebuildMakesThem)
{
    std::vector<std::pair<qint64, qint64>> cards;
    for (int number = 1; number <= 3; ++number)
        cards.push_back(addCardWithStatement(number));
    const qint64 rowsBefore = count(u"SELECT COUNT(*) FROM Balance"_s);

    constexpr int Rounds = 4;
    int expectedRows = 0;
    int expectedRepayments = 0;
    for (const int writers : {2, 8}) {
        SCOPED_TRACE(writers);
        std::vector<std::unique_ptr<QProcess>> processes;
        for (int writer = 0; writer < writers; ++writer) {
            // Each writer a chain of commands, every one a process of its own, as a clerk's desk.
            QStringList script;
            for (int round = 0; round < Rounds; ++round) {
                const auto &[cardId, billId] = cards.at(size_t((writer + round) % int(cards.size())));
                const auto call = [&](const QStringList &arguments) -> QString {
                    QStringList quoted;
                    for (const QString &argument : lumocard(arguments))
                        quoted << u'\'' + argument + u'\'';
                    return u"\"$0\" "_s + quoted.join(u' ') + u" >/dev/null || exit 1"_s;
                };
                script << call({u"add-transaction"_s, u"--card"_s, QString::number(cardId), u"--date"_s,
                                u"2024-12-0%1"_s.arg(1 + round), u"--amount"_s, u"%1.25"_s.arg(10 + writer)});
                script << call({u"repay"_s, QString::number(billId), u"1.5"_s, u"--date"_s, u"2024-12-0%1"_s.arg(2 + round)});
            }
            auto process = std::make_unique<QProcess>();
            process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            process->start(u"/bin/sh"_s, {u"-c"_s, script.join(u'\n'), QStringLiteral(LUMOCARD)});
            processes.push_back(std::move(process));
        }
        for (const auto &process : processes) {
            ASSERT_TRUE(process->waitForFinished(300000));
            EXPECT_EQ(process->exitCode(), 0);
        }
        expectedRows += writers * Rounds;
        expectedRepayments += writers * Rounds;
        EXPECT_EQ(count(u"SELECT COUNT(*) FROM Balance"_s), rowsBefore + expectedRows);
        EXPECT_EQ(count(u"SELECT COUNT(*) FROM RepaymentDetail"_s), expectedRepayments);
        // What each statement says is paid is what its repayments add up to.
        EXPECT_EQ(count(u"SELECT COUNT(*) FROM BillInfo b WHERE "_s + db().dialect().moneyUnits(u"b.AlreadyPay"_s)
                        + u" <> (SELECT "_s + db().dialect().exactSum(u"r.ReplyMoney"_s)
                        + u" FROM RepaymentDetail r WHERE r.BillID = b.BillID)"_s),
                  0);
        EXPECT_EQ(Ledger(db()).rebuildDifferences(), QStringList());
    }
}

TEST_F(SeatsTest, AWriterKilledMidCommandLeavesNothingHalfWritten)
{
    const auto [cardId, billId] = addCardWithStatement(1);
    const qint64 rowsBefore = count(u"SELECT COUNT(*) FROM Balance"_s);
    const QStringList figuresBefore = Ledger(db()).rebuildDifferences();
    ASSERT_EQ(figuresBefore, QStringList());
    const Money retainBefore = Money::fromUnits(
            db().scalarInt(u"SELECT "_s + db().dialect().moneyUnits(u"Retain"_s) + u" FROM BillInfo WHERE BillID = ?"_s, billId));

    // The statement is held by this connection: the writer stores its row, then waits to refresh it.
    Database holder;
    holder.openServer(m_schema.uri());
    auto hold = std::make_unique<Transaction>(holder);
    Statement lock = holder.prepare(u"SELECT BillID FROM BillInfo WHERE BillID = ? FOR UPDATE"_s);
    lock.bindAll(billId);
    ASSERT_TRUE(lock.step());

    QProcess writer;
    writer.start(QStringLiteral(LUMOCARD), lumocard({u"add-transaction"_s, u"--card"_s, QString::number(cardId),
                                                     u"--date"_s, u"2024-11-05"_s, u"--amount"_s, u"99"_s}));
    ASSERT_TRUE(writer.waitForStarted());
    // Once the writer's connection waits for the statement, it has written half its command.
    const qint64 holderPid = holder.scalarInt(u"SELECT pg_backend_pid()"_s);
    qint64 waiting = 0;
    while (waiting == 0 && writer.state() == QProcess::Running) {
        waiting = db().scalarInt(u"SELECT pid FROM pg_stat_activity WHERE ? = ANY(pg_blocking_pids(pid))"_s, holderPid);
        if (waiting == 0)
            writer.waitForFinished(50);
    }
    ASSERT_NE(waiting, 0) << "the writer ended before it waited: " << writer.readAllStandardError().toStdString();
    ::kill(pid_t(writer.processId()), SIGKILL);
    ASSERT_TRUE(writer.waitForFinished());

    // Let go, the writer's connection goes on, finds its program gone and undoes the command; the
    // card it locked first is free once it has.
    hold.reset();
    Transaction after(db());
    Ledger(db()).lockCards({cardId});

    EXPECT_EQ(count(u"SELECT COUNT(*) FROM Balance"_s), rowsBefore);
    EXPECT_EQ(Money::fromUnits(db().scalarInt(u"SELECT "_s + db().dialect().moneyUnits(u"Retain"_s)
                                              + u" FROM BillInfo WHERE BillID = ?"_s, billId)),
              retainBefore);
    EXPECT_EQ(Ledger(db()).rebuildDifferences(), QStringList());
}

struct ReadAheadCase
{
    const char *label;
    bool commitBetween; // the run commits after the second card, letting the third go
};

class RunReadAheadTest : public SeatsTest, public ::testing::WithParamInterface<ReadAheadCase>
{
};

// The statement run has the next card's rows read while it builds a card. Another seat's purchase on
// that card waits while the run holds it, and once a commit has let the card go the run reads it
// again: either way the purchase reaches the card's statements, each built once.
TEST_P(RunReadAheadTest, AnotherSeatsPurchaseOnTheCardReadAheadReachesItsStatements)
{
    const bool commitBetween = GetParam().commitBetween;
    std::vector<qint64> cards;
    for (int number = 1; number <= 3; ++number) {
        cards.push_back(addCard(number));
        db().prepare(u"INSERT INTO Balance (CardID, Type, BalanceDate, Money, MoneyType)"
                     " VALUES (?, 2, '2024-10-05 10:00:00', 100, 1)"_s)
                .bindAll(cards.back())
                .run();
    }
    // As a purchase saved on the card counts it.
    db().exec(u"UPDATE CreditCardInfo SET ThisYearTimes = 1"_s);
    const qint64 target = cards.at(commitBetween ? 2 : 1);
    const qint64 runPid = db().scalarInt(u"SELECT pg_backend_pid()"_s);
    Ledger ledger(db());
    const QList<PendingBill> pending = ledger.scanPendingBills();
    Database observer;
    observer.openServer(m_schema.uri());
    QProcess writer;
    bool slept = false;
    bool started = false;
    ledger.buildPendingBills(pending, [&](int done, int) {
        const qint64 cardId = pending.at(done).cardId;
        if (commitBetween && cardId == cards.at(1) && !std::exchange(slept, true))
            QThread::msleep(600); // past the run's commit interval
        if (cardId != target || std::exchange(started, true))
            return true;
        writer.start(QStringLiteral(LUMOCARD), lumocard({u"add-transaction"_s, u"--card"_s, QString::number(target),
                                                         u"--date"_s, u"2024-11-15"_s, u"--amount"_s, u"99"_s}));
        if (commitBetween) {
            EXPECT_TRUE(writer.waitForFinished(30000)) << "the card was left locked";
            return true;
        }
        bool waits = false;
        while (!waits && writer.state() != QProcess::NotRunning) {
            // Asked on a connection of its own: a transaction sees the server's activity as it first read it.
            waits = observer.hasRow(u"SELECT 1 FROM pg_stat_activity WHERE ? = ANY(pg_blocking_pids(pid))"_s, runPid);
            if (!waits)
                writer.waitForFinished(50);
        }
        EXPECT_TRUE(waits) << "the writer did not wait for the run";
        return true;
    });
    ASSERT_TRUE(started);
    ASSERT_TRUE(writer.state() == QProcess::NotRunning || writer.waitForFinished(30000));
    EXPECT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().toStdString();

    EXPECT_EQ(count(u"SELECT COUNT(*) FROM (SELECT CardID FROM BillInfo GROUP BY CardID, BillYear, BillMonth"
                    " HAVING COUNT(*) > 1) twice"_s),
              0);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM BillInfo"_s), 12);
    EXPECT_EQ(db().scalarInt(u"SELECT "_s + db().dialect().moneyUnits(u"Money1"_s)
                             + u" FROM BillInfo WHERE CardID = ? AND BillYear = 2024 AND BillMonth = 12"_s,
                             target),
              99 * Money::Scale);
    EXPECT_EQ(Ledger(db()).rebuildDifferences(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Run, RunReadAheadTest,
                         ::testing::Values(ReadAheadCase{"cardStillHeld", false}, ReadAheadCase{"afterACommit", true}),
                         [](const auto &info) { return std::string(info.param.label); });

} // namespace
