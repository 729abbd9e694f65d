#pragma once

#include "profilevalues.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

// The formats a recording can be written in: the text of point lines
// (recordingline.h), which every reader and tool of ours has always taken,
// and HDF5 (hdf5layout.h), which keeps each profile's receive time and
// sequence number and which analysis tools open directly.
enum class RecordingFormat { Text, Hdf5 };

// What a recording knows about itself beyond its profiles. The text format
// keeps none of it; HDF5 keeps it as attributes.
struct RecordingInfo {
    int dataMode = 0;                  // 2 pixel, 4 millimetre, 9 product; 0 not known
    std::optional<MillimetreRoi> roi;  // the millimetre region in force
    QByteArray sensorParameters;       // the parameter texts in force
    QByteArray productParameters;
    QString sensorName;
    QString sensorAddress;             // "a.b.c.d:port"
    QDateTime start;                   // invalid: not known
    bool receiveTimesKnown = true;     // false for a recording made from text
    // The number the first profile is written with: a run appended to a
    // recording goes on from the file's last number.
    int firstProfileNumber = 0;
};

// One profile as a writer takes it: the values the plot shows (convertFrame),
// a product's result text, and where the frame stood in its run.
struct ProfileRecord {
    const double* x = nullptr;
    const double* z = nullptr;
    int points = 0;
    const QByteArray* resultText = nullptr; // a product result's, exactly as received
    int64_t sequence = 0;                   // the frame's number in the run
    int64_t receivedNs = 0;                 // the host's receive time, ns since the epoch (UTC)
};

// Writes profiles into a recording file of one format, on one thread at a
// time (the recorder's while it records). Counting, the limit and the
// failure are the same for every format: a write that fails ends the writing
// until the next start, and takeFailure() hands the message out once, so the
// window reports it once.
class ProfileWriter {
public:
    static std::unique_ptr<ProfileWriter> create(RecordingFormat format);

    ProfileWriter(const ProfileWriter&) = delete;
    ProfileWriter& operator=(const ProfileWriter&) = delete;
    virtual ~ProfileWriter();

    virtual RecordingFormat format() const = 0;

    // Opens path and counts from profile 0 with the given limit (numbering
    // from info.firstProfileNumber). Returns
    // false, with errorString() naming the path and the reason, when the file
    // cannot be opened; the writer is then not recording.
    bool start(const QString& path, int maxProfilesToSave, const RecordingInfo& info = RecordingInfo());
    // Writes what the writer still holds and closes the file. False when that
    // failed, which then counts as a write failure. The count and any failure
    // stay readable until the next start.
    bool stop();

    bool isRecording() const { return m_open; }
    int savedProfileCount() const { return m_savedProfileCount; }
    int maxProfilesToSave() const { return m_maxProfilesToSave; }
    QString fileName() const { return m_path; }

    // When recording, not failed and below the limit: appends the profile,
    // numbered firstProfileNumber + savedProfileCount(), and counts it. Returns whether it was
    // taken in full.
    bool write(const ProfileRecord& record);
    // Nothing has come for a while: a format that holds profiles back to
    // write them in blocks writes what it holds.
    void idle();

    bool hasFailed() const { return m_failed; }
    // Why start failed or why writing stopped.
    QString errorString() const { return m_error; }
    // True once after a write failure, with the message for the operator.
    bool takeFailure(QString* message);

protected:
    ProfileWriter() = default;

    // The format's side. Each returns false with the reason (for the
    // operator, after the file's name) when the file cannot be opened,
    // written or closed.
    virtual bool openFile(const QString& path, const RecordingInfo& info, QString* reason) = 0;
    virtual bool appendProfile(const ProfileRecord& record, int number, QString* reason) = 0;
    virtual bool flushHeld(QString* reason);
    virtual bool closeFile(QString* reason) = 0;
    // After a failure: of the profiles counted, only these reached the file.
    void setProfilesInFile(int profiles) { m_savedProfileCount = profiles; }

private:
    void fail(const QString& reason);

    QString m_path;
    bool m_open = false;
    int m_savedProfileCount = 0;
    int m_firstProfileNumber = 0;
    int m_maxProfilesToSave = 0;
    bool m_failed = false;
    bool m_failureTaken = false;
    QString m_error;
};
