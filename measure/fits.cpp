#include "fits.h"

#include <Eigen/Dense>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace {

constexpr double kPi = 3.14159265358979323846;
// The median absolute deviation of Gaussian noise times this is its sigma.
constexpr double kMadToSigma = 1.4826;
// Huber's tuning constant: 95 % of least squares' efficiency on clean
// Gaussian noise, bounded influence of an outlier.
constexpr double kHuber = 1.345;
// Tukey's biweight: 95 % efficiency, no weight beyond this many sigmas.
constexpr double kBiweight = 4.685;
// Points further than this many sigmas from the fit are not counted as used.
constexpr double kInlierSigmas = 3.0;
constexpr int kMaxIterations = 50;
// A fit is done when it moves less than this many sigmas over its points,
// far below anything a profile can show.
constexpr double kConverged = 1e-3;
// Where Huber's weights hand over to the biweight.
constexpr double kNear = 0.1;
// The noise estimate has settled when a step changes it by less than this.
constexpr double kScaleSettled = 0.05;

double huberWeight(double residual, double limit)
{
    const double a = std::fabs(residual);
    return a <= limit ? 1.0 : limit / a;
}

// The principal axis of the points weighted by weight(i): the line of least
// squared perpendicular distances. False when the weights are 0 or the
// points lie on one spot. One pass, so a weight computed from a residual
// costs no pass of its own.
template <typename Weight>
bool principalAxis(const double* x, const double* z, int n, Weight weight, FittedLine& line)
{
    if (n <= 0)
        return false;
    // About the first point: the sums stay small where the points lie far
    // from the origin.
    const double rx = x[0], rz = z[0];
    double sw = 0, sx = 0, sz = 0, sxx = 0, szz = 0, sxz = 0;
    for (int i = 0; i < n; ++i) {
        const double wi = weight(i);
        const double dx = x[i] - rx, dz = z[i] - rz;
        const double wx = wi * dx, wz = wi * dz;
        sw += wi;
        sx += wx;
        sz += wz;
        sxx += wx * dx;
        szz += wz * dz;
        sxz += wx * dz;
    }
    if (!(sw > 0))
        return false;
    const double mx = sx / sw, mz = sz / sw;
    sxx -= mx * sx;
    szz -= mz * sz;
    sxz -= mx * sz;
    const double spread = sxx + szz;
    if (!(spread > 1e-24 * sw * (1.0 + rx * rx + rz * rz)))
        return false;
    const double theta = 0.5 * std::atan2(2 * sxz, sxx - szz);
    line.x0 = rx + mx;
    line.z0 = rz + mz;
    line.ux = std::cos(theta);
    line.uz = std::sin(theta);
    if (line.ux < 1e-15) { // vertical: point up
        line.ux = 0;
        line.uz = 1;
    }
    return true;
}

bool principalAxis(const double* x, const double* z, int n, FittedLine& line)
{
    return principalAxis(x, z, n, [](int) { return 1.0; }, line);
}

// Half the extent of the points along the line, for judging how far a new
// line moved from an old one over the data.
double halfExtent(const double* x, const double* z, int n, const FittedLine& line)
{
    double lo = 0, hi = 0;
    for (int i = 0; i < n; ++i) {
        const double t = (x[i] - line.x0) * line.ux + (z[i] - line.z0) * line.uz;
        lo = std::min(lo, t);
        hi = std::max(hi, t);
    }
    return 0.5 * (hi - lo);
}

// How far apart two lines are over a stretch of half length reach around
// the old line's point.
double lineChange(const FittedLine& before, const FittedLine& after, double reach)
{
    const double ax = before.x0 + reach * before.ux, az = before.z0 + reach * before.uz;
    const double bx = before.x0 - reach * before.ux, bz = before.z0 - reach * before.uz;
    return std::max(std::fabs(after.distance(ax, az)), std::fabs(after.distance(bx, bz)));
}

void finishLineFit(const double* x, const double* z, int n, double sigma, bool keepAll, LineFit& fit)
{
    double sum = 0, largest = 0;
    int used = 0;
    const double limit = kInlierSigmas * sigma;
    for (int i = 0; i < n; ++i) {
        const double r = fit.line.distance(x[i], z[i]);
        largest = std::max(largest, std::fabs(r));
        if (keepAll || std::fabs(r) <= limit) {
            sum += r * r;
            ++used;
        }
    }
    fit.ok = true;
    fit.used = used;
    fit.rms = used > 0 ? std::sqrt(sum / used) : 0.0;
    fit.maxResidual = largest;
    fit.sigma = sigma;
}

