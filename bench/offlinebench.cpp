// Cost of the recording files, with files made by the recording writer:
//   1. one step of the offline profile reader on a 1 MB and on a large
//      (default 1 GB) recording of 2048-point profiles: the step must not grow
//      with the file (goal: ratio <= 1.2);
//   2. the recording writer's cost for one 2048-point profile (one write per
//      profile) against the window's 10 ms budget per frame; beside it the
//      same lines formatted alone and formatted and written with a plain
//      write per profile, to show what the writer adds.
// The recordings are written to a temporary folder under /tmp and removed.
// Usage: orvane-offlinebench [size of the large recording in MB, default 1024]
#include "offlineprofilereader.h"
#include "recordingwriter.h"
#include "testfiles.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kPoints = 2048;

// A V-groove in millimetres, a little different in every profile.
void makeProfile(int profile, QVector<double>& x, QVector<double>& z)
{
    for (int i = 0; i < kPoints; ++i) {
        x[i] = -40.0 + i * (80.0 / kPoints);
        z[i] = 60.0 + std::abs(x[i]) * 0.8 + (profile % 17) * 0.125;
    }
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

// Writes profiles until the file has at least the given size; returns the
// time of every writeProfile call in milliseconds.
std::vector<double> writeRecording(const QString& path, qint64 bytes)
{
    RecordingWriter writer;
    if (!writer.start(path, std::numeric_limits<int>::max())) {
        std::fprintf(stderr, "%s\n", qPrintable(writer.errorString()));
        std::exit(1);
    }
    QVector<double> x(kPoints), z(kPoints);
    std::vector<double> times;
    QElapsedTimer clock;
    for (int profile = 0; QFileInfo(path).size() < bytes; ++profile) {
        makeProfile(profile, x, z);
        clock.start();
        if (!writer.writeProfile(x, z)) {
            std::fprintf(stderr, "%s\n", qPrintable(writer.errorString()));
            std::exit(1);
        }
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    writer.stop();
    return times;
}

// The same lines without the writer: formatting alone, and formatting plus
// one write per profile. Milliseconds per profile, medians.
void formatAndWriteOnce(const QString& path, int profiles, double* formatOnly, double* writeOnce)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        std::exit(1);
    QVector<double> x(kPoints), z(kPoints);
    QByteArray block(kPoints * kMaxPointLineSize, Qt::Uninitialized);
    std::vector<double> formatTimes, writeTimes;
    QElapsedTimer clock;
    for (int profile = 0; profile < profiles; ++profile) {
        makeProfile(profile, x, z);
        clock.start();
        int size = 0;
        for (int i = 0; i < kPoints; ++i)
            size += formatPointLine(block.data() + size, x[i], profile, z[i]);
        formatTimes.push_back(double(clock.nsecsElapsed()) / 1e6);
        if (file.write(block.constData(), size) != size)
            std::exit(1);
        writeTimes.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    *formatOnly = median(formatTimes);
    *writeOnce = median(writeTimes);
}

double timeStep(OfflineProfileReader& reader, bool forward, bool* moved)
{
    QElapsedTimer clock;
    clock.start();
    *moved = (forward ? reader.next() : reader.previous()) == OfflineProfileReader::Step::Moved;
    return double(clock.nsecsElapsed()) / 1e6;
}

struct StepTimes {
    std::vector<double> small; // next steps through the small file, again and again
    std::vector<double> large; // next steps through the large file, once
    std::vector<double> smallBack, largeBack;
    int largeProfiles = 0;
};

// Steps through the large file once and through the small one as often as it
// takes, one step of each in turn, so both see the same load on the machine.
StepTimes stepThrough(const QString& small, const QString& large)
{
    StepTimes times;
    OfflineProfileReader smallReader;
    OfflineProfileReader largeReader;
    if (!smallReader.open(small) || !largeReader.open(large)) {
        std::fprintf(stderr, "cannot open the recordings\n");
        std::exit(1);
    }
    bool moved = true;
    for (;;) {
        const double largeStep = timeStep(largeReader, true, &moved);
        if (!moved)
            break;
        times.large.push_back(largeStep);
        const double smallStep = timeStep(smallReader, true, &moved);
        if (moved)
            times.small.push_back(smallStep);
        else
            smallReader.open(small);
    }
    times.largeProfiles = largeReader.currentProfile() + 1;
    while (smallReader.next() == OfflineProfileReader::Step::Moved) {
    }
    for (int i = 0; i < 20; ++i) {
        times.largeBack.push_back(timeStep(largeReader, false, &moved));
        times.smallBack.push_back(timeStep(smallReader, false, &moved));
    }
    return times;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const qint64 largeMb = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1024;
    if (largeMb < 2) {
        std::fprintf(stderr, "usage: orvane-offlinebench [MB of the large recording, at least 2]\n");
        return 2;
    }
    TestFolder dir(QStringLiteral("offlinebench"));
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder under /tmp\n");
        return 1;
    }
    const QString small = dir.filePath(QStringLiteral("small.txt"));
    const QString large = dir.filePath(QStringLiteral("large.txt"));

    std::printf("Writing a 1 MB and a %lld MB recording of %d-point profiles in %s ...\n", largeMb, kPoints,
                qPrintable(dir.path()));
    std::fflush(stdout);
    writeRecording(small, qint64(1) << 20);
    QElapsedTimer clock;
    clock.start();
    const std::vector<double> writeTimes = writeRecording(large, largeMb << 20);
    const double writeSeconds = double(clock.elapsed()) / 1000;

    double formatOnly = 0, writeOnce = 0;
    formatAndWriteOnce(dir.filePath(QStringLiteral("once.txt")), 500, &formatOnly, &writeOnce);

    const StepTimes steps = stepThrough(small, large);
    const double smallStep = median(steps.small);
    const double largeStep = median(steps.large);
    const size_t part = std::min<size_t>(1000, steps.large.size());
    const std::vector<double> largeFirst(steps.large.begin(), steps.large.begin() + long(part));
    const std::vector<double> largeLast(steps.large.end() - long(part), steps.large.end());

    std::printf("\nOffline step (next), medians; the two files stepped in turn:\n");
    const QString largeName = QStringLiteral("%1 MB recording").arg(largeMb);
    std::printf("  %-18s %6zu steps %8.3f ms per step\n", "1 MB recording", steps.small.size(), smallStep);
    std::printf("  %-18s %6zu steps %8.3f ms per step (first %zu steps %.3f ms, last %zu steps %.3f ms)\n",
                qPrintable(largeName), steps.large.size(), largeStep, part, median(largeFirst), part,
                median(largeLast));
    std::printf("  %-18s %21.2f (goal <= 1.2)\n", "ratio large / small", largeStep / smallStep);
    std::printf("  %-18s %21.3f ms (1 MB), %.3f ms (large, from its end)\n", "previous step",
                median(steps.smallBack), median(steps.largeBack));

    std::printf("\nRecording writer, one %d-point profile, one write per profile (%zu profiles, %.1f s):\n", kPoints,
                writeTimes.size(), writeSeconds);
    std::printf("  median %.3f ms, 99th percentile %.3f ms; median / 10 ms budget = %.3f\n", median(writeTimes),
                percentile(writeTimes, 0.99), median(writeTimes) / 10.0);
    std::printf("  for comparison: formatting alone %.3f ms; formatting and a plain write per profile %.3f ms\n",
                formatOnly, writeOnce);
    return 0;
}
