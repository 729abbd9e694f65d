#pragma once

// A recording exported as a point cloud (pointcloudwriter.h), read once from
// start to end with the recording scanner under the 3D view's rule: only
// lines of exactly three numbers are points, a product's result lines are
// passed over. An HDF5 recording is read by its rows (hdf5profilescanner.h),
// from the first profile chosen on. Each point becomes (x, profile number x pitch, z); points the
// recorder marked as not measured (written as 0: outside the sensor's range
// or its region, pointvalidity.h) are left out. Memory stays the same
// whatever the size of the file.

#include "recordingscanner.h"
#include "recordingunit.h"

#include <QString>

#include <optional>

class ProfileIndex;

struct RecordingExport {
    QString recording;
    QString target;           // its ending picks the format (cloudFormatFor)
    double pitch = 1.0;       // mm from one profile to the next, above 0
    // Profiles by their place in the file from 0, both ends included; a
    // negative last: to the end of the file.
    qint64 firstProfile = 0;
    qint64 lastProfile = -1;
    // Points of each profile by their place in it (the 3D view's columns),
    // the same way.
    int firstPoint = 0;
    int lastPoint = -1;
    // Where the profiles begin under the 3D view's rule, when the caller has
    // it: reading then starts near the first profile instead of the file's start.
    const ProfileIndex* index = nullptr;
    // The recording's unit (recordingunit.h), when the caller has it.
    std::optional<ProfileUnit> unit;
};

struct RecordingExportResult {
    enum Status {
        Exported,
        BadRequest,      // the target's ending, the pitch, the range (also one reaching
                         // past the recording's end), target = recording
        InputUnreadable, // cannot be opened or read, or holds no point to export
        OutputFailed,    // the target cannot be made or written
        Cancelled,
    };
    Status status = Exported;
    QString error;            // for the operator, when not exported
    qint64 points = 0;        // in the file
    qint64 zeroPoints = 0;    // not measured, left out
    qint64 profiles = 0;      // exported
    qint64 firstProfile = 0;  // the range exported
    qint64 lastProfile = -1;

    bool exported() const { return status == Exported; }
};

// Whether the two paths name one file (through links too).
bool samePath(const QString& a, const QString& b);

// Writes the file, or leaves none (an older file of the target's name stays
// as it was). Progress counts the bytes read; its false cancels.
RecordingExportResult exportRecording(const RecordingExport& request, const ScanProgress& progress = {});