LineFit fitLeastSquares(const double* x, const double* z, int n)
{
    LineFit fit;
    if (n < 2 || !principalAxis(x, z, n, fit.line))
        return fit;
    finishLineFit(x, z, n, 0, true, fit);
    fit.sigma = fit.rms;
    return fit;
}

LineFit fitHuber(const double* x, const double* z, int n, bool biweight, FitWorkspace& ws)
{
    LineFit fit;
    if (n < 2 || !principalAxis(x, z, n, fit.line))
        return fit;
    ws.residuals.resize(size_t(n));
    const double reach = std::max(halfExtent(x, z, n, fit.line), 1e-300);
    // The noise (the residuals' median absolute deviation) is estimated
    // again each step until it settles, then kept.
    double sigma = 0;
    bool settled = false;
    for (int iteration = 0; iteration < kMaxIterations; ++iteration) {
        const FittedLine line = fit.line;
        if (!settled) {
            for (int i = 0; i < n; ++i)
                ws.residuals[size_t(i)] = std::fabs(line.distance(x[i], z[i]));
            // Noise-free points give 0: a floor keeps outliers weighed down.
            const double next = std::max(kMadToSigma * median(ws.residuals.data(), n, ws.sorted), 1e-12 * reach);
            settled = iteration > 0 && std::fabs(next - sigma) <= kScaleSettled * sigma;
            sigma = next;
        }
        const double limit = kHuber * sigma;
        FittedLine next;
        if (!principalAxis(
                x, z, n, [&](int i) { return huberWeight(line.distance(x[i], z[i]), limit); }, next))
            break;
        fit.line = next;
        // With the biweight to follow, near is close enough: it converges
        // from there.
        if (settled && lineChange(line, next, reach) <= (biweight ? kNear : kConverged) * sigma)
            break;
    }
    // From there Tukey's biweight, which gives points far outside the noise
    // no weight at all (Huber's still pull with a constant force).
    const double limit = kBiweight * sigma;
    for (int iteration = 0; biweight && iteration < kMaxIterations; ++iteration) {
        const FittedLine line = fit.line;
        FittedLine next;
        const auto weight = [&](int i) {
            const double u = line.distance(x[i], z[i]) / limit;
            return std::fabs(u) < 1 ? (1 - u * u) * (1 - u * u) : 0.0;
        };
        if (!principalAxis(x, z, n, weight, next))
            break;
        fit.line = next;
        if (lineChange(line, next, reach) <= kConverged * sigma)
            break;
    }
    finishLineFit(x, z, n, sigma, false, fit);
    return fit;
}

// A small deterministic generator: the same points always give the same fit.
struct SplitMix {
    uint64_t state;
    uint64_t next()
    {
        uint64_t v = (state += 0x9E3779B97F4A7C15ULL);
        v = (v ^ (v >> 30)) * 0xBF58476D1CE4E5B9ULL;
        v = (v ^ (v >> 27)) * 0x94D049BB133111EBULL;
        return v ^ (v >> 31);
    }
    int below(int n) { return int(next() % uint64_t(n)); }
};

