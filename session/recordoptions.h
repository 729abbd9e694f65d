#pragma once

#include "commandline.h"
#include "profilewriter.h"

#include <QString>
#include <QStringList>

// Exit statuses of orvane-record, also listed by --help and in the README.
namespace RecordExit {
constexpr int Success = CommandLineExit::Success; // recorded, the file closed; also when a signal ended it
constexpr int BadArguments = CommandLineExit::BadArguments; // the command line or the tool file, with a message
constexpr int ConnectFailed = 3; // the connection could not be made, or was lost while recording
constexpr int SensorError = 4;   // the sensor answered a parameter read or write with an error code
constexpr int FileError = 5;     // a parameter file could not be read, the recording not written
// A signal before the recording began.
using CommandLineExit::interruptedBy;
} // namespace RecordExit

struct RecordOptions {
    static constexpr int kDefaultPort = 1096;

    QString address; // four dotted numbers
    int port = kDefaultPort;
    int dataMode = 0;    // 2 pixel, 4 mm, 9 product
    QString settingsFile;
    QString productFile;
    qint64 profiles = 0; // stop after this many; 0: by time
    double seconds = 0;  // stop after this long; 0: by count
    QString outFile;     // empty: the window's name for a new recording, in the working folder
    RecordingFormat format = RecordingFormat::Text; // --format, else the ending of --out
    QString toolsFile;   // tools to measure every profile with; empty: none
    bool append = false; // an existing outFile is extended (else refused)
    bool verbose = false;
};

// The command line of orvane-record (arguments[0] is the program). Help:
// message holds the help text. Error: message says what is wrong, in one line.
using RecordArguments = CommandLineOutcome;
RecordArguments parseRecordArguments(const QStringList& arguments, RecordOptions& options, QString& message);
