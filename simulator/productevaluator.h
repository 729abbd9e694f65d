#pragma once

#include <string>

// The on-board angle measurement: one straight line fitted to the points inside
// each of two rectangular regions, and the angle between the two lines.
//
// A line is Cx x + Cy z = B with (Cx, Cy) = (-sin Phi, cos Phi), a unit normal,
// where Phi in [0, 180) is the line's direction in degrees, counter-clockwise
// from the +x axis in the (x, z) plane. The fit is a total least-squares fit
// (perpendicular distances), so steep and vertical lines fit as well as flat
// ones. DiffAngle = |Phi0 - Phi1|, which for the simulated V-groove is its
// opening angle (left face Phi 145, right face Phi 45, DiffAngle 100).

struct ProductRegion {
    float x0 = 0, z0 = 0, x1 = 0, z1 = 0; // opposite corners, in any order
    int minPoints = 8;
    float phiMin = 0, phiMax = 180;

    bool contains(float x, float z) const; // false for NaN
};

struct LineFit {
    // Error codes of a fit.
    static constexpr int kOk = 0;
    static constexpr int kTooFewPoints = 1; // fewer than minPoints (or than 2)
    static constexpr int kPhiOutOfRange = 2;
    static constexpr int kDegenerate = 3;   // all points on one spot

    double phi = 0, cx = 0, cy = 0, b = 0;
    int error = kTooFewPoints;
    int points = 0;
};

struct ProductResult {
    LineFit line[2];
    double diffAngle = 0; // 0 unless both fits succeeded

    // "Phi=… Cx=… Cy=… B=… Error=…" for each line, then "DiffAngle=…", ending
    // in a blank so that the last number is never the text's last character.
    // No line end: a recording keeps the text as one line of its own.
    std::string text() const;
};

namespace ProductEvaluator {
LineFit fitLine(const float* x, const float* z, int count, const ProductRegion& region);
ProductResult evaluate(const float* x, const float* z, int count, const ProductRegion regions[2]);
} // namespace ProductEvaluator
