#pragma once

// The one reader of a recording's lines, inline for the scanner's loop. Not a
// public header: callers use parsePointLine (recordingformat.h) or the
// scanner (recordingscanner.h).

#include "recordingformat.h"

#include <QtGlobal>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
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

// Where a number of a line in the recorder's shape stands: its digits'
// beginning, how many of them stand before and after its point, its sign.
struct PieceShape {
    int digitsBegin = 0;
    int integerDigits = 0;
    int fractionDigits = 0;
    bool negative = false;
};

// The shape of a line in the recorder's shape: its sign, point, separator,
// blank and line end bytes where they stand, digits in every other place.
// The lines of a profile mostly have the shape of the line before, and such
// a line is read without looking for them again (sameShapeLine).
struct LineShape {
#ifdef __SSE2__
    __m128i low = _mm_setzero_si128(); // the bytes that are no digits; 0 in the digits' places
    __m128i high = _mm_setzero_si128();
#endif
    quint32 digitPlaces = 0;
    quint32 line = 0; // the line's bytes and its end; 0 while there is no shape
    int length = 0;
    PieceShape pieces[3];
};

#ifdef __SSE2__
// The bytes of p[0, 32) that equal c, as bits.
Q_ALWAYS_INLINE quint32 bytesEqual(__m128i low, __m128i high, char c)
{
    const __m128i wanted = _mm_set1_epi8(c);
    return quint32(_mm_movemask_epi8(_mm_cmpeq_epi8(low, wanted)))
           | quint32(_mm_movemask_epi8(_mm_cmpeq_epi8(high, wanted))) << 16;
}

// The bytes of p[0, 32) that are digits, as bits: above '/' and below ':'
// (bytes from 0x80 compare as negative).
Q_ALWAYS_INLINE quint32 digitBytes(__m128i low, __m128i high)
{
    const __m128i belowZero = _mm_set1_epi8('0' - 1);
    const __m128i aboveNine = _mm_set1_epi8('9' + 1);
    return quint32(_mm_movemask_epi8(_mm_and_si128(_mm_cmpgt_epi8(low, belowZero), _mm_cmplt_epi8(low, aboveNine))))
           | quint32(_mm_movemask_epi8(_mm_and_si128(_mm_cmpgt_epi8(high, belowZero), _mm_cmplt_epi8(high, aboveNine))))
                 << 16;
}

// Where the piece [begin, end) of a line in recorderLine's shape has its
// number; false when it has no digit before or after its point, or more
// than seven.
Q_ALWAYS_INLINE bool pieceShape(int begin, int end, quint32 minus, quint32 dots, PieceShape& piece)
{
    piece.negative = (minus >> begin) & 1;
    piece.digitsBegin = begin + int(piece.negative);
    const quint32 dot = dots & ((quint32(1) << end) - 1) & ~((quint32(1) << begin) - 1);
    const int point = dot ? __builtin_ctz(dot) : end;
    piece.integerDigits = point - piece.digitsBegin;
    piece.fractionDigits = dot ? end - point - 1 : 0;
    return !(dot & (dot - 1)) && piece.integerDigits >= 1 && piece.integerDigits <= 7
           && (!dot || piece.fractionDigits >= 1) && piece.fractionDigits <= 7;
}

// A piece's digits read as one integer, with its sign: its value is that
// over 10^fractionDigits.
Q_ALWAYS_INLINE double pieceMantissa(const char* p, const PieceShape& piece)
{
    quint64 bytes;
    std::memcpy(&bytes, p + piece.digitsBegin, sizeof bytes);
    const int digits = piece.integerDigits + piece.fractionDigits;
    quint64 value;
    if (digits <= 7) {
        // All in the eight bytes read (the recorder's numbers are): the
        // point taken out, the digits behind it moved down one, and read at
        // once. Without a point only digits below the one taken out count.
        const quint64 below = (quint64(1) << (8 * piece.integerDigits)) - 1;
        value = digitsValue((bytes & below) | ((bytes >> 8) & ~below), digits);
    } else {
        // Below 10^14: the integer, and so its double, is exact.
        value = digitsValue(bytes, piece.integerDigits) * kIntegerPowersOfTen[piece.fractionDigits];
        std::memcpy(&bytes, p + piece.digitsBegin + piece.integerDigits + 1, sizeof bytes);
        value += digitsValue(bytes, piece.fractionDigits);
    }
    // The sign on the double, so that "-0.000" stays -0.
    return piece.negative ? -double(value) : double(value);
}

