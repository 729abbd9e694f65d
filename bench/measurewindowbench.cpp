// Measuring in the real window, in two parts (run under a display):
//
//   1. record: the window connected to an in-process simulator sending its
//      V-groove as 2,048-point millimetre profiles at 400 and at 2,000 per
//      second, Record pressed for a run of rate x seconds frames (default
//      20 s at 400/s, 10 s at 2,000/s), each rate once without a tool set
//      and once with ten tools (one of each kind) loaded into the Measure
//      dock. Reports the frames sent, the profiles in the recording and the
//      rows in <recording>.measure.csv (goal: all equal, the rows numbered
//      without a gap), how late a 10 ms timer of the GUI thread fires (goal:
//      p99 at most 50 ms) and the window's CPU share: the process's CPU time
//      less the simulator thread's, over the wall time of the run (the
//      renderer's and Qt's threads included), and of it the GUI thread's,
//      the acquisition's, the recorder's and the measurer's, in % of a core,
//      with the profiles drawn per second (the plot draws what it can, so
//      its share takes what the others leave).
//
//        xvfb-run -a -s "-screen 0 1400x1000x24" build/bench/orvane-measurewindowbench record [seconds] [rates...]
//
//      seconds given: the same for every rate. The recordings go to /tmp
//      and are removed.
//
//   2. recording: a recording of 24,000 2,048-point profiles of
//      orvane-makerecording's plate (1.1 GB), measured with ten tools by
//      orvane-measure (a child process, wall time) and by the window's
//      "Measure recording..." (the recording open in the offline viewer, the
//      Measure dock's button clicked, wall time until the measurement is
//      done and the CSV in place), alternated, median of the rounds
//      (default 3). Goal: window / orvane-measure at most 1.2; the two CSVs
//      must be the same bytes. The CPU times (the child's, and this
//      process's over the window's run) are given too: on a loaded machine
//      they vary much less than the wall clock.
//
//        xvfb-run -a -s "-screen 0 1400x1000x24" build/bench/orvane-measurewindowbench recording [profiles] [rounds]
//
// Each figure comes with the load average, read before and after.
#include "benchtools.h"
#include "measuredock.h"
#include "processusage.h"
#include "timerlateness.h"
#include "recordingcounts.h"
#include "recordingmeasurement.h"
#include "simulatedsensor.h"
#include "testfiles.h"
#include "tooltablemodel.h"
#include "ui_tavilon.h"
#include "windowfixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <map>
#include <set>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kPoints = 2048;
// What the simulator's thread is called here, so its CPU time can be told
// from the window's (both run in this process).
constexpr const char* kSimulatorThread = "orvane-sim";

double median(std::vector<double> values)
{
    return percentile(std::move(values), 0.5);
}

QByteArray loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').mid(0, 3).join(' ') : QByteArray("?");
}

// Events handled for ms, waiting for them in between: a loop of
// processEvents would spin the GUI thread and count as the window's CPU.
void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

std::set<QString> threadIds()
{
    const QStringList ids = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    return std::set<QString>(ids.begin(), ids.end());
}

// CPU seconds of this process's threads by their names, the GUI thread (the
// process's first) as "GUI".
std::map<QString, double> threadCpu()
{
    std::map<QString, double> cpu;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    const QString main = QString::number(::getpid());
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + "/comm"));
        QFile stat(tasks.filePath(tid + "/stat"));
        if (!comm.open(QIODevice::ReadOnly) || !stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // Fields after the name in parentheses; utime and stime are 14 and 15.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        const QString name = tid == main ? QStringLiteral("GUI") : QString::fromLatin1(comm.readAll().trimmed());
        cpu[name] += (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
    }
    return cpu;
}

// A simulator started here, its one thread renamed.
std::unique_ptr<SimulatedSensor> startSimulator(int rate, uint64_t frames)
{
    SimulatorOptions options = WindowTest::simulatedSensor(rate);
    options.port = 0;
    options.framesPerRun = frames;
    const std::set<QString> before = threadIds();
    auto sensor = std::make_unique<SimulatedSensor>(options);
    std::string error;
    if (!sensor->start(&error)) {
        std::fprintf(stderr, "simulator: %s\n", error.c_str());
        std::exit(1);
    }
    int renamed = 0;
    for (const QString& id : threadIds()) {
        if (before.count(id))
            continue;
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(id));
        renamed += comm.open(QIODevice::WriteOnly) && comm.write(kSimulatorThread) > 0;
    }
    if (renamed != 1) {
        std::fprintf(stderr, "the simulator's thread was not found (%d new threads)\n", renamed);
        std::exit(1);
    }
    return sensor;
}


bool loadTools(WindowFixture& t, const QString& path)
{
    t.answers() << path;
    t.w().loadToolsAction->trigger();
    if (!t.boxes().isEmpty() || t.w().toolTable->toolSet()->size() != 10) {
        std::fprintf(stderr, "the tools were not loaded: %s\n", qPrintable(t.boxTexts()));
        return false;
    }
    return true;
}

