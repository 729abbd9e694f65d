/*
 * Exports a recording as a point cloud. exportRecording checks the request, opens the recording as
 * HDF5 or text, finds where reading starts and which unit applies, and opens a PointCloudWriter.
 * It then scans the profiles with CloudVisitor. After the scan it checks, in order, for a cancel,
 * a read failure, a writer failure, a range past the end and an empty output, cancelling the
 * writer in each case before finishing it. CloudVisitor counts profiles by place, picks the chosen
 * profiles and points, and lets JudgedProfile mark each point as valid or not. samePath is also
 * used by the recording conversion.
 */
#include "recordingexport.h"

#include "hdf5profilescanner.h"
#include "judgedprofile.h"
#include "parallelprofilescanner.h"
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

QString unitsComment(ProfileUnit unit, double pitch)
{
    // The pitch is written with up to 10 significant digits, so 0.5 gives "y = profile number x
    // 0.5 mm".
    const QString y = QStringLiteral("y = profile number x %1 mm").arg(pitch, 0, 'g', 10);
    if (unit == ProfileUnit::Pixel)
        return QStringLiteral("x and z in sensor pixels, ") + y;
    return QStringLiteral("x and z in millimetres, ") + y;
}

// Writes the selected profiles' measured points as the scanner hands them
// over; each profile is judged whole before any of its points is written.
struct CloudVisitor {
    CloudVisitor(PointCloudWriter& w, const RecordingExport& request, ProfileUnit unit, qint64 placeOfFrom)
        : writer(w), pitch(request.pitch), next(placeOfFrom), first(request.firstProfile),
          last(request.lastProfile), firstPoint(request.firstPoint), lastPoint(request.lastPoint), judged(unit)
    {
    }

    PointCloudWriter& writer;
    double pitch;
    // Starts at placeOfFrom, because reading may begin at an indexed profile instead of profile 0.
    qint64 next;  // place of the profile that begins next
    qint64 first;
    qint64 last;  // negative: to the end
    int firstPoint;
    int lastPoint; // negative: to the end
    JudgedProfile judged;
    bool taking = false;
    int column = 0;
    qint64 profiles = 0;
    qint64 zeros = 0;

    bool profileBegins(const LineScanner::Line&)
    {
        // The previous profile's held points are written before the next one begins; on the first
        // call nothing is held.
        finishProfile();
        // A full disk ends the reading too.
        if (writer.hasFailed())
            return false;
        // next counts each profile that begins, including the one that stops the scan: with last
        // 5, the profile at place 6 raises next to 7 and returns false.
        const qint64 k = next++;
        if (last >= 0 && k > last)
            return false;
        // Profiles before first are still scanned, so their places are counted, but none of their
        // points is taken.
        taking = k >= first;
        profiles += taking;
        column = 0;
        return true;
    }
    void point(const LineScanner::Line& line)
    {
        // Each time add returns true, the points judged so far are written.
        if (taking && judged.add(line.point))
            write();
    }
    void pointRun(const PointLine* begin, const PointLine* end)
    {
        if (!taking)
            return;
        while (begin != end) {
            // add takes as many points as fit and returns where it stopped; the loop writes each
            // time the buffer is full until the run is used up.
            begin = judged.add(begin, end);
            if (judged.isFull())
                write();
        }
    }
    void otherLine(const LineScanner::Line&) {}

    void finishProfile()
    {
        if (!judged.isEmpty())
            write();
    }

private:
    void write()
    {
        judged.take([this](const PointLine& p, bool valid) {
            // column counts every point of the profile, valid or not, so the point range follows
            // the place in the profile. Points outside the range are neither written nor counted
            // as zeros.
            const int c = column++;
            if (c < firstPoint || (lastPoint >= 0 && c > lastPoint))
                return;
            if (!valid) {
                ++zeros;
                return;
            }
            // y uses the point's own profile number, not its place in the file.
            writer.add(p.x, p.profile * pitch, p.z);
        });
    }
};

} // namespace

bool samePath(const QString& a, const QString& b)
{
    const QFileInfo first(a);
    const QFileInfo second(b);
    // Canonical paths resolve links but need both files to exist. Otherwise only the absolute
    // paths are compared, which resolves no links.
    if (first.exists() && second.exists())
        return first.canonicalFilePath() == second.canonicalFilePath();
    return first.absoluteFilePath() == second.absoluteFilePath();
}

