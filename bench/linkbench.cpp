// Throughput of the sensor link on loopback, against the simulated sensor:
//   1. millimetre profiles (2048 points) decoded with ReceiveOneLineOfPoints,
//      against a plain recv loop over the same byte stream (the ceiling);
//   2. the same for 1280 x 1024 camera images and ReceiveOneImage;
//   3. the acquisition thread with the sensor at 10,000 profiles per second: the
//      rate it reports against the rate sent, and the worker's CPU time.
// Usage: orvane-linkbench [seconds per reader and round, default 1]
#include "ccamera.h"
#include "commandpayload.h"
#include "framecodec.h"
#include "framelayout.h"
#include "messageframing.h"
#include "parametercodec.h"
#include "processusage.h"
#include "sensorlink.h"
#include "sensorparameterset.h"
#include "simulatedsensor.h"
#include "statuscodes.h"
#include "tcpthread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kLoopback = (127u << 24) | 1u;

QString settingsText(int dataMode, int width, int height)
{
    SensorParameterSet set;
    set.setDefaults();
    set.LaserMode = 1;
    set.DataMode = dataMode;
    set.ROI_DX_PIX = width;
    set.ROI_DY_PIX = height;
    QString text;
    SensorParameterExchange(set, 2, text, false);
    return text;
}

std::unique_ptr<SimulatedSensor> startSensor(double fps, bool unthrottled)
{
    SimulatorOptions options;
    options.port = 0;
    options.fps = fps;
    options.unthrottled = unthrottled;
    auto sensor = std::make_unique<SimulatedSensor>(options);
    std::string error;
    if (!sensor->start(&error)) {
        std::fprintf(stderr, "simulator: %s\n", error.c_str());
        std::exit(1);
    }
    return sensor;
}


// A bare link on which the sensor streams with the given settings; its reply
// to the command is simply part of the stream.
std::unique_ptr<SensorLink> openRawStream(const SimulatedSensor& sensor, const QString& settings)
{
    std::unique_ptr<SensorLink> link;
    if (OpenLink("127.0.0.1", sensor.port(), link) != LinkStatus::Ok)
        std::exit(1);
    const auto request = CommandPayload::buildRequest(CAM_CMD_SET_SENSOR_DATA, 0, settings.toStdString());
    WriteMessage(*link, request.data(), uint32_t(request.size()));
    return link;
}

// The ceiling: the same stream read with plain recv calls into one buffer.
double plainReceive(const QString& settings, size_t frameBytes, double seconds)
{
    auto sensor = startSensor(0, true);
    const auto link = openRawStream(*sensor, settings);

    std::vector<uint8_t> buffer(1 << 20);
    uint64_t bytes = 0;
    QElapsedTimer clock;
    clock.start();
    while (clock.nsecsElapsed() < qint64(seconds * 1e9)) {
        const long got = ReceiveBytes(*link, buffer.data(), buffer.size());
        if (got <= 0)
            break;
        bytes += uint64_t(got);
    }
    const double elapsed = double(clock.nsecsElapsed()) / 1e9;
    return double(bytes) / double(frameBytes) / elapsed;
}

