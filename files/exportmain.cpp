// orvane-export: a recording as a point cloud file, the same export as the
// window's, or as a recording in the other format. --help lists the options
// and the exit statuses.

#include "commandline.h"
#include "pointcloudwriter.h"
#include "recordingconversion.h"
#include "recordingexport.h"
#include "recordingformat.h"
#include "signalpipe.h"

#include <QCoreApplication>

#include <cstdio>
#include <unistd.h>

namespace {

namespace ExportExit {
// Exit statuses of this program beside the shared ones; their numbers must match the "Exit status"
// list in description().
constexpr int InputUnreadable = 3;
constexpr int OutputFailed = 4;
} // namespace ExportExit

// The endings accepted in main and the statuses it returns have to stay in step with this text by
// hand.
QString description()
{
    return QStringLiteral(
        "Exports a recording (profile_mm_... or profile_pixel_...txt) as a point cloud;\n"
        "OUTPUT's ending picks the format:\n"
        "  .ply  binary little-endian, float x, y, z\n"
        "  .pcd  binary, fields x y z (float)\n"
        "  .csv  header x;y;z, then x;y;z per point, three decimals\n"
        "x and z are the recording's (millimetres, or pixels for a pixel recording),\n"
        "y = profile number x the pitch. Points recorded as 0 (outside the sensor's\n"
        "range) and the result lines of product recordings are left out. OUTPUT is\n"
        "written under a temporary name and takes its name only when complete, so a\n"
        "failure or SIGINT leaves no file (and an older OUTPUT as it was).\n"
        "\n"
        "An OUTPUT ending in .h5 or .txt is the recording in that format: text to\n"
        "HDF5 and back (a text recording made from HDF5 is the text the recorder\n"
        "writes; the receive times of HDF5 made from text are marked as not known).\n"
        "HDF5 to HDF5 closes a file whose recorder was killed.\n"
        "\n"
        "Exit status:\n"
        "  0    exported\n"
        "  2    bad arguments (also a range of profiles not in the recording)\n"
        "  3    RECORDING cannot be read, or holds no point to export\n"
        "  4    OUTPUT cannot be written\n"
        "  128+N  ended by signal N (no file written)\n"
        "\n"
        "Example:\n"
        "  orvane-export profile_mm_20240301-101500.txt part.ply --pitch 0.25\n"
        "  orvane-export profile_mm_20240301-101500.txt profile_mm_20240301-101500.h5");
}

// Error texts may span several lines; this keeps each printed message on one line, e.g. "cannot
// open\nno such file" becomes "cannot open no such file".
QString oneLine(QString text)
{
    return text.replace(QLatin1Char('\n'), QLatin1Char(' '));
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvane-export"));

    CommandLine commandLine(description());
    commandLine.addPositionalArgument(QStringLiteral("RECORDING"), QStringLiteral("The recording to export."));
    commandLine.addPositionalArgument(QStringLiteral("OUTPUT"),
                                      QStringLiteral("The point cloud file: .ply, .pcd or .csv; or a recording: "
                                                     ".txt or .h5."));
    const QCommandLineOption pitch(QStringLiteral("pitch"),
                                   QStringLiteral("Distance from one profile to the next in mm, as the part's "
                                                  "speed over the sensor's profile rate sets it (default 1)."),
                                   QStringLiteral("MM"));
    const QCommandLineOption profiles(QStringLiteral("profiles"),
                                      QStringLiteral("Only the profiles FIRST to LAST, both included, by their "
                                                     "place in the file from 0; FIRST: runs to the end."),
                                      QStringLiteral("FIRST:LAST"));
    commandLine.addOptions({pitch, profiles});

    // When the parse's outcome calls for ending here, exitBeforeRun gives the status to return
    // with; otherwise the run goes on.
    if (const auto status = exitBeforeRun(commandLine.parse(QCoreApplication::arguments()), commandLine.message()))
        return *status;
    const QStringList positional = commandLine.positionalArguments();
    // Exactly two positional arguments: with fewer the message names what is missing, with more it
    // names the first extra one.
    if (positional.size() < 2)
        return refuseArguments(positional.isEmpty() ? QStringLiteral("RECORDING and OUTPUT are missing")
                                                 : QStringLiteral("OUTPUT is missing"));
    if (positional.size() > 2)
        return refuseArguments(QStringLiteral("unexpected argument '%1'").arg(positional.at(2)));

    RecordingExport request;
    request.recording = positional.at(0);
    request.target = positional.at(1);
    // Without --pitch the request keeps its own default; the check refuses 0 and negative values
    // such as --pitch 0 or --pitch -1.
    if (commandLine.isSet(pitch)
        && !commandLine.readNumber(pitch, QStringLiteral("a number of millimetres above 0"), request.pitch,
                                   [](double mm) { return mm > 0; }))
        return refuseArguments(commandLine.message());
    if (commandLine.isSet(profiles)
        && !commandLine.readProfileRange(profiles, request.firstProfile, request.lastProfile))
        return refuseArguments(commandLine.message());
    // The target's ending chooses the path: .txt or .h5 means a conversion, any other ending must
    // be a point cloud format or is refused.
    const bool conversion = recordingFormatFor(request.target, nullptr);
    if (!conversion && !cloudFormatFor(request.target, nullptr))
        return refuseArguments(
            QStringLiteral("OUTPUT must end in .ply, .pcd or .csv, or in .txt or .h5 for a recording: '%1'")
                .arg(request.target));
    // A conversion takes the whole recording and has no y to scale, so these options would have no
    // effect; they are refused instead of ignored.
    if (conversion && (commandLine.isSet(pitch) || commandLine.isSet(profiles)))
        return refuseArguments(
            QStringLiteral("--pitch and --profiles are for point clouds; a recording is converted whole"));

    // The export asks after every block whether to go on, and ends with no file.
    SignalPipe signalPipe;
    // Percentages use carriage returns, so they are only written when stderr is a terminal;
    // redirected output gets just the closing lines.
    const bool terminal = isatty(STDERR_FILENO);
    // -1 means nothing shown yet: it forces the first percentage out and tells endProgress whether
    // a line needs clearing.
    int shownPercent = -1;
    const auto progress = [&](qint64 done, qint64 total) {
        if (terminal) {
            // qMax keeps a total of 0 from dividing by zero; e.g. done 512 of total 2048 gives 25,
            // and the line is rewritten only when the whole percent changes.
            const int percent = int(done * 100 / qMax<qint64>(1, total));
            if (percent != shownPercent) {
                shownPercent = percent;
                std::fprintf(stderr, "\rorvane-export: %3d%%", percent);
                std::fflush(stderr);
            }
        }
        // false once a signal is pending asks the conversion or export to stop, which then ends
        // with its Cancelled status and no file.
        return SignalPipe::pending() == 0;
    };
    const auto endProgress = [&] {
        // "\r\033[K" returns to the start of the line and clears it, so the next message does not
        // share a line with a leftover percentage.
        if (terminal && shownPercent >= 0)
            std::fputs("\r\033[K", stderr);
    };
    if (conversion) {
        // The same progress callback serves both paths, so a signal stops a conversion just as it
        // stops an export.
        const RecordingConversionResult converted = convertRecording(request.recording, request.target, progress);
        endProgress();
        switch (converted.status) {
        case RecordingConversionResult::Converted:
            printProgramLine(QStringLiteral("%1 profiles written to %2").arg(converted.profiles).arg(request.target));
            // The extra lines are printed only when their count is above 0, so a clean conversion
            // prints a single line.
            if (converted.renumbered > 0)
                printProgramLine(QStringLiteral("%1 profiles were numbered otherwise than by their place in the "
                                                "text; the output numbers them by their place")
                                     .arg(converted.renumbered));
            if (converted.inexactValues > 0)
                printProgramLine(QStringLiteral("%1 values are not held to their three decimals (more decimals, "
                                                "or too large for a float)")
                                     .arg(converted.inexactValues));
            if (converted.droppedLines > 0)
                printProgramLine(QStringLiteral("%1 text lines were left out or cut (texts of profiles in a "
                                                "recording whose first profile has none, or over 2000 bytes)")
                                     .arg(converted.droppedLines));
            return CommandLineExit::Success;
        case RecordingConversionResult::BadRequest:
            return refuseArguments(oneLine(converted.error));
        case RecordingConversionResult::InputUnreadable:
            printProgramLine(oneLine(converted.error));
            return ExportExit::InputUnreadable;
        case RecordingConversionResult::OutputFailed:
            printProgramLine(oneLine(converted.error));
            return ExportExit::OutputFailed;
        case RecordingConversionResult::Cancelled:
            // The pending signal's number names it and sets the status 128+N, e.g. SIGINT, 2,
            // gives 130.
            printProgramLine(QStringLiteral("stopped by signal %1; no file written").arg(SignalPipe::pending()));
            return CommandLineExit::interruptedBy(SignalPipe::pending());
        }
        // Reached only for a status the switch does not handle; it is counted as an output
        // failure.
        return ExportExit::OutputFailed;
    }
    const RecordingExportResult result = exportRecording(request, progress);
    endProgress();

    switch (result.status) {
    case RecordingExportResult::Exported:
        // The result's own first and last profile are printed, not the request's, so the line
        // names the profiles that were written.
        printProgramLine(
            QStringLiteral("%1 points of profiles %2 to %3 written to %4 (%5 points recorded as 0 left out)")
                .arg(result.points)
                .arg(result.firstProfile)
                .arg(result.lastProfile)
                .arg(request.target)
                .arg(result.zeroPoints));
        return CommandLineExit::Success;
    case RecordingExportResult::BadRequest:
        return refuseArguments(oneLine(result.error));
    case RecordingExportResult::InputUnreadable:
        printProgramLine(oneLine(result.error));
        return ExportExit::InputUnreadable;
    case RecordingExportResult::OutputFailed:
        printProgramLine(oneLine(result.error));
        return ExportExit::OutputFailed;
    case RecordingExportResult::Cancelled:
        printProgramLine(QStringLiteral("stopped by signal %1; no file written").arg(SignalPipe::pending()));
        return CommandLineExit::interruptedBy(SignalPipe::pending());
    }
    // As after the conversion, a status the switch does not handle ends as an output failure.
    return ExportExit::OutputFailed;
}
