#include "recordingformat.h"

#include "filestamp.h"
#include "framelayout.h"
#include "pointlinereader.h"

#include <string>

QString recordingFileName(const QString& dataDir, int dataMode, const QDateTime& start)
{
    const QString prefix = dataMode == DataMode::PixelProfile ? QStringLiteral("/profile_pixel_") : QStringLiteral("/profile_mm_");
    return dataDir + prefix + fileTimeStamp(start) + QStringLiteral(".txt");
}

bool parsePointLine(const char* data, int size, PointLine* point, PointRule rule)
{
    // The quick path needs a line end and readable bytes behind the data.
    std::string line(data, size_t(size));
    line.append(1, '\n').append(pointlinereader::kPadding, '\0');
    const char* lineEnd;
    if (pointlinereader::parseRecordedLine(line.data(), *point, lineEnd) && lineEnd == line.data() + size)
        return true;
    return pointlinereader::parseAnyLine(data, data + size, rule, *point);
}
