#pragma once

#include "recordoptions.h"

#include <QString>

// The local files of an orvane-record run, checked before anything is sent
// to a sensor: the parameter files can be read, and the recording file can be
// written without mixing runs. An existing --out file is taken only with
// --append, and then only when it is a recording of the run's data mode that
// ends with a whole line; the run's profiles go on from its last number, so
// that every reader sees one recording and not two stacked at the same
// profile numbers.
struct RecordTarget {
    int exitStatus = RecordExit::Success; // Success, BadArguments or FileError
    QString message;                      // why not, one line
    int firstProfileNumber = 0;           // where the run's numbering begins
    bool ok() const { return exitStatus == RecordExit::Success; }
};

RecordTarget checkRecordTarget(const RecordOptions& options);
