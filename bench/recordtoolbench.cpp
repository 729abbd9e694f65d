// orvane-record against an in-process simulated sensor sending 2,048-point
// millimetre profiles at 400 and 2,000 per second for 20 s each: the profiles
// in the file against the frames sent (goal: equal), whether the file's
// profiles are whole and numbered without a gap, and the program's CPU time
// and peak memory, and the file's size. With --h5 it records HDF5 (--format
// h5), whose sequence numbers must run without a gap; run it without to get
// the text's size for the same profiles. With --tools every rate runs twice,
// without and with ten tools on the V-groove (one of each kind): the CSV
// beside the recording must have a row per profile, numbered without a gap,
// and the CPU share of the two runs shows what measuring every profile costs.
//   build/bench/orvane-recordtoolbench [--h5] [--tools] [seconds] [rates...]
// The recordings (up to some 2 GB) go to a temporary folder under /tmp and
// are removed.
#include "hdf5recording.h"
#include "processusage.h"
#include "simulatedsensor.h"
#include "testfiles.h"
#include "benchtools.h"
#include "recordingcounts.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// As countProfiles, for an HDF5 recording: its sequence numbers must run 0, 1, 2, ...
Profiles countHdf5Profiles(const QString& path)
{
    Profiles result;
    QString error;
    const std::unique_ptr<Hdf5Recording> recording = Hdf5Recording::open(path, &error);
    if (!recording) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        result.whole = false;
        return result;
    }
    result.count = recording->profileCount();
    Hdf5Block block;
    int firstPoints = -1;
    for (qint64 first = 0; first < result.count; first += 4096) {
        const qint64 rows = std::min<qint64>(4096, result.count - first);
        if (!recording->readBlock(first, rows, 1, 0, 0, block, &error)) {
            result.whole = false;
            return result;
        }
        for (qint64 k = 0; k < rows; ++k) {
            if (firstPoints < 0)
                firstPoints = block.points[size_t(k)];
            result.whole = result.whole && block.points[size_t(k)] == firstPoints;
            result.consecutive = result.consecutive && block.sequence[size_t(k)] == first + k;
        }
    }
    return result;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    const bool hdf5 = arguments.removeAll(QStringLiteral("--h5")) > 0;
    const bool withTools = arguments.removeAll(QStringLiteral("--tools")) > 0;
    const int seconds = arguments.size() > 1 ? arguments[1].toInt() : 20;
    std::vector<int> rates;
    for (int i = 2; i < arguments.size(); ++i)
        rates.push_back(arguments[i].toInt());
    if (rates.empty())
        rates = {400, 2000};
    const QString program = besideProgram(QStringLiteral("../session/orvane-record"));
    TestFolder toolFolder(QStringLiteral("recordtoolbench-tools"));
    const QString tools = toolFolder.filePath("tools.json");
    if (withTools && !putFile(tools, kVGrooveTenTools)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(tools));
        return 1;
    }

    std::printf("orvane-record, 2,048-point millimetre profiles for %d s per rate, %s%s\n", seconds,
                hdf5 ? "HDF5" : "text", withTools ? ", without and with ten tools" : "");
    std::printf("%8s %6s %9s %9s %7s %6s %9s %7s %7s %7s %7s %8s %8s\n", "rate/s", "tools", "sent", "written",
                "no gap", "whole", "CSV rows", "no gap", "failed", "wall s", "CPU %", "peak MB", "file MB");
    for (int rate : rates) {
        for (bool measured : {false, true}) {
            if (measured && !withTools)
                continue;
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
            const QString out = folder.filePath(hdf5 ? "rec.h5" : "rec.txt");
            QStringList recordArguments{QStringLiteral("127.0.0.1:%1").arg(sensor.port()), "--mode", "mm",
                                        "--profiles", QString::number(options.framesPerRun), "--out", out};
            if (measured)
                recordArguments << "--tools" << tools;
            // Its progress lines would break the table.
            const ChildRun child = runChild(program, recordArguments, ChildOutput::ErrorDiscarded);
            const Profiles profiles = hdf5 ? countHdf5Profiles(out) : countProfiles(out);
            const Rows rows = measured ? csvRows(folder.filePath("rec.measure.csv")) : Rows();
            const auto orDash = [measured](const QString& text) { return measured ? text : QStringLiteral("-"); };
            std::printf("%8d %6s %9llu %9lld %7s %6s %9s %7s %7s %7.1f %7.1f %8.1f %8.1f%s\n", rate,
                        measured ? "ten" : "none", static_cast<unsigned long long>(sensor.framesSentInRun()),
                        profiles.count, profiles.consecutive ? "yes" : "NO", profiles.whole ? "yes" : "NO",
                        qPrintable(orDash(QString::number(rows.count))),
                        qPrintable(orDash(rows.consecutive ? "yes" : "NO")),
                        qPrintable(orDash(QString::number(rows.failed))), child.wallSeconds,
                        100.0 * child.cpuSeconds / std::max(child.wallSeconds, 1e-9), child.peakMb,
                        double(QFileInfo(out).size()) / 1e6,
                        child.status == 0 ? "" : qPrintable(QStringLiteral("  exit status %1").arg(child.status)));
            std::fflush(stdout);
        }
    }
    return 0;
}
