// Measurement cost, in the same run:
//   1. orvane-measure over a recording of 24,000 profiles of 2,048 points of
//      orvane-makerecording's plate (1.1 GB) with ten tools, one of each
//      kind, five following the groove by an anchor, against the recording
//      scanner reading the same file alone, median of three (goal: at most
//      1.25 x the read);
//   2. orvane-measure's peak memory for that recording and for one of 1,000
//      profiles (goal: the same);
//   3. the ten tools on 2,048-point profiles: time per profile with each line
//      fit (goal: at most 0.5 ms with the tools' fit, so 2,000 profiles per
//      second fit in one core).
//   build/bench/orvane-measurebench [profiles]
// The files go to a temporary folder under /tmp and are removed.
#include "processusage.h"
#include "profilemeasurer.h"
#include "recordingscanner.h"
#include "benchtools.h"
#include "testfiles.h"
#include "toolfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {


// The scanner alone: every profile's points gathered as orvane-measure
// gathers them, nothing measured.
struct Gatherer {
    std::vector<double> x, z;
    qint64 profiles = 0;
    bool profileBegins(const LineScanner::Line&)
    {
        ++profiles;
        x.clear();
        z.clear();
        return true;
    }
    void point(const LineScanner::Line& line)
    {
        x.push_back(line.point.x);
        z.push_back(line.point.z);
    }
    void otherLine(const LineScanner::Line&) {}
};

double scanAlone(const QString& path, qint64* profiles, double* cpuSeconds)
{
    QElapsedTimer clock;
    clock.start();
    const double cpuStart = threadCpuSeconds();
    QString error;
    const auto file = RecordingFile::open(path, &error);
    if (!file)
        return -1;
    ProfileScanner scanner(*file, PointRule::Strict, 0, LineScanner::kMaxBlock);
    Gatherer gatherer;
    scanner.run(gatherer);
    *profiles = gatherer.profiles;
    *cpuSeconds = threadCpuSeconds() - cpuStart;
    return double(clock.nsecsElapsed()) / 1e9;
}

