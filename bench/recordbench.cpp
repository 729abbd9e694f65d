// Recording every profile:
//   1. the recording writer's throughput in profiles per second, against a
//      plain loop that formats the same lines with std::to_chars and writes
//      each profile with one write (goal: ratio >= 0.8), and the recorder
//      end to end (queue, conversion, writing on its own thread);
//   2. the real window under a display recording 2,048-point millimetre
//      profiles from an in-process simulator at 400, 2,000 and 10,000 per
//      second for 20 s each: profiles in the file against frames sent
//      (goal: equal at 400 and 2,000; at 10,000 equal or the sensor held back
//      by TCP, never a gap), the CPU of the recorder's and the acquisition
//      thread, and how late a 10 ms timer of the GUI thread fires (goal: p99
//      at most 50 ms).
// Run under a display:
//   xvfb-run -a -s "-screen 0 1400x1000x24" build/bench/orvane-recordbench [seconds] [rates...]
// The recordings go to temporary folders under /tmp (up to 2 GB at a time)
// and are removed.
#include "frame.h"
#include "processusage.h"
#include "timerlateness.h"
#include "recorder.h"
#include "recordingwriter.h"
#include "simulatedsensor.h"
#include "ui_tavilon.h"
#include "windowfixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSpinBox>
#include <QTimer>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kPoints = 2048;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// A V-groove in millimetres, a little different in every profile.
void makeProfile(int profile, QVector<double>& x, QVector<double>& z)
{
    x.resize(kPoints);
    z.resize(kPoints);
    for (int i = 0; i < kPoints; ++i) {
        x[i] = -40.0 + i * (80.0 / kPoints);
        z[i] = 60.0 + std::abs(x[i]) * 0.8 + (profile % 17) * 0.0625;
    }
}

qint64 fileSize(const QString& path) { return QFileInfo(path).size(); }

// Profiles per second through the recording writer.
double writerRate(const QString& path, const std::vector<QVector<double>>& xs, const std::vector<QVector<double>>& zs,
                  int profiles)
{
    QFile::remove(path);
    RecordingWriter writer;
    if (!writer.start(path, profiles))
        std::exit(1);
    QElapsedTimer clock;
    clock.start();
    for (int p = 0; p < profiles; ++p)
        writer.writeProfile(xs[size_t(p) % xs.size()], zs[size_t(p) % zs.size()]);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    writer.stop();
    return profiles / seconds;
}

char* fixed3(char* out, char* end, double value)
{
    return std::to_chars(out, end, value, std::chars_format::fixed, 3).ptr;
}

// The same bytes by the plainest loop: to_chars into a buffer, one write per profile.
double plainRate(const QString& path, const std::vector<QVector<double>>& xs, const std::vector<QVector<double>>& zs,
                 int profiles)
{
    QFile::remove(path);
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0)
        std::exit(1);
    std::vector<char> buffer(size_t(kPoints) * 700);
    QElapsedTimer clock;
    clock.start();
    for (int p = 0; p < profiles; ++p) {
        const QVector<double>& x = xs[size_t(p) % xs.size()];
        const QVector<double>& z = zs[size_t(p) % zs.size()];
        char* out = buffer.data();
        char* const end = out + buffer.size();
        for (int i = 0; i < kPoints; ++i) {
            out = fixed3(out, end, x[i]);
            *out++ = ';';
            *out++ = ' ';
            out = std::to_chars(out, end, p).ptr;
            *out++ = ';';
            *out++ = ' ';
            out = fixed3(out, end, z[i]);
            *out++ = ';';
            *out++ = '\n';
        }
        if (::write(fd, buffer.data(), size_t(out - buffer.data())) != out - buffer.data())
            std::exit(1);
    }
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    ::close(fd);
    return profiles / seconds;
}

