#include "recorder.h"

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
    stop();
    m_path = path;
    m_maxProfiles = maxProfilesToSave;
    m_dataMode = dataMode;
    m_roi = roi;
    m_accepted = 0;
    m_saved = 0;
    m_received = 0;
    m_failed = false;
    {
        std::lock_guard<std::mutex> lock(m_errorMutex);
        m_error.clear();
    }
    if (!m_writer.start(path, maxProfilesToSave)) {
        std::lock_guard<std::mutex> lock(m_errorMutex);
        m_error = m_writer.errorString();
        return false;
    }
    m_queue.reopen();
    m_recording = true;
    m_accepting = true;
    m_thread = std::thread([this] { writeFrames(); });
    return true;
}

void Recorder::stop()
{
    if (!m_recording)
        return;
    m_accepting = false;
    m_queue.close();
    m_thread.join();
    m_writer.stop();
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
    while (m_queue.take(frame)) {
        if (m_failed) {
            frame.reset();
            continue;
        }
        convertFrame(*frame, m_dataMode, m_roi, points);
        const bool written = frame->kind == Frame::Kind::Product
                                 ? m_writer.writeProduct(points.x, points.z, frame->productText())
                                 : m_writer.writeProfile(points.x, points.z);
        frame.reset(); // back to the worker's pool at once
        m_saved = m_writer.savedProfileCount();
        QString message;
        if (!written && m_writer.takeFailure(&message)) {
            {
                std::lock_guard<std::mutex> lock(m_errorMutex);
                m_error = message;
            }
            m_failed = true;
            emit writeFailed(message);
        }
    }
}
