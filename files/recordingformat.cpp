/*
 * Holds file-level helpers for recordings: building a recording's name from the data mode, start
 * time and format; reserving a name no file has yet by adding _2, _3 and so on; telling the format
 * from the ending; and parsing one point line. The parser tries the quick recorded-line reader on
 * a padded copy first and falls back to the general one.
 */
#include "recordingformat.h"

#include "filestamp.h"
#include "framelayout.h"
#include "pointlinereader.h"

#include <QFile>
#include <QFileInfo>

#include <string>

QString recordingFileName(const QString& dataDir, int dataMode, const QDateTime& start, RecordingFormat format)
{
    // Any mode other than pixel profiles gets the millimetre prefix.
    const QString prefix = dataMode == DataMode::PixelProfile ? QStringLiteral("/profile_pixel_") : QStringLiteral("/profile_mm_");
    const QString ending = format == RecordingFormat::Hdf5 ? QStringLiteral(".h5") : QStringLiteral(".txt");
    return dataDir + prefix + fileTimeStamp(start) + ending;
}

QString reserveRecordingFile(const QString& name)
{
    const QString suffix = QFileInfo(name).suffix();
    // "dir/run.txt" gives the stem "dir/run" and the ending ".txt", so the names tried are
    // run.txt, run_2.txt, run_3.txt; a name without an ending just gets _2, _3.
    const QString stem = suffix.isEmpty() ? name : name.left(name.size() - suffix.size() - 1);
    const QString ending = suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
    for (int k = 1;; ++k) {
        const QString candidate = k == 1 ? name : QStringLiteral("%1_%2%3").arg(stem).arg(k).arg(ending);
        QFile file(candidate);
        // NewOnly fails on an existing file, so the loop goes on only while the name is taken. A
        // successful open leaves the new empty file on disk, holding the name.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || !file.exists())
            return candidate; // made, or failing for a reason the writer will tell
    }
}

bool recordingFormatFor(const QString& path, RecordingFormat* format)
{
    RecordingFormat found;
    if (path.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive))
        found = RecordingFormat::Text;
    else if (path.endsWith(QLatin1String(".h5"), Qt::CaseInsensitive)
             || path.endsWith(QLatin1String(".hdf5"), Qt::CaseInsensitive))
        found = RecordingFormat::Hdf5;
    else
        return false;
    // A null format lets a caller only test whether the ending is known.
    if (format)
        *format = found;
    return true;
}

bool parsePointLine(const char* data, int size, PointLine* point, PointRule rule)
{
    // The quick path needs a line end and readable bytes behind the data.
    std::string line(data, size_t(size));
    line.append(1, '\n').append(pointlinereader::kPadding, '\0');
    const char* lineEnd;
    // The quick result is accepted only if it stopped at the added newline, that is, if it read
    // exactly the original size bytes. Otherwise the general parser reads the original bytes under
    // rule.
    if (pointlinereader::parseRecordedLine(line.data(), *point, lineEnd) && lineEnd == line.data() + size)
        return true;
    return pointlinereader::parseAnyLine(data, data + size, rule, *point);
}