void recordRun(int rate, int seconds, const QString& tools)
{
    const uint64_t wanted = uint64_t(rate) * uint64_t(seconds);
    const QByteArray loadBefore = loadAverage();
    std::unique_ptr<SimulatedSensor> sensor = startSimulator(rate, wanted);
    WindowFixture t(WindowTest::registryFor(sensor->port()));
    const TavilonTestAccess& w = t.w();
    t.window().resize(1280, 900);
    if (!tools.isEmpty() && !loadTools(t, tools))
        std::exit(1);
    w.connectAction->trigger();
    if (t.status() != QLatin1String("Connected")) {
        std::fprintf(stderr, "not connected\n");
        std::exit(1);
    }
    t.chooseMode(WindowTest::MillimetreProfile);
    t.ui()->tWDisplay->setCurrentIndex(1);
    t.ui()->sBMaxNoProfileSave->setValue(t.ui()->sBMaxNoProfileSave->maximum());
    settle(300);

    TimerLateness lateness;
    const double cpuStart = processCpuSeconds();
    const double simulatorStart = namedThreadCpuSeconds(kSimulatorThread);
    const std::map<QString, double> threadsStart = threadCpu();
    const int drawnStart = t.drawn();
    lateness.start();
    QElapsedTimer run;
    run.start();
    t.click(w.recordAction);
    // The sensor ends the run after `wanted` frames; one held back by TCP is
    // not waited for beyond the measured time and a little more.
    std::map<QString, double> threads;
    while (uint64_t(w.recordingFile.savedProfileCount()) < wanted && run.elapsed() < seconds * 1000 + 5000) {
        settle(100);
        // The recorder's and the measurer's threads end with the run.
        threads = threadCpu();
    }
    const double runSeconds = double(run.elapsed()) / 1000.0;
    lateness.stop();
    const double drawnPerSecond = double(t.drawn() - drawnStart) / runSeconds;
    const auto share = [&](const char* name) {
        const auto start = threadsStart.find(QString::fromLatin1(name));
        const auto end = threads.find(QString::fromLatin1(name));
        const double seconds = end == threads.end() ? 0.0
                                                    : end->second - (start == threadsStart.end() ? 0.0 : start->second);
        return 100.0 * seconds / runSeconds;
    };
    const double windowCpu =
        processCpuSeconds() - cpuStart - (namedThreadCpuSeconds(kSimulatorThread) - simulatorStart);
    const uint64_t sent = sensor->framesSentInRun();
    t.click(w.stopAction);
    const QString path = w.recordingFile.fileName();
    const Profiles inFile = countProfiles(path);
    const QString csv = measurementFileFor(path);
    const Rows rows = tools.isEmpty() ? Rows() : csvRows(csv);
    const auto orDash = [&](const QString& text) { return tools.isEmpty() ? QStringLiteral("-") : text; };

    std::printf("%7d %6s %7llu %9lld %7s %9s %7s %7s %6.1f %8.2f %8.2f %8.2f %7.2f %8.0f %5.0f %5.0f %5.0f %5.0f %7.1f"
                "   %s / %s%s\n",
                rate,
                tools.isEmpty() ? "none" : "ten", static_cast<unsigned long long>(sent),
                static_cast<long long>(inFile.count), inFile.consecutive && inFile.whole ? "yes" : "NO",
                qPrintable(orDash(QString::number(rows.count))), qPrintable(orDash(rows.consecutive ? "yes" : "NO")),
                qPrintable(orDash(QString::number(rows.failed))), runSeconds, lateness.percentile(0.5),
                lateness.percentile(0.99), lateness.max(),
                lateness.percentile(0.99) / 50.0, 100.0 * windowCpu / runSeconds, share("GUI"), share("TcpThread"),
                share("orvane-recorder"), share("orvane-measurer"), drawnPerSecond, loadBefore.constData(),
                loadAverage().constData(),
                t.boxes().isEmpty() ? "" : qPrintable("  boxes: " + t.boxTexts()));
    std::fflush(stdout);
    t.click(w.disconnectAction);
    QFile::remove(path);
    QFile::remove(csv);
}

int record(const QStringList& arguments)
{
    const int seconds = arguments.size() > 0 ? arguments[0].toInt() : 0;
    std::vector<int> rates;
    for (int i = 1; i < arguments.size(); ++i)
        rates.push_back(arguments[i].toInt());
    if (rates.empty())
        rates = {400, 2000};
    TestFolder folder(QStringLiteral("measurewindowbench"));
    const QString tools = folder.filePath("tools.json");
    if (!putFile(tools, kVGrooveTenTools))
        return 1;
    std::printf("the window recording 2,048-point millimetre profiles, without and with ten tools\n");
    std::printf("%7s %6s %7s %9s %7s %9s %7s %7s %6s %8s %8s %8s %7s %8s %5s %5s %5s %5s %7s   %s\n", "rate/s",
                "tools", "sent", "recorded", "no gap", "CSV rows", "no gap", "failed", "run s", "late p50", "p99 ms",
                "max ms", "p99/50", "window %", "GUI", "acq", "rec", "meas", "drawn/s", "load before / after");
    for (int rate : rates) {
        const int runSeconds = seconds > 0 ? seconds : rate >= 2000 ? 10 : 20;
        recordRun(rate, runSeconds, QString());
        recordRun(rate, runSeconds, tools);
    }
    return 0;
}

