#pragma once

// A recording measured with a tool set, profile by profile, into a CSV file
// (measurementcsv.h): read once from start to end with the recording scanner
// under the strict rule (only lines of exactly three numbers are points; a
// product's result lines are passed over), while other threads measure the
// profiles read. Rows, statistics and the observer follow the file's order.
// Memory stays the same whatever the size of the recording; the CSV is
// written under a temporary name and takes its name only when complete.

#include "measurementstatistics.h"
#include "recordingscanner.h"

#include <QString>

#include <functional>
#include <memory>

struct RecordingMeasurement {
    QString recording;
    QString output; // the CSV file
    std::shared_ptr<const ToolSet> tools;
    // Profiles by their place in the file from 0, both ends included; a
    // negative last: to the end. A range reaching past the end is refused.
    qint64 firstProfile = 0;
    qint64 lastProfile = -1;
    // Threads that measure besides the one reading; 0: one per core but one.
    int threads = 0;
};

struct RecordingMeasurementResult {
    enum Status {
        Measured,
        BadRequest,      // the range, output = recording
        InputUnreadable, // cannot be opened or read, or holds no profile
        ToolsRefused,    // the tools measure in another unit than the recording's
        OutputFailed,    // the CSV cannot be made or written
        Cancelled,
    };
    Status status = Measured;
    QString error;              // for people, when not measured
    qint64 profiles = 0;        // measured
    qint64 firstProfile = 0;    // the range measured
    qint64 lastProfile = -1;
    qint64 failedProfiles = 0;  // with at least one failed verdict
    std::shared_ptr<MeasurementStatistics> statistics;

    bool measured() const { return status == Measured; }
};

// Where a recording's results go unless told otherwise: beside it, its
// ".txt" replaced by ".measure.csv" (added when it has another ending).
QString measurementFileFor(const QString& recording);

// Hears each profile measured, in the file's order, on the calling thread:
// its place in the file and its results (valid during the call).
using MeasuredProfileObserver = std::function<void(qint64 profile, const ProfileMeasurement& measurement)>;

// Writes the CSV, or leaves none (an older file of that name stays as it
// was). Progress counts the bytes read; its false cancels.
RecordingMeasurementResult measureRecording(const RecordingMeasurement& request, const ScanProgress& progress = {},
                                            const MeasuredProfileObserver& observer = {});
