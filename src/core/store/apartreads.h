#pragma once

#include "database.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// Reads on a connection and a thread of their own, so that a long read (the sums under a list of a
// million rows) does not hold up the window. Only the latest read is delivered, on the receiver's
// thread; starting another, cancelling or going interrupts the one still running.
class ApartReads
{
public:
    ApartReads(Database &db, QObject *receiver);
    ~ApartReads();

    // Whether a second connection sees what this one sees: a server's, a file's unless it is in
    // memory or read-only. The caller reads on its own connection then.
    bool available() const;
    // `read` runs on the other connection; `deliver` gets its result on the receiver's thread, or
    // nothing when the other connection could not read it, whatever the failure (the caller reads
    // on its own then, and reports what fails there). No exception leaves the thread.
    template<typename Result>
    void start(std::function<Result(Database &)> read, std::function<void(std::optional<Result>)> deliver);
    void cancel();
    bool pending() const { return m_job != nullptr; }
    // Blocks until the latest read is done and delivered.
    void waitForDone();

private:
    struct Job
    {
        std::mutex mutex;
        std::function<void()> interrupt; // the running connection's, while attached
        bool cancelled = false;

        void cancel();
        // False when cancelled meanwhile.
        bool attach(std::function<void()> interrupter);
        bool detach();
    };

    Database &m_db;
    QObject *m_receiver;
    std::shared_ptr<Job> m_job;
    QThreadPool m_pool;
};

template<typename Result>
void ApartReads::start(std::function<Result(Database &)> read, std::function<void(std::optional<Result>)> deliver)
{
    cancel();
    auto job = std::make_shared<Job>();
    m_job = job;
    m_pool.start([this, job, location = m_db.location(), read = std::move(read), deliver = std::move(deliver)] {
        std::optional<Result> result;
        try {
            Database db;
            db.open(location);
            if (!job->attach(db.interrupter()))
                return;
            try {
                result = read(db);
            } catch (...) {
                // Whatever went wrong, the receiver reads on its own connection and reports it.
            }
            if (!job->detach())
                return;
        } catch (...) {
        }
        // The pool is drained before this object goes, and it goes with its receiver: a call still
        // queued then is dropped with the receiver.
        QMetaObject::invokeMethod(
            m_receiver,
            [this, job, deliver, result = std::move(result)]() mutable {
                if (job != m_job)
                    return; // a later read was asked for
                m_job.reset();
                deliver(std::move(result));
            },
            Qt::QueuedConnection);
    });
}
