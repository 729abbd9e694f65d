#pragma once

// The one reader of a recording's lines, inline for the scanner's loop. Not a
// public header: callers use parsePointLine (recordingformat.h) or the
// scanner (recordingscanner.h).

#include "recordingformat.h"

#include <QtGlobal>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace pointlinereader {

// Bytes that may be read past the end of a line's data: the quick paths read
// a line 32 bytes and digits eight at a time. Buffers handed to the readers
// hold a '\n' at the end of the data and this many readable bytes behind it.
constexpr size_t kPadding = 64;

// Exact powers of ten: a mantissa below 2^53 divided by one of them is the
// correctly rounded value, the same a full conversion gives.
constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7};
constexpr quint64 kIntegerPowersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};

Q_ALWAYS_INLINE bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

Q_ALWAYS_INLINE const char* skipBlanks(const char* p)
{
    while (isBlank(*p))
        ++p;
    return p;
}

// The value of the count digits (1 to 7) in the eight bytes read at a
// number, branch-free.
Q_ALWAYS_INLINE quint64 digitsValue(quint64 bytes, int count)
{
    // The digits move to the top bytes, zeros in front, then combine pairwise.
    quint64 digits = (bytes - 0x3030303030303030ULL) << (8 * (8 - count));
    digits = digits * 10 + (digits >> 8);
    digits = (((digits & 0x000000FF000000FFULL) * 0x000F424000000064ULL)
              + (((digits >> 16) & 0x000000FF000000FFULL) * 0x0000271000000001ULL))
             >> 32;
    return digits;
}

// The number of digits at p, up to 7, and their value; 0 for none, 8 for
// eight or more (left to the slow way). Reads eight bytes, branch-free.
Q_ALWAYS_INLINE int leadingDigits(const char* p, quint64& value)
{
    quint64 bytes;
    std::memcpy(&bytes, p, sizeof bytes);
    // A byte gets its top bit set below '0' (by the subtraction) or above '9'
    // (by the addition); carries and borrows only start at such a byte.
    const quint64 nonDigits =
        ((bytes + 0x4646464646464646ULL) | (bytes - 0x3030303030303030ULL)) & 0x8080808080808080ULL;
    if (nonDigits == 0)
        return 8;
    const int count = __builtin_ctzll(nonDigits) / 8;
    if (count == 0)
        return 0;
    value = digitsValue(bytes, count);
    return count;
}

// A plain number as the recorder writes it, "-123.456", read from p on;
// false for anything else (a sign "+", an exponent, eight digits or more on
// a side), which goes the slow way.
Q_ALWAYS_INLINE bool plainNumber(const char*& p, double& value)
{
    const char* q = p;
    const bool negative = *q == '-';
    q += negative;
    quint64 integer;
    const int integerDigits = leadingDigits(q, integer);
    if (integerDigits == 0 || integerDigits == 8)
        return false;
    q += integerDigits;
    double result = double(integer);
    if (*q == '.') {
        quint64 fraction;
        const int fractionDigits = leadingDigits(q + 1, fraction);
        if (fractionDigits == 0 || fractionDigits == 8)
            return false;
        q += 1 + fractionDigits;
        result = double(integer * kIntegerPowersOfTen[fractionDigits] + fraction) / kPowersOfTen[fractionDigits];
    }
    value = negative ? -result : result;
    p = q;
    return true;
}

#ifdef __SSE2__
// The bytes of p[0, 32) that equal c, as bits.
Q_ALWAYS_INLINE quint32 bytesEqual(__m128i low, __m128i high, char c)
{
    const __m128i wanted = _mm_set1_epi8(c);
    return quint32(_mm_movemask_epi8(_mm_cmpeq_epi8(low, wanted)))
           | quint32(_mm_movemask_epi8(_mm_cmpeq_epi8(high, wanted))) << 16;
}

