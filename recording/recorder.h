#pragma once

#include "frame.h"
#include "framequeue.h"
#include "framesink.h"
#include "profilevalues.h"
#include "profilewriter.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

// Hears every profile the recorder writes, on the recorder's thread, right
// after it went into the file and in the file's order, so that what follows
// a recording (its measurement) sees exactly the profiles in it, the limit
// and a failed write included. It may wait: that holds the recorder, and
// through its queue the acquisition, as a slow write does.
class RecordedProfileSink {
public:
    virtual ~RecordedProfileSink() = default;
    // record's arrays are valid during the call only; number is the
    // profile's in the recording, from 0.
    virtual void profileRecorded(const ProfileRecord& record, int number) = 0;
};

// Records every profile and product result of an acquisition run, on a
// thread of its own. The acquisition worker hands each frame over
// (takeFrame), waiting while the bounded queue is full; the recorder's thread
// turns each frame into the values the plot shows for it and hands them to
// the writer of the recording's format: the text writer appends each
// profile with one write, so a crash loses at most the profile being
// written; the HDF5 writer writes blocks, at the latest half a second after
// their first profile and whenever no frame has come for kIdleMs. Between
// start() and stop() the caller's thread does no file work.
//
// Everything but takeFrame is for one controlling thread (the window's);
// the counts may be read from any thread.
class Recorder : public QObject, public FrameSink {
    Q_OBJECT
public:
    // About a quarter of a second of profiles at the sensor's top automatic
    // rate, to ride out a slow write; more only holds more memory.
    static constexpr size_t kQueueFrames = 96;
    // A writer that holds profiles back writes them after this long without
    // a frame.
    static constexpr int kIdleMs = 100;

    explicit Recorder(QObject* parent = nullptr, size_t queueFrames = kQueueFrames);
    ~Recorder() override;

    // Opens path in the format given and starts the recorder's thread. Frames
    // are converted as for a run in info.dataMode with the region info.roi;
    // at most maxProfilesToSave are written, numbered from 0. The format keeps
    // of info what it can. False, with errorString() naming the path and the
    // reason, when the file cannot be opened; nothing is recording then.
    bool start(const QString& path, RecordingFormat format, int maxProfilesToSave, const RecordingInfo& info);
    // A text recording: path opened for appending (an existing file is
    // extended).
    bool start(const QString& path, int maxProfilesToSave, int dataMode, const MillimetreRoi& roi);
    // Who hears the profiles written from the next start on; null for no one.
    // Only while not recording.
    void setRecordedProfileSink(RecordedProfileSink* sink);
    // Writes what is still queued, ends the thread and closes the file (on
    // the recorder's thread: a failure there is told as any other). The
    // counts stay readable until the next start. The worker must have stopped
    // handing frames over first.
    void stop();

    // On the acquisition worker, for every frame of the run in order. Images
    // are not recorded; frames past the limit, after a failure or while not
    // recording are only counted.
    void takeFrame(FramePtr frame) override;

    bool isRecording() const { return m_recording; }
    QString fileName() const { return m_path; }
    RecordingFormat format() const { return m_format; }
    int maxProfilesToSave() const { return m_maxProfiles; }
    // Profiles (and product results) in the file.
    int savedProfileCount() const { return m_saved.load(); }
    // Profiles and product results handed over while recording.
    qint64 framesReceived() const { return m_received.load(); }
    bool limitReached() const { return m_saved.load() >= m_maxProfiles; }
    bool hasFailed() const { return m_failed.load(); }
    // Why start failed or why writing stopped.
    QString errorString() const;
    const FrameQueue& queue() const { return m_queue; }

signals:
    // From the recorder's thread, once per recording, when writing has
    // stopped for good; connect it queued.
    void writeFailed(const QString& message);

private:
    void writeFrames();
    void updateFromWriter();

    std::unique_ptr<ProfileWriter> m_writer;   // the recorder's thread's while it runs
    RecordedProfileSink* m_sink = nullptr;
    FrameQueue m_queue;
    std::thread m_thread;
    bool m_recording = false;
    QString m_path;
    RecordingFormat m_format = RecordingFormat::Text;
    int m_maxProfiles = 0;
    int m_dataMode = 0;
    MillimetreRoi m_roi;

    std::atomic<bool> m_accepting{false};
    std::atomic<int> m_accepted{0};   // frames queued for writing; the worker's
    std::atomic<int> m_saved{0};
    std::atomic<qint64> m_received{0};
    std::atomic<bool> m_failed{false};
    mutable std::mutex m_errorMutex;
    QString m_error;
};
