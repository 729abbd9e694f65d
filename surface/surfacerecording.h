#pragma once

// A recording as the 3D view shows it: one row per profile (the last one
// included), one column per point, items at (x, -z, profile number). One
// pass over the file indexes its profiles and takes the counts and the axis
// ranges of the whole file; the surface then gets at most a budget of items,
// read from the file for the rows and columns asked for. Nothing of the file
// is held in memory beyond the index. Needs no OpenGL.
//
// Reduction. Rows are sampled evenly, first and last included: a view then
// reads only the profiles it shows, whatever the width of the window. Columns
// are reduced by cells of neighbouring points: a cell gives its mean, or its
// point farthest from the mean when that lies further out than the row's
// noise can take it (four times the mean height step between neighbours). So
// a narrow groove, burr or step along the profile stays in sight where even
// sampling would step over it, and noise is not made worse. The first and last
// cell give the window's edge points, so the surface keeps its extent.
//
// Points the recorder marked as not measured (written as 0: outside the
// sensor's range or its region) are judged by the one rule of
// frames/pointvalidity.h in the recording's unit (recordingunit.h). The
// surface cannot leave a gap, so such an item takes the position of the
// nearest valid item in its row (a row without any, that of the nearest row);
// the axis ranges leave them out. The file is not changed.

#include "backgroundjob.h"
#include "recordingscanner.h"
#include "recordingunit.h"

#include <QString>
#include <QtDataVisualization/QSurfaceDataProxy>

#include <functional>
#include <memory>

// The load's progress: done of total (the file's bytes for the index pass,
// then a share for the rows), false cancels.
using SurfaceLoadProgress = ScanProgress;

struct SurfaceArrayDeleter {
    void operator()(QtDataVisualization::QSurfaceDataArray* array) const;
};
using SurfaceArrayPtr = std::unique_ptr<QtDataVisualization::QSurfaceDataArray, SurfaceArrayDeleter>;

// What one pass over the file gives (the strict rule of the 3D view).
struct SurfaceSummary {
    ProfileUnit unit = ProfileUnit::Millimetre; // set before the pass
    ProfileIndex index;
    // Widened by every valid point but the first line of the second and later
    // profiles.
    float xMinimum = 0, xMaximum = 0;
    float rowMinimum = 0, rowMaximum = 0;       // profile numbers
    float heightMinimum = 0, heightMaximum = 0; // of -z
    int rowCount = 0;    // profiles
    int rowLength = 0;   // longest of the rows
    int columnCount = 0; // points of the last row, 0 without rows
};

class Hdf5Recording;

// The file a surface is read from with its summary; shared read-only by the
// view and its builds. A text recording, or an HDF5 one (hdf5recording.h),
// whose rows are read directly: it needs no index pass, so its summary takes
// the counts from the file and the axis ranges from the surface first built
// (the whole recording as shown, its rows sampled and its columns reduced).
struct SurfaceSource {
    std::shared_ptr<const RecordingFile> file;
    std::shared_ptr<const Hdf5Recording> hdf5;
    SurfaceSummary summary;
    QString path() const;
};

// Rows and columns of the full-resolution surface, both ends included.
struct SurfaceWindow {
    int firstRow = 0, lastRow = -1;
    int firstColumn = 0, lastColumn = -1;
    int rows() const { return lastRow - firstRow + 1; }
    int columns() const { return lastColumn - firstColumn + 1; }
    bool operator==(const SurfaceWindow& o) const
    {
        return firstRow == o.firstRow && lastRow == o.lastRow && firstColumn == o.firstColumn
               && lastColumn == o.lastColumn;
    }
    bool operator!=(const SurfaceWindow& o) const { return !(*this == o); }
};

// Every row and column of a summary.
SurfaceWindow wholeSurface(const SurfaceSummary& summary);

// Rows and columns of the array for a window of rows x columns under a
// budget of items: all of them when they fit; else columns from the budget's
// square root up to what the rows leave, and rows from what the columns leave.
struct SurfaceGrid {
    int rows = 0;
    int columns = 0;
};
SurfaceGrid surfaceGrid(qint64 rows, qint64 columns, qint64 budget);

// The surface's budget, the least that shows 100 profiles of 2048 points in
// full: each frame's time grows with the items, and in software (no graphics
// card) 512 x 512 items already took about 0.3 to 0.5 s per camera move
// (bench/surfacebench.cpp).
constexpr qint64 kSurfaceItemBudget = 100 * 2048;
// What the renderer takes per item, measured; the load asks for it before it
// hands a surface over.
constexpr qint64 kRendererBytesPerItem = 1024;

struct SurfaceBudget {
    qint64 items = kSurfaceItemBudget;
    // Whether the memory for showing this many items can be had; false ends
    // the build with OutOfMemory and the surface shown stays.
    std::function<bool(qint64 items)> memoryFor;
};

// Reserves and frees the renderer's share for items: false when the process
// cannot get it (an address-space limit).
bool rendererMemoryAvailable(qint64 items);

enum class SurfaceLoadStatus { Loaded, OpenFailed, Cancelled, OutOfMemory, ReadFailed };

struct SurfaceLoadResult {
    SurfaceLoadStatus status = SurfaceLoadStatus::Loaded;
    QString path;
    QString error; // the toolkit's description when the file could not be opened
    bool loaded() const { return status == SurfaceLoadStatus::Loaded; }
};

struct SurfaceData {
    std::shared_ptr<const SurfaceSource> source;
    SurfaceWindow window; // what rows shows
    SurfaceArrayPtr rows; // at most the budget's items
};

// The index pass into summary (empty but for its unit), by readers threads
// each reading a part of the file (one: this thread alone); the result is the
// same. Progress counts the file's bytes of total (at least the file's size).
ScanEnd summarizeRecording(const RecordingFile& file, SurfaceSummary& summary, int readers,
                           const SurfaceLoadProgress& progress = {}, qint64 total = 0);

// Takes the file's unit, indexes the file and builds its whole surface. On
// failure or cancel data is left untouched.
SurfaceLoadResult loadSurface(const QString& path, SurfaceData& data, const SurfaceBudget& budget = {},
                              const SurfaceLoadProgress& progress = {});

// Builds the surface of a window of a source already indexed.
SurfaceLoadResult buildSurface(const std::shared_ptr<const SurfaceSource>& source, const SurfaceWindow& window,
                               SurfaceData& data, const SurfaceBudget& budget = {},
                               const SurfaceLoadProgress& progress = {});