// The piece [begin, end) of a line in recorderLine's shape as a plain
// number: its digits read as one integer, with its sign, and the count of
// them after the point (the value is mantissa / 10^decimals); false when it
// has no digit before or after its point, or more than seven.
Q_ALWAYS_INLINE bool pieceNumber(const char* p, int begin, int end, quint32 minus, quint32 dots, double& mantissa,
                                 int& decimals)
{
    const int negative = int(minus >> begin) & 1;
    const int digitsBegin = begin + negative;
    const quint32 dot = dots & ((quint32(1) << end) - 1) & ~((quint32(1) << begin) - 1);
    const int point = dot ? __builtin_ctz(dot) : end;
    const int integerDigits = point - digitsBegin;
    const int fractionDigits = dot ? end - point - 1 : 0;
    if ((dot & (dot - 1)) || integerDigits < 1 || integerDigits > 7 || (dot && fractionDigits < 1)
        || fractionDigits > 7)
        return false;
    quint64 bytes;
    std::memcpy(&bytes, p + digitsBegin, sizeof bytes);
    quint64 value;
    if (integerDigits + fractionDigits <= 7) {
        // All in the eight bytes read (the recorder's numbers are): the
        // point taken out, the digits behind it moved down one, and read at
        // once. Without a point only digits below the one taken out count.
        const quint64 below = (quint64(1) << (8 * integerDigits)) - 1;
        value = digitsValue((bytes & below) | ((bytes >> 8) & ~below), integerDigits + fractionDigits);
    } else {
        // Below 10^14: the integer, and so its double, is exact.
        value = digitsValue(bytes, integerDigits) * kIntegerPowersOfTen[fractionDigits];
        std::memcpy(&bytes, p + point + 1, sizeof bytes);
        value += digitsValue(bytes, fractionDigits);
    }
    // The sign on the double, so that "-0.000" stays -0.
    mantissa = negative ? -double(value) : double(value);
    decimals = fractionDigits;
    return true;
}
#endif

// The recorder's line exactly, "x; n; z;" and the line end, each number
// plain, the whole line under 32 bytes: the line's shape is taken from a
// single look at its bytes, so its three numbers are read independently
// rather than each from where the one before ended. Any other line is left
// to the general way (false). The numbers are the ones the general way
// reads. On success lineEnd points at the '\n'.
Q_ALWAYS_INLINE bool recorderLine(const char* p, PointLine& point, const char*& lineEnd)
{
#ifdef __SSE2__
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const quint32 lineEnds = bytesEqual(low, high, '\n');
    if (lineEnds == 0)
        return false;
    const int length = __builtin_ctz(lineEnds);
    const quint32 line = (quint32(1) << length) - 1;
    const quint32 separators = bytesEqual(low, high, ';') & line;
    const quint32 blanks = bytesEqual(low, high, ' ') & line;
    const quint32 minus = bytesEqual(low, high, '-') & line;
    const quint32 dots = bytesEqual(low, high, '.') & line;
    // Digits: above '/' and below ':' (bytes from 0x80 compare as negative).
    const __m128i belowZero = _mm_set1_epi8('0' - 1);
    const __m128i aboveNine = _mm_set1_epi8('9' + 1);
    const quint32 digits =
        (quint32(_mm_movemask_epi8(_mm_and_si128(_mm_cmpgt_epi8(low, belowZero), _mm_cmplt_epi8(low, aboveNine))))
         | quint32(_mm_movemask_epi8(_mm_and_si128(_mm_cmpgt_epi8(high, belowZero), _mm_cmplt_epi8(high, aboveNine))))
               << 16)
        & line;
    // Exactly three separators, the last one ending the line (no popcount:
    // the baseline instruction set has none, and its library call costs).
    const quint32 afterFirst = separators & (separators - 1);
    const quint32 afterSecond = afterFirst & (afterFirst - 1);
    if (length < 6 || afterSecond != quint32(1) << (length - 1))
        return false;
    const int first = __builtin_ctz(separators);
    const int second = __builtin_ctz(afterFirst);
    const quint32 starts = 1u | quint32(1) << (first + 2) | quint32(1) << (second + 2);
    if (blanks != (quint32(1) << (first + 1) | quint32(1) << (second + 1)) || (minus & ~starts)
        || (digits | separators | blanks | minus | dots) != line)
        return false;
    double x, number, z;
    int xDecimals, numberDecimals, zDecimals;
    if (!pieceNumber(p, 0, first, minus, dots, x, xDecimals)
        || !pieceNumber(p, first + 2, second, minus, dots, number, numberDecimals)
        || !pieceNumber(p, second + 2, length - 1, minus, dots, z, zDecimals))
        return false;
    // x and z divided in one instruction, each quotient correctly rounded
    // (an exact integer over an exact power of ten): the value of its text.
    double xz[2];
    _mm_storeu_pd(xz, _mm_div_pd(_mm_set_pd(z, x), _mm_set_pd(kPowersOfTen[zDecimals], kPowersOfTen[xDecimals])));
    point = {xz[0], numberDecimals ? number / kPowersOfTen[numberDecimals] : number, xz[1]};
    lineEnd = p + length;
    return true;
#else
    Q_UNUSED(p);
    Q_UNUSED(point);
    Q_UNUSED(lineEnd);
    return false;
#endif
}

