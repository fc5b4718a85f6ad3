/*
 * Tests the online update pieces, using a local HTTP server and a temporary program folder.
 * Parsing and name checks are tested on their own. The list fetch sends a SOAP request and parses
 * the FileInfo entries from the reply; markUpdates then compares each entry's date with the file
 * on disk. Downloads go into an Update subfolder, driven by client signals and an event loop. The
 * updater's copy step gets hooks so that retries and waiting can be simulated without real delays.
 */
#include "tools/updateclient.h"
#include "tools/updatelist.h"
#include "updatercopy.h"

#include "localhttpserver.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QString fileInfo(const QString &name, const QString &date, const QString &address = {}, const QString &extra = {})
{
    // extra is placed before Other, so a test can add more elements to one entry.
    return u"<FileInfo><FileName>%1</FileName><Description>说明 %1</Description><UpdateDate>%2</UpdateDate>"
           "<DownAddress>%3</DownAddress>%4<Other>x</Other></FileInfo>"_s.arg(name, date, address, extra);
}

void touch(const QString &path, const QDateTime &modified)
{
    // The parent folder is created first, so nested names such as sub/b.txt can be touched.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("old");
    file.flush(); // a later flush would stamp the time again
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
}

// Runs the event loop until `done` or a safety limit of events; no wall-clock wait decides a result.
template<typename Predicate>
bool spinUntil(Predicate done)
{
    // A 1 ms timer checks the predicate, and the single shot ends the loop if it never becomes
    // true. The final call to done() decides the result, so reaching the limit reports false.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(1);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit); // only against a hang
    loop.exec();
    return done();
}

TEST(UpdateList, DatesAreReadFromTheTextBeforeTheTime)
{
    EXPECT_EQ(OnlineUpdate::parseUpdateDate(u"2009/5/6 0:00:00"_s), QDate(2009, 5, 6));
    // Only the date part before any time is read. Slash, dash and ISO forms with a time all give
    // the same day.
    EXPECT_EQ(OnlineUpdate::parseUpdateDate(u"2024-05-03"_s), QDate(2024, 5, 3));
    EXPECT_EQ(OnlineUpdate::parseUpdateDate(u"2024-05-03T10:00:00"_s), QDate(2024, 5, 3));
    // 30 February is refused as well as plain text and an empty string, so the date must be a
    // valid calendar day.
    for (const QString &bad : {u"yesterday"_s, u"2024/2/30"_s, QString()})
        EXPECT_THROW(OnlineUpdate::parseUpdateDate(bad), UpdateError) << bad.toStdString();
    EXPECT_THROW(OnlineUpdate::parseUpdateList(u"<list><FileInfo>"_s), UpdateError);
}

TEST(UpdateList, NamesOutsideTheProgramFolderAreRefused)
{
    for (const QString &name : {u"LumoCreditCard"_s, u"plugins/x.so"_s, u"Help.pdf"_s})
        EXPECT_TRUE(OnlineUpdate::isSafeFileName(name)) << name.toStdString();
    // Names with parent steps, absolute paths, drive letters, backslashes, an empty name or an
    // empty path segment are all refused.
    for (const QString &name : {u"../x"_s, u"a/../../x"_s, u"/etc/passwd"_s, u"C:\\x.exe"_s, u"..\\x"_s, u""_s,
                                u"a//b"_s})
        EXPECT_FALSE(OnlineUpdate::isSafeFileName(name)) << name.toStdString();
}

class UpdateService : public ::testing::Test
{
protected:
    QString programFolder() const { return m_dir.path() + u"/program/"_s; }
    QString downloadFolder() const { return programFolder() + u"Update/"_s; }

    // Serves the given Files content as the body of a SOAP reply and fetches it synchronously with
    // a fixed machine code.
    QList<UpdateFile> fetch(const QString &list)
    {
        m_server.route(u"/webserver/onlineupdate.asmx"_s, {200, soapResponse(list)});
        return UpdateClient::fetchListAndWait(m_server.url(u"/webserver/onlineupdate.asmx"_s), u"machine"_s);
    }

