// orvane-record with and without ten tools, against an in-process simulated
// sensor sending 2,048-point millimetre profiles at 400 and 2,000 per second
// for 20 s each: the frames sent, the profiles in the recording and the rows
// in its CSV (goal: all three equal, the rows numbered without a gap), and
// the program's CPU share and peak memory, so the cost of measuring every
// profile shows against recording alone.
//   build/bench/orvane-recordmeasurebench [seconds] [rates...]
// The recordings (up to some 2 GB) go to a temporary folder under /tmp and
// are removed.
#include "processusage.h"
#include "simulatedsensor.h"
#include "testfiles.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Ten tools, one of each kind, on the simulator's V-groove (apex wandering
// over x -15..15 at z 273..303, the top at z 408); four follow the apex.
const char* const kTools = R"({ "version": 1, "unit": "mm", "tools": [
    { "name": "bottom", "kind": "point", "regions": [ { "x": [-40, 40] } ], "parameters": { "mode": "lowest", "median": 5 } },
    { "name": "groove", "kind": "groove", "regions": [ { "x": [-240, 240] } ],
      "parameters": { "bottom": "lowest", "shoulder": 40 }, "limits": { "depth": { "min": 100, "max": 140 } } },
    { "name": "faces", "kind": "intersect", "regions": [ { "x": [-130, -30], "z": [250, 420] }, { "x": [25, 85], "z": [250, 420] } ],
      "anchor": { "tool": "bottom", "x": 0 }, "limits": { "angle": { "min": 99, "max": 101 } } },
    { "name": "left face", "kind": "line", "regions": [ { "x": [-100, -40] } ], "anchor": { "tool": "bottom", "x": 0 },
      "limits": { "rms": { "max": 0.3 } } },
    { "name": "left rim", "kind": "edge", "regions": [ { "x": [-220, -120] } ],
      "parameters": { "direction": "falling", "level": 400 } },
    { "name": "opening", "kind": "width", "regions": [ { "x": [-220, -120] }, { "x": [80, 180] } ],
      "parameters": { "first": { "direction": "falling", "level": 400 }, "second": { "direction": "rising", "level": 400 } } },
    { "name": "level", "kind": "step", "regions": [ { "x": [-245, -200] }, { "x": [200, 245] } ],
      "limits": { "height": { "min": -1, "max": 1 } } },
    { "name": "sides", "kind": "gap", "regions": [ { "x": [-245, -190] }, { "x": [150, 245] } ] },
    { "name": "tip", "kind": "circle", "regions": [ { "x": [-4, 4] } ], "anchor": { "tool": "bottom", "x": 0 } },
    { "name": "section", "kind": "area", "regions": [ { "x": [-200, 150] } ], "parameters": { "baseline": "level", "level": 408 } } ] })";

// Profiles of a recording: each change of the profile number starts one.
qint64 recordingProfiles(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    qint64 count = 0;
    long long current = -1;
    char line[256];
    while (file.readLine(line, sizeof line) > 0) {
        const char* first = std::strchr(line, ';');
        if (!first)
            continue;
        const long long number = std::strtoll(first + 1, nullptr, 10);
        if (number != current) {
            current = number;
            ++count;
        }
    }
    return count;
}

// Rows of the CSV, and whether they are numbered 0, 1, 2, ... in order.
struct Rows {
    qint64 count = -1;
    bool consecutive = false;
    qint64 failed = 0; // with a verdict "fail"
};

Rows csvRows(const QString& path)
{
    Rows rows;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return rows;
    rows.count = 0;
    rows.consecutive = true;
    QByteArray line = file.readLine(); // the header
    while (!(line = file.readLine()).isEmpty()) {
        rows.consecutive = rows.consecutive && line.left(line.indexOf(',')).toLongLong() == rows.count;
        rows.failed += line.contains(",fail") ? 1 : 0;
        ++rows.count;
    }
    return rows;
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
    TestFolder toolFolder(QStringLiteral("recordmeasurebench-tools"));
    const QString tools = toolFolder.filePath("tools.json");
    if (!putFile(tools, kTools)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(tools));
        return 1;
    }

    std::printf("orvane-record, 2,048-point millimetre profiles for %d s per rate, without and with ten tools\n",
                seconds);
    std::printf("%8s %6s %9s %9s %9s %7s %7s %7s %9s %8s\n", "rate/s", "tools", "sent", "recorded", "CSV rows",
                "no gap", "failed", "wall s", "CPU %", "peak MB");
    for (int rate : rates) {
        for (bool measured : {false, true}) {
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
            TestFolder folder(QStringLiteral("recordmeasurebench"));
            const QString out = folder.filePath("rec.txt");
            QStringList recordArguments{QStringLiteral("127.0.0.1:%1").arg(sensor.port()), "--mode", "mm",
                                        "--profiles", QString::number(options.framesPerRun), "--out", out};
            if (measured)
                recordArguments << "--tools" << tools;
            // Its progress lines would break the table.
            const ChildRun child = runChild(program, recordArguments, ChildOutput::ErrorDiscarded);
            const qint64 recorded = recordingProfiles(out);
            const Rows rows = measured ? csvRows(folder.filePath("rec.measure.csv")) : Rows();
            std::printf("%8d %6s %9llu %9lld %9s %7s %7s %7.1f %9.1f %8.1f%s\n", rate, measured ? "ten" : "none",
                        static_cast<unsigned long long>(sensor.framesSentInRun()), recorded,
                        measured ? qPrintable(QString::number(rows.count)) : "-",
                        measured ? (rows.consecutive ? "yes" : "NO") : "-",
                        measured ? qPrintable(QString::number(rows.failed)) : "-", child.wallSeconds,
                        100.0 * child.cpuSeconds / std::max(child.wallSeconds, 1e-9), child.peakMb,
                        child.status == 0 ? "" : qPrintable(QStringLiteral("  exit status %1").arg(child.status)));
            std::fflush(stdout);
        }
    }
    return 0;
}
