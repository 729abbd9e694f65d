/*
 * Exports a recording as a point cloud, either a file the operator picks or the window selected on
 * the surface graph. Both build a RecordingExport and pass it to exportPointCloud. That asks for
 * the target name and the profile pitch and remembers the pitch in the registry. It runs the
 * export on a background runner behind a progress dialog and turns the result into one operator
 * message.
 */
#include "tavilon.h"

#include "backgroundjob.h"
#include "pointcloudwriter.h"
#include "readprogressdialog.h"
#include "surfacegraph.h"

#include <QDir>
#include <QFileInfo>

namespace {

const char kExportGroup[] = "Export";
const char kPitchKey[] = "ProfilePitch";
constexpr double kDefaultPitch = 1.0;
// These limits bound the pitch prompt; a remembered pitch below the minimum is replaced by the
// default.
constexpr double kMinimumPitch = 0.0001;
constexpr double kMaximumPitch = 1000000.0;
constexpr int kPitchDecimals = 4;

// Functions in this namespace have no class tr, so this one translates in the class's context.
QString tr(const char* text)
{
    return QCoreApplication::translate("Tavilon", text);
}

// The recording's name with the format's ending, beside it.
QString defaultCloudFile(const QString& recording)
{
    const QFileInfo info(recording);
    // completeBaseName drops only the last ending: "/data/run.1.txt" gives "/data/run.1.ply".
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(".ply"));
}

OperatorMessage exportOutcome(const RecordingExportResult& result, const QString& target)
{
    switch (result.status) {
    case RecordingExportResult::Exported:
        return {OperatorMessage::Information, tr("Orvane"),
                tr("The point cloud %1 was written.").arg(QDir::toNativeSeparators(target)),
                tr("%1 points of profiles %2 to %3; %4 points recorded as 0 (outside the sensor's range or its "
                   "region) were left out.")
                    .arg(result.points)
                    .arg(result.firstProfile)
                    .arg(result.lastProfile)
                    .arg(result.zeroPoints)};
    case RecordingExportResult::Cancelled:
        // A cancel shows the result's own error text as plain information, with no second line.
        return {OperatorMessage::Information, tr("Orvane"), result.error, {}};
    case RecordingExportResult::BadRequest:
    case RecordingExportResult::InputUnreadable:
    case RecordingExportResult::OutputFailed:
        break;
    }
    // The three failure statuses fall out of the switch to this critical box carrying the export's
    // error.
    return {OperatorMessage::Critical, tr("Orvane"), result.error, tr("No point cloud was written.")};
}

} // namespace

void Tavilon::exportRecordingFile()
{
    RecordingExport request;
    request.recording = askFileName({FileDialogRequest::Open, tr("Export recording"), openRecordingOrDataDir(),
                                     tr("Recordings (*.txt);;All files (*)")});
    if (request.recording.isEmpty())
        return;
    exportPointCloud(request);
}

void Tavilon::exportSurfaceSelection()
{
    const SurfaceGraph::Selection selection = surfaceGraph->selection();
    // Without a source nothing is selected, and nothing is asked.
    if (!selection.source)
        return;
    RecordingExport request;
    request.recording = selection.file;
    request.firstProfile = selection.window.firstRow;
    request.lastProfile = selection.window.lastRow;
    request.firstPoint = selection.window.firstColumn;
    request.lastPoint = selection.window.lastColumn;
    // This points into the source's summary, so the source goes along as keepAlive and outlives
    // the background job that reads it.
    request.index = &selection.source->summary.index;
    request.unit = selection.source->summary.unit;
    exportPointCloud(request, selection.source);
}

void Tavilon::exportPointCloud(RecordingExport request, std::shared_ptr<const void> keepAlive)
{
    request.target = askFileName({FileDialogRequest::Save, tr("Export as point cloud"),
                                  defaultCloudFile(request.recording),
                                  tr("Point clouds (*.ply *.pcd *.csv);;PLY (*.ply);;PCD (*.pcd);;CSV (*.csv)")});
    if (request.target.isEmpty())
        return;
    // A name typed without an ending gets the first format's.
    if (QFileInfo(request.target).suffix().isEmpty())
        request.target += QStringLiteral(".ply");
    // Said before the pitch is asked for: the export would refuse the name.
    if (!cloudFormatFor(request.target, nullptr)) {
        // The export runs here on this thread without progress, and its result is shown, so the
        // operator is not asked for a pitch first.
        showMessage(exportOutcome(::exportRecording(request), request.target));
        return;
    }

    bool known = false;
    const double remembered = registry.readSetting(kExportGroup, kPitchKey).toDouble(&known);
    const std::optional<double> pitch =
        askNumber({tr("Export recording"),
                   tr("Distance between profiles in mm (the part's speed divided by the profile rate).\n"
                      "y = profile number × this distance; x and z stay as recorded (pixels in a pixel "
                      "recording)."),
                   known && remembered >= kMinimumPitch ? remembered : kDefaultPitch, kMinimumPitch, kMaximumPitch,
                   kPitchDecimals});
    if (!pitch)
        return;
    request.pitch = *pitch;
    // Not remembered is no reason to stop the export.
    QString failure;
    // The pitch is stored with 10 significant digits, so 0.0125 is written as "0.0125".
    if (!registry.writeSetting(kExportGroup, kPitchKey, QString::number(*pitch, 'g', 10), &failure))
        qWarning("The profile pitch was not remembered: %s", qPrintable(failure));

    // The job and this thread share the result through this pointer, because the lambda takes its
    // captures by copy.
    auto result = std::make_shared<RecordingExportResult>();
    bool finished = false;
    {
        // Destroyed before the box: a cancelled export has removed its file by then.
        BackgroundRunner runner;
        ReadProgressDialog dialog(this,
                                  tr("Exporting %1 to %2...")
                                      .arg(QFileInfo(request.recording).fileName(),
                                           QFileInfo(request.target).fileName()),
                                  progressDelay);
        // keepAlive is named in the lambda only so that the copy captured with it keeps the
        // selection's source alive until the job ends.
        runner.start([=](JobControl& control) {
            (void)keepAlive;
            *result = exportRecording(request, control.progress());
        }, {});
        finished = runner.wait(dialog.progress(), [&dialog] { return dialog.isShown(); });
    }
    // Whatever the job left in the result is overwritten, so an unfinished wait always reports a
    // cancel with this text.
    if (!finished) {
        result->status = RecordingExportResult::Cancelled;
        result->error = tr("The export was cancelled; no file was written.");
    }
    showMessage(exportOutcome(*result, request.target));
}
