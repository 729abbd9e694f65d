#pragma once

#include "profilewriter.h"
#include "recordingline.h"

#include <QDateTime>
#include <QString>

// The recording file format shared by the recording writer and the recording
// scanner (which the offline viewer and the 3D view read with): the lines
// (recordingline.h), the file names, and reading a point line back.

// dataDir + "/profile_pixel_" (data mode 2) or "/profile_mm_" (any other mode)
// + fileTimeStamp(start) + ".txt", or ".h5" for an HDF5 recording.
QString recordingFileName(const QString& dataDir, int dataMode, const QDateTime& start,
                          RecordingFormat format = RecordingFormat::Text);
// A new recording of the name given, made empty here and now so that no
// other recorder writes into it (recorders of several sensors started in the
// same second in one folder would otherwise share the name): the name itself
// when it is free, else the first free of "_2", "_3", ... before its ending.
// A name that cannot be made for another reason is returned as it is, for
// the writer to tell why.
QString reserveRecordingFile(const QString& name);
// The format a recording's name asks for: ".txt" text, ".h5" or ".hdf5"
// HDF5 (any letter case); false for any other ending.
bool recordingFormatFor(const QString& path, RecordingFormat* format);

// How a reader takes lines that are not the recorder's own.
enum class PointRule {
    // The offline viewer: split at ";" with the empty pieces dropped, at least
    // three pieces; a piece that is no number reads as 0, further pieces are
    // ignored.
    Lenient,
    // The 3D view: exactly three ";", and the first three pieces that are not
    // empty are finite numbers a float can hold; anything else is no point.
    Strict,
};

struct PointLine {
    double x = 0;
    double profile = 0; // the profile number as written; a number, not only an integer
    double z = 0;
};

// Reads one line (its line end, if any, is ignored): true for a point line
// under the rule, with its numbers in point; false, leaving point untouched,
// for any other line (such as the text line of a product result). Blanks
// around a number are ignored. The recording scanner (recordingscanner.h)
// reads whole files with the same rules.
bool parsePointLine(const char* data, int size, PointLine* point, PointRule rule = PointRule::Lenient);