    struct DownloadRun
    {
        bool done = false;
        QString failure;
        QList<qint64> progress;
        QStringList finished;
    };
    DownloadRun download(const QList<UpdateFile> &files)
    {
        // Collects every signal into run. The lambdas capture run by reference, so they must not
        // outlive this call; client is destroyed at its end.
        DownloadRun run;
        UpdateClient client;
        QObject::connect(&client, &UpdateClient::progress, [&](qint64 received, qint64) { run.progress << received; });
        QObject::connect(&client, &UpdateClient::fileDone, [&](const QString &name) { run.finished << name; });
        QObject::connect(&client, &UpdateClient::downloadsDone, [&] { run.done = true; });
        QObject::connect(&client, &UpdateClient::downloadFailed, [&](const QString &reason) { run.failure = reason; });
        // The folder is prepared before each download. The cleanup test relies on this to remove
        // stale files.
        OnlineUpdate::prepareDownloadFolder(downloadFolder());
        client.download(files, downloadFolder());
        EXPECT_TRUE(spinUntil([&] { return run.done || !run.failure.isEmpty(); }));
        return run;
    }
    UpdateFile served(const QString &name, const QByteArray &bytes, const QByteArray &sha256 = {})
    {
        // Registers the bytes under /files/ and marks the entry as needing an update. The hash is
        // passed on as given, hex or empty.
        m_server.route(u"/files/"_s + name, {200, bytes});
        UpdateFile file;
        file.fileName = name;
        file.downAddress = m_server.url(u"/files/"_s + name).toString();
        file.sha256 = sha256;
        file.isUpdate = 1;
        return file;
    }

    QTemporaryDir m_dir;
    LocalHttpServer m_server;
};

TEST_F(UpdateService, ListMarksWhatNeedsUpdating)
{
    const QDate day(2009, 5, 6);
    // Modified exactly at midnight of the update day, this file counts as current. The one a
    // minute before that day needs updating.
    touch(programFolder() + u"same-day.dll"_s, QDateTime(day, QTime(0, 0)));
    touch(programFolder() + u"older.exe"_s, QDateTime(day.addDays(-1), QTime(23, 59)));
    const QList<UpdateFile> files = [&] {
        // The Note element between entries is skipped, so five children yield four files. The
        // traversing name is still listed, but refused.
        QList<UpdateFile> list = fetch(u"<Files>"_s + fileInfo(u"missing.exe"_s, u"2009/5/6 0:00:00"_s)
                                       + u"<Note>ignored</Note>"_s + fileInfo(u"same-day.dll"_s, u"2009-05-06"_s)
                                       + fileInfo(u"older.exe"_s, u"2009/5/6"_s)
                                       + fileInfo(u"../escape.exe"_s, u"2009/5/6"_s) + u"</Files>"_s);
        OnlineUpdate::markUpdates(list, programFolder());
        return list;
    }();
    ASSERT_EQ(files.size(), 4);
    EXPECT_EQ(files[0].fileName, u"missing.exe"_s);
    EXPECT_EQ(files[0].updateDate, day);
    EXPECT_EQ(files[0].description, u"说明 missing.exe"_s);
    EXPECT_EQ(files[0].updateName(), OnlineUpdate::NeedsUpdateText);
    EXPECT_EQ(files[1].updateName(), OnlineUpdate::CurrentText);
    EXPECT_EQ(files[2].isUpdate, 1);
    EXPECT_TRUE(files[3].refused);
    EXPECT_EQ(files[3].isUpdate, 0);

    // The call itself: a SOAP 1.1 document/literal POST carrying the product number.
    EXPECT_TRUE(m_server.lastRequest.startsWith("POST /webserver/onlineupdate.asmx"));
    EXPECT_TRUE(m_server.lastRequest.contains("SOAPAction: \"http://tempuri.org/GetUpdateList\""));
    // The product number 17 is fixed by the client rather than passed in by the test.
    EXPECT_TRUE(m_server.lastRequest.contains("<ProductID>17</ProductID>"));
    EXPECT_TRUE(m_server.lastRequest.contains("<MachineCode>machine</MachineCode>"));

    EXPECT_TRUE(fetch(u"<Files><Other/></Files>"_s).isEmpty());
}