// Profiles per second through the recorder: frames handed over on this
// thread, converted and written on the recorder's.
double recorderRate(const QString& path, int profiles)
{
    QFile::remove(path);
    FramePool pool(Frame::Kind::Profile);
    std::vector<FramePtr> frames;
    for (int k = 0; k < 17; ++k) {
        std::shared_ptr<Frame> frame = pool.take();
        QVector<double> x, z;
        makeProfile(k, x, z);
        frame->points = kPoints;
        frame->isInteger = false;
        for (int i = 0; i < kPoints; ++i) {
            frame->floatX[i] = float(x[i]);
            frame->floatZ[i] = float(z[i]);
        }
        frames.push_back(frame);
    }
    Recorder recorder;
    if (!recorder.start(path, profiles, 4, MillimetreRoi{-50, 0, 100, 200}))
        std::exit(1);
    QElapsedTimer clock;
    clock.start();
    for (int p = 0; p < profiles; ++p)
        recorder.takeFrame(frames[size_t(p) % frames.size()]);
    recorder.stop();
    return profiles / (double(clock.nsecsElapsed()) / 1e9);
}

void measureWriter(const QString& folder)
{
    constexpr int kProfiles = 3000;
    std::vector<QVector<double>> xs(17), zs(17);
    for (int k = 0; k < 17; ++k)
        makeProfile(k, xs[size_t(k)], zs[size_t(k)]);
    const QString writerPath = folder + "/writer.txt";
    const QString plainPath = folder + "/plain.txt";
    std::vector<double> writer, plain, recorder;
    for (int round = 0; round < 5; ++round) {
        writer.push_back(writerRate(writerPath, xs, zs, kProfiles));
        plain.push_back(plainRate(plainPath, xs, zs, kProfiles));
        recorder.push_back(recorderRate(folder + "/recorder.txt", kProfiles));
    }
    QFile a(writerPath), b(plainPath);
    const bool same = a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly) && a.readAll() == b.readAll();
    std::printf("writer, %d profiles of %d points (%.1f MB), median of 5 rounds:\n", kProfiles, kPoints,
                double(fileSize(writerPath)) / 1e6);
    std::printf("  RecordingWriter          %8.0f profiles/s\n", median(writer));
    std::printf("  to_chars + one write     %8.0f profiles/s  (same bytes: %s)\n", median(plain), same ? "yes" : "NO");
    std::printf("  ratio                    %8.2f  (goal >= 0.8)\n", median(writer) / median(plain));
    std::printf("  Recorder, end to end     %8.0f profiles/s  (float frames converted, on its thread)\n",
                median(recorder));
    std::fflush(stdout);
    for (const QString& path : {writerPath, plainPath, folder + "/recorder.txt"})
        QFile::remove(path);
}

// Events handled for ms, waiting for them in between: a loop of
// processEvents would spin the GUI thread and count as its CPU.
void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct FileCount {
    qint64 profiles = 0;
    qint64 lines = 0;
    bool numbered = true; // 0, 1, 2, ... without a gap, kPoints lines each
};

FileCount countProfiles(const QString& path)
{
    FileCount count;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return count;
    qint64 current = -1;
    qint64 linesOfCurrent = 0;
    std::vector<char> line(4096);
    qint64 read;
    while ((read = file.readLine(line.data(), qint64(line.size()))) > 0) {
        ++count.lines;
        const char* number = static_cast<const char*>(std::memchr(line.data(), ' ', size_t(read)));
        const qint64 profile = number ? std::strtoll(number + 1, nullptr, 10) : -1;
        if (profile != current) {
            if (profile != current + 1 || (current >= 0 && linesOfCurrent != kPoints))
                count.numbered = false;
            current = profile;
            linesOfCurrent = 0;
            ++count.profiles;
        }
        ++linesOfCurrent;
    }
    if (current >= 0 && linesOfCurrent != kPoints)
        count.numbered = false;
    return count;
}

