/*
 * Parses the orvane-measure command line into MeasureOptions. It builds a CommandLine with the
 * help text, the positional RECORDING and the --tools, --out and --profiles options. It then
 * checks the arguments in order: parse result, positional count, --tools present, file names,
 * profile range. Every return passes through one lambda, so message always carries what
 * CommandLine has collected. Only a CommandLineOutcome::Run result leaves options complete for
 * main.
 */
#include "measureoptions.h"


namespace {

// The help text also lists the exit statuses; MeasureExit and main's switch have to return the
// values given here.
QString description()
{
    return QStringLiteral(
        "Measures every profile of a recording with the tools of a tool file, as the\n"
        "window measures live, and writes one CSV row per profile: the profile's\n"
        "number (its place in the file from 0), then per tool its values (empty when\n"
        "not valid), a verdict (pass or fail) behind each value with limits, and its\n"
        "status (empty, or why a value is not valid). The header names tool, value and\n"
        "unit. Numbers in the C locale with four decimals. A summary per value (valid,\n"
        "passed, failed, minimum, maximum, mean, standard deviation) goes to standard\n"
        "error, and the progress too when that is a terminal.\n"
        "\n"
        "The results go to RECORDING with its .txt or .h5 replaced by .measure.csv\n"
        "unless --out names a file. They are written under a temporary name and take\n"
        "their name only when complete, so a failure or SIGINT leaves no file (and an\n"
        "older one of that name as it was). A tool file is JSON; the README shows one.\n"
        "\n"
        "Exit status:\n"
        "  0    measured, every verdict passed\n"
        "  1    measured, at least one verdict failed (or a value with limits not valid)\n"
        "  2    bad arguments (also a range of profiles not in the recording)\n"
        "  3    RECORDING cannot be read, or holds no profile\n"
        "  4    the results cannot be written\n"
        "  5    the tool file cannot be read or is refused (the file, tool and field\n"
        "       are named), or its unit is not the recording's\n"
        "  128+N  ended by signal N (no file written)\n"
        "\n"
        "Example:\n"
        "  orvane-measure profile_mm_20240301-101500.txt --tools groove.json");
}

} // namespace

CommandLineOutcome parseMeasureArguments(const QStringList& arguments, MeasureOptions& options, QString& message)
{
    CommandLine commandLine(description());
    commandLine.addPositionalArgument(QStringLiteral("RECORDING"),
                                      QStringLiteral("The recording (profile_mm_... or profile_pixel_..., text "
                                                     "or HDF5)."));
    const QCommandLineOption tools(QStringLiteral("tools"), QStringLiteral("The tool file (JSON). Required."),
                                   QStringLiteral("TOOLS.json"));
    const QCommandLineOption out(QStringLiteral("out"), QStringLiteral("The CSV file of the results."),
                                 QStringLiteral("RESULTS.csv"));
    const QCommandLineOption profiles(QStringLiteral("profiles"),
                                      QStringLiteral("Only the profiles FIRST to LAST, both included, by their "
                                                     "place in the file from 0; FIRST: runs to the end."),
                                      QStringLiteral("FIRST:LAST"));
    commandLine.addOptions({tools, out, profiles});

    // Copies the CommandLine message on every return, the successful one included, so the caller
    // never sees a stale message.
    const auto outcome = [&](CommandLineOutcome result) {
        message = commandLine.message();
        return result;
    };
    const CommandLineOutcome parsed = commandLine.parse(arguments);
    // Any parse result other than Run is returned unchanged before the positional arguments are
    // looked at.
    if (parsed != CommandLineOutcome::Run)
        return outcome(parsed);
    const QStringList positional = commandLine.positionalArguments();
    if (positional.isEmpty())
        return outcome(commandLine.fail(QStringLiteral("RECORDING is missing")));
    // Exactly one recording is accepted; the second argument is named in the error.
    if (positional.size() > 1)
        return outcome(commandLine.fail(QStringLiteral("unexpected argument '%1'").arg(positional.at(1))));
    // --tools has no default, so it is checked before any file name is read.
    if (!commandLine.isSet(tools))
        return outcome(commandLine.fail(QStringLiteral("--tools is missing: the tool file to measure with")));
    options.recording = positional.at(0);
    // Short-circuiting reads --out only when it is given; otherwise options.out stays empty and
    // main derives the CSV name from the recording.
    if (!commandLine.readFileName(tools, options.tools)
        || (commandLine.isSet(out) && !commandLine.readFileName(out, options.out)))
        return outcome(CommandLineOutcome::Error);
    // The range is optional; when --profiles is absent, firstProfile and lastProfile keep whatever
    // MeasureOptions starts them with.
    if (commandLine.isSet(profiles)
        && !commandLine.readProfileRange(profiles, options.firstProfile, options.lastProfile))
        return outcome(CommandLineOutcome::Error);
    // Reaching here means every check passed and options holds the recording, the tool file and
    // any output name or range.
    return outcome(CommandLineOutcome::Run);
}