LineFit fitRansac(const double* x, const double* z, int n, FitWorkspace& ws)
{
    LineFit fit;
    if (n < 2)
        return fit;
    FittedLine all;
    if (!principalAxis(x, z, n, all))
        return fit;
    const double extent = 2 * halfExtent(x, z, n, all);
    const double sigma = std::max(noiseOfProfile(z, n, ws.sorted), 1e-9 * extent);
    const double band = kInlierSigmas * sigma;
    const double band2 = band * band;

    // Enough pairs that both points are inliers at least once with 99.9 %
    // certainty when 30 % of the points are outliers.
    constexpr int kHypotheses = 16;
    SplitMix random{uint64_t(n) * 0x2545F4914F6CDD1DULL};
    double bestCost = -1;
    FittedLine best = all;
    for (int h = 0; h < kHypotheses; ++h) {
        const int i = random.below(n);
        int j = random.below(n);
        const double dx = x[j] - x[i], dz = z[j] - z[i];
        const double length = std::hypot(dx, dz);
        // A pair closer than a quarter of the extent pins no direction.
        if (i == j || !(length > 0.25 * extent))
            continue;
        FittedLine candidate;
        candidate.x0 = x[i];
        candidate.z0 = z[i];
        candidate.ux = dx / length;
        candidate.uz = dz / length;
        if (candidate.ux < 0 || (candidate.ux == 0 && candidate.uz < 0)) {
            candidate.ux = -candidate.ux;
            candidate.uz = -candidate.uz;
        }
        double cost = 0;
        for (int k = 0; k < n; ++k) {
            const double d = candidate.distance(x[k], z[k]);
            cost += std::min(d * d, band2);
        }
        if (bestCost < 0 || cost < bestCost) {
            bestCost = cost;
            best = candidate;
        }
    }
    // Least squares over the consensus, twice: the second pass takes the
    // inliers of the refined line.
    fit.line = best;
    for (int pass = 0; pass < 2; ++pass) {
        const FittedLine line = fit.line;
        FittedLine refined;
        if (!principalAxis(
                x, z, n, [&](int k) { return std::fabs(line.distance(x[k], z[k])) <= band ? 1.0 : 0.0; }, refined))
            break;
        fit.line = refined;
    }
    finishLineFit(x, z, n, sigma, false, fit);
    return fit;
}

} // namespace

double FittedLine::slopeDegrees() const
{
    double degrees = std::atan2(uz, ux) * 180 / kPi;
    if (degrees <= -90)
        degrees += 180;
    return degrees;
}

double FittedLine::directionDegrees() const
{
    double degrees = std::atan2(uz, ux) * 180 / kPi;
    if (degrees < 0)
        degrees += 180;
    if (degrees >= 180)
        degrees -= 180;
    return degrees;
}

bool intersect(const FittedLine& a, const FittedLine& b, double& x, double& z)
{
    const double cross = a.ux * b.uz - a.uz * b.ux;
    if (std::fabs(cross) < 1e-12)
        return false;
    const double t = ((b.x0 - a.x0) * b.uz - (b.z0 - a.z0) * b.ux) / cross;
    x = a.x0 + t * a.ux;
    z = a.z0 + t * a.uz;
    return true;
}

double median(const double* values, int n, std::vector<double>& scratch)
{
    if (n <= 0)
        return 0;
    scratch.assign(values, values + n);
    const auto middle = scratch.begin() + n / 2;
    std::nth_element(scratch.begin(), middle, scratch.end());
    if (n % 2)
        return *middle;
    const double upper = *middle;
    const double lower = *std::max_element(scratch.begin(), middle);
    return 0.5 * (lower + upper);
}

double quantile(const double* values, int n, double q, std::vector<double>& scratch)
{
    if (n <= 0)
        return 0;
    scratch.assign(values, values + n);
    const auto at = scratch.begin() + std::clamp(int(q * (n - 1) + 0.5), 0, n - 1);
    std::nth_element(scratch.begin(), at, scratch.end());
    return *at;
}

double noiseOfProfile(const double* z, int n, std::vector<double>& scratch)
{
    if (n < 3)
        return 0;
    scratch.resize(size_t(n - 2));
    for (int i = 1; i + 1 < n; ++i)
        scratch[size_t(i - 1)] = std::fabs(z[i - 1] - 2 * z[i] + z[i + 1]);
    const int m = n - 2;
    const auto middle = scratch.begin() + m / 2;
    std::nth_element(scratch.begin(), middle, scratch.end());
    // A second difference of independent noise has sqrt(6) times its sigma.
    return kMadToSigma * *middle / std::sqrt(6.0);
}

LineFit fitLine(const double* x, const double* z, int n, LineFitMethod method, FitWorkspace& ws)
{
    switch (method) {
    case LineFitMethod::LeastSquares:
        return fitLeastSquares(x, z, n);
    case LineFitMethod::Huber:
    case LineFitMethod::HuberBiweight:
        return fitHuber(x, z, n, method == LineFitMethod::HuberBiweight, ws);
    case LineFitMethod::Ransac:
        return fitRansac(x, z, n, ws);
    }
    return LineFit();
}

