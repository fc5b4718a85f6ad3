// The real lumocard program killed at random moments of a restore, a compaction, a backup and a
// change of the database password, a restore after a crashed writer, a password change on a full
// disk, and writers working while the file is compacted: every time a database opens under the
// right key with either the old or the new content.

#include "tools/maintenance.h"

#include "testdatabase.h"

#include "store/datamodule.h"
#include "store/dbkey.h"
#include "store/keyedfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int KillsPerOperation = 20;

struct Command
{
    Command(QStringList arguments, QMap<QString, QString> environment = {}, rlim_t fileSizeLimit = RLIM_INFINITY)
        : arguments(std::move(arguments)), environment(std::move(environment)), fileSizeLimit(fileSizeLimit)
    {
    }
    QStringList arguments;
    QMap<QString, QString> environment; // set (an empty value too) for the child only
    rlim_t fileSizeLimit;
};

pid_t start(const QString &folder, const Command &run)
{
    QList<QByteArray> arguments{QByteArrayLiteral(LUMOCARD_PATH), "--folder", QFile::encodeName(folder)};
    for (const QString &argument : run.arguments)
        arguments << argument.toUtf8();
    const pid_t child = ::fork();
    if (child != 0)
        return child;
    for (auto it = run.environment.cbegin(); it != run.environment.cend(); ++it)
        ::setenv(it.key().toUtf8().constData(), it.value().toUtf8().constData(), 1);
    if (run.fileSizeLimit != RLIM_INFINITY) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{run.fileSizeLimit, run.fileSizeLimit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    std::vector<char *> argv;
    for (QByteArray &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    std::_Exit(127);
}

// The child's read and write calls so far: a measure of its progress that needs no clock.
qint64 progressOf(pid_t child)
{
    std::ifstream io("/proc/" + std::to_string(child) + "/io");
    std::string key;
    qint64 value = 0;
    qint64 calls = 0;
    while (io >> key >> value) {
        if (key == "syscr:" || key == "syscw:")
            calls += value;
    }
    return calls;
}

int exitCode(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int runToEnd(const QString &folder, const Command &run)
{
    int status = 0;
    ::waitpid(start(folder, run), &status, 0);
    return exitCode(status);
}

// Runs to the end once, watching, and gives the progress it made.
qint64 measure(const QString &folder, const Command &run)
{
    const pid_t child = start(folder, run);
    qint64 seen = 0;
    siginfo_t info {};
    while (true) {
        info.si_pid = 0;
        ::waitid(P_PID, child, &info, WEXITED | WNOHANG | WNOWAIT);
        seen = std::max(seen, progressOf(child));
        if (info.si_pid != 0)
            break;
        ::sched_yield();
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(exitCode(status), 0) << run.arguments.join(u' ').toStdString();
    return seen;
}

// Kills the child once it has made `point` progress (or lets it end); true when it was killed.
bool killAt(const QString &folder, const Command &run, qint64 point)
{
    const pid_t child = start(folder, run);
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (progressOf(child) >= point) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return true;
        }
        ::sched_yield();
    }
    return false;
}

QStringList leftovers(const QString &folder)
{
    QStringList found;
    for (const QString &dir : QStringList{folder, folder + u"/Backup"_s}) {
        for (const QString &name : QDir(dir).entryList(QDir::Files | QDir::Hidden)) {
            if (name.contains(u".part"_s) || name.contains(u".restore"_s) || name.endsWith(u"-journal"_s))
                found << name;
        }
    }
    return found;
}

void copyFile(const QString &from, const QString &to)
{
    QFile::remove(to);
    ASSERT_TRUE(QFile::copy(from, to));
}

class BookSafety : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A book of some size, so that each operation spends a while writing.
        db().exec(u"CREATE TABLE Filler (Data BLOB)"_s);
        db().exec(u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600)"
                  " INSERT INTO Filler SELECT randomblob(3000) FROM n"_s);
        setMarkers(3);
        m_test.data().close();
    }

    Database &db() { return m_test.db(); }
    QString folder() const { return m_test.folder().chopped(1); }
    QString databasePath() const { return m_test.databasePath(); }

    void setMarkers(int count)
    {
        db().exec(u"DELETE FROM SwingCardMan"_s);
        for (int i = 0; i < count; ++i)
            db().prepare(u"INSERT INTO SwingCardMan (ManName) VALUES (?)"_s).bindAll(u"记号"_s + QString::number(i)).run();
    }

    // The database as the next start finds it: connected under one of the passwords (the first that
    // opens), with what it holds. Leftovers are removed by this very connection.
    struct Found
    {
        bool opened = false;
        QString password;
        qint64 markers = -1;
        qint64 filler = -1;
    };
    Found open(const QStringList &passwords = {QString()})
    {
        DataModule data;
        for (const QString &password : passwords) {
            if (data.ConnectDatabase(databasePath(), password).connected) {
                Found found{true, password, data.db().scalarInt(u"SELECT COUNT(*) FROM SwingCardMan"_s),
                            data.db().scalarInt(u"SELECT COUNT(*) FROM Filler"_s)};
                Statement check = data.db().prepare(u"PRAGMA integrity_check"_s);
                EXPECT_TRUE(check.step() && check.toText(0) == u"ok");
                return found;
            }
        }
        return {};
    }

    // Kills `run` at random points spread over its whole course; after each, `check` looks at the
    // book and `reset` prepares the next round.
    void killRepeatedly(const Command &run, const std::function<void()> &reset, const std::function<void()> &check)
    {
        reset();
        const qint64 course = measure(folder(), run);
        ASSERT_GT(course, 0);
        int killed = 0;
        for (int round = 0; round < KillsPerOperation; ++round) {
            reset();
            // The last rounds are killed at the very end, where the files are renamed.
            const qint64 point = round < KillsPerOperation - 3
                    ? qint64(QRandomGenerator::global()->bounded(quint64(course)))
                    : course - (KillsPerOperation - round) + 1;
            SCOPED_TRACE("killed after " + std::to_string(point) + " of " + std::to_string(course));
            killed += killAt(folder(), run, point) ? 1 : 0;
            check();
            EXPECT_TRUE(leftovers(folder()).isEmpty()) << leftovers(folder()).join(u", "_s).toStdString();
            if (HasFatalFailure())
                return;
        }
        RecordProperty("killed", killed);
        EXPECT_GT(killed, KillsPerOperation / 2);
    }

    TestDatabase m_test;
};

