/*
 * Checks that readers keep working while another process holds a write transaction on the book,
 * and what the write-ahead log leaves behind. OtherWriter drives a helper program through its
 * standard input and output. The helper reports "holding" once its transaction is open, then
 * commits or crashes on the word it is sent. A second function runs the program's command line and
 * collects its output. After each clean close the book must rest as a single file, with no log,
 * shared-memory or journal file beside it.
 */
#include "overview/cardoverview.h"
#include "store/datamodule.h"

#include "testdatabase.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The helper program that holds a write transaction on the book (bookwriter.cpp).
class OtherWriter
{
public:
    explicit OtherWriter(const QString &databasePath)
    {
        m_process.start(QStringLiteral(BOOKWRITER), {databasePath});
    }
    ~OtherWriter()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    // Whether it started and now holds its transaction.
    bool holding()
    {
        // Blocks until a full line arrives; if the process ends or the wait times out first, the
        // writer counts as not holding.
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead())
                return false;
        }
        return m_process.readLine().trimmed() == "holding";
    }
    bool stillHolding() const { return m_process.state() == QProcess::Running; }
    // Sends one command line and returns the helper's exit code, which the tests expect to be 0
    // after a commit and 3 after a crash.
    int finish(const char *how)
    {
        m_process.write(how);
        m_process.write("\n");
        m_process.closeWriteChannel();
        m_process.waitForFinished();
        return m_process.exitCode();
    }

private:
    QProcess m_process;
};

struct CliRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

CliRun lumocard(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(LUMOCARD), arguments);
    process.waitForFinished();
    // A run that ended by a signal reports -1, so it can never pass as exit code 0.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

qint64 banksNamed(Database &db, const QString &name)
{
    return db.scalarInt(u"SELECT COUNT(*) FROM BankInfo WHERE BankName = ?"_s, name);
}

bool restsAsOneFile(const QString &databasePath)
{
    return !QFile::exists(databasePath + u"-wal"_s) && !QFile::exists(databasePath + u"-shm"_s)
        && !QFile::exists(databasePath + u"-journal"_s);
}

} // namespace

TEST(ReadersDuringAWrite, OpeningTheOverviewAndSqlAnswerWhileAnotherProcessHoldsAWrite)
{
    LUMO_FILE_ONLY("the file's locks and rollback journal");
    TestDatabase book;
    book.db().exec(u"INSERT INTO CreditCardInfo (CardName, CardNo, IsLogout, StatementDay, PayDay, MoneyType1)"
                   " VALUES ('工行', '6222', 0, 5, 25, 1)"_s);
    // The fixture's own connection is closed so that only the helper holds the file before the
    // reader opens it.
    book.data().close();

    OtherWriter writer(book.databasePath());
    ASSERT_TRUE(writer.holding());

    DataModule reader;
    const auto opened = reader.ConnectDatabase(book.databasePath());
    ASSERT_TRUE(opened.connected) << opened.detail.toStdString();
    EXPECT_FALSE(opened.readOnly);
    // The one card inserted above is found while the writer still holds its transaction.
    EXPECT_EQ(CardOverview(reader.db()).rows(QDate(2024, 5, 10), 3).size(), 1);
    EXPECT_EQ(banksNamed(reader.db(), u"已提交"_s), 1);
    EXPECT_EQ(banksNamed(reader.db(), u"未提交"_s), 0) << "a reader sees only what is committed";

    const CliRun sql = lumocard({u"--db"_s, book.databasePath(), u"sql"_s,
                                 u"SELECT BankName FROM BankInfo WHERE BankName = '已提交'"_s});
    EXPECT_EQ(sql.exitCode, 0) << sql.err.toStdString();
    EXPECT_TRUE(sql.out.contains(u"已提交"_s)) << sql.out.toStdString();
    const CliRun overview = lumocard({u"--db"_s, book.databasePath(), u"overview"_s});
    EXPECT_EQ(overview.exitCode, 0) << overview.err.toStdString();
    EXPECT_TRUE(overview.out.contains(u"工行"_s)) << overview.out.toStdString();

    // If the writer had already ended, the readers above could have been waiting on it rather than
    // answering beside it.
    EXPECT_TRUE(writer.stillHolding()) << "the readers answered only after the writer ended";
    EXPECT_EQ(writer.finish("commit"), 0);
    // Once the writer commits, the same open reader sees the row that was uncommitted before.
    EXPECT_EQ(banksNamed(reader.db(), u"未提交"_s), 1);

    reader.close();
    EXPECT_TRUE(restsAsOneFile(book.databasePath()));
}

