// How long a recording of 1,000 profiles of 2,048 points takes to become a 3D
// surface, against one plain line-by-line read of the same file.
//
//   xvfb-run -a build/bench/orvane-surfacebench [rounds]
//
// Without a display (QT_QPA_PLATFORM=offscreen) the load with the graph is
// left out. Times are the median of the rounds (default 5); the file is in
// the page cache, so this measures the parse, not the disk.
#include "surfacegraph.h"
#include "surfacerecording.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtDataVisualization/Q3DSurface>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <ctime>
#include <functional>
#include <locale.h>
#include <vector>

using namespace QtDataVisualization;

namespace {

const int kProfiles = 1000;
const int kPoints = 2048;

// The recorder's format: "x; n; z;" with three decimals in the C locale.
bool writeRecording(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    locale_t c = newlocale(LC_NUMERIC_MASK, "C", locale_t(0));
    locale_t previous = uselocale(c);
    QByteArray block;
    char line[96];
    for (int p = 0; p < kProfiles; ++p) {
        block.clear();
        for (int i = 0; i < kPoints; ++i) {
            const double x = -20.0 + 40.0 * i / (kPoints - 1);
            const double d = x - 0.01 * (p % 300);
            const double z = 40.0 + std::max(0.0, 12.0 - 0.84 * (d < 0 ? -d : d));
            block.append(line, std::snprintf(line, sizeof line, "%.3f; %d; %.3f;\n", x, p, z));
        }
        file.write(block);
    }
    uselocale(previous);
    freelocale(c);
    return true;
}

double threadCpuMs()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct Timing {
    double cpu;  // this thread's processor time, user and system
    double wall;
};

// Median of the rounds. The processor time is what the ratios use: on a
// shared machine the wall clock also counts the time others had the core.
Timing median(int rounds, const std::function<void()>& run)
{
    std::vector<double> cpu, wall;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        const double start = threadCpuMs();
        run();
        cpu.push_back(threadCpuMs() - start);
        wall.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(cpu.begin(), cpu.end());
    std::sort(wall.begin(), wall.end());
    return {cpu[cpu.size() / 2], wall[wall.size() / 2]};
}

qint64 g_sink = 0; // keeps the reads from being optimised away

void readLinesByteArray(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    while (!file.atEnd())
        g_sink += file.readLine().size();
}

void readLinesBuffer(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    char line[256];
    qint64 n;
    while ((n = file.readLine(line, sizeof line)) > 0)
        g_sink += n;
}

// The counting pass done the obvious way, with a string split per line.
void countPassWithStrings(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly | QIODevice::Text);
    QTextStream in(&file);
    float sum = 0;
    QString line;
    while (in.readLineInto(&line)) {
        if (line.count(QLatin1Char(';')) != 3)
            continue;
        const QStringList pieces = line.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        sum += pieces.at(0).toFloat() + pieces.at(1).toFloat() - pieces.at(2).toFloat();
    }
    g_sink += qint64(sum);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? qMax(1, atoi(argv[1])) : 5;
    QTemporaryDir dir(QStringLiteral("/tmp/orvane-surfacebench-XXXXXX"));
    const QString path = dir.filePath(QStringLiteral("profile_mm_bench.txt"));
    if (!dir.isValid() || !writeRecording(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    const double sizeMb = QFile(path).size() / 1e6;
    readLinesBuffer(path); // into the page cache

    const Timing byteArray = median(rounds, [&] { readLinesByteArray(path); });
    const Timing buffer = median(rounds, [&] { readLinesBuffer(path); });
    const Timing strings = median(rounds, [&] { countPassWithStrings(path); });
    const Timing data = median(rounds, [&] {
        SurfaceData surface;
        readSurfaceRecording(path, surface);
        g_sink += surface.rowCount;
    });

    std::printf("recording: %d profiles x %d points, %.1f MB, median of %d rounds\n", kProfiles, kPoints, sizeMb,
                rounds);
    auto row = [&](const char* what, const Timing& t) {
        std::printf("%-48s %8.1f %8.1f %9.2f %9.2f\n", what, t.cpu, t.wall, t.cpu / byteArray.cpu,
                    t.cpu / buffer.cpu);
    };
    std::printf("%-48s %8s %8s %9s %9s\n", "", "cpu ms", "wall ms", "cpu / A", "cpu / B");
    row("A: QFile::readLine() loop, QByteArray per line", byteArray);
    row("B: QFile::readLine(char*, max) loop", buffer);
    row("one pass with QString split + toFloat", strings);
    row("readSurfaceRecording (two passes, rows)", data);

    if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
        Q3DSurface surface;
        SurfaceGraph graph(&surface);
        graph.setDataFile(path);
        row("SurfaceGraph::loadDataFile (with resetArray)", median(rounds, [&] { graph.loadDataFile(); }));
    }
    return g_sink == 42 ? 2 : 0;
}
