// A recorder in a process of its own, for the test that kills it:
//   orvane-recordingchild PATH
// records millimetre profiles into the HDF5 file PATH through the recorder,
// 500 per second, until it is killed. Profile k has 100 points; its first x
// is k mod 20 and its first z k mod 1000 / 8, so each row tells which frame
// it came from. After each frame handed over it prints the count handed
// over so far, one line each, so the test knows what had gone in when.
#include "frame.h"
#include "recorder.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <thread>

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PATH\n", argv[0]);
        return 2;
    }
    Recorder recorder;
    RecordingInfo info;
    info.dataMode = 4;
    info.roi = MillimetreRoi{-50, 0, 100, 1000};
    info.start = QDateTime::currentDateTimeUtc();
    if (!recorder.start(QString::fromLocal8Bit(argv[1]), RecordingFormat::Hdf5, 1 << 30, info)) {
        std::fprintf(stderr, "%s\n", qPrintable(recorder.errorString()));
        return 1;
    }
    FramePool pool(Frame::Kind::Profile);
    const auto start = std::chrono::steady_clock::now();
    for (uint64_t k = 0;; ++k) {
        std::shared_ptr<Frame> frame = pool.take();
        frame->dataMode = 4;
        frame->isInteger = false;
        frame->points = 100;
        for (int i = 0; i < 100; ++i) {
            frame->floatX[i] = i == 0 ? float(k % 20) : -40.0f + 0.8f * float(i);
            frame->floatZ[i] = i == 0 ? float(k % 1000) / 8.0f : 10.0f + 0.25f * float(i);
        }
        frame->sequence = k;
        frame->receivedNs = hostTimeNs();
        recorder.takeFrame(std::move(frame));
        std::printf("%llu\n", static_cast<unsigned long long>(k + 1));
        std::fflush(stdout);
        std::this_thread::sleep_until(start + std::chrono::milliseconds(2) * (k + 1));
    }
}