TEST_F(UpdateService, FaultsAndAnUnreachableServiceFail)
{
    // A status of 500 with a SOAP fault must surface the fault string in the error, not a bare
    // HTTP failure.
    m_server.route(u"/fault"_s, {500, "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
                                      "<soap:Fault><faultcode>soap:Server</faultcode><faultstring>服务停止</faultstring>"
                                      "</soap:Fault></soap:Body></soap:Envelope>"});
    try {
        UpdateClient::fetchListAndWait(m_server.url(u"/fault"_s), {});
        FAIL() << "a fault is no list";
    } catch (const UpdateError &error) {
        EXPECT_TRUE(error.message().contains(u"服务停止"_s));
    }
    // Listening and then closing frees a port that nothing uses, so the connection is refused.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost);
    const quint16 port = closed.serverPort();
    closed.close();
    try {
        UpdateClient::fetchListAndWait(QUrl(u"http://127.0.0.1:%1/x"_s.arg(port)), {});
        FAIL() << "nothing listens there";
    } catch (const UpdateError &error) {
        EXPECT_TRUE(error.message().startsWith(OnlineUpdate::FetchFailedMessage));
    }
}

TEST_F(UpdateService, DownloadsArriveWholeWithProgressAndClearOldFiles)
{
    // A stale file and a subfolder are placed in the download folder first. Preparing it must
    // delete the file and keep the folder.
    touch(downloadFolder() + u"stale.bin"_s, QDateTime::currentDateTime());
    QDir().mkpath(downloadFolder() + u"keep"_s);
    const QByteArray big(300000, 'b');
    UpdateFile current = served(u"current.txt"_s, "no");
    // An entry marked 0 is not downloaded, so neither its name nor its file appears.
    current.isUpdate = 0;
    // Only the 300000-byte file carries a hash, which is sent as lowercase hex.
    const QList<UpdateFile> files{served(u"LumoCreditCard"_s, big, QCryptographicHash::hash(big, QCryptographicHash::Sha256).toHex()),
                                  current, served(u"doc/help.pdf"_s, "pdf")};
    const DownloadRun run = download(files);
    ASSERT_TRUE(run.done) << run.failure.toStdString();
    EXPECT_EQ(run.finished, (QStringList{u"LumoCreditCard"_s, u"doc/help.pdf"_s}));
    EXPECT_TRUE(run.progress.contains(big.size()));
    // Progress ends at 0 because it is reset after each file, while the full size must appear at
    // some point.
    EXPECT_EQ(run.progress.last(), 0); // reset at the end of each file
    QFile got(downloadFolder() + u"LumoCreditCard"_s);
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    EXPECT_EQ(got.readAll(), big);
    EXPECT_FALSE(QFileInfo::exists(downloadFolder() + u"stale.bin"_s));
    EXPECT_FALSE(QFileInfo::exists(downloadFolder() + u"current.txt"_s));
    EXPECT_TRUE(QFileInfo(downloadFolder() + u"keep"_s).isDir());
}

TEST_F(UpdateService, BadDownloadsNeverReachTheFolder)
{
    struct Case
    {
        const char *what;
        UpdateFile file;
    };
    UpdateFile partial = served(u"partial.bin"_s, "12345");
    // The route now declares 100000 bytes but sends 5, so the connection ends before the promised
    // length.
    m_server.route(u"/files/partial.bin"_s, {200, "12345", 100000});
    UpdateFile missing = served(u"missing.bin"_s, {});
    m_server.route(u"/files/missing.bin"_s, {404, "no"});
    const QList<Case> cases{
            {"hash mismatch", served(u"tampered.exe"_s, "evil", QByteArray(64, 'a'))},
            {"cut short", partial},
            {"not found", missing},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const DownloadRun run = download({c.file});
        EXPECT_FALSE(run.done);
        EXPECT_FALSE(run.failure.isEmpty());
        // A failed download leaves no file in the folder, not even a partial one.
        EXPECT_TRUE(QDir(downloadFolder()).entryList(QDir::Files).isEmpty());
    }
    // A refused name is never fetched, whatever its mark.
    UpdateFile escaping = served(u"x"_s, "x");
    escaping.fileName = u"../escaped"_s;
    escaping.refused = true;
    EXPECT_TRUE(download({escaping}).done);
    EXPECT_FALSE(QFileInfo::exists(programFolder() + u"escaped"_s));
}

