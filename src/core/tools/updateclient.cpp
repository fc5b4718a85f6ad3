/*
 * Talks to the update service through one QNetworkAccessManager. fetchList posts a SOAP envelope
 * and emits the parsed file list; download queues the files marked for update and fetches them one
 * at a time. m_reply holds the single request in flight, and each public call first runs cancel().
 * fetchList's finished handler ignores a reply that is no longer m_reply, and finishDownload
 * returns when m_reply is null, so neither emits for a cancelled or replaced request. A download
 * streams into target + ".part", and finishDownload checks the error, the length and the SHA-256
 * before renaming it to the target and starting the next one. Any download failure empties the
 * queue.
 */
#include "updateclient.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

using namespace Qt::StringLiterals;

namespace {

// Passed to setTransferTimeout, which aborts a request after 30 seconds without data.
constexpr int ReadTimeoutMs = 30000;

QString partialPath(const QString &target)
{
    return target + u".part"_s;
}

} // namespace

UpdateClient::UpdateClient(QObject *parent) : QObject(parent), m_network(new QNetworkAccessManager(this)) {}

UpdateClient::~UpdateClient()
{
    // Aborts any reply still running and removes its temporary file.
    cancel();
}

void UpdateClient::fetchList(const QUrl &serviceUrl, const QString &machineCode)
{
    cancel();
    QNetworkRequest request(serviceUrl);
    request.setHeader(QNetworkRequest::ContentTypeHeader, u"text/xml; charset=utf-8"_s);
    request.setRawHeader("SOAPAction", OnlineUpdate::soapAction());
    request.setTransferTimeout(ReadTimeoutMs);
    m_reply = m_network->post(request, OnlineUpdate::requestEnvelope(machineCode));
    // The lambda keeps the raw reply pointer because m_reply may have been cleared or replaced by
    // the time it runs; deleteLater comes first so a stale reply is freed as well.
    connect(m_reply, &QNetworkReply::finished, this, [this, reply = m_reply.data()] {
        reply->deleteLater();
        if (reply != m_reply)
            return;
        m_reply = nullptr;
        const QByteArray body = reply->readAll();
        // A SOAP fault comes with status 500 and its own text; anything else without a body is the network.
        if (reply->error() != QNetworkReply::NoError && !body.contains("Fault")) {
            Q_EMIT fetchFailed(true, reply->errorString());
            return;
        }
        try {
            // Parse errors surface as fetchFailed with networkFailure false.
            Q_EMIT listFetched(OnlineUpdate::parseUpdateList(OnlineUpdate::updateListFromResponse(body)));
        } catch (const UpdateError &error) {
            Q_EMIT fetchFailed(false, error.message());
        }
    });
}

void UpdateClient::download(const QList<UpdateFile> &files, const QString &folder)
{
    cancel();
    m_queue.clear();
    // Refused files and files whose isUpdate is not 1 are skipped; with none left,
    // startNextDownload emits downloadsDone at once.
    for (const UpdateFile &file : files) {
        if (file.isUpdate == 1 && !file.refused)
            m_queue.append(file);
    }
    m_folder = folder;
    startNextDownload();
}

void UpdateClient::startNextDownload()
{
    if (m_queue.isEmpty()) {
        Q_EMIT downloadsDone();
        return;
    }
    const UpdateFile &file = m_queue.constFirst();
    Q_EMIT fileStarted(file.fileName);
    const QString target = QDir(m_folder).filePath(file.fileName);
    // Creates any subfolders that a file name with slashes needs.
    QDir().mkpath(QFileInfo(target).absolutePath());
    m_partial.setFileName(partialPath(target));
    // This failure emits downloadFailed without starting a request, and the queue keeps its files.
    if (!m_partial.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        Q_EMIT downloadFailed(u"无法写入文件 "_s + QDir::toNativeSeparators(m_partial.fileName()));
        return;
    }
    QNetworkRequest request{QUrl(file.downAddress)};
    request.setTransferTimeout(ReadTimeoutMs);
    m_reply = m_network->get(request);
    // Data is written as it arrives; after a cancel m_reply is null, so a late readyRead writes
    // nothing.
    connect(m_reply, &QNetworkReply::readyRead, this, [this] {
        if (m_reply)
            m_partial.write(m_reply->readAll());
    });
    connect(m_reply, &QNetworkReply::downloadProgress, this, &UpdateClient::progress);
    connect(m_reply, &QNetworkReply::finished, this, &UpdateClient::finishDownload);
}

void UpdateClient::finishDownload()
{
    // A null m_reply means the download was cancelled or already finished.
    QNetworkReply *reply = m_reply;
    if (!reply)
        return;
    m_reply = nullptr;
    reply->deleteLater();
    const UpdateFile file = m_queue.takeFirst();
    // Any bytes left after the last readyRead are written before the flush.
    m_partial.write(reply->readAll());
    const bool written = m_partial.flush();
    m_partial.close();
    const QString target = QDir(m_folder).filePath(file.fileName);
    // fail removes only the .part file, so an existing target is untouched.
    const auto fail = [&](const QString &reason) {
        QFile::remove(m_partial.fileName());
        m_queue.clear();
        Q_EMIT downloadFailed(u"文件"_s + file.fileName + u"下载失败: "_s + reason);
    };
    if (reply->error() != QNetworkReply::NoError)
        return fail(reply->errorString());
    const QVariant expected = reply->header(QNetworkRequest::ContentLengthHeader);
    // The size is compared with Content-Length only when the server sent that header.
    if (!written || (expected.isValid() && QFileInfo(m_partial.fileName()).size() != expected.toLongLong()))
        return fail(u"文件不完整"_s);
    if (!OnlineUpdate::hashMatches(file, m_partial.fileName()))
        return fail(u"文件校验值(SHA256)不符，已丢弃"_s);
    // The old target is removed first because QFile::rename does not overwrite an existing file.
    QFile::remove(target);
    if (!QFile::rename(m_partial.fileName(), target))
        return fail(u"无法写入 "_s + QDir::toNativeSeparators(target));
    // progress(0, 0) resets the bar before the next file starts.
    Q_EMIT progress(0, 0);
    Q_EMIT fileDone(file.fileName);
    startNextDownload();
}

void UpdateClient::cancel()
{
    if (QNetworkReply *reply = m_reply) {
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    if (m_partial.isOpen()) {
        m_partial.close();
        QFile::remove(m_partial.fileName());
    }
    m_queue.clear();
}

QList<UpdateFile> UpdateClient::fetchListAndWait(const QUrl &serviceUrl, const QString &machineCode)
{
    // A private client and event loop; exec blocks until one of the two handlers quits the loop.
    UpdateClient client;
    QEventLoop loop;
    QList<UpdateFile> result;
    QString failure;
    connect(&client, &UpdateClient::listFetched, &loop, [&](const QList<UpdateFile> &files) {
        result = files;
        loop.quit();
    });
    connect(&client, &UpdateClient::fetchFailed, &loop, [&](bool networkFailure, const QString &reason) {
        // A network failure wraps the reason in FetchFailedMessage; a parse failure passes its
        // reason as it is.
        failure = networkFailure ? OnlineUpdate::FetchFailedMessage + u" ("_s + reason + u")"_s : reason;
        loop.quit();
    });
    client.fetchList(serviceUrl, machineCode);
    loop.exec();
    if (!failure.isEmpty())
        throw UpdateError(failure);
    return result;
}
