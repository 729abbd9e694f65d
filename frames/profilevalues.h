#pragma once

#include "framelayout.h"

#include <QVector>

struct SensorParameterSet;

// The sensor's region in millimetres; points outside it are shown as 0.
struct MillimetreRoi {
    int x = 0, z = 0, dx = 0, dz = 0;

    static MillimetreRoi of(const SensorParameterSet& set);
};

// One delivered frame: the arrays isInteger selects, points entries each.
struct ProfileFrame {
    const int* intX = nullptr;
    const short* intZ = nullptr;
    const float* floatX = nullptr;
    const float* floatZ = nullptr;
    bool isInteger = false;
    int points = 0;
};

// The x and z values the plot shows and the recording writes, point i being
// (x[i], z[i]). Keeps its capacity from frame to frame.
struct ProfilePoints {
    QVector<double> x;
    QVector<double> z;
};

// Fills out for a frame of the given data mode:
//   2, integer: x as delivered; z / 16, or 0 where z is negative.
//   2, float:   x as delivered; z, or 0 where z is negative or not a number.
//   4 and 9 (always float): x, or 0 outside [roi.x, roi.x + roi.dx]; z, or 0
//              outside [roi.z, roi.z + roi.dz]; both ends included, NaN is out.
//   other modes: points zeros.
// points of 0 or less give empty arrays.
void convertProfile(const ProfileFrame& frame, int dataMode, const MillimetreRoi& roi, ProfilePoints& out);

// The mode a product frame's points are converted in: 9 in a product run;
// in any other run they are all 0.
inline int productPointsMode(int dataMode)
{
    return dataMode == DataMode::ProductResult ? DataMode::ProductResult : 0;
}
