/*
 * Checks the local side of a recording run before any sensor is contacted. checkRecordTarget loads
 * the settings and product files into throwaway default sets only to prove they load, then judges
 * the output path: an empty path passes, a folder is refused, a new file needs an existing
 * writable folder, and an existing file needs --append. An existing file goes to
 * checkExistingRecording, which reads only the file's tail to find its last profile number and
 * what kind of data it ends with. The result is that number plus one, so the run continues the
 * file's numbering, or a refusal with an exit status and a one-line message.
 */
#include "recordtarget.h"

#include "framelayout.h"
#include "parameterfile.h"
#include "productparameterset.h"
#include "recordingfile.h"
#include "recordingformat.h"
#include "recordingunit.h"
#include "sensorparameterset.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <limits>
#include <vector>

namespace {

// A product result's text line is at most kProductTextMax bytes, so the last
// point line of a recording lies well within this much of its end.
constexpr qint64 kTailBytes = qint64(64) << 10;

// What a recording holds; Product is recognised only by text following the last point line, not by
// the unit.
enum class RecordedKind { Pixel, Millimetre, Product };

QString kindName(RecordedKind kind)
{
    switch (kind) {
    case RecordedKind::Pixel:
        return QStringLiteral("pixel profiles");
    case RecordedKind::Millimetre:
        return QStringLiteral("millimetre profiles");
    case RecordedKind::Product:
        return QStringLiteral("product results");
    }
    return QString();
}

// Every data mode other than PixelProfile and ProductResult counts as millimetre.
RecordedKind kindOfMode(int dataMode)
{
    if (dataMode == DataMode::PixelProfile)
        return RecordedKind::Pixel;
    return dataMode == DataMode::ProductResult ? RecordedKind::Product : RecordedKind::Millimetre;
}

// The word shown after --mode in the mismatch message.
QString modeName(int dataMode)
{
    if (dataMode == DataMode::PixelProfile)
        return QStringLiteral("pixel");
    return dataMode == DataMode::ProductResult ? QStringLiteral("product") : QStringLiteral("mm");
}

// A refusal carries only status and message; firstProfileNumber stays 0.
RecordTarget refused(int exitStatus, const QString& message)
{
    RecordTarget target;
    target.exitStatus = exitStatus;
    target.message = message;
    return target;
}

// The end of an existing recording: the number of its last profile and
// whether it ends with a product's result text. False when the file holds
// no point line near its end or ends inside a line.
struct RecordingEnd {
    double lastNumber = 0;
    bool endsWithText = false;
};

// Precondition: the file is not empty, because tail.back() needs a byte; checkExistingRecording
// returns earlier for size 0. Reads the last kTailBytes, or the whole file if smaller, looping
// because a read may return fewer bytes; a return of 0 or less fails. Example: for a 100000-byte
// file, from is 100000 - 65536 = 34464 and the tail holds 65536 bytes.
bool readRecordingEnd(const RecordingFile& file, RecordingEnd& end, QString& problem)
{
    const qint64 size = file.size();
    const qint64 from = std::max<qint64>(0, size - kTailBytes);
    std::vector<char> tail(size_t(size - from));
    qint64 done = 0;
    while (done < qint64(tail.size())) {
        const qint64 got = file.read(from + done, tail.data() + done, qint64(tail.size()) - done);
        if (got <= 0) {
            problem = QStringLiteral("could not be read");
            return false;
        }
        done += got;
    }
    if (tail.back() != '\n') {
        problem = QStringLiteral("ends inside a line");
        return false;
    }
    // Backwards over the whole lines; the first one may be cut by the tail.
    qint64 lineEnd = qint64(tail.size()) - 1;
    bool first = true;
    while (lineEnd > 0) {
        qint64 begin = lineEnd;
        while (begin > 0 && tail[size_t(begin - 1)] != '\n')
            --begin;
        // A line reaching the tail's start is whole only when the tail starts at byte 0 of the
        // file; otherwise it may be cut, so the search stops before parsing it.
        if (begin == 0 && from > 0)
            break;
        PointLine point;
        // Empty lines are not parsed; only a strictly parsed point line ends the search.
        const bool isPoint = lineEnd > begin
                             && parsePointLine(tail.data() + begin, int(lineEnd - begin), &point, PointRule::Strict);
        if (isPoint) {
            end.lastNumber = point.profile;
            return true;
        }
        // Only the file's final line can mark a product recording: any non-empty line other than a
        // lone '\r'. Example: "…point\nresult text\n" sets endsWithText from "result text", then
        // takes lastNumber from the point line above it.
        if (first && lineEnd > begin && !(lineEnd - begin == 1 && tail[size_t(begin)] == '\r'))
            end.endsWithText = true;
        first = false;
        // begin - 1 is the previous line's newline; at begin 0 this becomes -1 and the loop ends.
        lineEnd = begin - 1;
    }
    problem = QStringLiteral("is not a recording: no profile near its end");
    return false;
}

// The order matters: the format is refused before any file access, and an empty file passes with
// numbering from 0, exactly like a new file.
RecordTarget checkExistingRecording(const RecordOptions& options)
{
    const QString path = options.outFile;
    RecordingFormat format = RecordingFormat::Text;
    // HDF5 is refused whether it is chosen by option or implied by the path.
    if (options.format == RecordingFormat::Hdf5 || (recordingFormatFor(path, &format) && format == RecordingFormat::Hdf5))
        return refused(RecordExit::BadArguments,
                       QStringLiteral("'%1' is an HDF5 recording; --append adds only to text recordings").arg(path));
    if (!QFileInfo(path).isWritable())
        return refused(RecordExit::FileError, QStringLiteral("'%1' cannot be written").arg(path));
    QString error;
    const std::shared_ptr<const RecordingFile> file = RecordingFile::open(path, &error);
    if (!file)
        return refused(RecordExit::FileError, QStringLiteral("'%1' cannot be read: %2").arg(path, error));
    RecordTarget target;
    if (file->size() == 0)
        return target;

    RecordingEnd end;
    QString problem;
    if (!readRecordingEnd(*file, end, problem))
        return refused(RecordExit::BadArguments,
                       QStringLiteral("'%1' %2; --append adds only to a recording").arg(path, problem));
    ProfileUnit unit = ProfileUnit::Pixel;
    // A failed or cancelled unit scan is a file error, not an argument error.
    const ScanEnd scanned = recordingUnitOf(*file, unit);
    if (scanned == ScanEnd::ReadFailed || scanned == ScanEnd::Cancelled)
        return refused(RecordExit::FileError, QStringLiteral("'%1' could not be read").arg(path));
    // A text ending wins over the unit. Example: a pixel recording with --mode mm gives "holds
    // pixel profiles; --mode mm would mix millimetre profiles into it".
    const RecordedKind held = end.endsWithText ? RecordedKind::Product
                              : unit == ProfileUnit::Millimetre ? RecordedKind::Millimetre
                                                                : RecordedKind::Pixel;
    if (held != kindOfMode(options.dataMode))
        return refused(RecordExit::BadArguments,
                       QStringLiteral("'%1' holds %2; --mode %3 would mix %4 into it")
                           .arg(path, kindName(held), modeName(options.dataMode),
                                kindName(kindOfMode(options.dataMode))));
    // Written as a negation so that a NaN number is refused too; the accepted range is 0 up to but
    // excluding INT_MAX, so the +1 below cannot overflow. Example: last profile 41 gives
    // firstProfileNumber 42.
    if (!(end.lastNumber >= 0 && end.lastNumber < double(std::numeric_limits<int>::max())))
        return refused(RecordExit::BadArguments,
                       QStringLiteral("'%1' ends with profile number %2, past what a recording counts")
                           .arg(path)
                           .arg(end.lastNumber));
    target.firstProfileNumber = int(end.lastNumber) + 1;
    return target;
}

} // namespace

