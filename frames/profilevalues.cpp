/*
 * Turns a delivered profile frame into the double x and z values, chosen by data mode. Negative or
 * NaN pixel heights become 0. Millimetre and product values outside the region become 0, and any
 * other mode gives zeros. Both output arrays always end up with max(points, 0) entries.
 */
#include "profilevalues.h"

#include "framelayout.h"
#include "sensorparameterset.h"

#include <algorithm>

MillimetreRoi MillimetreRoi::of(const SensorParameterSet& set)
{
    return {set.ROI_X_MM, set.ROI_Z_MM, set.ROI_DX_MM, set.ROI_DZ_MM};
}

namespace {

// Bounds in double, so that a large ROI cannot overflow an int.
void keepInside(const float* in, double* out, int n, int origin, int extent)
{
    const double low = origin;
    const double high = double(origin) + double(extent);
    for (int i = 0; i < n; ++i) {
        const double v = in[i];
        // NaN fails both comparisons and becomes 0; with origin 10 and extent 5, 10 through 15 are
        // kept.
        out[i] = (low <= v && v <= high) ? v : 0.0;
    }
}

} // namespace

void convertProfile(const ProfileFrame& frame, int dataMode, const MillimetreRoi& roi, ProfilePoints& out)
{
    const int n = std::max(frame.points, 0);
    out.x.resize(n);
    out.z.resize(n);
    double* x = out.x.data();
    double* z = out.z.data();

    switch (dataMode) {
    case DataMode::PixelProfile:
        if (frame.isInteger) {
            for (int i = 0; i < n; ++i) {
                x[i] = frame.intX[i];
                // Integer pixel heights count sixteenths: 40 becomes 2.5.
                z[i] = frame.intZ[i] < 0 ? 0.0 : frame.intZ[i] * 0.0625;
            }
        } else {
            for (int i = 0; i < n; ++i) {
                x[i] = frame.floatX[i];
                const double v = frame.floatZ[i];
                z[i] = v >= 0.0 ? v : 0.0;   // NaN fails the test too
            }
        }
        break;
    case DataMode::MillimetreProfile:
    case DataMode::ProductResult:
        keepInside(frame.floatX, x, n, roi.x, roi.dx);
        keepInside(frame.floatZ, z, n, roi.z, roi.dz);
        break;
    default:
        std::fill(x, x + n, 0.0);
        std::fill(z, z + n, 0.0);
        break;
    }
}