TEST_F(BookSafety, KilledRestoreLeavesTheOldOrTheRestoredBook)
{
    const QString backup = folder() + u"/Backup/LumoCreditCard20240503.MDB"_s;
    ASSERT_EQ(runToEnd(folder(), {{u"--today"_s, u"2024-05-03"_s, u"backup"_s}}), 0);
    ASSERT_TRUE(QFileInfo::exists(backup));
    {
        DataModule data;
        ASSERT_TRUE(data.ConnectDatabase(databasePath()).connected);
        Database &live = data.db();
        live.exec(u"DELETE FROM SwingCardMan WHERE ManID > 1"_s);
    }
    const QString pristine = folder() + u"/pristine.db"_s;
    copyFile(databasePath(), pristine);

    const auto reset = [&] {
        for (const QFileInfo &file : DatabaseMaintenance::setAsideFiles(databasePath()))
            QFile::remove(file.absoluteFilePath());
        copyFile(pristine, databasePath());
    };
    killRepeatedly({{u"restore"_s, backup}}, reset, [&] {
        const Found found = open();
        ASSERT_TRUE(found.opened);
        EXPECT_TRUE(found.markers == 1 || found.markers == 3) << found.markers;
        EXPECT_EQ(found.filler, 600);
        // Once the backup is in place, the replaced book is kept.
        if (found.markers == 3) {
            const auto kept = DatabaseMaintenance::setAsideFiles(databasePath());
            ASSERT_EQ(kept.size(), 1);
            DataModule setAside;
            ASSERT_TRUE(setAside.ConnectDatabase(kept.constFirst().absoluteFilePath()).connected);
            EXPECT_EQ(setAside.db().scalarInt(u"SELECT COUNT(*) FROM SwingCardMan"_s), 1);
        }
    });
}