// The first count profiles of a recording.
std::vector<std::vector<PointLine>> firstProfiles(const QString& path, int count)
{
    std::vector<std::vector<PointLine>> out;
    QString error;
    const auto file = RecordingFile::open(path, &error);
    ProfileIndex index;
    indexProfiles(*file, PointRule::Strict, index, count);
    readProfiles(*file, PointRule::Strict, index, 0, count - 1, [&](const RecordedProfile& p) {
        out.push_back(p.points);
        return true;
    });
    return out;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const int profiles = argc > 1 ? QString(argv[1]).toInt() : 24000;
    const QDir bin(QCoreApplication::applicationDirPath());
    const QString makeRecording = bin.filePath("orvane-makerecording");
    const QString measure = bin.filePath("../measure/orvane-measure");
    TestFolder folder(QStringLiteral("measurebench"));
    const QString large = folder.filePath("profile_mm_large.txt");
    const QString small = folder.filePath("profile_mm_small.txt");
    const QString tools = folder.filePath("tools.json");
    const QString csv = folder.filePath("results.csv");
    if (!putFile(tools, kPlateTenTools))
        return 1;
    QString error;
    const auto set = loadToolFile(tools, &error);
    if (!set) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }

    std::printf("Writing the recordings...\n");
    std::fflush(stdout);
    if (runChild(makeRecording, {QString::number(profiles), large}, ChildOutput::Discarded).status != 0
        || runChild(makeRecording, {"1000", small}, ChildOutput::Discarded).status != 0) {
        std::fprintf(stderr, "orvane-makerecording failed\n");
        return 1;
    }

    // 1. and 2. The program against the scanner alone; first, while this
    // process is small: a spawned child counts its memory until it runs the
    // program.
    std::vector<double> measured, measuredCpu, scanned, scannedCpu, peaks;
    qint64 scannedProfiles = 0;
    for (int round = 0; round < 3; ++round) {
        const ChildRun child = runChild(measure, {large, "--tools", tools, "--out", csv}, ChildOutput::Discarded);
        if (child.status > 1) {
            std::fprintf(stderr, "orvane-measure failed with %d\n", child.status);
            return 1;
        }
        measured.push_back(child.wallSeconds);
        measuredCpu.push_back(child.cpuSeconds);
        peaks.push_back(child.peakMb);
        double cpu = 0;
        scanned.push_back(scanAlone(large, &scannedProfiles, &cpu));
        scannedCpu.push_back(cpu);
    }
    const qint64 rows = [&] {
        QFile f(csv);
        qint64 n = 0;
        if (f.open(QIODevice::ReadOnly))
            while (!f.atEnd())
                n += !f.readLine().isEmpty();
        return n - 1;
    }();
    const ChildRun smallRun = runChild(measure, {small, "--tools", tools, "--out", csv}, ChildOutput::Discarded);
    const double measureTime = median(measured), scanTime = median(scanned);
    std::printf("recording of %d profiles, %.2f GB: %lld rows for %lld profiles\n", profiles,
                double(QFileInfo(large).size()) / 1e9, rows, scannedProfiles);
    std::printf("  orvane-measure   %6.2f s  (CPU %.2f s on %d cores)\n", measureTime, median(measuredCpu),
                QThread::idealThreadCount());
    std::printf("  scanner alone    %6.2f s  (CPU %.2f s)\n", scanTime, median(scannedCpu));
    std::printf("  ratio            %6.2f  (goal <= 1.25; CPU %.2f)\n", measureTime / scanTime,
                median(measuredCpu) / median(scannedCpu));
    std::printf("  peak memory: %.1f MB for %d profiles, %.1f MB for 1,000\n", median(peaks), profiles,
                smallRun.peakMb);

    // 3. Per profile, on the small recording's profiles, each fit.
    const std::vector<std::vector<PointLine>> sample = firstProfiles(small, 1000);
    std::vector<std::vector<double>> xs, zs;
    for (const auto& p : sample) {
        xs.emplace_back();
        zs.emplace_back();
        for (const PointLine& point : p) {
            xs.back().push_back(point.x);
            zs.back().push_back(point.z);
        }
    }
    std::printf("ten tools on %zu profiles of %zu points, per profile (median of 5 passes; CPU of this thread):\n",
                sample.size(), sample.front().size());
    const struct {
        LineFitMethod method;
        const char* name;
    } methods[] = {{LineFitMethod::HuberBiweight, "Huber then biweight (the tools')"},
                   {LineFitMethod::Huber, "Huber alone"},
                   {LineFitMethod::Ransac, "RANSAC + least squares"},
                   {LineFitMethod::LeastSquares, "least squares"}};
    for (const auto& m : methods) {
        ProfileMeasurer measurer(set, m.method);
        ProfileMeasurement result;
        qint64 valid = 0, values = 0;
        std::vector<double> passes, cpu;
        for (int pass = 0; pass < 5; ++pass) {
            QElapsedTimer clock;
            clock.start();
            const double cpuStart = threadCpuSeconds();
            for (size_t i = 0; i < xs.size(); ++i) {
                measurer.measure({xs[i].data(), zs[i].data(), int(xs[i].size()), ProfileUnit::Millimetre}, result);
                if (pass == 0) {
                    for (const ToolResult& t : result.tools) {
                        for (int v = 0; v < t.valueCount; ++v)
                            valid += t.values[size_t(v)].valid();
                        values += t.valueCount;
                    }
                }
            }
            passes.push_back(double(clock.nsecsElapsed()) / 1e3 / double(xs.size()));
            cpu.push_back((threadCpuSeconds() - cpuStart) * 1e6 / double(xs.size()));
        }
        std::printf("  %-34s %7.1f us  (CPU %6.1f us; %lld of %lld values valid)\n", m.name, median(passes),
                    median(cpu), valid, values);
    }

    return 0;
}
