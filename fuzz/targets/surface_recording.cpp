// Recording files as the 3D view loads them.
#include "recordinginput.h"

#include "surfacerecording.h"

#include <cmath>

using namespace QtDataVisualization;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SurfaceData surface;
    const SurfaceLoadResult result = readSurfaceRecording(writeRecording(data, size), surface);
    FUZZ_CHECK(result.loaded());

    FUZZ_CHECK(!surface.pointCounts.isEmpty());
    FUZZ_CHECK(surface.rowCount == surface.pointCounts.size() - 1);
    FUZZ_CHECK(surface.rows && surface.rows->size() == surface.rowCount);
    int longest = 0;
    qint64 points = 0;
    for (int r = 0; r < surface.pointCounts.size(); ++r) {
        FUZZ_CHECK(surface.pointCounts[r] >= 0);
        points += surface.pointCounts[r];
        if (r < surface.rowCount)
            longest = qMax(longest, surface.pointCounts[r]);
    }
    // A point takes a line of at least six bytes ("0;0;0;" or the like).
    FUZZ_CHECK(points * 6 <= qint64(size));
    FUZZ_CHECK(surface.rowLength == longest);
    FUZZ_CHECK(surface.columnCount == (surface.rowCount > 0 ? surface.pointCounts[surface.rowCount - 1] : 0));
    FUZZ_CHECK(surface.xMinimum <= surface.xMaximum && surface.rowMinimum <= surface.rowMaximum
               && surface.heightMinimum <= surface.heightMaximum);
    for (int r = 0; r < surface.rowCount; ++r) {
        const QSurfaceDataRow& row = *surface.rows->at(r);
        FUZZ_CHECK(row.size() == surface.rowLength);
        for (const QSurfaceDataItem& item : row) {
            const QVector3D p = item.position();
            FUZZ_CHECK(std::isfinite(p.x()) && std::isfinite(p.y()) && std::isfinite(p.z()));
        }
    }
    return 0;
}
