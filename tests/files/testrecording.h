#pragma once

// Recordings for the tests, written by the recorder the window records with.

#include "recordingwriter.h"

#include <QFile>
#include <QString>
#include <QVector>

// The recorder appends; a test's recording starts from an empty file.
inline bool startRecording(RecordingWriter& recorder, const QString& path, int maxProfiles = 1 << 30)
{
    QFile::remove(path);
    return recorder.start(path, maxProfiles);
}

// A V-groove seen by the sensor: x across the groove in millimetres, z deepest
// in the middle; the groove drifts slowly from profile to profile.
inline bool writeGrooveRecording(const QString& path, int profiles, int points)
{
    RecordingWriter recorder;
    if (!startRecording(recorder, path))
        return false;
    QVector<double> x(points), z(points);
    for (int p = 0; p < profiles; ++p) {
        const float centre = 0.02f * float(p % 200);
        for (int i = 0; i < points; ++i) {
            const float xi = -20.0f + 40.0f * float(i) / float(qMax(1, points - 1));
            const float d = xi - centre;
            x[i] = xi;
            z[i] = 40.0f + qMax(0.0f, 12.0f - 0.84f * (d < 0 ? -d : d));
        }
        if (!recorder.writeProfile(x, z))
            return false;
    }
    recorder.stop();
    return true;
}
