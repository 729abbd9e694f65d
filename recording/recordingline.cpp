#include "recordingline.h"

#include <charconv>
#include <cstring>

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
