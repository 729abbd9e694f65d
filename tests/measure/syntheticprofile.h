#pragma once

// Profiles with known answers: 2,048 points over 100 mm (x from -50 to 50),
// z from a shape, Gaussian noise, and on request outliers and runs of missing
// points (z = 0, as the recorder writes them).

#include "toolset.h"

#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace synthetic {

constexpr int kPoints = 2048;
constexpr double kSpan = 100.0;
constexpr double kSpacing = kSpan / (kPoints - 1);
constexpr double kNoise = 0.01;
constexpr double kPi = 3.14159265358979323846;

struct Profile {
    std::vector<double> x, z;
};

struct Disturbance {
    double noise = kNoise;
    double outlierFraction = 0; // of the points, moved by +-outlier
    double outlier = 2.0;
    std::vector<double> holes;  // x where a run of holeLength points is missing
    int holeLength = 12;
};

inline Profile make(const std::function<double(double)>& shape, const Disturbance& d, unsigned seed = 28)
{
    Profile p;
    p.x.resize(kPoints);
    p.z.resize(kPoints);
    std::mt19937_64 random(seed);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    for (int i = 0; i < kPoints; ++i) {
        const double x = -kSpan / 2 + kSpan * i / (kPoints - 1);
        p.x[size_t(i)] = x;
        p.z[size_t(i)] = shape(x) + d.noise * noise(random);
        if (uniform(random) < d.outlierFraction)
            p.z[size_t(i)] += uniform(random) < 0.5 ? -d.outlier : d.outlier;
    }
    for (double centre : d.holes) {
        const int middle = int(std::lround((centre + kSpan / 2) / kSpacing));
        for (int i = middle - d.holeLength / 2; i < middle - d.holeLength / 2 + d.holeLength; ++i) {
            if (i >= 0 && i < kPoints)
                p.z[size_t(i)] = 0;
        }
    }
    return p;
}

inline double tand(double degrees)
{
    return std::tan(degrees * kPi / 180);
}

// A plate with a 2 mm step at x = 3.21, tilted by 0.02.
inline double stepShape(double x)
{
    return 50 + 0.02 * x + (x >= 3.21 ? 2.0 : 0.0);
}

// Two panels with a gap of 1.50 mm centred at x = 0.4, the right panel
// 0.30 mm higher, the gap's floor 5 mm down.
inline double gapShape(double x)
{
    if (x < 0.4 - 0.75)
        return 50 + 0.01 * x;
    if (x <= 0.4 + 0.75)
        return 45;
    return 50.3 + 0.01 * x;
}

// A V groove 8 mm deep with its bottom at x = 1.37, the left flank rising at
// 35 degrees and the right at 45 (an opening of 100 degrees), in a face at z = 50.
constexpr double kGrooveX = 1.37;
constexpr double kGrooveDepth = 8;
inline double grooveShape(double x)
{
    const double rise = x < kGrooveX ? (kGrooveX - x) * tand(35) : (x - kGrooveX) * tand(45);
    return 50 - std::max(0.0, kGrooveDepth - rise);
}

// A ridge: a line at 20 degrees up to (2.5, 60), then one at 140 degrees.
inline double ridgeShape(double x)
{
    return x < 2.5 ? 60 + tand(20) * (x - 2.5) : 60 + tand(140) * (x - 2.5);
}

// An arc of radius 10 about (1.3, 45) on a plate at z = 45.
inline double arcShape(double x)
{
    const double u = x - 1.3;
    return std::fabs(u) < 10 ? 45 + std::sqrt(100 - u * u) : 45;
}

// A trapezoid 3 high, 20 wide at its foot and 10 at its top, on a plate at
// z = 50: 45 mm^2.
inline double trapezoidShape(double x)
{
    const double a = std::fabs(x);
    return 50 + (a <= 5 ? 3.0 : a < 10 ? 3.0 * (10 - a) / 5 : 0.0);
}

inline ToolRegion region(double x0, double x1, double z0 = -kUnbounded, double z1 = kUnbounded)
{
    ToolRegion r;
    r.x0 = x0;
    r.x1 = x1;
    r.z0 = z0;
    r.z1 = z1;
    return r;
}

inline ToolDefinition tool(const QString& name, ToolKind kind, std::initializer_list<ToolRegion> regions)
{
    ToolDefinition t;
    t.name = name;
    t.kind = kind;
    for (const ToolRegion& r : regions)
        t.regions[size_t(t.regionCount++)] = r;
    return t;
}

} // namespace synthetic

namespace synthetic {

// A part with something for every kind: a plate at z = 50, a gap of 1.5 mm
// at x = -25 with the next plate 0.3 mm higher, a V groove 3 mm deep at
// x = -12, a step of 2 mm up at x = 0, and an arc of radius 8 at x = 25.
inline double partShape(double x)
{
    if (x < -25)
        return 50;
    if (x < -23.5)
        return 45;
    if (x < 0)
        return 50.3 - std::max(0.0, 3 - std::fabs(x + 12));
    const double u = x - 25;
    return 52.3 + (std::fabs(u) < 8 ? std::sqrt(64 - u * u) : 0.0);
}

// Ten tools, one of each kind, on partShape.
inline std::vector<ToolDefinition> tenTools()
{
    std::vector<ToolDefinition> tools;
    tools.push_back(tool("top", ToolKind::Point, {region(20, 30)}));
    tools.push_back(tool("plate", ToolKind::Line, {region(5, 15)}));
    tools.push_back(tool("step", ToolKind::Step, {region(-22, -16), region(5, 15)}));
    tools.push_back(tool("edge", ToolKind::Edge, {region(-5, 5)}));
    tools.push_back(tool("width", ToolKind::Width, {region(-24.5, -22), region(-2, 2)}));
    tools.push_back(tool("gap", ToolKind::Gap, {region(-40, -27), region(-22, -16)}));
    tools.push_back(tool("groove", ToolKind::Groove, {region(-20, -4)}));
    tools.push_back(tool("flanks", ToolKind::Intersect, {region(-14.5, -12.5), region(-11.5, -9.5)}));
    tools.push_back(tool("arc", ToolKind::Circle, {region(20, 30)}));
    ToolDefinition area = tool("bump", ToolKind::Area, {region(16, 34)});
    area.parameters.level = 52.3;
    tools.push_back(area);
    return tools;
}

} // namespace synthetic
