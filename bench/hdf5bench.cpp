// The HDF5 recording's writer:
//   1. its throughput in profiles per second against a plain loop that
//      writes the same bytes (each profile's x and z rounded to three
//      decimals as floats, the plainest way, in blocks of the writer's size,
//      and the per-profile numbers) with write() (goal: ratio >= 0.8), and
//      the recorder end to end (queue, conversion, writing on its own
//      thread);
//   2. deflate with shuffle at two levels: the writer's throughput and the
//      file's size, against the uncompressed file and the text recording of
//      the same profiles (and the text writer's throughput, for scale).
//   3. with --readers, the readers of an HDF5 recording of that many
//      profiles: the 3D view's whole surface (the load behind its click, no
//      index pass), the viewer's open and first jump to the last profile,
//      the export to binary PLY against a plain read of the recording plus a
//      synced plain write of the PLY's bytes, and the process's peak memory.
// The profiles are 2,048-point millimetre profiles of a plate with a groove
// and the sensor's noise (0.15 mm), points beyond the range as 0.
//   build/bench/orvane-hdf5bench [profiles]
//   build/bench/orvane-hdf5bench --readers [profiles] [--no-export]
// The files go to a temporary folder under /tmp and are removed.
#include "frame.h"
#include "hdf5recording.h"
#include "hdf5recordingwriter.h"
#include "offlineprofilereader.h"
#include "recordingexport.h"
#include "surfacerecording.h"
#include "recorder.h"
#include "recordingline.h"
#include "recordingwriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kPoints = 2048;
constexpr int kDistinct = 64;
// The writer's block for 2,048-point profiles (hdf5recordingwriter.cpp).
constexpr int kBlockRows = 128;

struct Profiles {
    std::vector<std::vector<double>> x, z;
};

