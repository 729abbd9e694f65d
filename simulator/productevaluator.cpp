#include "productevaluator.h"

#include "cformat.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kPi = 3.14159265358979323846;
}

bool ProductRegion::contains(float x, float z) const
{
    return x >= std::min(x0, x1) && x <= std::max(x0, x1) && z >= std::min(z0, z1)
           && z <= std::max(z0, z1);
}

namespace ProductEvaluator {

LineFit fitLine(const float* x, const float* z, int count, const ProductRegion& region)
{
    // Two passes: means first, then the centred second moments, which keeps the
    // fit accurate far from the origin.
    double sumX = 0, sumZ = 0;
    int n = 0;
    for (int i = 0; i < count; ++i) {
        if (region.contains(x[i], z[i])) {
            sumX += x[i];
            sumZ += z[i];
            ++n;
        }
    }
    LineFit fit;
    fit.points = n;
    if (n < std::max(2, region.minPoints))
        return fit;

    const double meanX = sumX / n;
    const double meanZ = sumZ / n;
    double sxx = 0, szz = 0, sxz = 0;
    for (int i = 0; i < count; ++i) {
        if (region.contains(x[i], z[i])) {
            const double dx = x[i] - meanX;
            const double dz = z[i] - meanZ;
            sxx += dx * dx;
            szz += dz * dz;
            sxz += dx * dz;
        }
    }
    if (sxx + szz <= 1e-12 * n) {
        fit.error = LineFit::kDegenerate;
        return fit;
    }

    // Direction of largest spread: the major axis of the points' scatter.
    const double theta = 0.5 * std::atan2(2 * sxz, sxx - szz);
    double phi = theta * 180 / kPi;
    if (phi < 0)
        phi += 180;
    if (phi >= 180)
        phi -= 180;
    fit.phi = phi;
    fit.cx = -std::sin(theta);
    fit.cy = std::cos(theta);
    // Same line whichever of the two opposite directions theta names; keep the
    // normal that belongs to phi.
    if (theta < 0) {
        fit.cx = -fit.cx;
        fit.cy = -fit.cy;
    }
    fit.b = fit.cx * meanX + fit.cy * meanZ;
    fit.error = (phi < region.phiMin || phi > region.phiMax) ? LineFit::kPhiOutOfRange : LineFit::kOk;
    return fit;
}

ProductResult evaluate(const float* x, const float* z, int count, const ProductRegion regions[2])
{
    ProductResult result;
    for (int j = 0; j < 2; ++j)
        result.line[j] = fitLine(x, z, count, regions[j]);
    if (result.line[0].error == LineFit::kOk && result.line[1].error == LineFit::kOk)
        result.diffAngle = std::fabs(result.line[0].phi - result.line[1].phi);
    return result;
}

} // namespace ProductEvaluator

std::string ProductResult::text() const
{
    // In the C locale: a reader takes a comma for the end of the number.
    std::string out;
    for (const LineFit& fit : line) {
        out += formatC("Phi=%.3f Cx=%.6f Cy=%.6f B=%.4f Error=%d ", fit.phi, fit.cx, fit.cy, fit.b, fit.error)
                   .constData();
    }
    out += formatC("DiffAngle=%.3f ", diffAngle).constData();
    return out;
}
