#include "surfacerecording.h"

#include <QFile>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace QtDataVisualization;

// Lines are parsed in place in a read buffer. Every line handed to the parsers
// ends in a "\n" (a last line without one gets it written behind it), and at
// least kPadding readable bytes follow the data, so the loops stop at the line
// end without bounds checks and digits can be read eight at a time.

namespace {

const size_t kPadding = 16;

// Exact powers of ten: a mantissa below 2^53 divided by one of them is the
// correctly rounded value, the same a full conversion gives.
const double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7};
const quint64 kIntegerPowersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};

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

// A plain number, "-123.456", read from p on; false for anything else (a sign
// "+", an exponent, eight digits or more on a side), which goes the slow way.
Q_ALWAYS_INLINE bool plainNumber(const char*& p, float& value)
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
    value = float(negative ? -result : result);
    p = q;
    return true;
}

// A piece between separators; *end is the ";" or "\n" behind it.
bool parseNumber(const char* begin, const char* end, float& value)
{
    const char* p = skipBlanks(begin);
    if (plainNumber(p, value) && skipBlanks(p) == end)
        return true;
    bool ok = false;
    value = QString::fromLatin1(begin, int(end - begin)).toFloat(&ok);
    return ok && std::isfinite(value);
}

// The recorder's own lines, "x; n; z;" with plain numbers, in one scan that
// also finds the line end; false for anything else.
Q_ALWAYS_INLINE bool parseRecordedLine(const char* p, float* values, const char*& lineEnd)
{
    for (int field = 0; field < 3; ++field) {
        p = skipBlanks(p);
        if (!plainNumber(p, values[field]))
            return false;
        p = skipBlanks(p);
        if (*p != ';')
            return false;
        ++p;
    }
    for (; *p != '\n'; ++p)
        if (*p == ';')
            return false;
    lineEnd = p;
    return true;
}

// Any line: split at ";", empty pieces dropped, the first three converted.
bool parseAnyLine(const char* begin, const char* end, float* values)
{
    const char* separators[3];
    int count = 0;
    for (const char* p = begin; p != end; ++p) {
        if (*p == ';') {
            if (count == 3)
                return false;
            separators[count++] = p;
        }
    }
    if (count != 3)
        return false;
    const char* pieceStart[4] = {begin, separators[0] + 1, separators[1] + 1, separators[2] + 1};
    const char* pieceEnd[4] = {separators[0], separators[1], separators[2], end};
    int taken = 0;
    for (int i = 0; i < 4 && taken < 3; ++i) {
        if (pieceStart[i] == pieceEnd[i])
            continue; // empty pieces are dropped
        if (!parseNumber(pieceStart[i], pieceEnd[i], values[taken]))
            return false;
        ++taken;
    }
    return taken == 3;
}

enum class ScanEnd { EndOfFile, Stopped, Cancelled };

// Hands the (x, n, z) of every point line to onPoint, which returns false to
// stop; other lines are passed over. Reports progress after every block.
template <typename OnPoint>
ScanEnd scanPoints(QFile& file, qint64 base, qint64 total, const SurfaceLoadProgress& progress, OnPoint onPoint)
{
    size_t capacity = size_t(1) << 20;
    std::vector<char> buffer(capacity + kPadding);
    size_t held = 0; // an unfinished line from the block before
    for (;;) {
        if (held == capacity) {
            capacity *= 2;
            buffer.resize(capacity + kPadding);
        }
        const qint64 got = file.read(buffer.data() + held, qint64(capacity - held));
        const bool atEnd = got <= 0;
        const char* p = buffer.data();
        const char* dataEnd = p + held + (atEnd ? 0 : size_t(got));
        buffer[size_t(dataEnd - p)] = '\n';
        while (p < dataEnd) {
            float values[3];
            const char* lineEnd;
            bool isPoint = parseRecordedLine(p, values, lineEnd);
            if (!isPoint) {
                lineEnd = static_cast<const char*>(std::memchr(p, '\n', size_t(dataEnd - p) + 1));
                isPoint = (lineEnd != dataEnd || atEnd) && parseAnyLine(p, lineEnd, values);
            }
            if (lineEnd == dataEnd && !atEnd)
                break; // the rest comes with the next block
            if (isPoint && !onPoint(values[0], values[1], values[2]))
                return ScanEnd::Stopped;
            p = lineEnd + 1;
        }
        if (atEnd)
            return ScanEnd::EndOfFile;
        held = size_t(dataEnd - p);
        std::memmove(buffer.data(), p, held);
        if (progress && !progress(base + file.pos() - qint64(held), total))
            return ScanEnd::Cancelled;
    }
}

} // namespace