Profiles makeProfiles()
{
    Profiles p;
    std::mt19937 random(30);
    std::normal_distribution<double> noise(0.0, 0.15);
    for (int k = 0; k < kDistinct; ++k) {
        std::vector<double> x(kPoints), z(kPoints);
        const double groove = 10.0 * std::sin(k * 0.05);
        for (int i = 0; i < kPoints; ++i) {
            const double xi = -40.0 + 80.0 * i / (kPoints - 1);
            double zi = 60.0 + 0.02 * xi + std::max(0.0, 4.0 - std::fabs(xi - groove)) + noise(random);
            const bool outside = std::fabs(xi) > 37.5;
            // The sensor's floats, as the recorder gets them.
            x[size_t(i)] = outside ? 0.0 : double(float(xi));
            z[size_t(i)] = outside ? 0.0 : double(float(zi));
        }
        p.x.push_back(std::move(x));
        p.z.push_back(std::move(z));
    }
    return p;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Profiles per second through a writer of either format.
double writerRate(ProfileWriter& writer, const QString& path, const Profiles& p, int profiles)
{
    QFile::remove(path);
    if (!writer.start(path, profiles)) {
        std::fprintf(stderr, "%s\n", qPrintable(writer.errorString()));
        std::exit(1);
    }
    QElapsedTimer clock;
    clock.start();
    for (int k = 0; k < profiles; ++k) {
        ProfileRecord record;
        record.x = p.x[size_t(k % kDistinct)].data();
        record.z = p.z[size_t(k % kDistinct)].data();
        record.points = kPoints;
        record.sequence = k;
        record.receivedNs = k;
        writer.write(record);
    }
    writer.stop();
    return profiles / (double(clock.nsecsElapsed()) / 1e9);
}

// The same bytes by the plainest loop: each value rounded to three decimals
// (exact for the sensor's floats) into a block of floats, one write per
// block of x, of z and of the per-profile numbers.
double plainRate(const QString& path, const Profiles& p, int profiles)
{
    QFile::remove(path);
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        std::exit(1);
    std::vector<float> x(size_t(kBlockRows) * kPoints), z(x.size());
    std::vector<int32_t> points(kBlockRows);
    std::vector<int64_t> times(kBlockRows), sequence(kBlockRows);
    const auto put = [&](const void* data, size_t bytes) {
        if (::write(fd, data, bytes) != ssize_t(bytes))
            std::exit(1);
    };
    QElapsedTimer clock;
    clock.start();
    int held = 0;
    for (int k = 0; k < profiles; ++k) {
        const std::vector<double>& px = p.x[size_t(k % kDistinct)];
        const std::vector<double>& pz = p.z[size_t(k % kDistinct)];
        float* rowX = x.data() + size_t(held) * kPoints;
        float* rowZ = z.data() + size_t(held) * kPoints;
        for (int i = 0; i < kPoints; ++i) {
            rowX[i] = float(std::nearbyint(px[size_t(i)] * 1000) / 1000);
            rowZ[i] = float(std::nearbyint(pz[size_t(i)] * 1000) / 1000);
        }
        points[size_t(held)] = kPoints;
        times[size_t(held)] = k;
        sequence[size_t(held)] = k;
        if (++held == kBlockRows || k == profiles - 1) {
            put(x.data(), size_t(held) * kPoints * sizeof(float));
            put(z.data(), size_t(held) * kPoints * sizeof(float));
            put(points.data(), size_t(held) * sizeof(int32_t));
            put(times.data(), size_t(held) * sizeof(int64_t));
            put(sequence.data(), size_t(held) * sizeof(int64_t));
            held = 0;
        }
    }
    ::close(fd);
    return profiles / (double(clock.nsecsElapsed()) / 1e9);
}

// Profiles per second through the recorder: frames handed over on this
// thread, converted and written on the recorder's.
double recorderRate(const QString& path, const Profiles& p, int profiles)
{
    QFile::remove(path);
    FramePool pool(Frame::Kind::Profile);
    std::vector<FramePtr> frames;
    for (int k = 0; k < kDistinct; ++k) {
        std::shared_ptr<Frame> frame = pool.take();
        frame->points = kPoints;
        frame->isInteger = false;
        for (int i = 0; i < kPoints; ++i) {
            frame->floatX[i] = float(p.x[size_t(k)][size_t(i)]);
            frame->floatZ[i] = float(p.z[size_t(k)][size_t(i)]);
        }
        frames.push_back(frame);
    }
    Recorder recorder;
    RecordingInfo info;
    info.dataMode = 4;
    info.roi = MillimetreRoi{-50, 0, 100, 200};
    if (!recorder.start(path, RecordingFormat::Hdf5, profiles, info))
        std::exit(1);
    QElapsedTimer clock;
    clock.start();
    for (int k = 0; k < profiles; ++k)
        recorder.takeFrame(frames[size_t(k % kDistinct)]);
    recorder.stop();
    return profiles / (double(clock.nsecsElapsed()) / 1e9);
}

// Whether the writer's file holds the plain file's first block of x and z.
bool sameBytes(const QString& h5, const QString& plain)
{
    QString error;
    const std::unique_ptr<Hdf5Recording> recording = Hdf5Recording::open(h5, &error);
    Hdf5Block block;
    QFile file(plain);
    if (!recording || !recording->readBlock(0, kBlockRows, 1, 0, kPoints, block, &error)
        || !file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.read(qint64(2 * block.x.size() * sizeof(float)));
    const size_t size = block.x.size() * sizeof(float);
    return size_t(bytes.size()) == 2 * size && std::memcmp(bytes.constData(), block.x.data(), size) == 0
           && std::memcmp(bytes.constData() + size, block.z.data(), size) == 0;
}

double megabytes(const QString& path)
{
    return double(QFileInfo(path).size()) / 1e6;
}

double seconds(const QElapsedTimer& clock)
{
    return double(clock.nsecsElapsed()) / 1e9;
}

// The plainest way to read the recording and write the cloud's bytes.
double plainReadAndWrite(const QString& from, const QString& to, qint64 bytes)
{
    QElapsedTimer clock;
    clock.start();
    std::vector<char> buffer(size_t(1) << 20, 1);
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY);
    volatile char sink = 0;
    ssize_t got;
    while (in >= 0 && (got = ::read(in, buffer.data(), buffer.size())) > 0)
        sink = sink + buffer[size_t(got) - 1];
    ::close(in);
    const int out = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (qint64 left = bytes; out >= 0 && left > 0;) {
        const ssize_t put = ::write(out, buffer.data(), size_t(std::min<qint64>(left, qint64(buffer.size()))));
        if (put <= 0)
            break;
        left -= put;
    }
    ::fdatasync(out);
    ::close(out);
    const double taken = seconds(clock);
    QFile::remove(to);
    return taken;
}

int readers(const QString& folder, const Profiles& p, int profiles, bool withExport)
{
    const QString h5 = QDir(folder).filePath("profile_mm_20240301-101500.h5");
    Hdf5RecordingWriter writer;
    writerRate(writer, h5, p, profiles);
    std::printf("HDF5 readers, %d profiles of %d points (%.0f MB):\n", profiles, kPoints, megabytes(h5));

    QElapsedTimer clock;
    clock.start();
    SurfaceData surface;
    const SurfaceLoadResult loaded = loadSurface(h5, surface);
    std::printf("  3D view, whole surface built  %8.3f s  (%s, %d x %d items)\n", seconds(clock),
                loaded.loaded() ? "loaded" : "FAILED", surface.rows ? surface.rows->size() : 0,
                surface.rows && !surface.rows->isEmpty() ? surface.rows->first()->size() : 0);

    OfflineProfileReader viewer;
    clock.restart();
    const bool opened = viewer.open(h5);
    const double open = seconds(clock);
    clock.restart();
    const bool jumped = viewer.jumpTo(profiles - 1) == OfflineProfileReader::Step::Moved;
    std::printf("  viewer open %.1f ms, first jump to the last profile %.2f ms (%s)\n", open * 1e3,
                seconds(clock) * 1e3, opened && jumped && viewer.currentProfile() == profiles - 1 ? "ok" : "FAILED");

    std::vector<double> exports, plains;
    qint64 plyBytes = 0;
    for (int round = 0; withExport && round < 3; ++round) {
        RecordingExport request;
        request.recording = h5;
        request.target = QDir(folder).filePath("cloud.ply");
        clock.restart();
        const RecordingExportResult result = exportRecording(request);
        exports.push_back(seconds(clock));
        plyBytes = QFileInfo(request.target).size();
        QFile::remove(request.target);
        if (!result.exported()) {
            std::fprintf(stderr, "%s\n", qPrintable(result.error));
            return 1;
        }
        plains.push_back(plainReadAndWrite(h5, QDir(folder).filePath("plain.ply"), plyBytes));
    }
    if (withExport) {
        std::printf("  export to PLY                 %8.3f s  (%.0f MB)\n", median(exports),
                    double(plyBytes) / 1e6);
        std::printf("  read + synced write           %8.3f s\n", median(plains));
        std::printf("  ratio                         %8.2f  (goal <= 1.5; median of 3)\n",
                    median(exports) / median(plains));
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("  peak memory of the process    %8.0f MB\n", double(usage.ru_maxrss) / 1024.0);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--readers") == 0) {
        QTemporaryDir folder(QDir::tempPath() + "/orvane-hdf5bench-XXXXXX");
        if (!folder.isValid())
            return 1;
        const bool withExport = !(argc > 3 && std::strcmp(argv[3], "--no-export") == 0);
        return readers(folder.path(), makeProfiles(), argc > 2 ? std::max(2, std::atoi(argv[2])) : 24000,
                       withExport);
    }
    const int profiles = argc > 1 ? std::max(kBlockRows, std::atoi(argv[1])) : 6000;
    QTemporaryDir folder(QDir::tempPath() + "/orvane-hdf5bench-XXXXXX");
    if (!folder.isValid())
        return 1;
    const Profiles p = makeProfiles();
    const QString h5 = folder.filePath("writer.h5");
    const QString plain = folder.filePath("plain.bin");
    const QString text = folder.filePath("writer.txt");

    std::vector<double> writer, baseline, recorder, textWriter;
    double size = 0, textSize = 0;
    for (int round = 0; round < 5; ++round) {
        Hdf5RecordingWriter hdf5;
        writer.push_back(writerRate(hdf5, h5, p, profiles));
        size = megabytes(h5);
        baseline.push_back(plainRate(plain, p, profiles));
        recorder.push_back(recorderRate(folder.filePath("recorder.h5"), p, profiles));
    }
    for (int round = 0; round < 3; ++round) {
        RecordingWriter textual;
        textWriter.push_back(writerRate(textual, text, p, profiles));
        textSize = megabytes(text);
    }
    std::printf("HDF5 writer, %d profiles of %d points, median of 5 rounds:\n", profiles, kPoints);
    std::printf("  Hdf5RecordingWriter           %8.0f profiles/s  %8.1f MB\n", median(writer), size);
    std::printf("  plain write, same bytes       %8.0f profiles/s  %8.1f MB  (same values: %s)\n", median(baseline),
                megabytes(plain), sameBytes(h5, plain) ? "yes" : "NO");
    std::printf("  ratio                         %8.2f  (goal >= 0.8)\n", median(writer) / median(baseline));
    std::printf("  Recorder, end to end          %8.0f profiles/s  (float frames converted, on its thread)\n",
                median(recorder));
    std::printf("  text RecordingWriter          %8.0f profiles/s  %8.1f MB (median of 3)\n", median(textWriter),
                textSize);
    QString sizes = QString::asprintf("HDF5 %.3f", size / textSize);
    for (int level : {1, 4}) {
        std::vector<double> rates;
        double compressed = 0;
        for (int round = 0; round < 3; ++round) {
            Hdf5RecordingWriter hdf5;
            hdf5.setCompression(level);
            rates.push_back(writerRate(hdf5, h5, p, profiles));
            compressed = megabytes(h5);
        }
        std::printf("  deflate %d + shuffle           %8.0f profiles/s  %8.1f MB  (%.2f of the writer's rate, "
                    "%.2f of its size; median of 3)\n",
                    level, median(rates), compressed, median(rates) / median(writer), compressed / size);
        sizes += QString::asprintf(", deflate %d %.3f", level, compressed / textSize);
    }
    std::printf("  sizes against the text recording: %s\n", qPrintable(sizes));
    return 0;
}
