#pragma once

#include <QDateTime>
#include <QString>

// The recording file format shared by the recording writer, the offline
// profile reader and the 3D view: one line per point,
//     x; profile number; z;
// with x and z in fixed notation with three decimals (C locale), followed by
// the platform's line end. A product result adds one line with its text.

#ifdef Q_OS_WIN
inline constexpr char kRecordingLineEnd[] = "\r\n";
#else
inline constexpr char kRecordingLineEnd[] = "\n";
#endif

// Room formatPointLine needs at most: two doubles in fixed notation (up to 309
// integer digits each), a 32-bit number, separators and the line end.
inline constexpr int kMaxPointLineSize = 2 * 320 + 16 + 8;

// Writes one point line, line end included, into buffer (at least
// kMaxPointLineSize bytes) and returns its length. Not terminated.
int formatPointLine(char* buffer, double x, int profileNumber, double z);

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