TEST(Updater, CopiesEveryFileAndRetriesALockedOneUntilItGivesUp)
{
    QTemporaryDir dir;
    const QString download = dir.path() + u"/Update/"_s;
    const QString program = dir.path() + u"/program/"_s;
    for (const QString &name : {u"a.bin"_s, u"locked.exe"_s, u"stuck.dll"_s, u"sub/b.txt"_s})
        touch(download + name, QDateTime::currentDateTime());

    int lockedAttempts = 0;
    qint64 sleptMs = 0;
    QHash<QString, qint64> sleptWhenGivenUp;
    UpdaterCopy::Hooks hooks;
    // Sleeping only adds the requested milliseconds, so the give-up time is measured in simulated
    // time.
    hooks.sleep = [&](int ms) { sleptMs += ms; };
    hooks.copy = [&](const QString &from, const QString &to) {
        // locked.exe fails on its first three tries and succeeds on the fourth, hence four
        // attempts.
        if (to.endsWith(u"locked.exe"_s) && ++lockedAttempts <= 3)
            return false;
        if (to.endsWith(u"stuck.dll"_s)) {
            // stuck.dll always fails. The map keeps the simulated time of its latest attempt,
            // which is the time at which copying gave up.
            sleptWhenGivenUp[to] = sleptMs;
            return false;
        }
        return UpdaterCopy::replaceFile(from, to);
    };
    const auto result = UpdaterCopy::copyAll(download, program, hooks);
    // The copied and failed lists use names relative to the download folder, in the order shown. A
    // failed file does not stop the others.
    EXPECT_EQ(result.copied, (QStringList{u"a.bin"_s, u"locked.exe"_s, u"sub/b.txt"_s}));
    EXPECT_EQ(result.failed, QStringList{u"stuck.dll"_s});
    EXPECT_EQ(lockedAttempts, 4);
    EXPECT_TRUE(QFileInfo::exists(program + u"sub/b.txt"_s));
    EXPECT_TRUE(QFileInfo::exists(program + u"locked.exe"_s));
    // The stuck file was tried for 60 seconds of (simulated) waiting, then the copy went on.
    const qint64 stuckSpan = sleptWhenGivenUp.value(program + u"stuck.dll"_s);
    EXPECT_GE(stuckSpan, UpdaterCopy::GiveUpAfterMs);
    // The upper bound allows up to three retry pauses plus one second beyond the give-up time.
    EXPECT_LE(stuckSpan, UpdaterCopy::GiveUpAfterMs + 3 * UpdaterCopy::RetryPauseMs + 1000);
}

TEST(Updater, ReplacingKeepsTheExecutableBit)
{
    QTemporaryDir dir;
    const QString from = dir.path() + u"/new"_s;
    const QString to = dir.path() + u"/installed"_s;
    touch(from, QDateTime::currentDateTime());
    touch(to, QDateTime::currentDateTime());
    QFile::setPermissions(from, QFile::permissions(from) | QFile::ExeOwner);
    // The target is owner-read only, so replaceFile must succeed over a read-only file and give it
    // the source's owner execute bit.
    QFile::setPermissions(to, QFile::ReadOwner); // read-only, as an installed file may be
    ASSERT_TRUE(UpdaterCopy::replaceFile(from, to));
    EXPECT_TRUE(QFile::permissions(to) & QFile::ExeOwner);
}

} // namespace

int main(int argc, char **argv)
{
    // An application object exists before any test runs, since the network and timer tests run a
    // Qt event loop.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
