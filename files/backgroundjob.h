#pragma once

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// What a job sees of its runner: where to report progress and whether it has
// been cancelled. Thread-safe.
class JobControl {
public:
    // Records the progress; false once the job is cancelled, which the job
    // answers by returning soon.
    bool report(qint64 done, qint64 total);
    bool isCancelled() const { return m_cancelled.load(std::memory_order_relaxed); }
    // report() as a scan's progress callback.
    std::function<bool(qint64, qint64)> progress()
    {
        return [this](qint64 done, qint64 total) { return report(done, total); };
    }

private:
    friend class BackgroundRunner;
    std::atomic<bool> m_cancelled{false};
    std::atomic<qint64> m_done{0};
    std::atomic<qint64> m_total{0};
};

// Runs the long reads of a window off its thread, one at a time. Only the
// newest job matters: starting one cancels the one running or waiting, and a
// job's completion runs on the runner's thread only when no newer job was
// started meanwhile (stale results are dropped).
class BackgroundRunner : public QObject {
    Q_OBJECT
public:
    explicit BackgroundRunner(QObject* parent = nullptr);
    // Cancels the job running and waits for it.
    ~BackgroundRunner() override;

    using Work = std::function<void(JobControl&)>;
    // Work runs on the runner's own thread; done afterwards on this object's.
    // Work reports its own failures in its results; an exception leaving it
    // ends it all the same.
    void start(Work work, std::function<void()> done);
    // Tells the newest job to stop and drops its completion.
    void cancel();
    // From start() until the newest job's done has run or it was cancelled.
    bool isBusy() const { return m_busy; }

    // Until the newest job has ended, handles this thread's events, user
    // input only while inputAllowed() (deferred otherwise: the window is busy,
    // its dialog not shown yet). Every few milliseconds progress(done, total)
    // hears how far the job is; its false cancels the job. True when the
    // job's completion ran, false when it was cancelled (its work may then
    // still be ending: leave its results alone).
    bool wait(const std::function<bool(qint64 done, qint64 total)>& progress,
              const std::function<bool()>& inputAllowed);

private:
    struct Job {
        Work work;
        std::function<void()> done;
        std::shared_ptr<JobControl> control;
        quint64 number = 0;
    };
    void runJobs();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::unique_ptr<Job> m_pending;
    std::shared_ptr<JobControl> m_current; // of the newest job
    bool m_stopping = false;
    quint64 m_newest = 0;    // this thread only
    quint64 m_completed = 0; // the last job whose completion ran; this thread only
    bool m_busy = false;     // this thread only
    std::thread m_thread;
};