// The recorder's own line, "x; n; z;" with plain numbers and nothing after
// the last ";" but the line end. Both rules read such a line alike. On
// success lineEnd points at the '\n'.
Q_ALWAYS_INLINE bool parseRecordedLine(const char* p, PointLine& point, const char*& lineEnd)
{
    if (recorderLine(p, point, lineEnd))
        return true;
    double values[3];
    for (double& value : values) {
        p = skipBlanks(p);
        if (!plainNumber(p, value))
            return false;
        p = skipBlanks(p);
        if (*p != ';')
            return false;
        ++p;
    }
    if (*p == '\r')
        ++p;
    if (*p != '\n')
        return false;
    lineEnd = p;
    point = {values[0], values[1], values[2]};
    return true;
}

// The lenient rule's reading of the recorder's own line when only the
// profile number is wanted (an index pass): the first and third pieces are
// passed over, x and z left 0. False for any other shape, which goes the
// slow way. On success lineEnd points at the '\n'.
Q_ALWAYS_INLINE bool parseRecordedNumber(const char* p, PointLine& point, const char*& lineEnd)
{
    const char* q = p;
    while (*q != ';' && *q != '\n')
        ++q;
    if (*q != ';' || q == p)
        return false;
    q = skipBlanks(q + 1);
    double number;
    if (!plainNumber(q, number))
        return false;
    q = skipBlanks(q);
    if (*q != ';')
        return false;
    const char* third = ++q;
    while (*q != ';' && *q != '\n')
        ++q;
    if (q == third)
        return false;
    while (*q != '\n')
        ++q;
    lineEnd = q;
    point = {0, number, 0};
    return true;
}

Q_ALWAYS_INLINE bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Blanks trimmed and a leading "+" dropped (from_chars takes neither); true
// when the whole piece is one number.
inline bool fullNumber(const char* begin, const char* end, double& value)
{
    while (begin < end && isSpace(*begin))
        ++begin;
    while (end > begin && isSpace(end[-1]))
        --end;
    if (begin < end && *begin == '+')
        ++begin;
    const auto result = std::from_chars(begin, end, value);
    return result.ec == std::errc() && result.ptr == end && begin < end;
}

// The toolkit's float conversion refuses what a float cannot hold; the 3D
// view's strict reading does too.
inline bool fitsFloat(double value)
{
    if (!std::isfinite(value) || std::fabs(value) > double(std::numeric_limits<float>::max()))
        return false;
    return value == 0 || float(value) != 0;
}

// Any line (its line end, if any, is part of [begin, end)): split at ";".
inline bool parseAnyLine(const char* begin, const char* end, PointRule rule, PointLine& point)
{
    while (end > begin && (end[-1] == '\n' || end[-1] == '\r'))
        --end;
    // Up to four pieces: strict lines have exactly three ";", and the piece
    // after the third one counts when one before is empty.
    const char* pieceBegin[4];
    const char* pieceEnd[4];
    int pieces = 0;
    int separators = 0;
    const char* p = begin;
    for (;;) {
        const char* separator = static_cast<const char*>(std::memchr(p, ';', size_t(end - p)));
        const char* stop = separator ? separator : end;
        if (stop > p && pieces < 4) {
            pieceBegin[pieces] = p;
            pieceEnd[pieces] = stop;
            ++pieces;
        }
        if (!separator)
            break;
        ++separators;
        if (rule == PointRule::Strict ? separators > 3 : pieces == 3)
            break;
        p = separator + 1;
    }
    if (pieces < 3 || (rule == PointRule::Strict && separators != 3))
        return false;
    double values[3];
    for (int i = 0; i < 3; ++i) {
        const bool number = fullNumber(pieceBegin[i], pieceEnd[i], values[i]);
        if (rule == PointRule::Strict && !(number && fitsFloat(values[i])))
            return false;
        if (!number)
            values[i] = 0;
    }
    point = {values[0], values[1], values[2]};
    return true;
}

} // namespace pointlinereader