QByteArray fileBytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int measureRecordingRounds(const QStringList& arguments)
{
    const int profiles = arguments.size() > 0 ? arguments[0].toInt() : 24000;
    const int rounds = arguments.size() > 1 ? std::max(1, arguments[1].toInt()) : 3;
    const QDir bin(QCoreApplication::applicationDirPath());
    const QString measure = bin.filePath("../measure/orvane-measure");
    TestFolder folder(QStringLiteral("measurewindowbench"));
    const QString recording = folder.filePath("profile_mm_20261217-120000.txt");
    const QString tools = folder.filePath("tools.json");
    const QString programCsv = folder.filePath("program.csv");
    if (!putFile(tools, kPlateTenTools))
        return 1;
    if (runChild(bin.filePath("orvane-makerecording"), {QString::number(profiles), recording},
                 ChildOutput::Discarded)
            .status
        != 0) {
        std::fprintf(stderr, "orvane-makerecording failed\n");
        return 1;
    }

    WindowFixture t;
    const TavilonTestAccess& w = t.w();
    if (!loadTools(t, tools))
        return 1;
    t.goOffline();
    t.openData(recording);
    if (!t.boxes().isEmpty() || !w.measureRecordingAction->isEnabled()) {
        std::fprintf(stderr, "the recording did not open: %s\n", qPrintable(t.boxTexts()));
        return 1;
    }
    w.measureDock->show();
    w.measureDock->raise();
    settle(200);
    const QString windowCsv = measurementFileFor(recording);

    std::printf("%d profiles of %d points (%.2f GB), ten tools, %d rounds alternated\n", profiles, kPoints,
                double(QFileInfo(recording).size()) / 1e9, rounds);
    std::vector<double> program, programCpu, window, windowCpu;
    bool same = true;
    for (int round = 0; round < rounds; ++round) {
        const QByteArray loadBefore = loadAverage();
        QFile::remove(programCsv);
        const ChildRun child = runChild(measure, {recording, "--tools", tools, "--out", programCsv},
                                        ChildOutput::Discarded);
        if (child.status > 1) {
            std::fprintf(stderr, "orvane-measure failed with %d\n", child.status);
            return 1;
        }
        program.push_back(child.wallSeconds);
        programCpu.push_back(child.cpuSeconds);

        QFile::remove(windowCsv);
        t.boxes().clear();
        const double cpuStart = processCpuSeconds();
        QElapsedTimer clock;
        t.answers() << windowCsv;
        clock.start();
        t.click(w.measureRecordingAction);
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        window.push_back(seconds);
        windowCpu.push_back(processCpuSeconds() - cpuStart);
        if (t.boxes().size() != 1 || !QFile::exists(windowCsv)) {
            std::fprintf(stderr, "the window's measurement did not end with its CSV: %s\n", qPrintable(t.boxTexts()));
            return 1;
        }
        const bool sameBytes = fileBytesOf(windowCsv) == fileBytesOf(programCsv);
        same = same && sameBytes;
        std::printf("  round %d: orvane-measure %6.2f s (CPU %.2f s), window %6.2f s (CPU %.2f s), ratio %.2f, "
                    "CSVs %s | load %s / %s\n",
                    round + 1, child.wallSeconds, child.cpuSeconds, seconds, windowCpu.back(),
                    seconds / child.wallSeconds, sameBytes ? "the same" : "DIFFER", loadBefore.constData(),
                    loadAverage().constData());
        std::fflush(stdout);
    }
    const Rows rows = csvRows(windowCsv);
    std::printf("median: orvane-measure %.2f s (CPU %.2f s), window %.2f s (CPU %.2f s)\n", median(program),
                median(programCpu), median(window), median(windowCpu));
    std::printf("ratio window / orvane-measure %.2f (goal <= 1.2), of CPU time %.2f; CSV rows %lld for %d "
                "profiles, %s; the CSVs %s\n",
                median(window) / median(program), median(windowCpu) / median(programCpu),
                static_cast<long long>(rows.count), profiles,
                rows.consecutive ? "numbered without a gap" : "GAP", same ? "the same bytes" : "DIFFER");
    return same ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    const QString part = arguments.value(0);
    if (part == QLatin1String("record"))
        return record(arguments.mid(1));
    if (part == QLatin1String("recording"))
        return measureRecordingRounds(arguments.mid(1));
    std::fprintf(stderr, "usage: orvane-measurewindowbench record [seconds] [rates...]\n"
                         "       orvane-measurewindowbench recording [profiles] [rounds]\n");
    return 2;
}
