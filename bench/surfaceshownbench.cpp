// How long the operator waits for the 3D view, through the real window as
// it is used: the recording opened in the offline viewer, then a click on
// the "3D Display" tool bar button (the file dialog answered with the same
// recording) and the time until the surface has its data and the first frame
// with it has been drawn: the first expose or update request of the surface
// window handled after the load, with the rows in its data proxy and no
// narrowed window still building. Also the click until the load returned,
// the process's CPU time for the same span, the rows and columns shown, and
// the peak memory of the process (VmHWM) before the click and after.
// Goals: 24,000 profiles (text or HDF5) shown within 1.5 s; 240,000 profiles
// (HDF5) within 3 s and at most 1 GB peak. Run once per recording, so the
// peak belongs to it:
//
//   xvfb-run -a -s "-screen 0 1400x1000x24" build/bench/orvane-surfaceshownbench FILE
//
// Make the recordings with build/bench/orvane-makerecording (FILE.h5 for
// HDF5). The file is read once first, so the times see it in the page cache
// when it fits. The load average is printed with the figures.
#include "processusage.h"
#include "surfacegraph.h"
#include "ui_tavilon.h"
#include "windowfixture.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QExposeEvent>
#include <QFile>
#include <QFileInfo>
#include <QTabWidget>
#include <QtDataVisualization/Q3DSurface>
#include <QtDataVisualization/QSurfaceDataProxy>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

double msSince(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

QByteArray loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray("?");
}

void readThrough(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    std::vector<char> block(1 << 20);
    while (file.read(block.data(), qint64(block.size())) > 0) {
    }
}

// Notes when the surface window first draws a frame that shows data: an
// expose or update request, handled here first and then noted, once the
// graph has its rows and builds nothing.
class FirstFrame : public QObject {
public:
    FirstFrame(SurfaceGraph* graph, const QElapsedTimer& clock) : m_graph(graph), m_clock(clock)
    {
        graph->graph()->installEventFilter(this);
    }
    bool drawn() const { return m_atMs >= 0; }
    double atMs() const { return m_atMs; }
    double cpuAt() const { return m_cpuAt; }
    int rows() const { return m_rows; }
    int columns() const { return m_columns; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const bool frame = event->type() == QEvent::UpdateRequest || event->type() == QEvent::Expose;
        if (m_inside || drawn() || !frame || !m_graph->graph()->isExposed() || m_graph->isBuilding()
            || m_graph->dataProxy()->rowCount() == 0)
            return false;
        m_inside = true;
        if (event->type() == QEvent::Expose) {
            QExposeEvent again(static_cast<QExposeEvent*>(event)->region());
            QCoreApplication::sendEvent(watched, &again);
        } else {
            QEvent again(QEvent::UpdateRequest);
            QCoreApplication::sendEvent(watched, &again);
        }
        m_inside = false;
        m_atMs = msSince(m_clock);
        m_cpuAt = processCpuSeconds();
        m_rows = m_graph->dataProxy()->rowCount();
        m_columns = m_graph->dataProxy()->columnCount();
        return true;
    }

private:
    SurfaceGraph* m_graph;
    const QElapsedTimer& m_clock;
    bool m_inside = false;
    double m_atMs = -1;
    double m_cpuAt = 0;
    int m_rows = 0;
    int m_columns = 0;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: orvane-surfaceshownbench FILE\n");
        return 2;
    }
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        std::fprintf(stderr, "the 3D view needs a display: run under xvfb-run\n");
        return 2;
    }
    const QString path = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const qint64 size = QFileInfo(path).size();
    if (size <= 0) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        return 1;
    }
    const QByteArray loadBefore = loadAverage();
    readThrough(path);

    WindowFixture t;
    const TavilonTestAccess& w = t.w();
    t.goOffline();
    QElapsedTimer opening;
    opening.start();
    t.openData(path);
    const double openMs = msSince(opening);
    if (!t.boxes().isEmpty() || !w.offlineFile.isOpen()) {
        std::fprintf(stderr, "the viewer did not open %s: %s\n", qPrintable(path), qPrintable(t.boxTexts()));
        return 1;
    }
    const double peakBefore = double(processMemoryKiB(0, "VmHWM")) / 1024.0;

    QElapsedTimer clock;
    FirstFrame first(w.surfaceGraph, clock);
    t.answers() << path;
    const double cpuStart = processCpuSeconds();
    clock.start();
    t.click(w.display3DAction);
    const double loadedMs = msSince(clock);
    const double loadedCpu = processCpuSeconds() - cpuStart;
    while (!first.drawn() && clock.elapsed() < 120000)
        app.processEvents(QEventLoop::WaitForMoreEvents, 20);
    const double peak = double(processMemoryKiB(0, "VmHWM")) / 1024.0;
    if (!t.boxes().isEmpty())
        std::printf("boxes: %s\n", qPrintable(t.boxTexts()));
    if (!first.drawn() || t.ui()->tWDisplay->currentIndex() != 2) {
        std::fprintf(stderr, "the surface was not drawn within 120 s\n");
        return 1;
    }

    const SurfaceGraph* graph = w.surfaceGraph;
    std::printf("recording: %s, %.3f GB, %d rows x %d columns in the file\n", qPrintable(path), double(size) / 1e9,
                graph->rowCount(), graph->rowLength());
    std::printf("load average before: %s\n", loadBefore.constData());
    std::printf("%-50s %10.1f ms\n", "viewer: open, profile 0 shown", openMs);
    std::printf("%-50s %10.1f ms  (cpu %.1f ms)\n", "3D: click to loaded (the click returned)", loadedMs,
                loadedCpu * 1e3);
    std::printf("%-50s %10.1f ms  (cpu %.1f ms)  %d x %d items\n", "3D: click to shown (first frame with data)",
                first.atMs(), (first.cpuAt() - cpuStart) * 1e3, first.rows(), first.columns());
    std::printf("%-50s %10.0f MB  (%.0f MB with the viewer open, before the click)\n",
                "peak memory of the process (VmHWM)", peak, peakBefore);
    std::printf("load average after: %s\n", loadAverage().constData());
    return 0;
}
