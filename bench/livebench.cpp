// Cost of the window's frame slots, drawing on screen included, against the
// budget of 10 ms per frame; and how late a 10 ms timer of the GUI thread
// fires while the window captures from a sensor sending 10,000 profiles per
// second. Run under a display:
//   xvfb-run -a -s "-screen 0 1400x1000x24" build/bench/orvane-livebench [frames] [seconds]
// frames per slot measurement (default 200), seconds of live capture (default 10).
#include "processusage.h"
#include "timerlateness.h"
#include "simulatedsensor.h"
#include "tavilon.h"
#include "testframes.h"
#include "ui_tavilon.h"
#include "windowfixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Mean and p95 are divided by this budget, so a ratio above 1.00 means one slot call with its
// paint takes longer than a frame at 100 frames per second.
constexpr double kBudgetMs = 10.0;

// One slot call and the paint it causes, frames times.
template <typename Body>
void measure(const char* what, int frames, Body body)
{
    // Five untimed calls first, so the cost of the first calls stays out of the figures.
    for (int i = 0; i < 5; ++i)
        body(i);   // warm up
    std::vector<double> ms;
    ms.reserve(size_t(frames));
    double cpu = 0;
    QElapsedTimer timer;
    for (int i = 0; i < frames; ++i) {
        // Wall time and this thread's CPU time are taken separately around each call; CPU is
        // summed in milliseconds and only its mean is printed.
        const double cpuStart = threadCpuSeconds();
        timer.start();
        body(i);
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
        cpu += (threadCpuSeconds() - cpuStart) * 1e3;
    }
    double sum = 0;
    for (double v : ms)
        sum += v;
    // main keeps frames at 20 or more, so this division and the max over ms below always have
    // data.
    const double mean = sum / frames;
    const double p95 = percentile(ms, 0.95);
    std::printf("%-42s wall mean %6.2f  p95 %6.2f  max %6.2f ms | cpu mean %6.2f ms | mean/10 ms %.2f  p95/10 ms %.2f\n",
                what, mean, p95, *std::max_element(ms.begin(), ms.end()), cpu / frames, mean / kBudgetMs,
                p95 / kBudgetMs);
    std::fflush(stdout);
}

