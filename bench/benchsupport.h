#pragma once

// What the benchmarks share.

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

struct ChildRun {
    int status = -1; // the exit status, 128 + N for signal N; -1 when it did not start
    double wallSeconds = 0;
    double cpuSeconds = 0;
    double peakMb = 0;
};

// A program run to its end, with what the system counted for it: wall time,
// CPU time and peak memory. Its output goes to /dev/null, so progress lines
// do not break the benchmark's tables. A spawned child shares the
// benchmark's memory until it starts the program, and the peak counts that
// too: spawn it before the benchmark holds much.
inline ChildRun runChild(const QString& program, const QStringList& arguments)
{
    std::vector<QByteArray> bytes{program.toLocal8Bit()};
    for (const QString& a : arguments)
        bytes.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    ChildRun child;
    QElapsedTimer clock;
    clock.start();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    if (spawned != 0 || wait4(pid, &status, 0, &usage) != pid)
        return child;
    child.wallSeconds = double(clock.nsecsElapsed()) / 1e9;
    child.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    child.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
                       + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    child.peakMb = double(usage.ru_maxrss) / 1024.0;
    return child;
}

// The middle value (of an odd count; the upper middle of an even one).
inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
