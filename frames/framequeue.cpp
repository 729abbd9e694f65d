/*
 * A bounded, closable frame queue built on one mutex and two condition variables: m_notFull wakes
 * producers waiting for room, and m_notEmpty wakes consumers waiting for frames. Each side
 * notifies the other after unlocking. close() wakes every waiter.
 */
#include "framequeue.h"

#include <algorithm>

// A capacity of 0 becomes 1, so put() can still queue a frame.
FrameQueue::FrameQueue(size_t capacity) : m_capacity(std::max<size_t>(capacity, 1)) {}

bool FrameQueue::put(FramePtr frame)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // A put counts one wait however many wakeups it takes.
    if (!m_closed && m_frames.size() >= m_capacity) {
        ++m_fullWaits;
        m_notFull.wait(lock, [this] { return m_closed || m_frames.size() < m_capacity; });
    }
    if (m_closed)
        return false;
    m_frames.push_back(std::move(frame));
    m_mostQueued = std::max(m_mostQueued, m_frames.size());
    lock.unlock();
    m_notEmpty.notify_one();
    return true;
}

bool FrameQueue::take(FramePtr& frame)
{
    // milliseconds::max() marks an unlimited wait, which the overload below does with wait() and
    // no deadline.
    return take(frame, std::chrono::milliseconds::max()) == Taken::Frame;
}

FrameQueue::Taken FrameQueue::take(FramePtr& frame, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const auto ready = [this] { return m_closed || !m_frames.empty(); };
    if (timeout == std::chrono::milliseconds::max())
        m_notEmpty.wait(lock, ready);
    else if (!m_notEmpty.wait_for(lock, timeout, ready))
        return Taken::TimedOut;
    // After close(), queued frames are still handed out; only an empty queue reports Closed.
    if (m_frames.empty())
        return Taken::Closed;
    frame = std::move(m_frames.front());
    m_frames.pop_front();
    lock.unlock();
    m_notFull.notify_one();
    return Taken::Frame;
}

void FrameQueue::close()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closed = true;
    }
    m_notFull.notify_all();
    m_notEmpty.notify_all();
}

void FrameQueue::reopen()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Queued frames are dropped, and no waiter is notified.
    m_frames.clear();
    m_closed = false;
    m_fullWaits = 0;
    m_mostQueued = 0;
}

size_t FrameQueue::size() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_frames.size();
}

uint64_t FrameQueue::fullWaits() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_fullWaits;
}

size_t FrameQueue::mostQueued() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_mostQueued;
}
