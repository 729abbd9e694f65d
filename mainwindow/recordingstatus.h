#pragma once

#include <QString>

// What the status bar says about a recording: while it runs, the file, the
// profiles written against the limit and the time since the start; once the
// limit is reached, that it is; after the stop, how many profiles went to
// which file, how many were received and, if any, how many were discarded.
struct RecordingProgress {
    QString path;
    int saved = 0;
    int limit = 0;
    qint64 received = 0;
    int discardedAtStop = 0;   // reached the host after the stop and were not written
    qint64 elapsedMs = 0;
    bool failed = false;
    bool measured = false;       // every profile measured with a tool set
    qint64 failedProfiles = 0;   // of them with a failed verdict
    bool measuringFailed = false; // the CSV could not be written
};

QString recordingProgressText(const RecordingProgress& progress);
QString recordingSummaryText(const RecordingProgress& progress);

// When a profile was received, ns since the epoch (UTC), in local time to
// the microsecond: "Received 2024-03-01 11:15:00.250125".
QString receiveTimeText(qint64 ns);

// Minutes and seconds, "m:ss"; hours count as minutes.
QString elapsedText(qint64 ms);
