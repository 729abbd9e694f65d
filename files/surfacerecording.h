#pragma once

#include <QString>
#include <QVector>
#include <QtDataVisualization/QSurfaceDataProxy>

#include <functional>
#include <memory>

// Reads a profile recording ("x; n; z;" per point, other lines ignored) into
// the rows of a 3D surface: one row per profile, the last profile excluded,
// short profiles padded with their last point. Needs no OpenGL.

// A point line: exactly three ";", pieces between them with the empty ones
// dropped, the first three pieces finite numbers (C locale; blanks around them
// allowed). Anything else is not a point line.
bool parsePointLine(const char* begin, const char* end, float& x, float& profile, float& z);

// Called after every block read (a megabyte) with the bytes done of total,
// which is twice the file's size (it is read twice) and never 0 in a call;
// returning false cancels the read. For a progress dialog:
//   [&](qint64 done, qint64 total) {
//       dialog.setValue(int(done * 1000 / total)); return !dialog.wasCanceled(); }
using SurfaceLoadProgress = std::function<bool(qint64 done, qint64 total)>;

struct SurfaceArrayDeleter {
    void operator()(QtDataVisualization::QSurfaceDataArray* array) const;
};
using SurfaceArrayPtr = std::unique_ptr<QtDataVisualization::QSurfaceDataArray, SurfaceArrayDeleter>;

struct SurfaceData {
    // Widened by every point line but the first line of the second and later
    // profiles; the last profile counts too.
    float xMinimum = 0, xMaximum = 0;
    float rowMinimum = 0, rowMaximum = 0;       // profile numbers
    float heightMinimum = 0, heightMaximum = 0; // of -z
    QVector<int> pointCounts; // one entry per profile; a single 0 for a file without points
    int rowCount = 0;    // profiles minus one
    int rowLength = 0;   // longest of the rows
    int columnCount = 0; // points of the last row, 0 without rows
    SurfaceArrayPtr rows; // rowCount rows of rowLength items at (x, -z, n)
};

enum class SurfaceLoadStatus { Loaded, OpenFailed, Cancelled };

struct SurfaceLoadResult {
    SurfaceLoadStatus status = SurfaceLoadStatus::Loaded;
    QString path;
    QString error; // the toolkit's description when the file could not be opened
    bool loaded() const { return status == SurfaceLoadStatus::Loaded; }
};

// Two passes over the file: the first counts the points of each profile and
// takes the ranges, the second fills the rows. On failure or cancel data is
// left untouched.
SurfaceLoadResult readSurfaceRecording(const QString& path, SurfaceData& data,
                                       const SurfaceLoadProgress& progress = {});
