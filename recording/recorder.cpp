/*
 * Carries frames from the acquisition worker to a ProfileWriter on a thread of its own: takeFrame
 * counts each frame and queues only those still to be written, writeFrames converts and writes
 * them, and updateFromWriter copies back the saved count and any failure. A queue timeout becomes
 * the writer's idle, and closing the queue in stop ends the loop.
 */
#include "recorder.h"

#include <algorithm>
#include <chrono>

#ifdef __linux__
#include <pthread.h>
#endif

Recorder::Recorder(QObject* parent, size_t queueFrames) : QObject(parent), m_queue(queueFrames) {}

Recorder::~Recorder()
{
    stop();
}

bool Recorder::start(const QString& path, int maxProfilesToSave, int dataMode, const MillimetreRoi& roi)
{
    RecordingInfo info;
    info.dataMode = dataMode;
    info.roi = roi;
    return start(path, RecordingFormat::Text, maxProfilesToSave, info);
}

bool Recorder::start(const QString& path, RecordingFormat format, int maxProfilesToSave, const RecordingInfo& info)
{
    stop();
    m_path = path;
    m_format = format;
    m_maxProfiles = maxProfilesToSave;
    m_dataMode = info.dataMode;
    m_roi = info.roi.value_or(MillimetreRoi());
    m_accepted = 0;
    m_saved = 0;
    m_received = 0;
    m_failed = false;
    {
        std::lock_guard<std::mutex> lock(m_errorMutex);
        m_error.clear();
    }
    // The writer object is kept between recordings and replaced only when the format changes.
    if (!m_writer || m_writer->format() != format)
        m_writer = ProfileWriter::create(format);
    if (!m_writer->start(path, maxProfilesToSave, info)) {
        std::lock_guard<std::mutex> lock(m_errorMutex);
        m_error = m_writer->errorString();
        return false;
    }
    m_queue.reopen();
    m_recording = true;
    m_accepting = true;
    m_thread = std::thread([this] { writeFrames(); });
    return true;
}

void Recorder::setRecordedProfileSink(RecordedProfileSink* sink)
{
    if (!m_recording)
        m_sink = sink;
}

void Recorder::stop()
{
    if (!m_recording)
        return;
    // New frames are refused first; join then waits for writeFrames to end, and it stops the
    // writer, which flushes and closes the file.
    m_accepting = false;
    m_queue.close();
    m_thread.join();
    m_recording = false;
}

void Recorder::takeFrame(FramePtr frame)
{
    if (!frame || frame->kind == Frame::Kind::Image || !m_accepting)
        return;
    ++m_received;
    // Only what will be written is queued: the limit is known here already,
    // since every frame queued is written unless writing fails.
    if (m_failed || m_accepted.load() >= m_maxProfiles)
        return;
    if (m_queue.put(std::move(frame)))
        ++m_accepted;
}

QString Recorder::errorString() const
{
    std::lock_guard<std::mutex> lock(m_errorMutex);
    return m_error;
}

void Recorder::writeFrames()
{
#ifdef __linux__
    // So that it shows by name in top -H and the benchmark.
    pthread_setname_np(pthread_self(), "orvane-recorder");
#endif
    FramePtr frame;
    ProfilePoints points;
    for (;;) {
        const FrameQueue::Taken taken = m_queue.take(frame, std::chrono::milliseconds(kIdleMs));
        if (taken == FrameQueue::Taken::Closed)
            break;
        if (taken == FrameQueue::Taken::TimedOut) {
            m_writer->idle();
            updateFromWriter();
            continue;
        }
        // After a failure, frames still queued are released without being converted, so they
        // return to the worker at once.
        if (m_failed) {
            frame.reset();
            continue;
        }
        convertFrame(*frame, m_dataMode, m_roi, points);
        ProfileRecord record;
        record.x = points.x.constData();
        record.z = points.z.constData();
        record.points = std::min(points.x.size(), points.z.size());
        // text must outlive record, which points at it, through the write and the sink's call.
        const QByteArray text = frame->kind == Frame::Kind::Product ? frame->productText() : QByteArray();
        record.resultText = frame->kind == Frame::Kind::Product ? &text : nullptr;
        record.sequence = int64_t(frame->sequence);
        record.receivedNs = frame->receivedNs;
        frame.reset(); // back to the worker's pool at once
        // Read before write, because a successful write raises the count: the sink gets the number
        // the profile was written under, from 0.
        const int number = m_writer->savedProfileCount();
        if (m_writer->write(record) && m_sink)
            m_sink->profileRecorded(record, number);
        updateFromWriter();
    }
    // Stopping on this thread means flush and close failures reach updateFromWriter like any write
    // failure.
    m_writer->stop();
    updateFromWriter();
}

// The count the writer has; its failure told once per recording.
void Recorder::updateFromWriter()
{
    m_saved = m_writer->savedProfileCount();
    QString message;
    // takeFailure is true only once per failure, so writeFailed is emitted once per recording.
    if (!m_writer->takeFailure(&message))
        return;
    {
        std::lock_guard<std::mutex> lock(m_errorMutex);
        m_error = message;
    }
    m_failed = true;
    emit writeFailed(message);
}
