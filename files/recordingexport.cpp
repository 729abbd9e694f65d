#include "recordingexport.h"

#include "hdf5recording.h"
#include "pointcloudwriter.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cmath>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("Files", text);
}

QString readError(const QString& path, const QString& reason)
{
    return tr("The file %1 could not be read:\n%2").arg(path, reason);
}

QString unitsComment(RecordingUnits units, double pitch)
{
    const QString y = QStringLiteral("y = profile number x %1 mm").arg(pitch, 0, 'g', 10);
    switch (units) {
    case RecordingUnits::Millimetre:
        return QStringLiteral("x and z in millimetres, ") + y;
    case RecordingUnits::Pixel:
        return QStringLiteral("x and z in sensor pixels, ") + y;
    case RecordingUnits::Unknown:
        break;
    }
    return QStringLiteral("x and z as recorded (millimetres, or sensor pixels for a pixel recording), ") + y;
}

// Writes the selected profiles' points as the scanner hands them over.
struct CloudVisitor {
    PointCloudWriter& writer;
    double pitch;
    qint64 next;  // place of the profile that begins next
    qint64 first;
    qint64 last;  // negative: to the end
    int firstPoint;
    int lastPoint; // negative: to the end
    bool taking = false;
    int column = 0;
    qint64 profiles = 0;
    qint64 zeros = 0;

    bool profileBegins(const LineScanner::Line&)
    {
        // A full disk ends the reading too.
        if (writer.hasFailed())
            return false;
        const qint64 k = next++;
        if (last >= 0 && k > last)
            return false;
        taking = k >= first;
        profiles += taking;
        column = 0;
        return true;
    }
    void point(const LineScanner::Line& line)
    {
        const int c = column++;
        if (!taking || c < firstPoint || (lastPoint >= 0 && c > lastPoint))
            return;
        const PointLine& p = line.point;
        if (p.z == 0) {
            ++zeros;
            return;
        }
        writer.add(p.x, p.profile * pitch, p.z);
    }
    void otherLine(const LineScanner::Line&) {}
};

} // namespace

bool samePath(const QString& a, const QString& b)
{
    const QFileInfo first(a);
    const QFileInfo second(b);
    if (first.exists() && second.exists())
        return first.canonicalFilePath() == second.canonicalFilePath();
    return first.absoluteFilePath() == second.absoluteFilePath();
}

RecordingUnits recordingUnitsOf(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    if (name.startsWith(QLatin1String("profile_pixel_")))
        return RecordingUnits::Pixel;
    if (name.startsWith(QLatin1String("profile_mm_")))
        return RecordingUnits::Millimetre;
    return RecordingUnits::Unknown;
}

RecordingExportResult exportRecording(const RecordingExport& request, const ScanProgress& progress)
{
    RecordingExportResult result;
    const auto failWith = [&](RecordingExportResult::Status status, const QString& error) {
        result.status = status;
        result.error = error;
        result.points = 0;
        return result;
    };

    CloudFormat format;
    if (!cloudFormatFor(request.target, &format))
        return failWith(RecordingExportResult::BadRequest,
                        tr("The point cloud format follows the file name's ending: .ply, .pcd or .csv, "
                           "which %1 does not have.")
                            .arg(request.target));
    if (!std::isfinite(request.pitch) || request.pitch <= 0)
        return failWith(RecordingExportResult::BadRequest,
                        tr("The distance between profiles must be a number above 0 mm."));
    if (request.firstProfile < 0 || (request.lastProfile >= 0 && request.lastProfile < request.firstProfile)
        || request.firstPoint < 0 || (request.lastPoint >= 0 && request.lastPoint < request.firstPoint))
        return failWith(RecordingExportResult::BadRequest, tr("The profiles or points chosen are no range."));
    if (samePath(request.recording, request.target))
        return failWith(RecordingExportResult::BadRequest,
                        tr("The point cloud would replace the recording %1 it is made from.").arg(request.recording));

    QString error;
    const std::shared_ptr<const RecordingFile> file = RecordingFile::open(request.recording, &error);
    if (!file)
        return failWith(RecordingExportResult::InputUnreadable, readError(request.recording, error));
    if (Hdf5Recording::isHdf5File(request.recording))
        return failWith(RecordingExportResult::InputUnreadable,
                        tr("The file %1 is an HDF5 recording; point clouds are made from text recordings only "
                           "for now (orvane-export converts it to text).")
                            .arg(request.recording));

    const std::unique_ptr<PointCloudWriter> writer = PointCloudWriter::create(format);
    const QStringList comments = {
        QStringLiteral("Orvane point cloud of %1").arg(QFileInfo(request.recording).fileName()),
        unitsComment(recordingUnitsOf(request.recording), request.pitch),
    };
    if (!writer->open(request.target, comments))
        return failWith(RecordingExportResult::OutputFailed, writer->errorString());

    qint64 from = 0;
    qint64 placeOfFrom = 0;
    if (request.index && request.firstProfile < request.index->count()) {
        qint64 skip = 0;
        from = request.index->entryBefore(request.firstProfile, &skip);
        placeOfFrom = request.firstProfile - skip;
    }
    ProfileScanner scanner(*file, PointRule::Strict, from, LineScanner::kMaxBlock);
    scanner.lines().setProgress(progress, from, qMax<qint64>(1, file->size() - from));
    CloudVisitor visitor{*writer,           request.pitch,       placeOfFrom, request.firstProfile,
                         request.lastProfile, request.firstPoint, request.lastPoint};
    const ScanEnd end = scanner.run(visitor);

    if (end == ScanEnd::Cancelled) {
        writer->cancel();
        return failWith(RecordingExportResult::Cancelled, tr("The export was cancelled; no file was written."));
    }
    if (end == ScanEnd::ReadFailed) {
        writer->cancel();
        return failWith(RecordingExportResult::InputUnreadable,
                        readError(request.recording, tr("the file could not be read to its end")));
    }
    if (writer->hasFailed()) {
        writer->cancel();
        return failWith(RecordingExportResult::OutputFailed, writer->errorString());
    }

    result.profiles = visitor.profiles;
    result.zeroPoints = visitor.zeros;
    result.firstProfile = request.firstProfile;
    result.lastProfile = request.firstProfile + visitor.profiles - 1;
    if (writer->count() == 0) {
        writer->cancel();
        if (visitor.profiles == 0 && visitor.next == 0)
            return failWith(RecordingExportResult::InputUnreadable,
                            tr("The file %1 holds no profile: it is no recording.").arg(request.recording));
        if (visitor.profiles == 0)
            return failWith(RecordingExportResult::BadRequest,
                            tr("The recording %1 has %2 profiles, numbered from 0 to %3; the profiles chosen "
                               "are not in it.")
                                .arg(request.recording)
                                .arg(visitor.next)
                                .arg(visitor.next - 1));
        return failWith(RecordingExportResult::InputUnreadable,
                        tr("The profiles chosen of %1 hold no point to export: every point was recorded as 0 "
                           "(outside the sensor's range).")
                            .arg(request.recording));
    }
    result.points = writer->count();
    if (!writer->finish())
        return failWith(RecordingExportResult::OutputFailed, writer->errorString());
    return result;
}
