// Recording files as the 3D view loads them: the index pass, the surface
// under a small budget and a narrower window of it.
#include "recordinginput.h"

#include "recordingscanner.h"
#include "surfacerecording.h"

#include <QByteArray>
#include <QList>

#include <cmath>

using namespace QtDataVisualization;

namespace {

// A surface whose window has no rows must come with an empty row list. Otherwise its row and
// column counts must equal the grid that surfaceGrid derives from the window and budget, and every
// item position must be finite.
void checkSurface(const SurfaceData& data, qint64 budget)
{
    const SurfaceWindow& w = data.window;
    FUZZ_CHECK(data.rows);
    if (w.rows() <= 0) {
        FUZZ_CHECK(data.rows->isEmpty());
        return;
    }
    const SurfaceGrid grid = surfaceGrid(w.rows(), w.columns(), budget);
    // The product is taken in 64 bits, and a budget below 1 still admits a grid of one point.
    FUZZ_CHECK(qint64(grid.rows) * grid.columns <= qMax(budget, qint64(1)));
    FUZZ_CHECK(data.rows->size() == grid.rows);
    for (const QSurfaceDataRow* row : *data.rows) {
        FUZZ_CHECK(row->size() == grid.columns);
        for (const QSurfaceDataItem& item : *row) {
            const QVector3D p = item.position();
            FUZZ_CHECK(std::isfinite(p.x()) && std::isfinite(p.y()) && std::isfinite(p.z()));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = writeRecording(data, size);
    // The same budget goes to every load and build below and to checkSurface, so each grid is
    // checked against the limit it was built with.
    const qint64 budget = 48;
    SurfaceData surface;
    const SurfaceLoadResult result = loadSurface(path, surface, {budget, {}});
    FUZZ_CHECK(result.loaded());
    FUZZ_CHECK(surface.source);
    const SurfaceSummary& summary = surface.source->summary;
    const ProfileIndex& index = summary.index;
    FUZZ_CHECK(index.isComplete());
    FUZZ_CHECK(summary.rowCount == index.count());
    FUZZ_CHECK(summary.xMinimum <= summary.xMaximum && summary.rowMinimum <= summary.rowMaximum
               && summary.heightMinimum <= summary.heightMaximum);
    FUZZ_CHECK(summary.columnCount <= summary.rowLength);
    FUZZ_CHECK(surface.window == wholeSurface(summary));
    checkSurface(surface, budget);

    // Read in parts by three threads, the file gives the same summary.
    SurfaceSummary parts;
    // Only the unit is carried over; every other field compared below must come from the scan of
    // the parts.
    parts.unit = summary.unit;
    FUZZ_CHECK(summarizeRecording(*surface.source->file, parts, 3) == ScanEnd::EndOfFile);
    FUZZ_CHECK(parts.index.entries() == index.entries() && parts.index.count() == index.count());
    FUZZ_CHECK(parts.rowCount == summary.rowCount && parts.rowLength == summary.rowLength
               && parts.columnCount == summary.columnCount);
    FUZZ_CHECK(parts.xMinimum == summary.xMinimum && parts.xMaximum == summary.xMaximum
               && parts.rowMinimum == summary.rowMinimum && parts.rowMaximum == summary.rowMaximum
               && parts.heightMinimum == summary.heightMinimum && parts.heightMaximum == summary.heightMaximum);

    // The profiles read back hold every point line, each profile at least one.
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    qint64 pointLines = 0;
    for (const QByteArray& line : bytes.split('\n')) {
        PointLine point;
        // The bool adds 0 or 1, and the && skips the parse of lines longer than the scanner's
        // limit, so only lines the strict reader could take are counted.
        pointLines += line.size() <= LineScanner::kMaxLine
                      && parsePointLine(line.constData(), line.size(), &point, PointRule::Strict);
    }
    qint64 points = 0;
    qint64 expected = 0;
    qint64 previousOffset = -1;
    // The range is every index from 0 to count - 1. The callback checks that profiles arrive in
    // index order, at strictly rising file offsets, each with points.
    const ScanEnd end = readProfiles(*surface.source->file, PointRule::Strict, index, 0, index.count() - 1,
                                     [&](const RecordedProfile& profile) {
                                         FUZZ_CHECK(profile.index == expected++);
                                         FUZZ_CHECK(profile.offset > previousOffset);
                                         FUZZ_CHECK(!profile.points.empty());
                                         previousOffset = profile.offset;
                                         points += qint64(profile.points.size());
                                         return true;
                                     });
    // Only an empty index may end the read anywhere other than at the end of the file.
    FUZZ_CHECK(end == ScanEnd::EndOfFile || index.isEmpty());
    FUZZ_CHECK(expected == index.count());
    // Every strictly parsed point line must appear as a point of some profile.
    FUZZ_CHECK(points == pointLines);

    // A window inside the surface: its rows and columns, no more.
    if (summary.rowCount > 2 && summary.rowLength > 2) {
        // One row and one column are dropped at each edge; with 5 rows the row values are 1 and 3.
        const SurfaceWindow window{1, summary.rowCount - 2, 1, summary.rowLength - 2};
        SurfaceData narrow;
        // The narrow surface is built from the source the first load produced, with the same
        // budget.
        FUZZ_CHECK(buildSurface(surface.source, window, narrow, {budget, {}}).loaded());
        FUZZ_CHECK(narrow.window == window);
        checkSurface(narrow, budget);
    }
    return 0;
}
