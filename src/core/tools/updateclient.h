#pragma once

#include "updatelist.h"

#include <QFile>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

class QNetworkAccessManager;
#include <QNetworkReply>

// The network half of the online update: the GetUpdateList call and the downloads, asynchronous so
// that the window stays responsive and can cancel. A download is written under a temporary name and
// takes its own name only when complete and matching its hash, so no partial or foreign file ever
// reaches the updater.
class UpdateClient final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateClient)

public:
    explicit UpdateClient(QObject *parent = nullptr);
    ~UpdateClient() override;

    // Answers with listFetched, or fetchFailed: `networkFailure` for an unreachable service (the
    // caller shows its own message), otherwise the reason the answer could not be read.
    void fetchList(const QUrl &serviceUrl, const QString &machineCode);
    // Downloads each file marked for update into `folder`, in list order.
    void download(const QList<UpdateFile> &files, const QString &folder);
    // Stops a call or download in progress; its temporary file is removed. No signal follows.
    void cancel();
    bool isBusy() const { return m_reply != nullptr; }

    // The whole fetch as one call, for the command line: the list, or UpdateError.
    static QList<UpdateFile> fetchListAndWait(const QUrl &serviceUrl, const QString &machineCode);

Q_SIGNALS:
    void listFetched(const QList<UpdateFile> &files);
    void fetchFailed(bool networkFailure, const QString &reason);
    void fileStarted(const QString &fileName);
    void progress(qint64 received, qint64 total);
    void fileDone(const QString &fileName);
    void downloadsDone();
    void downloadFailed(const QString &reason);

private:
    void startNextDownload();
    void finishDownload();

    QNetworkAccessManager *m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
    QList<UpdateFile> m_queue;
    QString m_folder;
    QFile m_partial;
};
