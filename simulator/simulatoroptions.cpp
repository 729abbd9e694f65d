/*
 * Turns the simulator's command line into SimulatorOptions. It declares the options with their
 * help texts and lets CommandLine parse them. It then checks each option that was set and converts
 * it into a field of a fresh SimulatorOptions. The caller's options are replaced only when every
 * check passes; otherwise message holds the reason and an error outcome is returned. The help text
 * and the unknown-fault error both list every fault with its name and description.
 */
#include "simulatoroptions.h"

#include "commandline.h"

#include <arpa/inet.h>

namespace {

QString faultList()
{
    QString text;
    // Covers every Fault value from 0 to kFaultCount - 1. The negative field width left-aligns
    // each name in 18 characters so the descriptions line up.
    for (int i = 0; i < kFaultCount; ++i) {
        const Fault fault = static_cast<Fault>(i);
        text += QStringLiteral("  %1  %2\n").arg(QString::fromLatin1(faultName(fault)), -18)
                    .arg(QString::fromLatin1(faultDescription(fault)));
    }
    return text;
}

QString description()
{
    return QStringLiteral(
               "A stand-in for a 2048 x 1024 laser line-profile sensor: it speaks the sensor's\n"
               "protocol to one client at a time and streams frames of a simulated V-groove\n"
               "(opening angle 100 degrees) in the data mode the client selects:\n"
               "  1 camera image of the line, 6 its binary image, 2 and 3 the line's row per\n"
               "  column (3 with its brightness), 4 calibrated points in mm, 9 those points\n"
               "  with two line fits and the angle between them.\n"
               "\n"
               "Faults (--fault NAME or NAME:COUNT; without a count it stays armed):\n")
           + faultList();
}

bool parseFault(const QString& value, std::pair<Fault, int>& fault, QString& message)
{
    // The text before the first colon is the name: "x:3" arms fault x 3 times, and a bare "x"
    // keeps it armed for good.
    const int colon = value.indexOf(QLatin1Char(':'));
    const QString name = colon < 0 ? value : value.left(colon);
    const auto found = faultFromName(name.toStdString());
    if (!found) {
        message = QStringLiteral("unknown fault '%1'; known faults:\n%2").arg(name, faultList());
        return false;
    }
    int count = FaultPlan::kPersistent;
    if (colon >= 0) {
        bool ok = false;
        count = value.mid(colon + 1).toInt(&ok);
        // toInt fails on text that is not a number. A count below 1 is refused as well, so a count
        // given on the command line always arms the fault.
        if (!ok || count < 1) {
            message = QStringLiteral("fault count in '%1' must be a whole number of at least 1").arg(value);
            return false;
        }
    }
    fault = {*found, count};
    return true;
}

} // namespace

