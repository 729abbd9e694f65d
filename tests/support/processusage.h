#pragma once

// What the system counts for a thread, this process or a program run to its
// end: CPU time and peak memory, for the benchmarks and the tests that bound
// them.

#include <QString>
#include <QStringList>

// CPU time (user and system) of the calling thread, and of this process.
double threadCpuSeconds();
double processCpuSeconds();
// CPU time of this process's thread of that name (as the system shows it,
// at most 15 characters); -1 when there is none.
double namedThreadCpuSeconds(const char* name);
// A memory figure of /proc/PID/status ("VmHWM", "VmRSS", ...) in KiB; -1
// when it cannot be read. pid 0: this process.
qint64 processMemoryKiB(qint64 pid, const char* field);

// A program run to its end, with what the system counted for it.
struct ChildRun {
    int status = -1;          // exit status, 128 + N for signal N; -1 when it did not run
    double wallSeconds = 0;
    double cpuSeconds = 0;    // user and system
    double peakMb = 0;        // largest resident set
};
enum class ChildOutput { Kept, ErrorDiscarded, Discarded };
ChildRun runChild(const QString& program, const QStringList& arguments, ChildOutput output = ChildOutput::Kept);