// The client's own receiver on the same stream.
template <typename ReceiveOne>
double decode(const QString& settings, double seconds, ReceiveOne receiveOne)
{
    auto sensor = startSensor(0, true);
    CCamera camera;
    camera.address = kLoopback;
    camera.port = sensor->port();
    if (!camera.Connect() || camera.SendStringCommand(CAM_CMD_SET_SENSOR_DATA, settings) != LinkStatus::Ok)
        std::exit(1);
    uint64_t frames = 0;
    QElapsedTimer clock;
    clock.start();
    while (clock.nsecsElapsed() < qint64(seconds * 1e9)) {
        if (receiveOne(camera))
            ++frames;
        else if (camera.lastReceiveStatus() == LinkStatus::NoMessageWaiting)
            // Caught up with the sensor: wait as the ceiling's blocking recv does,
            // rather than take the CPU the sensor needs.
            std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    const double elapsed = double(clock.nsecsElapsed()) / 1e9;
    return double(frames) / elapsed;
}

// Rounds of the readers in turn on fresh connections, so that a noisy machine
// affects them alike; medians are reported, the ratio per round.
struct Comparison {
    std::vector<double> ceiling, decoded;

    static double median(std::vector<double> values)
    {
        if (values.empty())
            return 0;
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    }
    static std::vector<double> ratios(const std::vector<double>& a, const std::vector<double>& b)
    {
        std::vector<double> r;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            r.push_back(a[i] / b[i]);
        return r;
    }
    void print(const char* what, size_t frameBytes) const
    {
        const auto line = [&](const char* name, const std::vector<double>& fps) {
            std::printf("  %-19s: %9.0f frames/s %8.0f MB/s", name, median(fps), median(fps) * double(frameBytes) / 1e6);
            if (&fps != &ceiling) {
                const std::vector<double> r = ratios(fps, ceiling);
                std::printf("   ratio %.2f [%.2f .. %.2f]", median(r), *std::min_element(r.begin(), r.end()),
                            *std::max_element(r.begin(), r.end()));
            }
            std::printf("\n");
        };
        std::printf("%s, median of %zu rounds\n", what, ceiling.size());
        line("plain recv ceiling", ceiling);
        line("client's receiver", decoded);
    }
};

constexpr int kRounds = 5;

void measureProfiles(double seconds)
{
    constexpr int kPoints = 2048;
    const size_t frameBytes = MessageHeader::kSize + FrameWord::Pairs + 8 * size_t(kPoints);
    const QString settings = settingsText(DataMode::MillimetreProfile, kPoints, 1024);
    std::vector<int> intX(kMaxProfilePoints);
    std::vector<short> intZ(kMaxProfilePoints);
    std::vector<float> x(kMaxProfilePoints), z(kMaxProfilePoints);
    std::vector<unsigned char> bytes(kPointByteBufferBytes);
    int mode = 0, points = 0;
    bool isInteger = false;
    Comparison c;
    for (int round = 0; round < kRounds; ++round) {
        c.ceiling.push_back(plainReceive(settings, frameBytes, seconds));
        c.decoded.push_back(decode(settings, seconds, [&](CCamera& camera) {
                                return camera.ReceiveOneLineOfPoints(intX.data(), intZ.data(), x.data(), z.data(),
                                                                     bytes.data(), mode, isInteger, points)
                                       && points == kPoints;
                            }));
    }
    c.print("1. Profiles, DataMode 4, 2048 points (16,440 bytes a frame)", frameBytes);
}

void measureImages(double seconds)
{
    constexpr int kWidth = 1280, kHeight = 1024;
    const size_t frameBytes = MessageHeader::kSize + FrameWord::ImagePixels + size_t(kWidth) * kHeight;
    const QString settings = settingsText(DataMode::SensorImage, kWidth, kHeight);
    std::vector<unsigned char> pixels(kImageBufferBytes);
    int width = 0, height = 0;
    Comparison c;
    for (int round = 0; round < kRounds; ++round) {
        c.ceiling.push_back(plainReceive(settings, frameBytes, seconds));
        c.decoded.push_back(decode(settings, seconds, [&](CCamera& camera) {
                                return camera.ReceiveOneImage(pixels.data(), width, height) && width == kWidth;
                            }));
    }
    c.print("2. Images, DataMode 1, 1280 x 1024", frameBytes);
}

void measureAcquisitionThread(double seconds)
{
    constexpr double kSensorRate = 10000;
    auto sensor = startSensor(kSensorRate, false);
    TcpThread thread;
    float lastRate = 0;
    long handedOver = 0;
    double cpuAtStart = 0, cpuUsed = 0;
    QObject::connect(&thread, &QThread::started, [&] { cpuAtStart = threadCpuSeconds(); });
    QObject::connect(&thread, &QThread::finished, [&] { cpuUsed = threadCpuSeconds() - cpuAtStart; });
    QObject::connect(&thread, &TcpThread::ProfileReady, &thread,
                     [&](int*, short*, float*, float*, bool, int, float receiveFPS) {
                         if (!thread.stopFlag) {
                             lastRate = receiveFPS;
                             ++handedOver;
                         }
                         thread.frameState = 0;
                     },
                     Qt::QueuedConnection);

    // 2048 points as 16-bit integers: 4,164 bytes a frame, 42 MB/s, what a
    // gigabit link carries.
    if (!thread.tcpConnect("127.0.0.1", sensor->port())
        || thread.camera.SendStringCommand(CAM_CMD_SET_SENSOR_DATA, settingsText(DataMode::PixelProfile, 2048, 1024))
               != LinkStatus::Ok)
        std::exit(1);
    const uint64_t sentBefore = sensor->framesSent();
    QElapsedTimer clock;
    clock.start();
    thread.tcpSetMode(DataMode::PixelProfile);
    thread.start();
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    const double sentRate = double(sensor->framesSent() - sentBefore) / (double(clock.nsecsElapsed()) / 1e9);
    thread.stop();
    thread.wait();
    const double wall = double(clock.nsecsElapsed()) / 1e9;

    std::printf("3. Acquisition thread, sensor at %.0f profiles/s (DataMode 2, 2048 points), %.1f s\n",
                kSensorRate, wall);
    std::printf("  rate sent          : %10.0f frames/s\n", sentRate);
    std::printf("  receiveFPS reported: %10.0f frames/s  (%+.2f %% against the rate sent)\n", double(lastRate),
                100.0 * (double(lastRate) - sentRate) / sentRate);
    std::printf("  frames handed over : %10ld  (%.1f per second)\n", handedOver, double(handedOver) / wall);
    std::printf("  worker CPU time    : %10.2f s  (%.0f %% of one core)\n", cpuUsed, 100.0 * cpuUsed / wall);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const double seconds = argc > 1 ? std::max(0.2, std::atof(argv[1])) : 1.0;
    measureProfiles(seconds);
    measureImages(seconds);
    // The reported rate is that of the last closed 2 s window: run past three.
    measureAcquisitionThread(std::max(seconds, 6.5));
    return 0;
}
