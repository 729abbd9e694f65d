/*
 * Turns orvane-record's argument list into a RecordOptions, the help text or a one-line error.
 * parseRecordArguments registers every option on a CommandLine that carries the help text and lets
 * it do the generic parsing. It then checks, in turn, the positional HOST[:PORT], the mode, the
 * stop condition, the file names and the format, and the first failure returns Error with its
 * message. All values are gathered in a local copy and assigned to options only at the end, so
 * Help or Error leaves the caller's options untouched.
 */
#include "recordoptions.h"

#include "commandline.h"
#include "framelayout.h"
#include "recordingformat.h"
#include "sensoraddress.h"

#include <limits>

namespace {

// The help text printed above the option list. Its exit statuses are the RecordExit values, and
// its rules on --mode, --append, --tools and --format are the ones checked in parseRecordArguments
// below.
QString description()
{
    return QStringLiteral(
        "Records every profile a sensor sends into a recording file, as the window's\n"
        "Record does, without a window. HOST is the sensor's IPv4 address, PORT its\n"
        "port (default 1096). It connects, resets the sensor and reads its parameters,\n"
        "loads the parameter files given, writes the parameters with the data mode,\n"
        "records until the count or the time is reached or SIGINT or SIGTERM arrives,\n"
        "then stops the sensor and closes the file; every whole line stays in it.\n"
        "Rate and count go to standard error once a second.\n"
        "\n"
        "The file is named as the window names it (profile_mm_<date>-<time>.txt, or\n"
        "profile_pixel_... in the pixel mode; .h5 with --format h5) in the working\n"
        "folder, with _2, _3, ... added when another recorder took that name in the\n"
        "same second. The format is --format, else the ending of --out (.h5 or .hdf5:\n"
        "HDF5), else text. A file named by --out that exists is refused, unless\n"
        "--append is given: the run then goes on from the file's last profile number,\n"
        "and only in the file's data mode (a text recording only: an HDF5 recording\n"
        "is not added to). The parameter files and the recording file are checked\n"
        "before connecting.\n"
        "\n"
        "With --tools every profile written is also measured with the tool file's\n"
        "tools, each into a row of a CSV beside the recording (its .txt or .h5\n"
        "replaced by .measure.csv): the rows orvane-measure gives for the finished\n"
        "recording. The tool file is checked before connecting; --tools does not go\n"
        "with --append.\n"
        "\n"
        "Exit status:\n"
        "  0    recorded (also when SIGINT or SIGTERM ended the recording)\n"
        "  2    bad arguments (--append with --tools too), a tool file refused (the\n"
        "       reason is named), or --out exists (without --append, or of another\n"
        "       mode)\n"
        "  3    the connection failed (the cause is named), or was lost\n"
        "  4    the sensor answered with an error code (named with its meaning)\n"
        "  5    a parameter file could not be read, or the recording or its\n"
        "       measurement not written\n"
        "  128+N  signal N arrived before the recording began\n"
        "\n"
        "Example:\n"
        "  orvane-record 192.168.100.1:1096 --mode mm --settings OrvanePar.txt --seconds 60");
}

bool parseHostPort(const QString& text, RecordOptions& options, QString& message)
{
    const int colon = text.lastIndexOf(QLatin1Char(':'));
    const QString host = colon < 0 ? text : text.left(colon);
    // The parsed number only validates the text; options.address keeps the host as it was typed.
    uint32_t address = 0;
    if (!parseSensorAddress(host, address)) {
        message = QStringLiteral("'%1' is not a sensor address: four numbers from 0 to 255 separated by dots, "
                                 "such as 192.168.100.1, then optionally ':' and the port")
                      .arg(text);
        return false;
    }
    int port = RecordOptions::kDefaultPort;
    if (colon >= 0) {
        bool ok = false;
        port = text.mid(colon + 1).toInt(&ok);
        if (!ok || !isValidSensorPort(port)) {
            message = QStringLiteral("the port in '%1' is not a number from 1 to 65535").arg(text);
            return false;
        }
    }
    // Written only after both host and port pass, so a refused text leaves the options as they
    // were.
    options.address = host;
    options.port = port;
    return true;
}

} // namespace

