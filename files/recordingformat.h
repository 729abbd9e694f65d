#pragma once

#include "recordingline.h"

#include <QDateTime>
#include <QString>

// The recording file format shared by the recording writer, the offline
// profile reader and the 3D view: the lines (recordingline.h), the file
// names, and reading a point line back.

// dataDir + "/profile_pixel_" (data mode 2) or "/profile_mm_" (any other mode)
// + fileTimeStamp(start) + ".txt".
QString recordingFileName(const QString& dataDir, int dataMode, const QDateTime& start);

struct PointLine {
    double x = 0;
    int profile = 0;
    double z = 0;
};

// Splits a line (its line end, if any, is ignored) at ";", dropping empty pieces,
// and converts the first three: x, profile number, z. Blanks around a number
// are ignored; a piece that is no number reads as 0. Returns false, leaving
// point untouched, when the line has fewer than three pieces (such as the
// text line of a product result).
bool parsePointLine(const char* data, int size, PointLine* point);
