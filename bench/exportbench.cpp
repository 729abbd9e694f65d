// orvane-export of a large recording to binary PLY against the plainest way
// to move the same bytes, in the same run:
//   1. a recording of 24,000 profiles of 2,048 points (1.1 GB, written by
//      orvane-makerecording) exported by orvane-export, wall time and peak
//      memory, median of three;
//   2. a plain read of the recording in blocks of a megabyte plus a plain
//      write of as many bytes as the PLY holds, synced to the disk as the
//      export's file is before it takes its name; the ratio export / (read +
//      write), goal at most 2 (also shown against the write without the sync);
//   3. the same export of a recording of 1,000 profiles: the peak memory must
//      not grow with the file.
//   build/bench/orvane-exportbench [profiles]
// The files (some 1.7 GB) go to a temporary folder under /tmp and are removed.
#include "processusage.h"
#include "testfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t kBlock = size_t(1) << 20;

double plainRead(const QString& path)
{
    std::vector<char> buffer(kBlock);
    QElapsedTimer clock;
    clock.start();
    const int fd = open(path.toLocal8Bit().constData(), O_RDONLY);
    if (fd < 0)
        return -1;
    volatile char sink = 0;
    ssize_t got;
    while ((got = read(fd, buffer.data(), kBlock)) > 0)
        sink = sink + buffer[size_t(got) - 1];
    close(fd);
    return double(clock.nsecsElapsed()) / 1e9;
}

double plainWrite(const QString& path, qint64 size, bool sync)
{
    std::vector<char> buffer(kBlock, 1);
    QElapsedTimer clock;
    clock.start();
    const int fd = open(path.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return -1;
    for (qint64 left = size; left > 0;) {
        const ssize_t put = write(fd, buffer.data(), size_t(std::min<qint64>(left, qint64(kBlock))));
        if (put <= 0)
            break;
        left -= put;
    }
    if (sync)
        fdatasync(fd);
    close(fd);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    unlink(path.toLocal8Bit().constData());
    return seconds;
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
    const QString exporter = bin.filePath("../files/orvane-export");
    TestFolder folder(QStringLiteral("exportbench"));
    const QString large = folder.filePath("profile_mm_large.txt");
    const QString small = folder.filePath("profile_mm_small.txt");
    const QString ply = folder.filePath("cloud.ply");

    std::printf("Writing the recordings...\n");
    std::fflush(stdout);
    if (runChild(makeRecording, {QString::number(profiles), large}, ChildOutput::Discarded).status != 0
        || runChild(makeRecording, {"1000", small}, ChildOutput::Discarded).status != 0) {
        std::fprintf(stderr, "orvane-makerecording failed\n");
        return 1;
    }
    const qint64 inputBytes = QFileInfo(large).size();

    std::vector<double> exports, cpu, peaks, reads, writes, syncedWrites;
    qint64 outputBytes = 0;
    for (int round = 0; round < 3; ++round) {
        const ChildRun child = runChild(exporter, {large, ply}, ChildOutput::Discarded);
        if (child.status != 0) {
            std::fprintf(stderr, "orvane-export failed with %d\n", child.status);
            return 1;
        }
        outputBytes = QFileInfo(ply).size();
        QFile::remove(ply);
        exports.push_back(child.wallSeconds);
        cpu.push_back(child.cpuSeconds);
        peaks.push_back(child.peakMb);
        reads.push_back(plainRead(large));
        syncedWrites.push_back(plainWrite(ply, outputBytes, true));
        writes.push_back(plainWrite(ply, outputBytes, false));
    }
    const ChildRun smallExport = runChild(exporter, {small, ply}, ChildOutput::Discarded);

    const double exportTime = median(exports);
    const double readTime = median(reads);
    const double syncedTime = median(syncedWrites);
    const double writeTime = median(writes);
    std::printf("recording %d x 2,048: %.2f GB in, PLY %.2f GB out\n", profiles, double(inputBytes) / 1e9,
                double(outputBytes) / 1e9);
    std::printf("  orvane-export            %6.2f s  (CPU %.2f s)\n", exportTime, median(cpu));
    std::printf("  plain read               %6.2f s\n", readTime);
    std::printf("  plain write, synced      %6.2f s\n", syncedTime);
    std::printf("  plain write, not synced  %6.2f s\n", writeTime);
    std::printf("  ratio export / (read + synced write)      %5.2f  (goal <= 2)\n",
                exportTime / (readTime + syncedTime));
    std::printf("  ratio export / (read + write, not synced) %5.2f\n", exportTime / (readTime + writeTime));
    std::printf("  peak memory: %.1f MB for %.2f GB, %.1f MB for 1,000 profiles (%.3f GB)\n", median(peaks),
                double(inputBytes) / 1e9, smallExport.peakMb, double(QFileInfo(small).size()) / 1e9);
    return 0;
}