void settle(int ms)
{
    QElapsedTimer waited;
    waited.start();
    // Each pass handles events for at most 10 ms, so queued slots and paints run and the wait ends
    // within about 10 ms of the deadline.
    while (waited.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// A V-groove across the line in millimetres, all inside the sensor's region.
struct MillimetreProfile {
    QVector<float> x, z;
    MillimetreProfile(int points, int frame) : x(points), z(points)
    {
        for (int i = 0; i < points; ++i) {
            // x runs evenly from -30 to 30 mm, 60/2047 or about 0.029 mm apart at 2,048 points;
            // points must be at least 2.
            const float xi = -30.0f + 60.0f * float(i) / float(points - 1);
            x[i] = xi;
            // The V rises from 50 mm at x = 0 to 74 mm at the ends, plus a ripple of up to 0.5 mm
            // (0.05 times 0 to 10) that the frame number shifts, so the two profiles differ.
            z[i] = 50.0f + std::abs(xi) * 0.8f + 0.05f * float((i * 7 + frame) % 11);
        }
    }
    FramePtr frame() const { return floatProfileFrame(x, z); }
};

struct Image {
    int width, height;
    std::vector<unsigned char> pixels;
    Image(int w, int h, int frame) : width(w), height(h), pixels(size_t(w) * size_t(h))
    {
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<unsigned char>((i % size_t(w)) / 8 + i / 4096 + size_t(frame) * 40);
    }
    FramePtr frame() const { return imageFrame(pixels.data(), width, height); }
};

void measureSlots(WindowFixture& t, int frames)
{
    Tavilon& window = t.window();
    TavilonTestAccess& w = t.w();
    Ui::Tavilon* ui = t.ui();
    // Region -40 to 40 mm across and 0 to 200 mm deep, which holds every point of the test
    // profiles (x within 30 mm, z from 50 to 74.5 mm).
    w.sensorParameters.DataMode = 4;
    w.sensorParameters.ROI_X_MM = -40;
    w.sensorParameters.ROI_DX_MM = 80;
    w.sensorParameters.ROI_Z_MM = 0;
    w.sensorParameters.ROI_DZ_MM = 200;
    w.setProfileUnit(ProfilePlot::MillimetreUnit);
    ui->tWDisplay->setCurrentIndex(1);
    settle(200);

    for (int points : {2048, 10000}) {
        // Two frames taken in turn, so no call loads the same profile as the one before.
        const FramePtr profiles[2] = {MillimetreProfile(points, 0).frame(), MillimetreProfile(points, 1).frame()};
        w.profilePlot->fitFirstProfile = true;
        const QByteArray label = "loadProfile, " + QByteArray::number(points) + " points";
        measure(label.constData(), frames, [&](int i) {
            window.loadProfile(profiles[i % 2], 49.7f);
            // repaint() paints at once rather than queueing, so the drawing falls inside the timed
            // call.
            ui->customPlot->repaint();
        });
    }

    ui->tWDisplay->setCurrentIndex(0);
    settle(200);
    for (const QSize size : {QSize(1280, 1024), QSize(2048, 1024)}) {
        const FramePtr images[2] = {Image(size.width(), size.height(), 0).frame(),
                                    Image(size.width(), size.height(), 1).frame()};
        w.imageDisplay->fitFirstImage = true;
        const QByteArray label =
            "loadImage, " + QByteArray::number(size.width()) + " x " + QByteArray::number(size.height());
        measure(label.constData(), frames, [&](int i) {
            window.loadImage(images[i % 2], 12.5f);
            ui->graphicsView->viewport()->repaint();
        });
    }
}

// Lateness of a 10 ms timer while the window captures from a fast sensor.
void measureResponsiveness(WindowFixture& t, int modeIndex, int seconds)
{
    const TavilonTestAccess& w = t.w();
    Ui::Tavilon* ui = t.ui();
    // Index 0 is the image mode, shown on tab 0; the profile modes are drawn on tab 1.
    ui->cBSensorMode->setCurrentIndex(modeIndex);
    ui->tWDisplay->setCurrentIndex(modeIndex == 0 ? 0 : 1);
    w.captureAction->trigger();
    if (!w.session->isRunning()) {
        std::printf("capture did not start\n");
        return;
    }
    // Capture runs 500 ms before timing starts.
    settle(500);

    TimerLateness lateness;
    // Frames drawn and sent are counted as differences across the timed span only.
    const int drawnBefore = t.drawn();
    const uint64_t sentBefore = t.sensor()->framesSent();
    lateness.start();
    settle(seconds * 1000);
    lateness.stop();
    const int drawn = t.drawn() - drawnBefore;
    const uint64_t sent = t.sensor()->framesSent() - sentBefore;
    w.stopAction->trigger();

    const char* what = modeIndex == 0 ? "image" : modeIndex == 2 ? "pixel profile" : "mm profile";
    std::printf("10 ms timer, %s capture (%.0f frames/s sent, %.1f drawn/s): lateness p50 %.2f  p99 %.2f  max %.2f ms"
                " | p99/50 ms %.2f\n",
                what, double(sent) / seconds, double(drawn) / seconds, lateness.percentile(0.5),
                lateness.percentile(0.99), lateness.max(),
                lateness.percentile(0.99) / 50.0);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // At least 20 frames per slot measurement and one second of capture, whatever the arguments.
    const int frames = argc > 1 ? std::max(20, std::atoi(argv[1])) : 200;
    const int seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;

    WindowFixture t(WindowTest::simulatedSensor(10000));
    // A sensor port of 0 is taken as a simulator that did not start.
    if (t.sensor()->port() == 0)
        return 1;
    const TavilonTestAccess& w = t.w();
    t.window().resize(1280, 900);
    settle(300);
    std::printf("plot %dx%d, image view %dx%d\n", t.ui()->customPlot->width(), t.ui()->customPlot->height(),
                t.ui()->graphicsView->viewport()->width(), t.ui()->graphicsView->viewport()->height());

    measureSlots(t, frames);

    // Capture needs a connection; the status text must read Connected before the capture runs.
    w.connectAction->trigger();
    if (t.status() != QLatin1String("Connected")) {
        std::fprintf(stderr, "not connected\n");
        return 1;
    }
    // Mode 2 is the pixel profile and mode 1 the millimetre profile, as named at the print.
    for (int mode : {2, 1})
        measureResponsiveness(t, mode, seconds);
    w.disconnectAction->trigger();
    // Any message boxes still open are printed to stderr; the exit code stays 0.
    if (!t.boxes().isEmpty())
        std::fprintf(stderr, "boxes: %s\n", qPrintable(t.boxTexts()));
    return 0;
}
