/*
 * Runs reads on a one-thread pool, each on its own connection, and tracks the latest as a shared
 * Job. The worker hangs its connection's interrupter on that Job, so cancel() flags it and stops
 * the running statement under the Job's mutex. The destructor cancels and then drains the pool
 * before the receiver can go.
 */
#include "apartreads.h"

using namespace Qt::StringLiterals;

void ApartReads::Job::cancel()
{
    const std::lock_guard lock(mutex);
    cancelled = true;
    // Set only between attach() and detach(); otherwise the flag alone stops the worker, whose
    // attach() or detach() then returns false.
    if (interrupt)
        interrupt();
}

bool ApartReads::Job::attach(std::function<void()> interrupter)
{
    const std::lock_guard lock(mutex);
    interrupt = std::move(interrupter);
    return !cancelled;
}

bool ApartReads::Job::detach()
{
    const std::lock_guard lock(mutex);
    interrupt = nullptr;
    return !cancelled;
}

ApartReads::ApartReads(Database &db, QObject *receiver)
    : m_db(db)
    , m_receiver(receiver)
{
    // One thread: a new read waits behind a cancelled one that is still unwinding.
    m_pool.setMaxThreadCount(1);
}

ApartReads::~ApartReads()
{
    cancel();
    m_pool.waitForDone();
}

bool ApartReads::available() const
{
    if (m_db.isServer())
        return true;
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
    // Runs the delivery already queued for the receiver now, so the result is in before this
    // returns rather than at the next event loop.
    QCoreApplication::sendPostedEvents(m_receiver, QEvent::MetaCall);
}
