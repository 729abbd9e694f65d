/*
 * Reads what the kernel counts for the calling thread, this process, a named thread and a child
 * program run to its end. CPU time comes from POSIX clocks or /proc/self/task, and memory figures
 * come from /proc/PID/status. The /proc readers return -1 when a file or field cannot be read.
 * runChild spawns the program and waits for it, so the call blocks until the program ends; wait4
 * then gives its status, CPU time and peak resident set.
 */
#include "processusage.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QList>

#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Passed to posix_spawn so the child inherits this process's environment.
extern char** environ;

namespace {

double clockSeconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    // Seconds and nanoseconds become one double: 2 s and 500000000 ns give 2.5.
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double seconds(const timeval& t)
{
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

} // namespace

double threadCpuSeconds()
{
    return clockSeconds(CLOCK_THREAD_CPUTIME_ID);
}

double processCpuSeconds()
{
    return clockSeconds(CLOCK_PROCESS_CPUTIME_ID);
}

double namedThreadCpuSeconds(const char* name)
{
    const QDir tasks(QStringLiteral("/proc/self/task"));
    // Each directory under /proc/self/task is one thread id. The first thread whose comm equals
    // name is measured.
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + "/comm"));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != name)
            continue;
        QFile stat(tasks.filePath(tid + "/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            return -1;
        const QByteArray text = stat.readAll();
        // Fields after the name in parentheses; utime and stime are 14 and 15.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        // Both fields count clock ticks: 250 ticks at 100 per second give 2.5 s. A missing field
        // reads as 0 through value().
        return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
    }
    return -1;
}

qint64 processMemoryKiB(qint64 pid, const char* field)
{
    QFile status(pid == 0 ? QStringLiteral("/proc/self/status") : QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key)) {
            bool ok = false;
            // A line "VmHWM:     5120 kB" leaves "5120 kB" after the key and trimming; its first
            // word gives 5120.
            const qint64 kib = line.mid(key.size()).trimmed().split(' ').first().toLongLong(&ok);
            return ok ? kib : -1;
        }
    }
    return -1;
}

ChildRun runChild(const QString& program, const QStringList& arguments, ChildOutput output)
{
    // The QByteArrays in bytes own the strings that argv points into, so they must outlive
    // posix_spawn. argv ends in nullptr, as exec requires.
    std::vector<QByteArray> bytes{program.toLocal8Bit()};
    for (const QString& a : arguments)
        bytes.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Discarded sends both stdout and stderr to /dev/null, ErrorDiscarded only stderr, and Kept
    // neither.
    if (output == ChildOutput::Discarded)
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (output != ChildOutput::Kept)
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    ChildRun child;
    QElapsedTimer clock;
    clock.start();
    pid_t pid = 0;
    // posix_spawn does not search PATH, so program must name the file by its path.
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    // When spawning or waiting fails, the default ChildRun with status -1 is returned.
    if (spawned != 0 || wait4(pid, &status, 0, &usage) != pid)
        return child;
    child.wallSeconds = double(clock.nsecsElapsed()) / 1e9;
    // A child killed by SIGKILL, signal 9, reports 137.
    child.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    child.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    // On Linux ru_maxrss is in KiB, so dividing by 1024 gives MiB.
    child.peakMb = double(usage.ru_maxrss) / 1024.0;
    return child;
}