// The numbers of a line whose pieces stand where pieces say.
Q_ALWAYS_INLINE void shapedValues(const char* p, const PieceShape* pieces, PointLine& point)
{
    const double x = pieceMantissa(p, pieces[0]);
    const double number = pieceMantissa(p, pieces[1]);
    const double z = pieceMantissa(p, pieces[2]);
    // Each an exact integer over an exact power of ten: the quotient is the
    // correctly rounded value of the text. x and z in one instruction.
    double xz[2];
    _mm_storeu_pd(xz, _mm_div_pd(_mm_set_pd(z, x), _mm_set_pd(kPowersOfTen[pieces[2].fractionDigits],
                                                                 kPowersOfTen[pieces[0].fractionDigits])));
    point.x = xz[0];
    point.z = xz[1];
    point.profile = pieces[1].fractionDigits ? number / kPowersOfTen[pieces[1].fractionDigits] : number;
}
#endif

// A line of the shape given (recorderLine's last): its numbers, and true;
// false for any other line, and while there is no shape. On success lineEnd
// points at the '\n'.
Q_ALWAYS_INLINE bool sameShapeLine(const char* p, const LineShape& shape, PointLine& point, const char*& lineEnd)
{
#ifdef __SSE2__
    if (shape.line == 0)
        return false;
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const quint32 same = quint32(_mm_movemask_epi8(_mm_cmpeq_epi8(low, shape.low)))
                         | quint32(_mm_movemask_epi8(_mm_cmpeq_epi8(high, shape.high))) << 16;
    // Digits in the digits' places, every other byte of the line as it was.
    if ((((digitBytes(low, high) & shape.digitPlaces) | (same & ~shape.digitPlaces)) & shape.line) != shape.line)
        return false;
    shapedValues(p, shape.pieces, point);
    lineEnd = p + shape.length;
    return true;
#else
    Q_UNUSED(p);
    Q_UNUSED(shape);
    Q_UNUSED(point);
    Q_UNUSED(lineEnd);
    return false;
#endif
}

// The recorder's line exactly, "x; n; z;" and the line end, each number
// plain, the whole line under 32 bytes: the line's shape is taken from a
// single look at its bytes, so its three numbers are read independently
// rather than each from where the one before ended. Any other line is left
// to the general way (false). The numbers are the ones the general way
// reads. On success lineEnd points at the '\n', and shape, if given, holds
// the line's shape.
Q_ALWAYS_INLINE bool recorderLine(const char* p, PointLine& point, const char*& lineEnd, LineShape* shape = nullptr)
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
    const quint32 digits = digitBytes(low, high) & line;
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
    PieceShape pieces[3];
    if (!pieceShape(0, first, minus, dots, pieces[0]) || !pieceShape(first + 2, second, minus, dots, pieces[1])
        || !pieceShape(second + 2, length - 1, minus, dots, pieces[2]))
        return false;
    shapedValues(p, pieces, point);
    lineEnd = p + length;
    if (shape) {
        const quint32 lineAndEnd = line | quint32(1) << length;
        alignas(16) char others[32] = {};
        for (int i = 0; i <= length; ++i)
            if ((lineAndEnd & ~digits) >> i & 1)
                others[i] = p[i];
        shape->low = _mm_load_si128(reinterpret_cast<const __m128i*>(others));
        shape->high = _mm_load_si128(reinterpret_cast<const __m128i*>(others + 16));
        shape->digitPlaces = digits;
        shape->line = lineAndEnd;
        shape->length = length;
        std::copy(pieces, pieces + 3, shape->pieces);
    }
    return true;
#else
    Q_UNUSED(p);
    Q_UNUSED(point);
    Q_UNUSED(lineEnd);
    Q_UNUSED(shape);
    return false;
#endif
}

// The recorder's own line, "x; n; z;" with plain numbers and nothing after
// the last ";" but the line end. Both rules read such a line alike. On
// success lineEnd points at the '\n'.
// With a shape: a line of that shape is read the quick way, and a line in
// the recorder's shape leaves its shape there for the next.
Q_ALWAYS_INLINE bool parseRecordedLine(const char* p, PointLine& point, const char*& lineEnd,
                                       LineShape* shape = nullptr)
{
    if (shape && sameShapeLine(p, *shape, point, lineEnd))
        return true;
    if (recorderLine(p, point, lineEnd, shape))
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
