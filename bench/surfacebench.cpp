// What the operator waits for when a recording is opened in the 3D view,
// measured through the real window: the time from the click on "3D Display"
// until the surface is drawn (its first frame included), one camera move,
// narrowing the rows to 100 profiles, and the peak memory of the process;
// against reading the file with cat and with the fastest plain line readers
// in the same run. Then the offline viewer on the same file: the jump to its
// last profile, the first time (one pass to index it) and again. Run under a
// display:
//
//   xvfb-run -a -s "-screen 0 1400x1000x24" build/bench/orvane-surfacebench FILE [moves]
//
// moves: camera moves to time (default 9). Make a file with
// build/bench/orvane-makerecording. The file is read once before the
// measurements, so they see it in the page cache when it fits.
//
// Each time comes twice: the wall clock, and the CPU time of the whole process
// (every thread, the renderer's included). On a machine shared with other
// work the wall clock grows with the load; the CPU time much less so.
#include "processusage.h"
#include "surfacegraph.h"
#include "surfacerecording.h"
#include "tavilon.h"
#include "tavilontestaccess.h"
#include "ui_tavilon.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSpinBox>
#include <QMouseEvent>
#include <QProcess>
#include <QSlider>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtDataVisualization/Q3DSurface>
#include <QtDataVisualization/QSurface3DSeries>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <unistd.h>
#include <vector>

namespace {

double msSince(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

double processCpuMs()
{
    return processCpuSeconds() * 1e3;
}

// Wall clock and process CPU time of a span, in ms.
struct Span {
    double wall = 0, cpu = 0;
};

class Stopwatch {
public:
    Stopwatch() { start(); }
    void start()
    {
        m_cpu = processCpuMs();
        m_wall.start();
    }
    Span elapsed() const { return {msSince(m_wall), processCpuMs() - m_cpu}; }

private:
    QElapsedTimer m_wall;
    double m_cpu = 0;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double timeCat(const QString& path)
{
    QElapsedTimer timer;
    timer.start();
    QProcess cat;
    cat.setStandardOutputFile(QProcess::nullDevice());
    cat.start(QStringLiteral("cat"), {path});
    cat.waitForFinished(-1);
    return msSince(timer);
}

qint64 g_sink = 0; // keeps the reads from being optimised away

double timeQFileReadLine(const QString& path)
{
    QElapsedTimer timer;
    timer.start();
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    char line[256];
    qint64 n;
    while ((n = file.readLine(line, sizeof line)) > 0)
        g_sink += n;
    return msSince(timer);
}

// Blocks of a megabyte, lines found with memchr: as plain as reading lines gets.
double timeBlockLines(const QString& path)
{
    QElapsedTimer timer;
    timer.start();
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    std::vector<char> block(1 << 20);
    ssize_t got;
    while ((got = ::read(fd, block.data(), block.size())) > 0) {
        const char* p = block.data();
        const char* end = p + got;
        while (const char* lineEnd = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)))) {
            ++g_sink;
            p = lineEnd + 1;
        }
    }
    ::close(fd);
    return msSince(timer);
}

