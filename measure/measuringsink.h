#pragma once

// Measures every profile a recording gets while it is written, and writes
// its row to a CSV beside it (measurementcsv.h): the rows orvane-measure
// gives for the finished recording, byte for byte.
//
// The recorder hands each profile over right after writing it
// (RecordedProfileSink); the sink copies the points into a bounded ring and
// measures them on a thread of its own, so the recorder's thread only copies.
// When the ring is full the recorder waits, and with it the acquisition: a
// profile is never left out. The values are measured as the recording keeps
// them, to three decimals: the text's, and those of an HDF5 recording, whose
// floats hold the same decimals (and give the same text when converted), so
// a recording's rows do not depend on its format. A text recording has no
// lines for a profile without points, so no reader sees one: it gets no row
// either, and rows are numbered by the profile's place in the file as
// readers count.
//
// start, stop and the getters are for one controlling thread; the counts may
// be read from any thread.

#include "measurementcsv.h"
#include "profilemeasurer.h"
#include "profilewriter.h"
#include "recorder.h"

#include <QFile>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class MeasuringSink : public RecordedProfileSink {
public:
    // Profiles that wait for measuring: with the recorder's queue in front,
    // about half a second at 400 profiles/s before the acquisition waits.
    static constexpr int kQueueProfiles = 128;
    // Rows reach the file at least this often, so it can be followed.
    static constexpr int kFlushMs = 500;

    explicit MeasuringSink(int queueProfiles = kQueueProfiles);
    ~MeasuringSink() override;
    MeasuringSink(const MeasuringSink&) = delete;
    MeasuringSink& operator=(const MeasuringSink&) = delete;

    // Opens the CSV and starts the thread, for profiles of unit recorded in
    // format. extend: the recording is extended, and so is its CSV when its
    // header is this one (the same tools, values and limited values);
    // otherwise a CSV of that name is replaced.
    // False, with errorString() naming the file, when it cannot be opened.
    bool start(const QString& csvPath, std::shared_ptr<const ToolSet> tools, RecordingFormat format,
               ProfileUnit unit, bool extend);
    // Measures what is queued, writes the rest of the rows and closes the
    // file. The recorder must have stopped first.
    void stop();
    // A start whose recording then did not begin: stops, and removes the
    // file when this start made it.
    void discard();

    // On the recorder's thread; waits while the ring is full.
    void profileRecorded(const ProfileRecord& record, int number) override;

    bool isRunning() const { return m_running; }
    QString fileName() const { return m_path; }
    const std::shared_ptr<const ToolSet>& tools() const { return m_tools; }
    // Profiles measured since the start.
    qint64 measuredProfiles() const { return m_measured.load(); }
    // Profiles with at least one failed verdict.
    qint64 failedProfiles() const { return m_failed.load(); }
    bool hasFailed() const { return m_writeFailed.load(); }
    QString errorString() const;

private:
    struct Slot {
        std::vector<double> x, z;
    };

    void measureProfiles();
    void measureSlot(Slot& slot);
    void writeRows();

    std::vector<Slot> m_slots;
    std::mutex m_mutex;
    std::condition_variable m_notFull, m_notEmpty;
    size_t m_head = 0;  // under m_mutex: the oldest queued slot
    size_t m_count = 0; // under m_mutex: slots queued
    bool m_closing = false;

    // The measuring thread's while it runs.
    std::unique_ptr<ProfileMeasurer> m_measurer;
    std::unique_ptr<MeasurementCsv> m_csv;
    ProfileMeasurement m_measurement;
    QByteArray m_rows;
    QFile m_file;
    qint64 m_place = 0;

    std::thread m_thread;
    bool m_running = false;
    bool m_made = false; // the file did not exist before start
    QString m_path;
    std::shared_ptr<const ToolSet> m_tools;
    RecordingFormat m_format = RecordingFormat::Text;
    ProfileUnit m_unit = ProfileUnit::Millimetre;

    std::atomic<qint64> m_measured{0};
    std::atomic<qint64> m_failed{0};
    std::atomic<bool> m_writeFailed{false};
    mutable std::mutex m_errorMutex;
    QString m_error;
};