CircleFit fitCircle(const double* x, const double* z, int n, bool robust, FitWorkspace& ws)
{
    CircleFit fit;
    if (n < 3)
        return fit;
    // Kasa's algebraic fit about the centroid: x^2 + z^2 + D x + E z + F = 0
    // is linear in D, E, F.
    double mx = 0, mz = 0;
    for (int i = 0; i < n; ++i) {
        mx += x[i];
        mz += z[i];
    }
    mx /= n;
    mz /= n;
    Eigen::Matrix3d normal = Eigen::Matrix3d::Zero();
    Eigen::Vector3d right = Eigen::Vector3d::Zero();
    for (int i = 0; i < n; ++i) {
        const Eigen::Vector3d row(x[i] - mx, z[i] - mz, 1.0);
        const double b = -(row[0] * row[0] + row[1] * row[1]);
        normal.noalias() += row * row.transpose();
        right.noalias() += b * row;
    }
    const Eigen::LDLT<Eigen::Matrix3d> algebraic(normal);
    if (algebraic.info() != Eigen::Success)
        return fit;
    const Eigen::Vector3d def = algebraic.solve(right);
    double a = -0.5 * def[0], b = -0.5 * def[1];
    const double r2 = a * a + b * b - def[2];
    if (!std::isfinite(r2) || r2 <= 0)
        return fit;
    double radius = std::sqrt(r2);

    // Geometric refinement: Gauss-Newton on the distances from the circle,
    // reweighted by Huber's weights each step; the noise estimated again
    // until it settles, as for lines.
    ws.residuals.resize(size_t(n));
    double sigma = 0;
    bool settled = false;
    for (int iteration = 0; iteration < kMaxIterations; ++iteration) {
        if (!settled) {
            for (int i = 0; i < n; ++i)
                ws.residuals[size_t(i)] = std::fabs(std::hypot(x[i] - mx - a, z[i] - mz - b) - radius);
            const double next = std::max(kMadToSigma * median(ws.residuals.data(), n, ws.sorted), 1e-12 * radius);
            settled = iteration > 0 && std::fabs(next - sigma) <= kScaleSettled * sigma;
            sigma = next;
        }
        const double limit = robust ? kHuber * sigma : HUGE_VAL;
        Eigen::Matrix3d jtj = Eigen::Matrix3d::Zero();
        Eigen::Vector3d jtr = Eigen::Vector3d::Zero();
        for (int i = 0; i < n; ++i) {
            const double dx = x[i] - mx - a, dz = z[i] - mz - b;
            const double d = std::sqrt(dx * dx + dz * dz);
            if (d <= 0)
                continue;
            const double r = d - radius;
            const double w = huberWeight(r, limit);
            const Eigen::Vector3d j(-dx / d, -dz / d, -1.0);
            jtj.noalias() += w * j * j.transpose();
            jtr.noalias() += w * r * j;
        }
        const Eigen::LDLT<Eigen::Matrix3d> step(jtj);
        if (step.info() != Eigen::Success)
            break;
        const Eigen::Vector3d delta = step.solve(-jtr);
        if (!delta.allFinite())
            break;
        a += delta[0];
        b += delta[1];
        radius += delta[2];
        if (settled && delta.norm() <= kConverged * sigma)
            break;
    }
    if (!std::isfinite(radius) || radius <= 0)
        return fit;
    fit.x = a + mx;
    fit.z = b + mz;
    fit.radius = radius;
    double sum = 0;
    int used = 0;
    for (int i = 0; i < n; ++i) {
        const double r = std::hypot(x[i] - fit.x, z[i] - fit.z) - radius;
        if (!robust || std::fabs(r) <= kInlierSigmas * sigma || sigma == 0) {
            sum += r * r;
            ++used;
        }
    }
    fit.used = used;
    fit.rms = used > 0 ? std::sqrt(sum / used) : 0.0;
    fit.ok = true;
    return fit;
}