TEST(ReadersDuringAWrite, ACleanCloseLeavesTheBookOneFileInRollbackForm)
{
    LUMO_FILE_ONLY("the file's locks and rollback journal");
    TestDatabase book;
    Transaction transaction(book.db());
    book.db().exec(u"INSERT INTO BankInfo (BankName) VALUES ('甲')"_s);
    transaction.commit();
    // While the book is open it runs with a write-ahead log, so even a committed write leaves the
    // -wal file in place until close.
    EXPECT_TRUE(QFile::exists(book.databasePath() + u"-wal"_s)) << "writes go to the log while the book is open";
    book.data().close();
    EXPECT_TRUE(restsAsOneFile(book.databasePath()));

    // The header says "rollback journal" again (bytes 18 and 19 are 1), so older readers and
    // read-only media open the file as before.
    Database plain;
    plain.open(book.databasePath(), book.data().currentKey());
    Statement mode = plain.prepare(u"PRAGMA journal_mode"_s);
    ASSERT_TRUE(mode.step());
    EXPECT_EQ(mode.toText(0), u"delete"_s);
    EXPECT_EQ(banksNamed(plain, u"甲"_s), 1);
}

TEST(ReadersDuringAWrite, ACrashedWritersLogIsFoldedInAtTheNextOpen)
{
    LUMO_FILE_ONLY("the file's locks and rollback journal");
    TestDatabase book;
    book.data().close();
    {
        OtherWriter writer(book.databasePath());
        ASSERT_TRUE(writer.holding());
        // Exit code 3 marks the crash path in the helper.
        EXPECT_EQ(writer.finish("crash"), 3);
    }
    ASSERT_TRUE(QFile::exists(book.databasePath() + u"-wal"_s)) << "the crash left its log behind";

    DataModule next;
    const auto opened = next.ConnectDatabase(book.databasePath());
    ASSERT_TRUE(opened.connected) << opened.detail.toStdString();
    // Opening folds the committed part of the log into the book and drops the unfinished write.
    EXPECT_EQ(banksNamed(next.db(), u"已提交"_s), 1);
    EXPECT_EQ(banksNamed(next.db(), u"未提交"_s), 0);
    next.close();
    EXPECT_TRUE(restsAsOneFile(book.databasePath()));

    // Reopening with a plain Database shows that the committed row now lives in the main file.
    Database again;
    again.open(book.databasePath(), next.currentKey());
    EXPECT_EQ(banksNamed(again, u"已提交"_s), 1);
}

TEST(ReadersDuringAWrite, APasswordSetWhileTheLogHoldsCommitsKeepsThemUnderTheNewKey)
{
    LUMO_FILE_ONLY("the file's locks and rollback journal");
    TestDatabase book;
    Transaction transaction(book.db());
    book.db().exec(u"INSERT INTO BankInfo (BankName) VALUES ('日志中')"_s);
    transaction.commit();
    ASSERT_TRUE(QFile::exists(book.databasePath() + u"-wal"_s));
    // The new password is set while committed rows still sit in the log; after close they must be
    // readable under the new key only.
    book.data().setDatabasePassword(u"新密码"_s);
    book.data().close();
    EXPECT_TRUE(restsAsOneFile(book.databasePath()));

    DataModule next;
    EXPECT_FALSE(next.ConnectDatabase(book.databasePath(), QString()).connected);
    const auto opened = next.ConnectDatabase(book.databasePath(), u"新密码"_s);
    ASSERT_TRUE(opened.connected) << opened.detail.toStdString();
    EXPECT_EQ(banksNamed(next.db(), u"日志中"_s), 1);
}
