#include "tcpthread.h"

#include "framelayout.h"
#include "receiverate.h"
#include "sensoraddress.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace {

constexpr unsigned long kPassPauseMs = 50;
// A burst of reads ends at the first frame this long after the last hand-over,
// so a backlog that never runs dry still reaches the window.
constexpr double kHandOverIntervalMs = 200.0;

void registerFrameTypes()
{
    static const bool registered = [] {
        qRegisterMetaType<unsigned char*>("unsigned char*");
        qRegisterMetaType<int*>("int*");
        qRegisterMetaType<short*>("short*");
        qRegisterMetaType<float*>("float*");
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace

struct TcpThread::RunBuffers {
    explicit RunBuffers(bool images)
    {
        if (images) {
            pixels.reset(new unsigned char[kImageBufferBytes]);
        } else {
            pointBytes.reset(new unsigned char[kPointByteBufferBytes]);
            intDataX.reset(new int[kMaxProfilePoints]);
            intDataZ.reset(new short[kMaxProfilePoints]);
            floatDataX.reset(new float[kMaxProfilePoints]);
            floatDataZ.reset(new float[kMaxProfilePoints]);
        }
    }
    std::unique_ptr<unsigned char[]> pixels;
    std::unique_ptr<unsigned char[]> pointBytes; // DataMode 3 bytes, or the product text
    std::unique_ptr<int[]> intDataX;
    std::unique_ptr<short[]> intDataZ;
    std::unique_ptr<float[]> floatDataX;
    std::unique_ptr<float[]> floatDataZ;
};

TcpThread::TcpThread(QObject* parent) : QThread(parent)
{
    registerFrameTypes();
}

TcpThread::~TcpThread()
{
    stop();
    waitForRunEnd();
}

bool TcpThread::runActive() const
{
    if (isRunning())
        return true;
    // The thread's own join is a lock inside the toolkit that ThreadSanitizer
    // cannot see; this acquire pairs with the release at the end of run().
    runEnded.load(std::memory_order_acquire);
    return false;
}

void TcpThread::waitForRunEnd()
{
    wait();
    runEnded.load(std::memory_order_acquire);
}

bool TcpThread::tcpConnect(const QString& address, int port)
{
    lastConnectFailure = {};
    if (runActive())
        return false;
    uint32_t parsed = 0;
    if (!parseSensorAddress(address, parsed)) {
        lastConnectFailure.cause = ConnectFailure::InvalidAddress;
        return false;
    }
    if (!isValidSensorPort(port)) {
        lastConnectFailure.cause = ConnectFailure::InvalidPort;
        return false;
    }
    camera.port = port;
    camera.address = parsed;
    const bool opened = camera.Connect();
    lastConnectFailure = camera.connectFailure();
    return opened;
}

bool TcpThread::tcpDisconnect()
{
    // Closing the link under the worker would pull it away mid-read.
    if (runActive()) {
        stop();
        waitForRunEnd();
    }
    return camera.Disconnect();
}

bool TcpThread::tcpSendFlash()
{
    if (runActive())
        return false;
    return camera.SendFlashCommand();
}

bool TcpThread::tcpSetMode(int dataMode)
{
    if (runActive())
        return false;
    mode = dataMode;
    return true;
}

void TcpThread::stop() { stopFlag = true; }

void TcpThread::start(QThread::Priority priority)
{
    if (runActive())
        return;
    // Frames of the stopped run still queued for this thread's objects are
    // delivered now, while stopFlag tells the slots to drop them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    retiredBuffers.reset();
    stopFlag = false;
    frameState = 0;
    QThread::start(priority);
}

void TcpThread::run()
{
    runOnce();
    runEnded.store(true, std::memory_order_release);
}

void TcpThread::runOnce()
{
    std::unique_ptr<RunBuffers> buffers;
    const int runMode = mode;
    switch (runMode) {
    case DataMode::SensorImage:
    case DataMode::BinaryImage:
        buffers = std::make_unique<RunBuffers>(true);
        runImageLoop(*buffers);
        break;
    case DataMode::PixelProfile:
    case DataMode::MillimetreProfile:
    case DataMode::ProductResult:
        buffers = std::make_unique<RunBuffers>(false);
        runProfileLoop(*buffers, runMode == DataMode::ProductResult);
        break;
    default:
        return;
    }
    int idle = 0;
    if (!frameState.compare_exchange_strong(idle, 2))
        retiredBuffers = std::move(buffers); // the window may still read the last frame
}

// One acquisition loop: pause, then read every frame waiting (unless the window
// still holds one), count each for the rate, and hand over the newest.
template <typename BeginPass, typename ReceiveOne, typename Emit>
void TcpThread::pollLoop(BeginPass beginPass, ReceiveOne receiveOne, Emit emitFrame)
{
    QElapsedTimer clock;
    clock.start();
    ReceiveRateMeter rate(0.0);
    double handedOverAt = 0.0;

    while (!stopFlag) {
        beginPass();
        msleep(kPassPauseMs);
        if (frameState != 0)
            continue;
        bool received = false;
        double lastFrameAt = 0.0;
        while (receiveOne()) {
            received = true;
            frameState = 1;
            lastFrameAt = double(clock.nsecsElapsed()) / 1e6;
            rate.frameReceived(lastFrameAt);
            if (lastFrameAt - handedOverAt > kHandOverIntervalMs)
                break;
        }
        if (received) {
            handedOverAt = lastFrameAt;
            emitFrame(rate.rate());
        }
        // A sensor that has closed the connection sends nothing more: the run
        // ends, and the window learns it from the end of the run.
        if (camera.connectionLost() && camera.bytesWaiting() < int(MessageHeader::kSize))
            break;
    }
}

void TcpThread::runImageLoop(RunBuffers& b)
{
    int width = 0;
    int height = 0;
    pollLoop([] {}, [&] { return camera.ReceiveOneImage(b.pixels.get(), width, height); },
             [&](float fps) { emit ImageReady(b.pixels.get(), width, height, fps); });
}

void TcpThread::runProfileLoop(RunBuffers& b, bool products)
{
    int dataMode = 0;
    bool isInteger = true;
    int points = 0;
    auto receiveOne = [&] {
        return products ? camera.ReceiveOneLineProduct(b.floatDataX.get(), b.floatDataZ.get(), points,
                                                       b.pointBytes.get(), dataMode)
                        : camera.ReceiveOneLineOfPoints(b.intDataX.get(), b.intDataZ.get(),
                                                        b.floatDataX.get(), b.floatDataZ.get(),
                                                        b.pointBytes.get(), dataMode, isInteger, points);
    };
    auto emitFrame = [&](float fps) {
        if (products)
            emit ProductReady(b.floatDataX.get(), b.floatDataZ.get(), points, b.pointBytes.get(), fps);
        else
            emit ProfileReady(b.intDataX.get(), b.intDataZ.get(), b.floatDataX.get(), b.floatDataZ.get(),
                              isInteger, points, fps);
    };
    auto resetOutputs = [&] {
        dataMode = 0;
        isInteger = true;
        points = 0;
    };
    pollLoop(resetOutputs, receiveOne, emitFrame);
}
