#pragma once

// The fits the profile tools are made of: straight lines (plain, or robust
// against outliers), circles and parabolas, over points given as x and z
// arrays. Nothing here allocates once its workspace has grown to the largest
// point count it has seen.

#include <vector>

// A straight line through (x0, z0) along the unit vector (ux, uz), ux >= 0
// (a vertical line points to +z). Works for every direction, vertical too.
struct FittedLine {
    double x0 = 0, z0 = 0;
    double ux = 1, uz = 0;

    // Perpendicular distance of (x, z), positive on the side the normal
    // (-uz, ux) points to: above the line for a line that is not vertical.
    double distance(double x, double z) const { return (z - z0) * ux - (x - x0) * uz; }
    bool isVertical() const { return ux < 1e-12; }
    // z of the line at x; not for a vertical line.
    double zAt(double x) const { return z0 + (x - x0) * uz / ux; }
    // atan of the slope in degrees, in (-90, 90].
    double slopeDegrees() const;
    // The direction as the sensor reports it: degrees in [0, 180),
    // counter-clockwise from +x.
    double directionDegrees() const;
};

// Where two lines meet; false when they are parallel.
bool intersect(const FittedLine& a, const FittedLine& b, double& x, double& z);

// The line fits: all minimise perpendicular distances, so steep and vertical
// lines fit as well as flat ones.
enum class LineFitMethod {
    LeastSquares,  // every point alike
    Huber,         // M-estimator by iteratively reweighted least squares, Huber's weights
    HuberBiweight, // the same, then Tukey's biweight from there: what the tools use
    Ransac,        // the consensus of point pairs, refined by least squares
};

struct LineFit {
    bool ok = false;          // false: fewer than 2 points, or all on one spot
    FittedLine line;
    int used = 0;             // points the fit kept (inliers)
    double rms = 0;           // perpendicular residuals of the points kept
    double maxResidual = 0;   // largest perpendicular distance of any point
    double sigma = 0;         // the noise the fit judged outliers by
};

struct CircleFit {
    bool ok = false;
    double x = 0, z = 0, radius = 0;
    int used = 0;
    double rms = 0;
};

// z = a + b (x - xc) + c (x - xc)^2
struct ParabolaFit {
    bool ok = false;
    double xc = 0, a = 0, b = 0, c = 0;
};

// Scratch space reused from fit to fit: one per thread.
class FitWorkspace {
public:
    std::vector<double> residuals;
    std::vector<double> sorted;
    std::vector<double> magnitudes;
};

// The median of values[0..n) (the mean of the middle two for even n);
// reorders a copy in scratch. 0 for n = 0.
double median(const double* values, int n, std::vector<double>& scratch);
// The value below which the fraction q of values[0..n) lies.
double quantile(const double* values, int n, double q, std::vector<double>& scratch);
// The noise of z along a smooth profile, from second differences of
// neighbours (a straight line gives 0), robust against outliers.
double noiseOfProfile(const double* z, int n, std::vector<double>& scratch);

LineFit fitLine(const double* x, const double* z, int n, LineFitMethod method, FitWorkspace& ws);
// Algebraic (Kasa) start refined geometrically; robust: with Huber weights.
CircleFit fitCircle(const double* x, const double* z, int n, bool robust, FitWorkspace& ws);
// Vertical residuals; robust: with Huber weights.
ParabolaFit fitParabola(const double* x, const double* z, int n, bool robust, FitWorkspace& ws);

// Running median of z with an odd window, clipped at the ends; out gets n
// values. window 1 copies.
void runningMedian(const double* z, int n, int window, std::vector<double>& out);
