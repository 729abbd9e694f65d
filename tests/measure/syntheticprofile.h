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