TEST_F(BookSafety, KilledCompactionLeavesTheWholeBook)
{
    const QString pristine = folder() + u"/pristine.db"_s;
    {
        DataModule data;
        ASSERT_TRUE(data.ConnectDatabase(databasePath()).connected);
        data.db().exec(u"DELETE FROM Filler WHERE rowid % 2 = 0"_s);
    }
    copyFile(databasePath(), pristine);
    killRepeatedly({{u"compact"_s}}, [&] { copyFile(pristine, databasePath()); }, [&] {
        const Found found = open();
        ASSERT_TRUE(found.opened);
        EXPECT_EQ(found.markers, 3);
        EXPECT_EQ(found.filler, 300);
    });
}

TEST_F(BookSafety, KilledBackupLeavesTheBookAndAWholeBackupOrNone)
{
    const QString target = folder() + u"/Backup/copy.MDB"_s;
    killRepeatedly({{u"backup"_s, target}}, [&] { QFile::remove(target); }, [&] {
        const Found found = open();
        ASSERT_TRUE(found.opened);
        EXPECT_EQ(found.markers, 3);
        if (QFileInfo::exists(target)) {
            DataModule copy;
            ASSERT_TRUE(copy.ConnectDatabase(target).connected);
            EXPECT_EQ(copy.db().scalarInt(u"SELECT COUNT(*) FROM Filler"_s), 600);
        }
    });
}

TEST_F(BookSafety, KilledPasswordChangeLeavesTheBookUnderTheOldOrTheNewPassword)
{
    const QString pristine = folder() + u"/pristine.db"_s;
    copyFile(databasePath(), pristine);
    const Command run{{u"set-db-password"_s}, {{u"LUMOCARD_NEW_DB_PASSWORD"_s, u"新 密码"_s}}};
    killRepeatedly(run, [&] { copyFile(pristine, databasePath()); }, [&] {
        const Found found = open({QString(), u"新 密码"_s});
        ASSERT_TRUE(found.opened);
        EXPECT_EQ(found.markers, 3);
        EXPECT_EQ(found.filler, 600);
        // Under exactly one of them.
        const bool underOld = KeyedFile::opensWith(databasePath(), keyForPassword({}));
        const bool underNew = KeyedFile::opensWith(databasePath(), keyForPassword(u"新 密码"_s));
        EXPECT_NE(underOld, underNew);
    });
}

// A writer killed in the middle of a large transaction leaves a hot journal; the restore must not
// separate the crashed file from it.
TEST_F(BookSafety, RestoreAfterACrashedWriterKeepsBothBooksWhole)
{
    const QString backup = folder() + u"/Backup/before.MDB"_s;
    ASSERT_EQ(runToEnd(folder(), {{u"backup"_s, backup}}), 0);
    const QString journal = databasePath() + u"-journal"_s;
    const pid_t writer = start(folder(), {{u"sql"_s, u"UPDATE Filler SET Data = randomblob(3000)"_s}});
    int status = 0;
    while (::waitpid(writer, &status, WNOHANG) == 0) {
        // Past the page cache: the file itself holds changed pages now.
        if (QFileInfo(journal).size() > 1200 * 1024) {
            ::kill(writer, SIGKILL);
            ::waitpid(writer, &status, 0);
            break;
        }
        ::sched_yield();
    }
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer finished before it could be killed";
    ASSERT_GT(QFileInfo(journal).size(), 0);

    ASSERT_EQ(runToEnd(folder(), {{u"restore"_s, backup}}), 0);
    const Found found = open();
    ASSERT_TRUE(found.opened);
    EXPECT_EQ(found.markers, 3);
    const auto kept = DatabaseMaintenance::setAsideFiles(databasePath());
    ASSERT_EQ(kept.size(), 1);
    DataModule setAside;
    const auto connection = setAside.ConnectDatabase(kept.constFirst().absoluteFilePath());
    ASSERT_TRUE(connection.connected) << connection.detail.toStdString();
    EXPECT_EQ(setAside.db().scalarInt(u"SELECT COUNT(*) FROM Filler"_s), 600);
    Statement check = setAside.db().prepare(u"PRAGMA integrity_check"_s);
    EXPECT_TRUE(check.step() && check.toText(0) == u"ok");
}

