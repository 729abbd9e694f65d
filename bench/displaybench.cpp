// Cost of turning one delivered frame into what the plot shows and the
// recording writes: 10,000-point profiles in each data mode, and the parse of
// a product result text.
// Usage: orvane-displaybench [frames per measurement, default 20000]
#include "productresult.h"
#include "profilevalues.h"
#include "sensorparameterset.h"

#include <QElapsedTimer>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kPoints = 10000;

template <typename Body>
void measure(const char* what, int frames, Body body)
{
    // One call outside the timing, so first-call costs such as growing the output buffers are not
    // counted.
    body();   // warm up
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < frames; ++i)
        body();
    // Total nanoseconds over all frames: for example 20000 frames in 0.5 s give 25 us per frame,
    // printed as 40000 frames/s.
    const double microseconds = timer.nsecsElapsed() / 1000.0 / frames;
    std::printf("%-40s %8.2f us per frame (%.0f frames/s)\n", what, microseconds, 1e6 / microseconds);
}

} // namespace

int main(int argc, char** argv)
{
    // A missing argument gives 20000; a non-numeric or negative one becomes 1, so the division in
    // measure never divides by zero.
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20000;

    std::vector<int> intX(kPoints);
    std::vector<short> intZ(kPoints);
    std::vector<float> floatX(kPoints);
    std::vector<float> floatZ(kPoints);
    for (int i = 0; i < kPoints; ++i) {
        intX[i] = i;
        // Every 50th integer z is -1 and every 37th float z is NaN, so each measured frame carries
        // such values.
        intZ[i] = short((i % 50 == 0) ? -1 : (i * 7) % 16000);
        floatX[i] = -300.0f + 0.06f * i;
        floatZ[i] = (i % 37 == 0) ? std::nanf("") : 50.0f + float(i % 600);
    }
    SensorParameterSet set;
    set.setDefaults();
    const MillimetreRoi roi = MillimetreRoi::of(set);
    ProfilePoints out;
    // Each body adds one result here; writes to a volatile are kept, so the measured work has an
    // observable effect.
    volatile double sink = 0;

    ProfileFrame frame{intX.data(), intZ.data(), floatX.data(), floatZ.data(), true, kPoints};
    measure("pixels, integer (DataMode 2)", frames, [&] {
        convertProfile(frame, 2, roi, out);
        sink = sink + out.z[kPoints / 2];
    });
    frame.isInteger = false;
    measure("pixels, float (DataMode 2)", frames, [&] {
        convertProfile(frame, 2, roi, out);
        sink = sink + out.z[kPoints / 2];
    });
    measure("millimetres in the region (DataMode 4/9)", frames, [&] {
        convertProfile(frame, 4, roi, out);
        sink = sink + out.z[kPoints / 2];
    });

    const QByteArray text = "Phi=44.871 Cx=-0.70612 Cy=0.70809 B=-12.4471 Error=0 "
                            "Phi=135.203 Cx=0.70461 Cy=0.70959 B=31.0297 Error=0 DiffAngle=90.332 ";
    std::vector<unsigned char> buffer(text.begin(), text.end());
    // The terminating 0 byte is part of the buffer and of the size passed to copyProductText.
    buffer.push_back(0);
    measure("product text: copy, parse, lines, verdict", frames, [&] {
        const ProductResult r = parseProductResult(copyProductText(buffer.data(), buffer.size()));
        const LineSegment line = fittedLineSegment(r.line[0], r.complete);
        const VerdictLook look = judgeAngle(r, 90.0, 0.5, 0.5);
        sink = sink + line.first.y() + look.text.size();
    });
    return 0;
}
