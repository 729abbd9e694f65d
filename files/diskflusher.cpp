/*
 * A flush thread, started by the first request(), sleeps on a condition variable and runs
 * fdatasync outside the lock whenever m_requested is set, keeping the first error. stop() sets
 * m_stopping, joins the thread and returns that error.
 */
#include "diskflusher.h"

#include <QtGlobal>

#include <cerrno>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

DiskFlusher::~DiskFlusher()
{
    // A file given up needs no flush that has not begun.
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requested = false;
    }
    stop();
}

void DiskFlusher::request()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopping)
            return;
        m_requested = true;
        if (!m_thread.joinable())
            m_thread = std::thread(&DiskFlusher::run, this);
    }
    m_wake.notify_one();
}

int DiskFlusher::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_error;
}

void DiskFlusher::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_requested || m_stopping; });
        // Requests still pending when stopping is set are served first: the thread returns only
        // when stopping and nothing is requested.
        if (!m_requested)
            return;
        m_requested = false;
        lock.unlock();
        int error = 0;
#ifdef Q_OS_UNIX
        if (::fdatasync(m_fd) != 0)
            error = errno;
#endif
        lock.lock();
        // A file system that cannot sync says so again at the final sync.
        if (error != 0 && error != EINVAL && m_error == 0)
            m_error = error;
    }
}
