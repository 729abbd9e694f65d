#pragma once

// The lines of a recording file: one line per point,
//     x; profile number; z;
// with x and z in fixed notation with three decimals (C locale), followed by
// the platform's line end. A product result adds one line with its text.

#include <cmath>
#include <cstdint>

#ifdef _WIN32
inline constexpr char kRecordingLineEnd[] = "\r\n";
#else
inline constexpr char kRecordingLineEnd[] = "\n";
#endif

// Room formatPointLine needs at most: two doubles in fixed notation (up to 309
// integer digits each), a 32-bit number, separators and the line end.
inline constexpr int kMaxPointLineSize = 2 * 320 + 16 + 8;

// Writes one point line, line end included, into buffer (at least
// kMaxPointLineSize bytes) and returns its length. Not terminated. The bytes
// are those of printf's "%.3f; %d; %.3f;" in the C locale, without the
// locale, the allocation or printf's cost.
int formatPointLine(char* buffer, double x, int profileNumber, double z);

// The number a point line holds for value: value rounded to three decimals
// as formatPointLine rounds it, as the double nearest to that decimal, with
// value's sign (so "-0.000" stays -0). Formatted again it gives the same
// text. Values from 2^43 on (where doubles lie more than a thousandth apart),
// infinities and NaN as they are. Inline: the HDF5 writer takes it for every
// value it writes.
namespace recordingline {
double recordedTie(double value);
double recordedLargeValue(double value);
} // namespace recordingline

inline double recordedValue(double value)
{
    // Below 2^50 thousandths the product value * 1000 is within half a unit
    // of its exact value, so rounding it to an integer (adding 1.5 * 2^52
    // and taking it away, in the default rounding) is right except where it
    // lands on a tie exactly. Values from floats (the sensor's) are exact
    // products anyway.
    constexpr double kQuickLimit = double(uint64_t(1) << 50) / 1000;
    constexpr double kRounder = 6755399441055744.0;
    if (!(std::fabs(value) < kQuickLimit))
        return recordingline::recordedLargeValue(value);
    const double scaled = value * 1000;
    const double rounded = (scaled + kRounder) - kRounder;
    if (std::fabs(rounded - scaled) == 0.5)
        return recordingline::recordedTie(value);
    return std::copysign(rounded / 1000, value);
}

// float(recordedValue(value)) for n values, as HDF5 keeps them, several at a
// time: the HDF5 writer's largest cost.
void recordedFloats(const double* values, float* out, int n);
