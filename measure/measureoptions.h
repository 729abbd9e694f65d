#pragma once

#include "commandline.h"

#include <QString>
#include <QStringList>

// Exit statuses of orvane-measure, also listed by --help and in the README.
namespace MeasureExit {
constexpr int Passed = CommandLineExit::Success; // measured, every verdict passed
constexpr int Failed = 1;                        // measured, at least one verdict failed
constexpr int BadArguments = CommandLineExit::BadArguments; // also a range of profiles not in the recording
constexpr int InputUnreadable = 3; // the recording cannot be read, or holds no profile
constexpr int OutputFailed = 4;    // the results cannot be written
constexpr int ToolsRefused = 5;    // the tool file cannot be read, is refused, or does not fit the recording
// Ended by a signal.
using CommandLineExit::interruptedBy;
} // namespace MeasureExit

struct MeasureOptions {
    QString recording;
    QString tools;
    QString out;           // empty: beside the recording (measurementFileFor)
    qint64 firstProfile = 0;
    qint64 lastProfile = -1; // to the end
};

// The command line of orvane-measure (arguments[0] is the program). Help:
// message holds the help text. Error: message says what is wrong, in one line.
CommandLineOutcome parseMeasureArguments(const QStringList& arguments, MeasureOptions& options, QString& message);
