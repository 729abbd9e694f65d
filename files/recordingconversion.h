#pragma once

// A recording written again in another format, as orvane-export does it:
// text to HDF5 and HDF5 to text (and either to its own format, which for
// HDF5 closes a file a killed writer left). Profiles go through the writers
// the recorder uses, so a text made from HDF5 has the bytes the recorder
// writes for the same profiles, and for the recordings the recorder writes
// text -> HDF5 -> text gives the same bytes. A file made from text marks its
// receive times as not known; its sequence numbers are the text's profile
// numbers.

#include "recordingscanner.h"

#include <QString>

struct RecordingConversionResult {
    enum Status {
        Converted,
        BadRequest,      // the output's ending, output = input
        InputUnreadable, // cannot be opened or read, or is no recording
        OutputFailed,    // the output cannot be made or written
        Cancelled,
    };
    Status status = Converted;
    QString error;       // for the operator, when not converted
    qint64 profiles = 0; // in the output
    // What the output holds otherwise than the text did; none of it for the
    // recordings the recorder writes.
    qint64 renumbered = 0;    // profiles numbered other than by their place in the text
    qint64 inexactValues = 0; // values a float does not hold to three decimals
    qint64 droppedLines = 0;  // text lines of profiles in a recording whose first has none, or cut

    bool converted() const { return status == Converted; }
};

// Reads from (text or HDF5, told by its content) and writes to, whose ending
// picks the format (recordingFormatFor), under a temporary name beside it:
// to takes its name only when complete, so a failure or a cancel leaves no
// file and an older file of that name as it was. Progress counts the bytes
// or profiles read; its false cancels.
RecordingConversionResult convertRecording(const QString& from, const QString& to,
                                           const ScanProgress& progress = {});