// An empty file name skips its load; a load error is reported as it comes back.
RecordTarget checkRecordTarget(const RecordOptions& options)
{
    QString error;
    // Read here only to know they can be; they are loaded over what the
    // sensor reports once connected.
    SensorParameterSet sensor;
    sensor.setDefaults();
    if (!options.settingsFile.isEmpty() && !loadSensorSettingsFile(options.settingsFile, sensor, &error))
        return refused(RecordExit::FileError, error);
    ProductParameterSet product;
    product.setDefaults();
    if (!options.productFile.isEmpty() && !loadProductParameterFile(options.productFile, product, &error))
        return refused(RecordExit::FileError, error);

    if (options.outFile.isEmpty())
        return RecordTarget();
    const QFileInfo out(options.outFile);
    // A folder is tested first, because it also exists.
    if (out.isDir())
        return refused(RecordExit::FileError, QStringLiteral("'%1' is a folder, not a file").arg(options.outFile));
    if (out.exists()) {
        if (!options.append)
            return refused(RecordExit::BadArguments,
                           QStringLiteral("'%1' exists: give --append to add this run to it, or another --out")
                               .arg(options.outFile));
        return checkExistingRecording(options);
    }
    // absolutePath() is the output file's parent folder, which must exist and be writable.
    const QFileInfo folder(out.absolutePath());
    if (!folder.isDir())
        return refused(RecordExit::FileError, QStringLiteral("'%1' cannot be written: the folder %2 does not exist")
                                                  .arg(options.outFile, QDir::toNativeSeparators(folder.filePath())));
    if (!folder.isWritable())
        return refused(RecordExit::FileError, QStringLiteral("'%1' cannot be written: the folder %2 is not writable")
                                                  .arg(options.outFile, QDir::toNativeSeparators(folder.filePath())));
    return RecordTarget();
}