// One frame of the surface, drawn now.
Span timeFrame(QtDataVisualization::Q3DSurface* surface)
{
    Stopwatch watch;
    QEvent update(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(surface, &update);
    return watch.elapsed();
}

Span medianSpan(const std::vector<Span>& spans)
{
    std::vector<double> wall, cpu;
    for (const Span& span : spans) {
        wall.push_back(span.wall);
        cpu.push_back(span.cpu);
    }
    return {median(wall), median(cpu)};
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: orvane-surfacebench FILE [moves]\n");
        return 2;
    }
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        std::fprintf(stderr, "the 3D view needs a display: run under xvfb-run\n");
        return 2;
    }
    const QString path = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const int moves = argc > 2 ? std::max(1, atoi(argv[2])) : 9;
    const qint64 size = QFileInfo(path).size();
    if (size <= 0) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        return 1;
    }

    const double catFirst = timeCat(path);
    const double cat = timeCat(path);
    Stopwatch watch;
    timeQFileReadLine(path);
    const Span qfileLines = watch.elapsed();
    watch.start();
    timeBlockLines(path);
    const Span blockLines = watch.elapsed();
    const double lines = std::min(qfileLines.wall, blockLines.wall);

    // The window in a folder of its own, its dialogs answered and its boxes
    // printed.
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    Tavilon window;
    window.setFileDialogHook([&](const FileDialogRequest&) { return path; });
    window.setMessageHook([](const OperatorMessage& box) {
        std::printf("box: %s\n", qPrintable(box.text));
        return false;
    });
    TavilonTestAccess w(window);
    window.resize(1400, 900);
    window.show();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500)
        app.processEvents();
    w.ui->rBOffline->click();
    w.ui->tWDisplay->setCurrentIndex(2);
    app.processEvents();
    QtDataVisualization::Q3DSurface* surface = w.surfaceGraph->graph();
    timeFrame(surface); // the empty graph, once

    Stopwatch click;
    w.display3DAction->trigger();
    const Span loaded = click.elapsed();
    const Span firstFrame = timeFrame(surface);
    const Span shown = click.elapsed();
    SurfaceGraph* graph = w.surfaceGraph;
    const int rows = graph->dataProxy()->rowCount();
    const int columns = graph->dataProxy()->columnCount();

    std::vector<Span> frames;
    for (int i = 0; i < moves; ++i) {
        w.ui->hSRotationX->setValue((i % 2 ? -1 : 1) * (20 + 10 * i));
        w.ui->hSRotationY->setValue(10 + 5 * i);
        frames.push_back(timeFrame(surface));
    }
    const Span move = medianSpan(frames);
    double slowestMove = 0;
    for (const Span& frame : frames)
        slowestMove = std::max(slowestMove, frame.wall);

    // A left click on the surface in the item selection mode, the first and
    // a later one: press and release, then the frame that finds the item
    // under the pointer and the one that shows it.
    w.ui->hSRotationX->setValue(0);
    w.ui->hSRotationY->setValue(30);
    timeFrame(surface);
    const auto pick = [&](QPoint at) {
        Stopwatch watch;
        QMouseEvent press(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(surface, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(surface, &release);
        timeFrame(surface);
        timeFrame(surface);
        return watch.elapsed();
    };
    const QPoint centre(surface->width() / 2, surface->height() / 2);
    const Span firstPick = pick(centre);
    const bool picked = graph->series()->selectedPoint() != QtDataVisualization::QSurface3DSeries::invalidSelectionPosition();
    const Span laterPick = pick(centre + QPoint(20, 10));

    // Rows narrowed to 100 profiles in the middle: shown when read and drawn.
    const int rowCount = graph->rowCount();
    Span narrowed{-1, -1};
    int narrowRows = 0, narrowColumns = 0;
    if (rowCount > 100) {
        Stopwatch narrow;
        const int first = rowCount / 2 - 50;
        w.ui->hSAxisMaxSliderZ->setValue(first + 99);
        w.ui->hSAxisMinSliderZ->setValue(first);
        while (graph->shownWindow().firstRow != first || graph->isBuilding())
            app.processEvents(QEventLoop::WaitForMoreEvents, 50);
        timeFrame(surface);
        narrowed = narrow.elapsed();
        narrowRows = graph->dataProxy()->rowCount();
        narrowColumns = graph->dataProxy()->columnCount();
    }
    const double peak = double(processMemoryKiB(0, "VmHWM")) / 1024.0;

    // The viewer: open, then the jump box to the last profile (a number past
    // the end first, which reads the index to the end), back to the first,
    // and to the last again.
    w.ui->tWDisplay->setCurrentIndex(1);
    app.processEvents();
    Stopwatch viewer;
    w.openDataAction->trigger();
    const Span opened = viewer.elapsed();
    viewer.start();
    // Past the end: the file is indexed to its end and the jump refused.
    w.profileSpinBox->setValue(std::numeric_limits<int>::max());
    const int lastProfile = w.offlineFile.lastProfile();
    w.profileSpinBox->setValue(lastProfile);
    const Span firstJump = viewer.elapsed();
    viewer.start();
    w.profileSpinBox->setValue(0);
    const Span backJump = viewer.elapsed();
    viewer.start();
    w.profileSpinBox->setValue(lastProfile);
    const Span againJump = viewer.elapsed();
    viewer.start();
    w.previousDataAction->trigger();
    const Span step = viewer.elapsed();

    std::printf("recording: %s, %.3f GB, %d rows x %d columns in the file\n", qPrintable(path), size / 1e9,
                rowCount, graph->rowLength());
    std::printf("surface shown: %d x %d items (budget %lld)\n\n", rows, columns, kSurfaceItemBudget);
    std::printf("%-52s %10s %10s %10s %10s\n", "", "ms", "cpu ms", "/ cat", "/ lines");
    auto row = [&](const char* what, const Span& span, const QByteArray& note = {}) {
        std::printf("%-52s %10.1f %10.1f %10.2f %10.2f%s\n", what, span.wall, span.cpu, span.wall / cat,
                    span.wall / lines, note.constData());
    };
    std::printf("%-52s %10.1f %10s %10.2f %10.2f\n", "cat FILE > /dev/null (first run)", catFirst, "-", catFirst / cat,
                catFirst / lines);
    std::printf("%-52s %10.1f %10s %10.2f %10.2f\n", "cat FILE > /dev/null", cat, "-", 1.0, cat / lines);
    row("QFile::readLine(char*, 256) loop", qfileLines);
    row("read() in 1 MB blocks, lines by memchr", blockLines);
    row("3D: click to loaded (index pass, rows, resetArray)", loaded);
    row("3D: first frame", firstFrame);
    row("3D: click to shown", shown);
    row("3D: one camera move (median)", move,
        QByteArray("   (slowest ") + QByteArray::number(slowestMove, 'f', 1) + " of " + QByteArray::number(moves) + ")");
    row("3D: a click, the item selected and drawn (first)", firstPick, picked ? "" : "   (nothing picked)");
    row("3D: a click, the item selected and drawn (later)", laterPick);
    if (narrowed.wall >= 0)
        row("3D: rows narrowed to 100 profiles, shown", narrowed,
            "   (" + QByteArray::number(narrowRows) + " x " + QByteArray::number(narrowColumns) + " items)");
    std::printf("%-52s %10.0f MB\n", "peak memory of the process (VmHWM), 3D", peak);
    std::printf("\noffline viewer (times with the plot drawn):\n");
    row("open, profile 0 shown", opened);
    row("jump to the last profile, first time", firstJump, "   (to line " + QByteArray::number(lastProfile) + ")");
    row("jump to profile 0", backJump);
    row("jump to the last profile again", againJump);
    row("previous profile", step);
    return g_sink == 42 ? 3 : 0;
}