RecordingExportResult exportRecording(const RecordingExport& request, const ScanProgress& progress)
{
    RecordingExportResult result;
    // Clears points so a failed result never reports points, and returns result so each check can
    // end with "return failWith(...)".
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
    // isfinite excludes NaN and infinity, which the comparison with 0 alone would not.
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
    // An HDF5 recording: its rows read directly from the first chosen on.
    std::unique_ptr<Hdf5Recording> hdf5;
    if (Hdf5Recording::isHdf5File(request.recording)) {
        hdf5 = Hdf5Recording::open(request.recording, &error);
        if (!hdf5)
            return failWith(RecordingExportResult::InputUnreadable, error);
    }
    const std::shared_ptr<const RecordingFile> file =
        hdf5 ? nullptr : RecordingFile::open(request.recording, &error);
    if (!hdf5 && !file)
        return failWith(RecordingExportResult::InputUnreadable, readError(request.recording, error));

    qint64 from = 0;
    qint64 placeOfFrom = 0;
    if (hdf5) {
        // A first past the end of an HDF5 recording is clamped to its count, so the scan takes
        // nothing and the past-the-end check reports the real count.
        placeOfFrom = std::min(request.firstProfile, hdf5->profileCount());
    } else if (request.index && request.firstProfile < request.index->count()) {
        qint64 skip = 0;
        // from is the byte offset of an indexed profile at or before firstProfile, and skip is how
        // many profiles lie between them: with first 1000 and skip 8, reading starts at profile
        // 992.
        from = request.index->entryBefore(request.firstProfile, &skip);
        placeOfFrom = request.firstProfile - skip;
    }
    // Progress over both reads: the unit's, when the name does not tell,
    // then the export's.
    const qint64 span = hdf5 ? 0 : qMax<qint64>(1, file->size() - from);
    const qint64 unitSpan = hdf5 || request.unit || recordingUnitByName(request.recording) ? 0 : file->size();
    const auto progressFrom = [&](qint64 base) -> ScanProgress {
        if (!progress)
            return {};
        const qint64 total = unitSpan + span;
        // progress is captured by reference; every scanner using it finishes within this call.
        return [&progress, base, total](qint64 done, qint64) { return progress(base + done, total); };
    };
    ProfileUnit unit = request.unit.value_or(ProfileUnit::Millimetre);
    if (hdf5 && !request.unit)
        unit = hdf5RecordingUnit(*hdf5).value_or(ProfileUnit::Millimetre);
    else if (!request.unit) {
        const ScanEnd end = recordingUnitOf(*file, unit, progressFrom(0));
        if (end == ScanEnd::Cancelled)
            return failWith(RecordingExportResult::Cancelled, tr("The export was cancelled; no file was written."));
        if (end == ScanEnd::ReadFailed)
            return failWith(RecordingExportResult::InputUnreadable,
                            readError(request.recording, tr("the file could not be read to its end")));
    }

    const std::unique_ptr<PointCloudWriter> writer = PointCloudWriter::create(format);
    const QStringList comments = {
        QStringLiteral("Orvane point cloud of %1").arg(QFileInfo(request.recording).fileName()),
        unitsComment(unit, request.pitch),
    };
    if (!writer->open(request.target, comments))
        return failWith(RecordingExportResult::OutputFailed, writer->errorString());

    CloudVisitor visitor(*writer, request, unit, placeOfFrom);
    ScanEnd end;
    if (hdf5) {
        Hdf5ProfileScanner scanner(*hdf5, placeOfFrom);
        scanner.setProgress(progress);
        end = scanner.run(visitor);
        error = scanner.errorString();
    } else {
        // Parsing is most of the work: a large file is parsed side by side.
        ParallelProfileScanner scanner(*file, PointRule::Strict, from, scanReadersFor(span));
        scanner.setProgress(progressFrom(unitSpan), from, span);
        end = scanner.run(visitor);
        error = tr("the file could not be read to its end");
    }
    // The last profile has no following begin, so its held points are written here.
    visitor.finishProfile();

    if (end == ScanEnd::Cancelled) {
        writer->cancel();
        return failWith(RecordingExportResult::Cancelled, tr("The export was cancelled; no file was written."));
    }
    if (end == ScanEnd::ReadFailed) {
        writer->cancel();
        return failWith(RecordingExportResult::InputUnreadable,
                        hdf5 ? error : readError(request.recording, error));
    }
    if (writer->hasFailed()) {
        writer->cancel();
        return failWith(RecordingExportResult::OutputFailed, writer->errorString());
    }

    result.profiles = visitor.profiles;
    result.zeroPoints = visitor.zeros;
    result.firstProfile = request.firstProfile;
    result.lastProfile = request.firstProfile + visitor.profiles - 1;
    // The end of the file came before the profiles chosen ended: a part of
    // them is no range of this recording, however much of it was there.
    const bool pastTheEnd = visitor.profiles == 0 || (request.lastProfile >= 0 && end == ScanEnd::EndOfFile
                                                     && visitor.next <= request.lastProfile);
    if (pastTheEnd && visitor.next > 0) {
        writer->cancel();
        return failWith(RecordingExportResult::BadRequest,
                        tr("The recording %1 has %2 profiles, numbered from 0 to %3; the profiles chosen (%4 to "
                           "%5) are not all in it.")
                            .arg(request.recording)
                            .arg(visitor.next)
                            .arg(visitor.next - 1)
                            .arg(request.firstProfile)
                            .arg(request.lastProfile >= 0 ? QString::number(request.lastProfile) : tr("the end")));
    }
    if (writer->count() == 0) {
        writer->cancel();
        // next 0 means no profile was seen at all; otherwise every chosen point was marked not
        // measured.
        if (visitor.next == 0)
            return failWith(RecordingExportResult::InputUnreadable,
                            tr("The file %1 holds no profile: it is no recording.").arg(request.recording));
        return failWith(RecordingExportResult::InputUnreadable,
                        tr("The profiles chosen of %1 hold no point to export: every point was recorded as 0 "
                           "(outside the sensor's range or its region).")
                            .arg(request.recording));
    }
    result.points = writer->count();
    if (!writer->finish())
        return failWith(RecordingExportResult::OutputFailed, writer->errorString());
    return result;
}
