/*
 * Runs one job at a time on a thread of its own and keeps only the newest. start() replaces the
 * pending job under the mutex and cancels the running one through its JobControl. runJobs() takes
 * the pending job, runs it, and queues its completion to this object's thread. There a number
 * check against m_newest drops stale results. wait() turns a local event loop until m_busy falls,
 * reading the newest job's progress on each wake. The mutex guards m_pending, m_current and
 * m_stopping; m_newest, m_busy and m_completed are only touched on the owner's thread.
 */
#include "backgroundjob.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

bool JobControl::report(qint64 done, qint64 total)
{
    m_total.store(total, std::memory_order_relaxed);
    m_done.store(done, std::memory_order_relaxed);
    return !isCancelled();
}

BackgroundRunner::BackgroundRunner(QObject* parent) : QObject(parent)
{
    m_thread = std::thread([this] { runJobs(); });
}

BackgroundRunner::~BackgroundRunner()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        // Dropping the pending job here means the worker, woken by m_stopping, returns without
        // starting it; only a job already running must end before join returns.
        m_pending.reset();
        if (m_current)
            m_current->m_cancelled = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void BackgroundRunner::start(Work work, std::function<void()> done)
{
    auto job = std::make_unique<Job>();
    job->work = std::move(work);
    job->done = std::move(done);
    job->control = std::make_shared<JobControl>();
    // A completion compares this number with m_newest when it runs, so starting another job before
    // then turns this one's completion into nothing.
    job->number = ++m_newest;
    m_busy = true;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_current)
            m_current->m_cancelled = true;
        m_current = job->control;
        m_pending = std::move(job); // a job still waiting is dropped
    }
    m_wake.notify_all();
}

void BackgroundRunner::cancel()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_current)
            m_current->m_cancelled = true;
    }
    // Bumping m_newest without a new job makes the running job's completion fail its number check,
    // so done never runs and m_completed stays behind.
    ++m_newest;
    m_busy = false;
}

void BackgroundRunner::runJobs()
{
    for (;;) {
        std::unique_ptr<Job> job;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // The predicate covers spurious wakeups; when both hold, stopping wins and a pending
            // job is never run.
            m_wake.wait(lock, [this] { return m_stopping || m_pending; });
            if (m_stopping)
                return;
            job = std::move(m_pending);
        }
        try {
            job->work(*job->control);
        } catch (...) {
            // A job answers its own failures; what escapes ends it, not the
            // program, and its completion finds the results it left.
        }
        // The completion runs on the owner's thread; a newer job makes it
        // stale. Queued to this object, it is dropped with it.
        const quint64 number = job->number;
        std::function<void()> done = std::move(job->done);
        QMetaObject::invokeMethod(
            this,
            [this, number, done] {
                if (number != m_newest)
                    return;
                m_busy = false;
                m_completed = number;
                if (done)
                    done();
            },
            Qt::QueuedConnection);
    }
}

bool BackgroundRunner::wait(const std::function<bool(qint64, qint64)>& progress,
                            const std::function<bool()>& inputAllowed)
{
    const quint64 number = m_newest;
    // Wakes the loop to report the progress.
    QTimer tick;
    tick.start(30);
    QEventLoop loop;
    while (m_busy) {
        std::shared_ptr<JobControl> control;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            control = m_current;
        }
        if (control && progress && !control->isCancelled()) {
            const qint64 total = control->m_total.load(std::memory_order_relaxed);
            // A total of 0 means the job has not reported yet, so no progress is passed on.
            if (total > 0 && !progress(control->m_done.load(std::memory_order_relaxed), total))
                cancel();
        }
        const bool input = !inputAllowed || inputAllowed();
        loop.processEvents(QEventLoop::WaitForMoreEvents
                           | (input ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents));
    }
    // number was m_newest on entry; a cancel or a newer start moves m_newest, so the completion
    // with this number never sets m_completed and the result is false.
    return m_completed == number;
}
