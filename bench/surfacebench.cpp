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
#include <QProcess>
#include <QSlider>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtDataVisualization/Q3DSurface>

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

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The process's peak resident memory so far, in MB.
double peakMemoryMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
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
double timeFrame(QtDataVisualization::Q3DSurface* surface)
{
    QElapsedTimer timer;
    timer.start();
    QEvent update(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(surface, &update);
    return msSince(timer);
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
    const double qfileLines = timeQFileReadLine(path);
    const double blockLines = timeBlockLines(path);
    const double lines = std::min(qfileLines, blockLines);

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

    QElapsedTimer click;
    click.start();
    w.display3DAction->trigger();
    const double loaded = msSince(click);
    const double firstFrame = timeFrame(surface);
    const double shown = msSince(click);
    SurfaceGraph* graph = w.surfaceGraph;
    const int rows = graph->dataProxy()->rowCount();
    const int columns = graph->dataProxy()->columnCount();

    std::vector<double> frames;
    for (int i = 0; i < moves; ++i) {
        w.ui->hSRotationX->setValue((i % 2 ? -1 : 1) * (20 + 10 * i));
        w.ui->hSRotationY->setValue(10 + 5 * i);
        frames.push_back(timeFrame(surface));
    }

    // Rows narrowed to 100 profiles in the middle: shown when read and drawn.
    const int rowCount = graph->rowCount();
    double narrowed = -1;
    int narrowRows = 0, narrowColumns = 0;
    if (rowCount > 100) {
        QElapsedTimer narrow;
        narrow.start();
        const int first = rowCount / 2 - 50;
        w.ui->hSAxisMaxSliderZ->setValue(first + 99);
        w.ui->hSAxisMinSliderZ->setValue(first);
        while (graph->shownWindow().firstRow != first || graph->isBuilding())
            app.processEvents(QEventLoop::WaitForMoreEvents, 50);
        timeFrame(surface);
        narrowed = msSince(narrow);
        narrowRows = graph->dataProxy()->rowCount();
        narrowColumns = graph->dataProxy()->columnCount();
    }
    const double peak = peakMemoryMb();

    // The viewer: open, then the jump box to the last profile (beyond the end
    // goes to the last), back to the first, and to the last again.
    w.ui->tWDisplay->setCurrentIndex(1);
    app.processEvents();
    QElapsedTimer viewer;
    viewer.start();
    w.openDataAction->trigger();
    const double opened = msSince(viewer);
    viewer.start();
    w.profileSpinBox->setValue(std::numeric_limits<int>::max());
    const double firstJump = msSince(viewer);
    const int lastProfile = w.offlineFile.currentProfile();
    viewer.start();
    w.profileSpinBox->setValue(0);
    const double backJump = msSince(viewer);
    viewer.start();
    w.profileSpinBox->setValue(lastProfile);
    const double againJump = msSince(viewer);
    viewer.start();
    w.previousDataAction->trigger();
    const double step = msSince(viewer);

    std::printf("recording: %s, %.3f GB, %d rows x %d columns in the file\n", qPrintable(path), size / 1e9,
                rowCount, graph->rowLength());
    std::printf("surface shown: %d x %d items (budget %lld)\n\n", rows, columns, kSurfaceItemBudget);
    std::printf("%-52s %10s %10s %10s\n", "", "ms", "/ cat", "/ lines");
    auto row = [&](const char* what, double ms) {
        std::printf("%-52s %10.1f %10.2f %10.2f\n", what, ms, ms / cat, ms / lines);
    };
    row("cat FILE > /dev/null (first run)", catFirst);
    row("cat FILE > /dev/null", cat);
    row("QFile::readLine(char*, 256) loop", qfileLines);
    row("read() in 1 MB blocks, lines by memchr", blockLines);
    row("3D: click to loaded (index pass, rows, resetArray)", loaded);
    row("3D: first frame", firstFrame);
    row("3D: click to shown", shown);
    std::printf("%-52s %10.1f   (max %.1f of %d)\n", "3D: one camera move (median)", median(frames),
                *std::max_element(frames.begin(), frames.end()), moves);
    if (narrowed >= 0)
        std::printf("%-52s %10.1f   (%d x %d items)\n", "3D: rows narrowed to 100 profiles, shown", narrowed,
                    narrowRows, narrowColumns);
    std::printf("%-52s %10.0f MB\n", "peak memory of the process (VmHWM), 3D", peak);
    std::printf("\noffline viewer (times with the plot drawn):\n");
    row("open, profile 0 shown", opened);
    std::printf("%-52s %10.1f %10.2f %10.2f   (to line %d)\n", "jump to the last profile, first time", firstJump,
                firstJump / cat, firstJump / lines, lastProfile);
    row("jump to profile 0", backJump);
    row("jump to the last profile again", againJump);
    row("previous profile", step);
    return g_sink == 42 ? 3 : 0;
}
