/*
 * Runs FileCheck::wholeFileFinding on a low-priority thread and reports back on the window's
 * thread: a non-empty finding is shown as an error, then finished is emitted and the object
 * deletes itself. The destructor raises m_stop, which the check is handed, and waits for the
 * thread.
 */
#include "backgroundfilecheck.h"

#include "store/filecheck.h"
#include "widgets/messageservice.h"

#include <QThread>
#include <QWidget>

using namespace Qt::StringLiterals;

BackgroundFileCheck::BackgroundFileCheck(QWidget *window, const QString &databasePath, const QByteArray &key)
    : QObject(window)
    , m_window(window)
{
    m_thread = QThread::create(
            [this, databasePath, key] { m_finding = FileCheck::wholeFileFinding(databasePath, key, &m_stop); });
    connect(m_thread, &QThread::finished, this, [this] {
        // A check stopped by the destructor reports nothing and emits nothing.
        if (m_stop)
            return;
        if (!m_finding.isEmpty())
            MessageService::error(m_window, FileCheck::DamagedMessage + u"\n"_s + m_finding);
        Q_EMIT finished(m_finding);
        deleteLater();
    });
    m_thread->start(QThread::LowPriority);
}

BackgroundFileCheck::~BackgroundFileCheck()
{
    m_stop = true;
    m_thread->wait();
    delete m_thread;
}
