// orvane-record against an in-process simulated sensor sending 2,048-point
// millimetre profiles at 400 and 2,000 per second for 20 s each: the profiles
// in the file against the frames sent (goal: equal), whether the file's
// profiles are whole and numbered without a gap, and the program's CPU time
// and peak memory.
//   build/bench/orvane-recordtoolbench [seconds] [rates...]
// The recordings (up to some 2 GB) go to a temporary folder under /tmp and
// are removed.
#include "processusage.h"
#include "simulatedsensor.h"
#include "testfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Profiles of a recording: their number, whether they run 0, 1, 2, ...
// without a gap, and whether each has as many points as the first.
struct Profiles {
    qint64 count = 0;
    bool consecutive = true;
    bool whole = true;
};

Profiles countProfiles(const QString& path)
{
    Profiles result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.whole = false;
        return result;
    }
    qint64 current = -1;
    qint64 points = 0;
    qint64 firstPoints = -1;
    const auto close = [&] {
        if (current < 0)
            return;
        if (firstPoints < 0)
            firstPoints = points;
        result.whole = result.whole && points == firstPoints;
    };
    char line[256];
    while (file.readLine(line, sizeof line) > 0) {
        const char* first = std::strchr(line, ';');
        if (!first)
            continue;
        const qint64 number = std::strtoll(first + 1, nullptr, 10);
        if (number != current) {
            close();
            result.consecutive = result.consecutive && number == current + 1;
            current = number;
            points = 0;
            ++result.count;
        }
        ++points;
    }
    close();
    return result;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const int seconds = arguments.size() > 1 ? arguments[1].toInt() : 20;
    std::vector<int> rates;
    for (int i = 2; i < arguments.size(); ++i)
        rates.push_back(arguments[i].toInt());
    if (rates.empty())
        rates = {400, 2000};
    const QString program = besideProgram(QStringLiteral("../session/orvane-record"));

    std::printf("orvane-record, 2,048-point millimetre profiles for %d s per rate\n", seconds);
    std::printf("%8s %10s %10s %10s %8s %8s %9s %9s\n", "rate/s", "sent", "written", "no gap", "whole", "wall s",
                "CPU %", "peak MB");
    for (int rate : rates) {
        SimulatorOptions options;
        options.port = 0;
        options.fps = rate;
        options.framesPerRun = uint64_t(rate) * uint64_t(seconds);
        SimulatedSensor sensor(options);
        std::string error;
        if (!sensor.start(&error)) {
            std::fprintf(stderr, "simulator: %s\n", error.c_str());
            return 1;
        }
        TestFolder folder(QStringLiteral("recordtoolbench"));
        const QString out = folder.filePath("rec.txt");
        // Its progress lines would break the table.
        const ChildRun child =
            runChild(program, {QStringLiteral("127.0.0.1:%1").arg(sensor.port()), "--mode", "mm", "--profiles",
                               QString::number(options.framesPerRun), "--out", out},
                     ChildOutput::ErrorDiscarded);
        const Profiles profiles = countProfiles(out);
        std::printf("%8d %10llu %10lld %10s %8s %8.1f %9.1f %9.1f%s\n", rate,
                    static_cast<unsigned long long>(sensor.framesSentInRun()), profiles.count,
                    profiles.consecutive ? "yes" : "NO", profiles.whole ? "yes" : "NO", child.wallSeconds,
                    100.0 * child.cpuSeconds / std::max(child.wallSeconds, 1e-9), child.peakMb,
                    child.status == 0 ? "" : qPrintable(QStringLiteral("  exit status %1").arg(child.status)));
        std::fflush(stdout);
    }
    return 0;
}