TEST_F(BookSafety, PasswordChangeOnAFullDiskFailsAndKeepsTheOldPassword)
{
    const qint64 size = QFileInfo(databasePath()).size();
    for (const QString &newPassword : {u"新密码"_s, QString()}) {
        SCOPED_TRACE(newPassword.toStdString());
        const QString current = newPassword.isEmpty() ? u"旧密码"_s : QString();
        if (!current.isEmpty()) {
            ASSERT_EQ(runToEnd(folder(), {{u"set-db-password"_s}, {{u"LUMOCARD_NEW_DB_PASSWORD"_s, current}}}), 0);
        }
        const Command full{{u"set-db-password"_s},
                       {{u"LUMOCARD_DB_PASSWORD"_s, current}, {u"LUMOCARD_NEW_DB_PASSWORD"_s, newPassword}},
                       rlim_t(size / 2)};
        EXPECT_NE(runToEnd(folder(), full), 0);
        EXPECT_TRUE(KeyedFile::opensWith(databasePath(), keyForPassword(current)));
        EXPECT_FALSE(KeyedFile::opensWith(databasePath(), keyForPassword(newPassword)));
        EXPECT_TRUE(leftovers(folder()).isEmpty()) << leftovers(folder()).join(u", "_s).toStdString();
        EXPECT_EQ(open({current}).markers, 3);
    }
}

// Writers that run while the file is compacted again and again: a writer caught by a swap fails whole
// and is run again, as its message asks; in the end every writer's rows are in the book exactly once.
TEST_F(BookSafety, WritersAndCompactionAtOnceLoseNothing)
{
    constexpr int Writers = 6;
    constexpr int RowsPerWriter = 50;
    const QString insert = u"INSERT INTO BankInfo (BankName) SELECT 'w' || i FROM (WITH RECURSIVE n(i) AS "
                           "(SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) SELECT i FROM n) AS numbers"_s.arg(RowsPerWriter);
    const qint64 before = [&] {
        DataModule data;
        EXPECT_TRUE(data.ConnectDatabase(databasePath()).connected);
        return data.db().scalarInt(u"SELECT COUNT(*) FROM BankInfo"_s);
    }();
    const auto finish = [](pid_t process) {
        int status = 0;
        ::waitpid(process, &status, 0);
        return exitCode(status) == 0;
    };
    int waiting = Writers;
    int failedRuns = 0;
    for (int round = 0; round < 20 && waiting > 0; ++round) {
        QList<pid_t> writers;
        QList<pid_t> compactions;
        for (int i = 0; i < waiting; ++i) {
            writers << start(folder(), {{u"sql"_s, insert}});
            if (round < 3 && i % 2 == 0)
                compactions << start(folder(), {{u"compact"_s}});
        }
        for (const pid_t writer : std::as_const(writers)) {
            if (finish(writer))
                --waiting;
            else
                ++failedRuns;
        }
        for (const pid_t compaction : std::as_const(compactions))
            finish(compaction);
    }
    RecordProperty("failedWriterRuns", failedRuns);
    EXPECT_EQ(waiting, 0);
    DataModule data;
    ASSERT_TRUE(data.ConnectDatabase(databasePath()).connected);
    EXPECT_EQ(data.db().scalarInt(u"SELECT COUNT(*) FROM BankInfo"_s), before + (Writers - waiting) * RowsPerWriter);
}

} // namespace