RecordArguments parseRecordArguments(const QStringList& arguments, RecordOptions& options, QString& message)
{
    CommandLine commandLine(description());
    commandLine.addPositionalArgument(QStringLiteral("HOST[:PORT]"),
                                      QStringLiteral("The sensor, such as 192.168.100.1:1096."));
    const QCommandLineOption mode(QStringLiteral("mode"),
                                  QStringLiteral("Data mode: pixel (uncalibrated profiles), mm (calibrated "
                                                 "profiles) or product (points and result of the angle "
                                                 "measurement). Required."),
                                  QStringLiteral("MODE"));
    const QCommandLineOption settings(QStringLiteral("settings"),
                                      QStringLiteral("Sensor settings file to load and write to the sensor."),
                                      QStringLiteral("FILE"));
    const QCommandLineOption product(QStringLiteral("product"),
                                     QStringLiteral("Product parameter file to load; written to the sensor in "
                                                    "the product mode."),
                                     QStringLiteral("FILE"));
    const QCommandLineOption profiles(QStringLiteral("profiles"),
                                      QStringLiteral("Stop after N profiles (product results) in the file."),
                                      QStringLiteral("N"));
    const QCommandLineOption seconds(QStringLiteral("seconds"),
                                     QStringLiteral("Stop after S seconds of recording."), QStringLiteral("S"));
    const QCommandLineOption out(QStringLiteral("out"), QStringLiteral("The recording file."),
                                 QStringLiteral("FILE"));
    const QCommandLineOption format(QStringLiteral("format"),
                                    QStringLiteral("Recording format: txt (text lines, the default) or h5 "
                                                   "(HDF5, with each profile's receive time and sequence "
                                                   "number)."),
                                    QStringLiteral("FORMAT"));
    const QCommandLineOption tools(QStringLiteral("tools"),
                                   QStringLiteral("Tool file: every profile written is measured with its tools "
                                                  "into a CSV beside the recording."),
                                   QStringLiteral("TOOLS.json"));
    const QCommandLineOption append(QStringLiteral("append"),
                                    QStringLiteral("Add the run to the existing --out recording, numbered on "
                                                   "from its last profile; its data mode must be --mode."));
    const QCommandLineOption verbose(QStringLiteral("verbose"),
                                     QStringLiteral("Also list every key of the parameter files as it is read."));
    commandLine.addOptions({mode, settings, product, profiles, seconds, out, format, tools, append, verbose});

    // Sets the message and yields Error, so each check below can refuse in a single return
    // statement.
    const auto refused = [&](const QString& text) {
        message = text;
        return RecordArguments::Error;
    };
    const CommandLineOutcome outcome = commandLine.parse(arguments);
    // Help and the CommandLine's own parse errors end here with its text; only Run goes on to the
    // checks below.
    if (outcome != CommandLineOutcome::Run) {
        message = commandLine.message();
        return outcome;
    }

    // Collected apart from options so that a refusal halfway through never leaves the caller's
    // options half filled.
    RecordOptions parsed;
    const QStringList positional = commandLine.positionalArguments();
    if (positional.isEmpty())
        return refused(QStringLiteral("the sensor's HOST:PORT is missing"));
    // Exactly one positional argument is taken, and a second one is named in the error.
    if (positional.size() > 1)
        return refused(QStringLiteral("unexpected argument '%1'").arg(positional.at(1)));
    if (!parseHostPort(positional.first(), parsed, message))
        return RecordArguments::Error;

    const QString modeName = commandLine.value(mode);
    // The value read above is only used after this check, so a missing --mode is refused with the
    // list of modes rather than as an unknown name.
    if (!commandLine.isSet(mode))
        return refused(QStringLiteral("--mode is missing: pixel, mm or product"));
    if (modeName == QLatin1String("pixel"))
        parsed.dataMode = DataMode::PixelProfile;
    else if (modeName == QLatin1String("mm"))
        parsed.dataMode = DataMode::MillimetreProfile;
    else if (modeName == QLatin1String("product"))
        parsed.dataMode = DataMode::ProductResult;
    else
        return refused(QStringLiteral("--mode must be pixel, mm or product, not '%1'").arg(modeName));

    // Equal means both were given or neither was, so exactly one stop condition is required.
    if (commandLine.isSet(profiles) == commandLine.isSet(seconds))
        return refused(QStringLiteral("give either --profiles N or --seconds S"));
    // The recorder counts profiles in an int; a QTimer holds at most some 24 days.
    constexpr qint64 kMaxProfiles = std::numeric_limits<int>::max();
    // 2e6 s becomes 2e9 ms once the run multiplies it by 1000, still below the int maximum of
    // 2147483647 that the time limit's QTimer takes.
    constexpr double kMaxSeconds = 2e6;
    // Only the option that was given is read, with its range checked by the lambda. On failure the
    // CommandLine keeps a message, which is passed on below.
    const bool counted =
        commandLine.isSet(profiles)
            ? commandLine.readNumber(profiles, QStringLiteral("a whole number from 1 to %1").arg(kMaxProfiles),
                                     parsed.profiles, [](qint64 n) { return n >= 1 && n <= kMaxProfiles; })
            : commandLine.readNumber(seconds,
                                     QStringLiteral("a number above 0 and at most %1").arg(kMaxSeconds, 0, 'f', 0),
                                     parsed.seconds, [](double s) { return s > 0 && s <= kMaxSeconds; });
    // An absent option passes and leaves its field empty; a given one must yield a file name
    // through readFileName.
    const auto fileOption = [&](const QCommandLineOption& option, QString& into) {
        return !commandLine.isSet(option) || commandLine.readFileName(option, into);
    };
    // Short-circuit order makes the message that of the first failure: the count or time first,
    // then settings, product, out and tools.
    if (!counted || !fileOption(settings, parsed.settingsFile) || !fileOption(product, parsed.productFile)
        || !fileOption(out, parsed.outFile) || !fileOption(tools, parsed.toolsFile))
        return refused(commandLine.message());
    parsed.append = commandLine.isSet(append);
    // Checked after the file options so that outFile already holds the name readFileName produced.
    if (parsed.append && parsed.outFile.isEmpty())
        return refused(QStringLiteral("--append needs --out FILE: a new recording has nothing to add to"));
    // The CSV's rows are numbered by the profile's place in the recording;
    // an appended run would need the places of all that the file holds.
    if (parsed.append && !parsed.toolsFile.isEmpty())
        return refused(QStringLiteral("--append cannot be used with --tools: measure the appended recording "
                                      "with orvane-measure instead"));
    // The ending of --out sets the format only when recordingFormatFor recognizes it. Otherwise
    // byName stays Text and named is false, so any --format is accepted unchecked.
    RecordingFormat byName = RecordingFormat::Text;
    const bool named = !parsed.outFile.isEmpty() && recordingFormatFor(parsed.outFile, &byName);
    parsed.format = byName;
    if (commandLine.isSet(format)) {
        const QString formatName = commandLine.value(format);
        if (formatName == QLatin1String("txt"))
            parsed.format = RecordingFormat::Text;
        else if (formatName == QLatin1String("h5"))
            parsed.format = RecordingFormat::Hdf5;
        else
            return refused(QStringLiteral("--format must be txt or h5, not '%1'").arg(formatName));
        // An explicit --format must agree with a recognized ending: --out run.h5 with --format txt
        // is refused, while --format h5 with it is accepted.
        if (named && byName != parsed.format)
            return refused(QStringLiteral("--format %1 does not fit the ending of --out '%2'")
                               .arg(formatName, parsed.outFile));
    }
    parsed.verbose = commandLine.isSet(verbose);
    // The only assignment to options, reached only when every check has passed.
    options = parsed;
    return RecordArguments::Run;
}