void measureRecording(double rate, int seconds)
{
    const uint64_t wanted = uint64_t(rate * seconds);
    SimulatorOptions options = WindowTest::simulatedSensor(rate);
    options.framesPerRun = wanted;
    WindowFixture t(options);
    const TavilonTestAccess& w = t.w();
    t.window().resize(1280, 900);
    w.connectAction->trigger();
    if (t.status() != QLatin1String("Connected")) {
        std::fprintf(stderr, "not connected\n");
        std::exit(1);
    }
    t.ui()->cBSensorMode->setCurrentIndex(WindowTest::MillimetreProfile);
    t.ui()->tWDisplay->setCurrentIndex(1);
    t.ui()->sBMaxNoProfileSave->setValue(t.ui()->sBMaxNoProfileSave->maximum());
    settle(300);

    TimerLateness lateness;
    const double guiCpuStart = namedThreadCpuSeconds("orvane-recordbe");
    const int drawnBefore = t.drawn();
    lateness.start();
    QElapsedTimer run;
    run.start();
    w.recordAction->trigger();
    double recorderCpu = 0, workerCpu = 0;
    // The sensor ends the run after `wanted` frames; a sensor held back by
    // TCP is not waited for beyond the measured time and a little more.
    while (uint64_t(t.window().savedProfileCount()) < wanted && run.elapsed() < seconds * 1000 + 3000) {
        settle(250);
        recorderCpu = std::max(recorderCpu, namedThreadCpuSeconds("orvane-recorder"));
        workerCpu = std::max(workerCpu, namedThreadCpuSeconds("TcpThread"));
    }
    const double runSeconds = double(run.elapsed()) / 1000.0;
    lateness.stop();
    const double guiCpu = namedThreadCpuSeconds("orvane-recordbe") - guiCpuStart;
    const int drawn = t.drawn() - drawnBefore;
    const uint64_t sent = t.sensor()->framesSentInRun();
    QElapsedTimer stopping;
    stopping.start();
    w.stopAction->trigger();
    const double stopMs = double(stopping.nsecsElapsed()) / 1e6;
    const qint64 received = w.recordingFile.framesReceived();
    const int saved = w.recordingFile.savedProfileCount();
    const QString path = w.recordingFile.fileName();
    const FileCount inFile = countProfiles(path);

    std::printf("%6.0f profiles/s for %d s: sent %llu of %llu in %.1f s (%.0f/s), received %lld, written %d, "
                "in the file %lld (%s), %.1f MB\n",
                rate, seconds, static_cast<unsigned long long>(sent), static_cast<unsigned long long>(wanted),
                runSeconds, double(sent) / runSeconds, static_cast<long long>(received), saved,
                static_cast<long long>(inFile.profiles), inFile.numbered ? "numbered without a gap" : "GAP",
                double(fileSize(path)) / 1e6);
    std::printf("        file/sent %.4f, in flight at the stop %lld | recorder CPU %.1f s (%.0f%% of a core) | "
                "worker CPU %.1f s (%.0f%%) | GUI CPU %.1f s (%.0f%%)\n",
                sent ? double(inFile.profiles) / double(sent) : 0.0, static_cast<long long>(qint64(sent) - received),
                recorderCpu, 100 * recorderCpu / runSeconds, workerCpu, 100 * workerCpu / runSeconds, guiCpu,
                100 * guiCpu / runSeconds);
    std::printf("        drawn %.1f/s | 10 ms timer lateness p50 %.2f  p99 %.2f  max %.2f ms (p99/50 ms %.2f) | "
                "stop %.0f ms | queue peak %zu of %zu\n",
                drawn / runSeconds, lateness.percentile(0.5), lateness.percentile(0.99),
                lateness.max(),
                lateness.percentile(0.99) / 50.0, stopMs, w.recordingFile.queue().mostQueued(),
                w.recordingFile.queue().capacity());
    if (!t.boxes().isEmpty())
        std::printf("        boxes: %s\n", qPrintable(t.boxTexts()));
    std::fflush(stdout);
    w.disconnectAction->trigger();
    QFile::remove(path);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    std::vector<double> rates;
    for (int i = 2; i < argc; ++i)
        rates.push_back(std::atof(argv[i]));
    if (rates.empty())
        rates = {400, 2000, 10000};

    TestFolder folder(QStringLiteral("recordbench"));
    if (!folder.isValid())
        return 1;
    measureWriter(folder.path());
    for (double rate : rates)
        measureRecording(rate, seconds);
    return 0;
}
