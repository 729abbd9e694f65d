#pragma once

// The one reader of a recording's lines, inline for the scanner's loop. Not a
// public header: callers use parsePointLine (recordingformat.h) or the
// scanner (recordingscanner.h).

#include "recordingformat.h"

#include <QtGlobal>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace pointlinereader {

// Bytes that may be read past the end of a line's data: the quick path reads
// digits eight at a time. Buffers handed to parseLine hold a '\n' at the end
// of the data and this many readable bytes behind it.
constexpr size_t kPadding = 16;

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
    // The digits move to the top bytes, zeros in front, then combine pairwise.
    quint64 digits = (bytes - 0x3030303030303030ULL) << (8 * (8 - count));
    digits = digits * 10 + (digits >> 8);
    digits = (((digits & 0x000000FF000000FFULL) * 0x000F424000000064ULL)
              + (((digits >> 16) & 0x000000FF000000FFULL) * 0x0000271000000001ULL))
             >> 32;
    value = digits;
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

// The recorder's own line, "x; n; z;" with plain numbers and nothing after
// the last ";" but the line end. Both rules read such a line alike. On
// success lineEnd points at the '\n'.
Q_ALWAYS_INLINE bool parseRecordedLine(const char* p, PointLine& point, const char*& lineEnd)
{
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
