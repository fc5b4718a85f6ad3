#include "apartreads.h"

#include <sqlite3.h>

using namespace Qt::StringLiterals;

void ApartReads::Job::cancel()
{
    const std::lock_guard lock(mutex);
    cancelled = true;
    if (handle)
        sqlite3_interrupt(handle);
}

bool ApartReads::Job::attach(sqlite3 *connection)
{
    const std::lock_guard lock(mutex);
    handle = connection;
    return !cancelled;
}

bool ApartReads::Job::detach()
{
    const std::lock_guard lock(mutex);
    handle = nullptr;
    return !cancelled;
}

ApartReads::ApartReads(Database &db, QObject *receiver)
    : m_db(db)
    , m_receiver(receiver)
{
    m_pool.setMaxThreadCount(1);
}

ApartReads::~ApartReads()
{
    cancel();
    m_pool.waitForDone();
}

bool ApartReads::available() const
{
    const QString path = m_db.path();
    return !path.isEmpty() && !path.startsWith(u':') && !m_db.isReadOnly();
}

void ApartReads::cancel()
{
    if (m_job)
        m_job->cancel();
    m_job.reset();
}

void ApartReads::waitForDone()
{
    if (!m_job)
        return;
    m_pool.waitForDone();
    QCoreApplication::sendPostedEvents(m_receiver, QEvent::MetaCall);
}
