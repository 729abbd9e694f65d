#pragma once

#include "frame.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

// A bounded queue of frames from one thread to another. put() waits while
// the queue is full, so a slow consumer holds the producer back instead of
// losing frames; take() waits while it is empty. close() ends the input:
// put() refuses from then on, and take() hands out what is left before it
// reports the end. Standard locks, which ThreadSanitizer sees.
class FrameQueue {
public:
    explicit FrameQueue(size_t capacity);
    FrameQueue(const FrameQueue&) = delete;
    FrameQueue& operator=(const FrameQueue&) = delete;

    // Waits for room; false, the frame not queued, once the queue is closed.
    bool put(FramePtr frame);
    // Waits for a frame; false once the queue is closed and empty.
    bool take(FramePtr& frame);
    // The same, waiting at most timeout for a frame.
    enum class Taken { Frame, TimedOut, Closed };
    Taken take(FramePtr& frame, std::chrono::milliseconds timeout);
    void close();
    // Open and empty again, the counts reset.
    void reopen();

    size_t capacity() const { return m_capacity; }
    size_t size() const;
    // How often put() found the queue full and had to wait.
    uint64_t fullWaits() const;
    size_t mostQueued() const;

private:
    const size_t m_capacity;
    mutable std::mutex m_mutex;
    std::condition_variable m_notFull;
    std::condition_variable m_notEmpty;
    std::deque<FramePtr> m_frames;
    bool m_closed = false;
    uint64_t m_fullWaits = 0;
    size_t m_mostQueued = 0;
};