bool parsePointLine(const char* begin, const char* end, float& x, float& profile, float& z)
{
    std::string line(begin, end);
    line.append(1, '\n').append(kPadding, '\0');
    float values[3];
    const char* lineEnd;
    if (!parseRecordedLine(line.data(), values, lineEnd) || lineEnd != line.data() + (end - begin)) {
        if (!parseAnyLine(line.data(), line.data() + (end - begin), values))
            return false;
    }
    x = values[0];
    profile = values[1];
    z = values[2];
    return true;
}

void SurfaceArrayDeleter::operator()(QSurfaceDataArray* array) const
{
    if (!array)
        return;
    qDeleteAll(*array);
    delete array;
}

SurfaceLoadResult readSurfaceRecording(const QString& path, SurfaceData& data, const SurfaceLoadProgress& progress)
{
    SurfaceLoadResult result;
    result.path = path;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.status = SurfaceLoadStatus::OpenFailed;
        result.error = file.errorString();
        return result;
    }
    const qint64 total = 2 * file.size();
    SurfaceData read;

    // Pass 1: a profile ends where a line's number rises above the previous
    // profile's; that line starts the next one and does not widen the ranges.
    bool first = true;
    float previous = 0;
    int current = 0;
    ScanEnd end = scanPoints(file, 0, total, progress, [&](float x, float n, float z) {
        const float height = -z;
        if (first) {
            first = false;
            previous = n;
            read.xMinimum = read.xMaximum = x;
            read.rowMinimum = read.rowMaximum = n;
            read.heightMinimum = read.heightMaximum = height;
        }
        if (previous >= n) {
            ++current;
            read.xMinimum = qMin(read.xMinimum, x);
            read.xMaximum = qMax(read.xMaximum, x);
            read.rowMinimum = qMin(read.rowMinimum, n);
            read.rowMaximum = qMax(read.rowMaximum, n);
            read.heightMinimum = qMin(read.heightMinimum, height);
            read.heightMaximum = qMax(read.heightMaximum, height);
        } else {
            read.pointCounts.append(current);
            previous = n;
            current = 1;
        }
        return true;
    });
    if (end == ScanEnd::Cancelled) {
        result.status = SurfaceLoadStatus::Cancelled;
        return result;
    }
    read.pointCounts.append(current);

    // The last profile is left out: it may still have been growing when the
    // recording stopped.
    read.rowCount = read.pointCounts.size() - 1;
    for (int r = 0; r < read.rowCount; ++r)
        read.rowLength = qMax(read.rowLength, read.pointCounts.at(r));
    read.columnCount = read.rowCount > 0 ? read.pointCounts.at(read.rowCount - 1) : 0;

    read.rows.reset(new QSurfaceDataArray);
    read.rows->reserve(read.rowCount);
    for (int r = 0; r < read.rowCount; ++r)
        read.rows->append(new QSurfaceDataRow(read.rowLength));

    // Pass 2: row r takes the next pointCounts[r] point lines, so rows match
    // the counts even with text lines between the profiles.
    if (read.rowCount > 0) {
        file.seek(0);
        int r = 0;
        int j = 0;
        QSurfaceDataItem* row = read.rows->at(0)->data();
        end = scanPoints(file, file.size(), total, progress, [&](float x, float n, float z) {
            row[j++].setPosition(QVector3D(x, -z, n));
            if (j < read.pointCounts.at(r))
                return true;
            for (; j < read.rowLength; ++j)
                row[j].setPosition(row[j - 1].position());
            if (++r == read.rowCount)
                return false;
            row = read.rows->at(r)->data();
            j = 0;
            return true;
        });
        if (end == ScanEnd::Cancelled) {
            result.status = SurfaceLoadStatus::Cancelled;
            return result;
        }
    }
    data = std::move(read);
    return result;
}