ParabolaFit fitParabola(const double* x, const double* z, int n, bool robust, FitWorkspace& ws)
{
    ParabolaFit fit;
    if (n < 3)
        return fit;
    double xc = 0;
    for (int i = 0; i < n; ++i)
        xc += x[i];
    xc /= n;
    ws.residuals.resize(size_t(n));
    Eigen::Vector3d coefficients = Eigen::Vector3d::Zero();
    double limit = -1; // the first pass weighs every point alike
    for (int iteration = 0; iteration < kMaxIterations; ++iteration) {
        Eigen::Matrix3d normal = Eigen::Matrix3d::Zero();
        Eigen::Vector3d right = Eigen::Vector3d::Zero();
        for (int i = 0; i < n; ++i) {
            const double t = x[i] - xc;
            const Eigen::Vector3d row(1.0, t, t * t);
            const double w = limit < 0 ? 1.0 : huberWeight(ws.residuals[size_t(i)], limit);
            normal.noalias() += w * row * row.transpose();
            right.noalias() += w * z[i] * row;
        }
        const Eigen::LDLT<Eigen::Matrix3d> solver(normal);
        if (solver.info() != Eigen::Success)
            return fit;
        const Eigen::Vector3d next = solver.solve(right);
        if (!next.allFinite())
            return fit;
        const double change = (next - coefficients).cwiseAbs().maxCoeff();
        coefficients = next;
        for (int i = 0; i < n; ++i) {
            const double t = x[i] - xc;
            ws.residuals[size_t(i)] = z[i] - (coefficients[0] + coefficients[1] * t + coefficients[2] * t * t);
        }
        ws.magnitudes.resize(size_t(n));
        for (int i = 0; i < n; ++i)
            ws.magnitudes[size_t(i)] = std::fabs(ws.residuals[size_t(i)]);
        const double sigma = kMadToSigma * median(ws.magnitudes.data(), n, ws.sorted);
        if (!robust || !(sigma > 0) || (iteration > 0 && change <= 1e-9 * (sigma + std::fabs(coefficients[0]))))
            break;
        limit = kHuber * sigma;
    }
    fit.ok = true;
    fit.xc = xc;
    fit.a = coefficients[0];
    fit.b = coefficients[1];
    fit.c = coefficients[2];
    return fit;
}

namespace {

double median3(double a, double b, double c)
{
    return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

// Of five, without sorting: the least of the larger of two pairs and the
// larger of their least leave the median among three.
double median5(double a, double b, double c, double d, double e)
{
    return median3(e, std::max(std::min(a, b), std::min(c, d)), std::min(std::max(a, b), std::max(c, d)));
}

} // namespace

void runningMedian(const double* z, int n, int window, std::vector<double>& out)
{
    out.resize(size_t(std::max(n, 0)));
    const int half = std::clamp(window / 2, 0, 31);
    if (half == 0) {
        std::copy(z, z + n, out.begin());
        return;
    }
    // The common windows away from the ends: [from, to).
    const bool small = (half == 1 || half == 2) && n > 2 * half;
    const int from = small ? half : n;
    const int to = small ? n - half : n;
    for (int i = from; i < to; ++i)
        out[size_t(i)] = half == 1 ? median3(z[i - 1], z[i], z[i + 1])
                                   : median5(z[i - 2], z[i - 1], z[i], z[i + 1], z[i + 2]);
    std::array<double, 64> piece;
    for (int i = 0; i < n; ++i) {
        if (i >= from && i < to) {
            i = to - 1;
            continue;
        }
        const int lo = std::max(0, i - half);
        const int hi = std::min(n, i + half + 1);
        const int m = hi - lo;
        std::copy(z + lo, z + hi, piece.begin());
        if (m <= 9) {
            // A few values: sorted by insertion, cheaper than a selection.
            for (int a = 1; a < m; ++a) {
                const double v = piece[size_t(a)];
                int b = a;
                for (; b > 0 && piece[size_t(b - 1)] > v; --b)
                    piece[size_t(b)] = piece[size_t(b - 1)];
                piece[size_t(b)] = v;
            }
            out[size_t(i)] = m % 2 ? piece[size_t(m / 2)] : 0.5 * (piece[size_t(m / 2 - 1)] + piece[size_t(m / 2)]);
            continue;
        }
        const auto middle = piece.begin() + m / 2;
        std::nth_element(piece.begin(), middle, piece.begin() + m);
        out[size_t(i)] = m % 2 ? *middle : 0.5 * (*middle + *std::max_element(piece.begin(), middle));
    }
}
