// Cost of drawing one frame on screen through the display classes, paint
// included: profiles on the plot, product frames, and sensor images in the
// image view, against the window's budget of 10 ms per frame.
// Run under a display (xvfb-run -a build/bench/orvane-plotbench).
// Usage: orvane-plotbench [frames per measurement, default 200]
#include "customview.h"
#include "imagedisplay.h"
#include "productdisplay.h"
#include "processusage.h"
#include "productparameterset.h"
#include "profileplot.h"
#include "roitrainer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsScene>
#include <QLineEdit>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr double kBudgetMs = 10.0;

// Wall time is what the operator waits; the GUI thread's CPU time shows the
// share of it that is ours when other work shares the cores.
template <typename Body>
void measure(const char* what, int frames, Body body)
{
    for (int i = 0; i < 5; ++i)
        body(i);   // warm up
    std::vector<double> ms;
    ms.reserve(size_t(frames));
    double cpu = 0;
    QElapsedTimer timer;
    for (int i = 0; i < frames; ++i) {
        const double cpuStart = threadCpuSeconds();
        timer.start();
        body(i);
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
        cpu += (threadCpuSeconds() - cpuStart) * 1e3;
    }
    std::sort(ms.begin(), ms.end());
    double sum = 0;
    for (double v : ms)
        sum += v;
    const double mean = sum / frames;
    const double p95 = ms[size_t(frames * 95 / 100)];
    std::printf("%-44s wall mean %6.2f  p95 %6.2f  max %6.2f ms | cpu mean %6.2f ms | mean/10 ms %.2f\n", what,
                mean, p95, ms.back(), cpu / frames, mean / kBudgetMs);
}

// Paints only reach the screen once the window system has shown the window.
void showExposed(QWidget& widget)
{
    widget.show();
    QElapsedTimer waited;
    waited.start();
    while (!(widget.windowHandle() && widget.windowHandle()->isExposed()) && waited.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    QApplication::processEvents();
}

// A V-groove across the line, x in millimetres from -30 to 30. With
// outsideEvery > 0 every such point lies outside the sensor's region and is
// drawn at 0, which leaves the keys unsorted.
struct Profile {
    std::vector<float> x, z;
    Profile(int points, int outsideEvery, int frame)
    {
        x.resize(size_t(points));
        z.resize(size_t(points));
        for (int i = 0; i < points; ++i) {
            const float xi = -30.0f + 60.0f * float(i) / float(points - 1);
            x[size_t(i)] = xi;
            z[size_t(i)] = 50.0f + std::abs(xi) * 0.8f + 0.05f * float((i * 7 + frame) % 11);
            if (outsideEvery > 0 && i % outsideEvery == 0)
                z[size_t(i)] = 500.0f;
        }
    }
    ProfileFrame frame() const { return {nullptr, nullptr, x.data(), z.data(), false, int(x.size())}; }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int frames = argc > 1 ? std::max(20, std::atoi(argv[1])) : 200;

    QCustomPlot widget;
    widget.resize(1000, 700);
    ProfilePlot plot(&widget);
    plot.setProfileUnit(ProfilePlot::MillimetreUnit);
    showExposed(widget);
    const MillimetreRoi roi{-40, 0, 80, 200};

    for (int points : {2048, 10000}) {
        for (int outsideEvery : {0, 20}) {
            const Profile profiles[2] = {Profile(points, outsideEvery, 0), Profile(points, outsideEvery, 1)};
            plot.fitFirstProfile = true;
            const QByteArray label = QByteArray::number(points) + "-point profile"
                                     + (outsideEvery ? ", 5% outside the region" : ", all inside");
            measure(label.constData(), frames, [&](int i) {
                plot.loadProfile(profiles[i % 2].frame(), 4, roi);
                widget.repaint();
            });
        }
    }

    {
        ProductParameterSet params;
        params.setDefaults();
        RoiTrainer trainer(plot, params);
        QLineEdit angleField;
        ProductDisplay display(plot, trainer, &angleField);
        const Profile profile(2048, 0, 0);
        const QByteArray text = "Phi=44.871 Cx=-0.70612 Cy=0.70809 B=-12.4471 Error=0 "
                                "Phi=135.203 Cx=0.70461 Cy=0.70959 B=31.0297 Error=0 DiffAngle=90.332 ";
        measure("product frame, 2048 points", frames, [&](int) {
            display.loadProduct({profile.x.data(), profile.z.data(), 2048, text}, 9, roi, params);
            widget.repaint();
        });
    }
    widget.hide();

    CustomView view;
    QGraphicsScene scene;
    view.setScene(&scene);
    view.resize(1000, 700);
    showExposed(view);
    ImageDisplay images(&view, &scene);
    for (const QSize size : {QSize(1280, 1024), QSize(2048, 1024)}) {
        std::vector<unsigned char> buffers[2];
        for (int b = 0; b < 2; ++b) {
            buffers[b].resize(size_t(size.width()) * size_t(size.height()));
            for (size_t i = 0; i < buffers[b].size(); ++i)
                buffers[b][i] = static_cast<unsigned char>((i % size_t(size.width())) / 8 + i / 4096 + size_t(b) * 40);
        }
        images.fitFirstImage = true;
        const QByteArray label = QByteArray::number(size.width()) + " x " + QByteArray::number(size.height()) + " image";
        measure(label.constData(), frames, [&](int i) {
            images.loadImage(buffers[i % 2].data(), size.width(), size.height());
            view.viewport()->repaint();
        });
    }
    return 0;
}
