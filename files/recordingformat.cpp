#include "recordingformat.h"

#include "filestamp.h"

#include <charconv>
#include <cstring>

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Trims blanks and a leading "+"; from_chars takes neither.
void trimNumber(const char*& begin, const char*& end)
{
    while (begin < end && isBlank(*begin))
        ++begin;
    while (end > begin && isBlank(end[-1]))
        --end;
    if (begin < end && *begin == '+')
        ++begin;
}

template <typename T>
T toNumber(const char* begin, const char* end)
{
    trimNumber(begin, end);
    T value{};
    const auto result = std::from_chars(begin, end, value);
    if (result.ec != std::errc() || result.ptr != end)
        return T{};
    return value;
}

} // namespace

QString recordingFileName(const QString& dataDir, int dataMode, const QDateTime& start)
{
    const QString prefix = dataMode == 2 ? QStringLiteral("/profile_pixel_") : QStringLiteral("/profile_mm_");
    return dataDir + prefix + fileTimeStamp(start) + QStringLiteral(".txt");
}

bool parsePointLine(const char* data, int size, PointLine* point)
{
    const char* pieceBegin[3];
    const char* pieceEnd[3];
    int pieces = 0;
    const char* end = data + size;
    while (end > data && (end[-1] == '\n' || end[-1] == '\r'))
        --end;
    const char* begin = data;
    while (pieces < 3 && begin < end) {
        const char* separator = static_cast<const char*>(std::memchr(begin, ';', size_t(end - begin)));
        const char* stop = separator ? separator : end;
        if (stop > begin) {
            pieceBegin[pieces] = begin;
            pieceEnd[pieces] = stop;
            ++pieces;
        }
        if (!separator)
            break;
        begin = separator + 1;
    }
    if (pieces < 3)
        return false;
    point->x = toNumber<double>(pieceBegin[0], pieceEnd[0]);
    point->profile = toNumber<int>(pieceBegin[1], pieceEnd[1]);
    point->z = toNumber<double>(pieceBegin[2], pieceEnd[2]);
    return true;
}
