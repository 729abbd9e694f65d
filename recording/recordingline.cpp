#include "recordingline.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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

namespace recordingline {

double recordedTie(double value)
{
    // value * 1000 rounded to a tie exactly: its rounding error, exact by an
    // FMA, tells the side of the exact product.
    const double scaled = value * 1000;
    const double error = std::fma(value, 1000, -scaled);
    const double rounded = error == 0 ? std::nearbyint(scaled) : error > 0 ? std::ceil(scaled) : std::floor(scaled);
    return std::copysign(rounded / 1000, value);
}

double recordedLargeValue(double value)
{
    // From 2^43 on doubles lie more than a thousandth apart: the value is the
    // only one near its text.
    constexpr double kCoarseLimit = double(uint64_t(1) << 43);
    if (!(std::fabs(value) < kCoarseLimit))
        return value;
    return std::copysign(double(exactThousandths(value)) / 1000, value);
}

} // namespace recordingline

void recordedFloats(const double* values, float* out, int n)
{
    int i = 0;
#ifdef __SSE2__
    // Two values at a time, with a product for the division: below 2^22 a
    // decimal of three places lies too far from the middle between two
    // floats (at least 2^-32 of it, where the product errs by 2^-52) for the
    // two to give different floats. A run with a value that needs more
    // (large, not a number, or a tie after rounding a product that was not
    // exact) is done again the long way; a product is exact when the value
    // has at most 43 significant bits, as every float has.
    const __m128d thousand = _mm_set1_pd(1000.0);
    const __m128d rounder = _mm_set1_pd(6755399441055744.0); // 1.5 * 2^52
    const __m128d milli = _mm_set1_pd(0.001);
    const __m128d limit = _mm_set1_pd(double(1 << 22));
    const __m128d half = _mm_set1_pd(0.5);
    const __m128d sign = _mm_set1_pd(-0.0);
    const __m128i lowBits = _mm_set1_epi64x(0x3FF);
    __m128d other = _mm_setzero_pd();
    for (; i + 4 <= n; i += 4) {
        __m128 pairs[2];
        for (int h = 0; h < 2; ++h) {
            const __m128d value = _mm_loadu_pd(values + i + 2 * h);
            const __m128d scaled = _mm_mul_pd(value, thousand);
            const __m128d rounded = _mm_sub_pd(_mm_add_pd(scaled, rounder), rounder);
            // copysign(rounded * 0.001, value)
            const __m128d held = _mm_or_pd(_mm_andnot_pd(sign, _mm_mul_pd(rounded, milli)), _mm_and_pd(sign, value));
            pairs[h] = _mm_cvtpd_ps(held);
            const __m128i low = _mm_and_si128(_mm_castpd_si128(value), lowBits);
            const __m128i exactHalves = _mm_cmpeq_epi32(low, _mm_setzero_si128());
            const __m128d exact = _mm_castsi128_pd(_mm_shuffle_epi32(exactHalves, _MM_SHUFFLE(2, 2, 0, 0)));
            const __m128d tie = _mm_cmpeq_pd(_mm_andnot_pd(sign, _mm_sub_pd(rounded, scaled)), half);
            other = _mm_or_pd(other, _mm_or_pd(_mm_cmpnlt_pd(_mm_andnot_pd(sign, value), limit),
                                               _mm_andnot_pd(exact, tie)));
        }
        _mm_storeu_ps(out + i, _mm_movelh_ps(pairs[0], pairs[1]));
    }
    if (_mm_movemask_pd(other) != 0)
        i = 0;
#endif
    for (; i < n; ++i)
        out[i] = float(recordedValue(values[i]));
}
