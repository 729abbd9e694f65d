// orvane-measure: a recording measured with a tool file into CSV, the same
// measurement as the window's; --help lists the options and exit statuses.

#include "measureoptions.h"
#include "recordingmeasurement.h"
#include "signalpipe.h"
#include "toolfile.h"

#include <QCoreApplication>

#include <clocale>
#include <cstdio>
#include <unistd.h>

namespace {

// Turns every line break into a space, so a multi-line error prints as one program line; the text
// is taken by value, so the caller's string stays unchanged.
QString oneLine(QString text)
{
    return text.replace(QLatin1Char('\n'), QLatin1Char(' '));
}

// One line per value: valid, passed, failed, minimum, maximum, mean,
// standard deviation.
void printSummary(const ToolSet& tools, const MeasurementStatistics& statistics)
{
    // The name column is at least as wide as the header word "value" (5 characters) and grows to
    // the longest "tool.value" name; e.g. tool groove with value depth needs 6 + 1 + 5 = 12.
    int width = 5;
    for (const ToolDefinition& tool : tools.tools()) {
        const KindInfo& info = kindInfo(tool.kind);
        for (int v = 0; v < info.valueCount; ++v)
            width = qMax(width, tool.name.size() + 1 + int(qstrlen(info.values[size_t(v)].name)));
    }
    std::fprintf(stderr, "  %-*s %-5s %8s %8s %8s %12s %12s %12s %10s\n", width, "value", "unit", "valid", "passed",
                 "failed", "minimum", "maximum", "mean", "std dev");
    for (int t = 0; t < tools.size(); ++t) {
        const ToolDefinition& tool = tools.tools()[size_t(t)];
        const KindInfo& info = kindInfo(tool.kind);
        for (int v = 0; v < info.valueCount; ++v) {
            const ValueStatistics& s = statistics.value(t, v);
            const QByteArray name = (tool.name + QLatin1Char('.') + QLatin1String(info.values[size_t(v)].name)).toLocal8Bit();
            // Passed and failed counts mean something only for a value with limits, so a value
            // without limits shows "-" in both columns.
            const bool limited = tool.limits[size_t(v)].isSet();
            const QByteArray passed = limited ? QByteArray::number(s.passed) : QByteArray("-");
            const QByteArray failed = limited ? QByteArray::number(s.failed) : QByteArray("-");
            std::fprintf(stderr, "  %-*s %-5s %8lld %8s %8s", width, name.constData(),
                         unitName(info.values[size_t(v)].unit, tools.unit()), s.valid, passed.constData(),
                         failed.constData());
            // Without a valid value, the minimum, maximum and mean still hold their zero defaults,
            // so dashes are printed instead.
            if (s.valid > 0)
                std::fprintf(stderr, " %12.4f %12.4f %12.4f %10.4f\n", s.minimum, s.maximum, s.mean,
                             s.standardDeviation());
            else
                std::fprintf(stderr, " %12s %12s %12s %10s\n", "-", "-", "-", "-");
        }
    }
}

} // namespace

int main(int argc, char* argv[])
{
    // The application object comes first, so that QCoreApplication::arguments() below has the
    // command line.
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvane-measure"));
    // Numbers on standard error in the C locale, like the file's.
    std::setlocale(LC_NUMERIC, "C");

    MeasureOptions options;
    QString message;
    // A status from exitBeforeRun means the parse did not end in a run; main returns that status
    // at once without reading anything.
    if (const auto status = exitBeforeRun(parseMeasureArguments(QCoreApplication::arguments(), options, message),
                                          message))
        return *status;

    RecordingMeasurement request;
    request.recording = options.recording;
    // Without --out, the CSV path is derived from the recording's name by measurementFileFor.
    request.output = options.out.isEmpty() ? measurementFileFor(options.recording) : options.out;
    request.firstProfile = options.firstProfile;
    request.lastProfile = options.lastProfile;
    QString error;
    request.tools = loadToolFile(options.tools, &error);
    // A refused tool file leaves tools empty and error filled in; both that and an empty tool set
    // end with ToolsRefused before the recording is opened.
    if (!request.tools) {
        printProgramLine(oneLine(error));
        return MeasureExit::ToolsRefused;
    }
    if (request.tools->size() == 0) {
        printProgramLine(QStringLiteral("%1: holds no tool to measure with").arg(options.tools));
        return MeasureExit::ToolsRefused;
    }

    // The measurement asks after every block whether to go on, and ends with
    // no file.
    SignalPipe signalPipe;
    // Progress is drawn only when standard error is a terminal, so redirected output gets no
    // carriage returns.
    const bool terminal = isatty(STDERR_FILENO);
    int shownPercent = -1;
    const RecordingMeasurementResult result = measureRecording(request, [&](qint64 done, qint64 total) {
        if (terminal) {
            // qMax keeps a zero total from dividing by zero; e.g. 250 of 1000 gives 25. Redrawing
            // only on change limits the writes to about 101.
            const int percent = int(done * 100 / qMax<qint64>(1, total));
            if (percent != shownPercent) {
                shownPercent = percent;
                std::fprintf(stderr, "\rorvane-measure: %3d%%", percent);
                std::fflush(stderr);
            }
        }
        // Once a signal is pending, returning false asks measureRecording to stop, and the result
        // comes back as Cancelled.
        return SignalPipe::pending() == 0;
    });
    // \r\033[K moves to the first column and erases the progress line, but only if one was ever
    // drawn.
    if (terminal && shownPercent >= 0)
        std::fputs("\r\033[K", stderr);

    switch (result.status) {
    case RecordingMeasurementResult::Measured:
        printProgramLine(QStringLiteral("%1 profiles (%2 to %3) measured with %4 tools into %5; %6 with a failed verdict")
                      .arg(result.profiles)
                      .arg(result.firstProfile)
                      .arg(result.lastProfile)
                      .arg(request.tools->size())
                      .arg(request.output)
                      .arg(result.failedProfiles));
        printSummary(*request.tools, *result.statistics);
        // A failed verdict on any profile changes the exit status, even though the file was
        // written.
        return result.failedProfiles > 0 ? MeasureExit::Failed : MeasureExit::Passed;
    case RecordingMeasurementResult::BadRequest:
        // A bad request, such as a profile range outside the recording, is reported as an argument
        // error.
        return refuseArguments(oneLine(result.error));
    case RecordingMeasurementResult::InputUnreadable:
        printProgramLine(oneLine(result.error));
        return MeasureExit::InputUnreadable;
    case RecordingMeasurementResult::ToolsRefused:
        printProgramLine(QStringLiteral("%1: %2").arg(options.tools, oneLine(result.error)));
        return MeasureExit::ToolsRefused;
    case RecordingMeasurementResult::OutputFailed:
        printProgramLine(oneLine(result.error));
        return MeasureExit::OutputFailed;
    case RecordingMeasurementResult::Cancelled:
        // SignalPipe::pending() gives the signal's number, which also sets the exit status through
        // interruptedBy.
        printProgramLine(QStringLiteral("stopped by signal %1; no file written").arg(SignalPipe::pending()));
        return MeasureExit::interruptedBy(SignalPipe::pending());
    }
    // Reached only if status holds a value the switch does not list; it is then treated as an
    // output failure.
    return MeasureExit::OutputFailed;
}