ParseOutcome parseSimulatorArguments(const QStringList& arguments, SimulatorOptions& options, QString& message)
{
    CommandLine commandLine(description());
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("TCP port to listen on, 0 for any free port (default 1096)."),
                                  QStringLiteral("N"));
    const QCommandLineOption bind(QStringLiteral("bind"),
                                  QStringLiteral("IPv4 address to listen on (default 127.0.0.1; 0.0.0.0 for "
                                                 "all interfaces)."),
                                  QStringLiteral("ADDR"));
    const QCommandLineOption fps(QStringLiteral("fps"),
                                 QStringLiteral("Frames per second, overriding AutoTriggerFPS / 10; 'max' sends "
                                                "as fast as the client reads."),
                                 QStringLiteral("F"));
    const QCommandLineOption frames(QStringLiteral("frames"),
                                    QStringLiteral("Frames per run, overriding NbrLines: each run ends after N "
                                                   "frames (default: NbrLines, endless at -1)."),
                                    QStringLiteral("N"));
    const QCommandLineOption seed(QStringLiteral("seed"),
                                  QStringLiteral("Seed of the scene's noise and motion (default 1)."),
                                  QStringLiteral("N"));
    const QCommandLineOption flash(QStringLiteral("flash"),
                                   QStringLiteral("File where commands 33 and 45 store the settings, read "
                                                  "again at start (default: memory only)."),
                                   QStringLiteral("FILE"));
    const QCommandLineOption fault(QStringLiteral("fault"),
                                   QStringLiteral("Arm a fault, see the list above; repeatable."),
                                   QStringLiteral("NAME[:COUNT]"));
    const QCommandLineOption verbose(QStringLiteral("verbose"),
                                     QStringLiteral("Print one line per command received (and connection "
                                                    "events) on stderr."));
    commandLine.addOptions({port, bind, fps, frames, seed, flash, fault, verbose});

    // Sets message and yields Error in one step, for the checks below.
    const auto refused = [&](const QString& text) {
        message = text;
        return ParseOutcome::Error;
    };
    const ParseOutcome outcome = commandLine.parse(arguments);
    // Any outcome other than Run is passed back with CommandLine's own message.
    if (outcome != ParseOutcome::Run) {
        message = commandLine.message();
        return outcome;
    }
    if (!commandLine.positionalArguments().isEmpty())
        return refused(QStringLiteral("unexpected argument '%1'").arg(commandLine.positionalArguments().first()));

    // Parsing goes into a fresh set of defaults; options is written only at the end.
    SimulatorOptions parsed;
    if (commandLine.isSet(port)) {
        qint64 value = 0;
        if (!commandLine.readNumber(port, QStringLiteral("a number from 0 to 65535"), value,
                                    [](qint64 n) { return n >= 0 && n <= 65535; }))
            return refused(commandLine.message());
        parsed.port = uint16_t(value);
    }
    if (commandLine.isSet(bind)) {
        const QString value = commandLine.value(bind);
        in_addr address{};
        // inet_pton returns 1 only for a valid IPv4 address. The original string is what gets
        // stored.
        if (inet_pton(AF_INET, value.toLatin1().constData(), &address) != 1)
            return refused(QStringLiteral("--bind must be an IPv4 address such as 127.0.0.1, not '%1'").arg(value));
        parsed.bindAddress = value.toStdString();
    }
    if (commandLine.isSet(fps)) {
        // "max" is checked first so it is not rejected as a number. fps then keeps its default and
        // only unthrottled is set.
        if (commandLine.value(fps) == QLatin1String("max"))
            parsed.unthrottled = true;
        else if (!commandLine.readNumber(fps, QStringLiteral("a number from 0.01 to 1000000, or 'max'"), parsed.fps,
                                         [](double rate) {
                                             return rate >= SimulatorOptions::kMinFps
                                                    && rate <= SimulatorOptions::kMaxFps;
                                         }))
            return refused(commandLine.message());
    }
    if (commandLine.isSet(frames)) {
        quint64 value = 0;
        // At least 1 frame is required: this option cannot ask for an endless run.
        if (!commandLine.readNumber(frames, QStringLiteral("a whole number of at least 1"), value,
                                    [](quint64 n) { return n >= 1; }))
            return refused(commandLine.message());
        parsed.framesPerRun = value;
    }
    if (commandLine.isSet(seed)) {
        quint64 value = 0;
        // No predicate is given, so any value the reader accepts as a non-negative whole number is
        // used.
        if (!commandLine.readNumber(seed, QStringLiteral("a non-negative whole number"), value))
            return refused(commandLine.message());
        parsed.seed = value;
    }
    if (commandLine.isSet(flash) && !commandLine.readFileName(flash, parsed.flashPath))
        return refused(commandLine.message());
    for (const QString& value : commandLine.values(fault)) {
        std::pair<Fault, int> armed;
        // parseFault has already written message, so Error is returned directly.
        if (!parseFault(value, armed, message))
            return ParseOutcome::Error;
        parsed.faults.push_back(armed);
    }
    // A plain flag: its presence alone turns verbose output on.
    parsed.verbose = commandLine.isSet(verbose);
    // Reached only after every check has passed, so a failed parse leaves the caller's options as
    // they were.
    options = parsed;
    return ParseOutcome::Run;
}
