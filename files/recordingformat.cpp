#include "recordingformat.h"

#include "filestamp.h"
#include "recordingline.h"

#include <charconv>
#include <cstring>
#include <string>

namespace {

char* appendFixed3(char* out, char* end, double value)
{
    return std::to_chars(out, end, value, std::chars_format::fixed, 3).ptr;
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

QString recordingFileName(const QString& dataDir, int dataMode, const QDateTime& start)
{
    const QString prefix = dataMode == 2 ? QStringLiteral("/profile_pixel_") : QStringLiteral("/profile_mm_");
    return dataDir + prefix + fileTimeStamp(start) + QStringLiteral(".txt");
}

bool parsePointLine(const char* data, int size, PointLine* point, PointRule rule)
{
    // The quick path needs a line end and readable bytes behind the data.
    std::string line(data, size_t(size));
    line.append(1, '\n').append(recordingline::kPadding, '\0');
    const char* lineEnd;
    if (recordingline::parseRecordedLine(line.data(), *point, lineEnd) && lineEnd == line.data() + size)
        return true;
    return recordingline::parseAnyLine(data, data + size, rule, *point);
}
