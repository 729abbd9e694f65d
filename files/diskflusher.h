#pragma once

// Flushes a file to the disk on a thread of its own while its writer goes
// on, so that the sync before the file takes its name (QSaveFile's commit)
// finds little left. Starting the writeback alone is not enough: on some
// disks, a virtual machine's among them, what a sync costs grows with all
// that was written since the last sync, written back or not.
//
// A flush that fails must fail the file: the kernel reports a write error
// to one sync only, and the commit's own sync would then succeed.

#include <condition_variable>
#include <mutex>
#include <thread>

class DiskFlusher {
public:
    explicit DiskFlusher(int fd) : m_fd(fd) {}
    DiskFlusher(const DiskFlusher&) = delete;
    DiskFlusher& operator=(const DiskFlusher&) = delete;
    // Waits for a flush under way only; the file must stay open until then.
    ~DiskFlusher();

    // A flush of everything written so far; returns at once. Requests made
    // while a flush runs make one more after it.
    void request();
    // Waits for the flushes asked for and stops: the error (errno) of the
    // first flush that failed, 0 when none did.
    int stop();

private:
    void run();

    const int m_fd;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_requested = false;
    bool m_stopping = false;
    int m_error = 0;
    std::thread m_thread; // started with the first request
};
