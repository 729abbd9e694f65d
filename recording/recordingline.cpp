#include "recordingline.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// Below this the value times 1000 is an exact 64-bit integer computation.
constexpr double kExactLimit = 1e15;

// |value| * 1000 rounded to the nearest integer, an exact tie to the even
// one, computed from the exact binary value: the thousandths "%.3f" writes.
// For magnitudes below kExactLimit.
uint64_t exactThousandths(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const int biased = int((bits >> 52) & 0x7FF);
    uint64_t mantissa = bits & ((uint64_t(1) << 52) - 1);
    int exponent = -1074; // the value is mantissa * 2^exponent
    if (biased != 0) {
        mantissa |= uint64_t(1) << 52;
        exponent = biased - 1075;
    }
    if (exponent >= 0)
        return (mantissa << exponent) * 1000; // below 1e18
    const uint64_t scaled = mantissa * 1000; // below 2^63
    const int shift = -exponent;
    if (shift >= 64)
        return 0; // under half a thousandth
    uint64_t thousandths = scaled >> shift;
    const uint64_t rest = scaled & ((uint64_t(1) << shift) - 1);
    const uint64_t half = uint64_t(1) << (shift - 1);
    if (rest > half || (rest == half && (thousandths & 1)))
        ++thousandths;
    return thousandths;
}

// Fixed notation with three decimals, as printf's "%.3f" in the C locale
// writes it: the exact binary value rounded to the nearest thousandth, an
// exact tie to the even one, "-" for every negative value (also one that
// rounds to 0, and -0). std::to_chars writes the same bytes but spends about
// 120 ns on a value, which alone caps a recording of 2,048-point profiles
// near 2,000 per second on one core; the usual magnitudes are rounded here
// in integers instead, at a fraction of that.
char* appendFixed3(char* out, char* end, double value)
{
    if (!(std::fabs(value) < kExactLimit))   // large, infinite or not a number
        return std::to_chars(out, end, value, std::chars_format::fixed, 3).ptr;
    const uint64_t thousandths = exactThousandths(value);
    if (std::signbit(value))
        *out++ = '-';
    out = std::to_chars(out, end, thousandths / 1000).ptr;
    const unsigned fraction = unsigned(thousandths % 1000);
    out[0] = '.';
    out[1] = char('0' + fraction / 100);
    out[2] = char('0' + fraction / 10 % 10);
    out[3] = char('0' + fraction % 10);
    return out + 4;
}

} // namespace

int formatPointLine(char* buffer, double x, int profileNumber, double z)
{
    char* const end = buffer + kMaxPointLineSize;
    char* out = appendFixed3(buffer, end, x);
    *out++ = ';';
    *out++ = ' ';
    out = std::to_chars(out, end, profileNumber).ptr;
    *out++ = ';';
    *out++ = ' ';
    out = appendFixed3(out, end, z);
    *out++ = ';';
    const size_t lineEndSize = sizeof kRecordingLineEnd - 1;
    std::memcpy(out, kRecordingLineEnd, lineEndSize);
    return int(out + lineEndSize - buffer);
}

double recordedValue(double value)
{
    // Below 2^50 thousandths the product value * 1000 is within half a unit
    // of its exact value, so rounding it is right except where it lands on a
    // tie exactly; there the product's rounding error, exact by an FMA, tells
    // the side. Values from floats (the sensor's) are exact products anyway.
    constexpr double kQuickLimit = double(uint64_t(1) << 50) / 1000;
    if (std::fabs(value) < kQuickLimit) {
        const double scaled = value * 1000;
        double rounded = std::nearbyint(scaled);
        if (std::fabs(rounded - scaled) == 0.5) {
            const double error = std::fma(value, 1000, -scaled);
            if (error != 0)
                rounded = error > 0 ? std::ceil(scaled) : std::floor(scaled);
        }
        return std::copysign(rounded / 1000, value);
    }
    // From 2^43 on doubles lie more than a thousandth apart: the value is the
    // only one near its text.
    constexpr double kCoarseLimit = double(uint64_t(1) << 43);
    if (!(std::fabs(value) < kCoarseLimit))
        return value;
    return std::copysign(double(exactThousandths(value)) / 1000, value);
}
