#include "tcpthread.h"

#include "framecodec.h"
#include "framelayout.h"
#include "receiverate.h"
#include "sensoraddress.h"

#include <QElapsedTimer>

#include <cmath>

namespace {

constexpr unsigned long kPassPauseMs = 50;
// A burst of reads ends at the first frame this long after the last hand-over,
// so a backlog that never runs dry still reaches the receiver.
constexpr double kHandOverIntervalMs = 200.0;

void registerFrameType()
{
    static const int registered = qRegisterMetaType<FramePtr>("FramePtr");
    Q_UNUSED(registered);
}

} // namespace

TcpThread::TcpThread(QObject* parent) : QThread(parent)
{
    registerFrameType();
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
    // Frames of the stopped run still on their way are no longer current.
    ++runNumber;
    nextSequence = 0;
    discardedAtStop = 0;
    stopFlag = false;
    frameState = 0;
    QThread::start(priority);
}

bool TcpThread::setSinks(std::vector<FrameSink*> frameSinks)
{
    if (runActive())
        return false;
    sinks = std::move(frameSinks);
    return true;
}

bool TcpThread::isCurrent(const Frame& frame) const
{
    // A frame of the run in progress is outstanding until released; this
    // acquire pairs with the worker's store before it handed the frame over,
    // so the frame is read only after it was written whole.
    return frameState.load(std::memory_order_acquire) == 1 && frame.run == runNumber && !stopFlag;
}

void TcpThread::releaseFrame(const Frame& frame)
{
    if (frame.run != runNumber)
        return;
    int outstanding = 1;
    frameState.compare_exchange_strong(outstanding, 0);
}

void TcpThread::run()
{
    runOnce();
    runEnded.store(true, std::memory_order_release);
}

void TcpThread::runOnce()
{
    switch (mode) {
    case DataMode::SensorImage:
    case DataMode::BinaryImage:
        acquire(Frame::Kind::Image, {});
        break;
    case DataMode::PixelProfile:
    case DataMode::MillimetreProfile:
        acquire(Frame::Kind::Profile, sinks);
        break;
    case DataMode::ProductResult:
        acquire(Frame::Kind::Product, sinks);
        break;
    default:
        return;
    }
    int idle = 0;
    frameState.compare_exchange_strong(idle, 2);
}

bool TcpThread::receiveInto(Frame& f)
{
    switch (f.kind) {
    case Frame::Kind::Image:
        return camera.ReceiveOneImage(f.pixels.get(), f.width, f.height);
    case Frame::Kind::Profile:
        f.dataMode = 0;
        f.isInteger = true;
        f.points = 0;
        return camera.ReceiveOneLineOfPoints(f.intX.get(), f.intZ.get(), f.floatX.get(), f.floatZ.get(),
                                             f.pointBytes.get(), f.dataMode, f.isInteger, f.points);
    case Frame::Kind::Product:
        f.dataMode = 0;
        f.points = 0;
        return camera.ReceiveOneLineProduct(f.floatX.get(), f.floatZ.get(), f.points, f.pointBytes.get(),
                                            f.dataMode);
    }
    return false;
}

bool TcpThread::decodeInto(const wire::ByteView& payload, Frame& f)
{
    switch (f.kind) {
    case Frame::Kind::Image:
        return false;
    case Frame::Kind::Profile:
        f.dataMode = 0;
        f.isInteger = true;
        f.points = 0;
        return DecodeProfileFrame(payload, f.intX.get(), f.intZ.get(), f.floatX.get(), f.floatZ.get(),
                                  f.pointBytes.get(), f.dataMode, f.isInteger, f.points)
               == 0;
    case Frame::Kind::Product:
        f.dataMode = 0;
        f.points = 0;
        return DecodeProductFrame(payload, f.floatX.get(), f.floatZ.get(), f.points, f.pointBytes.get(), f.dataMode)
               == 0;
    }
    return false;
}

void TcpThread::stamp(Frame& f)
{
    f.run = runNumber;
    f.sequence = nextSequence++;
    f.receivedNs = hostTimeNs();
}

int TcpThread::resetAfterRun()
{
    if (runActive()) {
        stop();
        waitForRunEnd();
    }
    discardedAtStop = 0;
    const bool profiles = mode == DataMode::PixelProfile || mode == DataMode::MillimetreProfile;
    if (sinks.empty() || !(profiles || mode == DataMode::ProductResult))
        return camera.SendStringCommand(CAM_CMD_RESET);

    // What the sensor sent before the reset is part of the recording: the
    // frames come in order in front of the reply.
    FramePool pool(profiles ? Frame::Kind::Profile : Frame::Kind::Product);
    const auto handOverToSinks = [&](const wire::ByteView& payload) {
        if (!payload.has(0, 12) || payload.u32(PayloadWord::CmdTyp) != CmdTyp::DataFrame)
            return;
        std::shared_ptr<Frame> filling = pool.take();
        // A frame of another data mode is dropped, as the run drops it.
        if (!decodeInto(payload, *filling))
            return;
        stamp(*filling);
        const FramePtr frame = std::move(filling);
        for (FrameSink* sink : sinks)
            sink->takeFrame(frame);
    };
    const int status = camera.ResetHandingOver(handOverToSinks, kStopDrainMs);
    // Without the reply the sensor may still be sending: what has come is
    // dropped here, counted, so the next command meets a quiet link.
    if (!camera.lastCommandAnswered() && !camera.connectionLost())
        discardedAtStop = camera.drainWaiting(int(kPassPauseMs));
    return status;
}

void TcpThread::handOver(FramePtr frame, float fps)
{
    frameState = 1;
    emit frameReady(std::move(frame), fps);
}

// One acquisition loop. Capturing: pause, then read every frame waiting
// (unless the receiver still holds one), count each for the rate, and hand over
// the newest. Recording: for the length of a pause, take every frame as it
// arrives and give it to the sinks, whatever the receiver does; then hand over
// the newest, if the receiver is free for it.
void TcpThread::acquire(Frame::Kind kind, const std::vector<FrameSink*>& runSinks)
{
    const bool recording = !runSinks.empty();
    FramePool pool(kind);
    std::shared_ptr<Frame> filling;
    FramePtr newest;          // received last and not yet handed over

    QElapsedTimer clock;
    clock.start();
    const auto now = [&] { return double(clock.nsecsElapsed()) / 1e6; };
    ReceiveRateMeter rate(0.0);
    double handedOverAt = 0.0;
    double newestAt = 0.0;

    // A sensor that has closed the connection sends nothing more: the run
    // ends, and the session learns it from the end of the run.
    const auto linkGone = [&] {
        return camera.connectionLost() && camera.bytesWaiting() < int(MessageHeader::kSize);
    };
    // Reads the frames waiting, until none is (false) or the pass is over
    // (true): the burst has gone on past the hand-over interval while the
    // receiver is free for a frame, a recording's pass has run its time while
    // the receiver holds one, or a stop is asked for.
    const auto readWaiting = [&](double passEnd) {
        for (;;) {
            if (!filling)
                filling = pool.take();
            if (!receiveInto(*filling))
                return false;
            stamp(*filling);
            newest = std::move(filling);
            for (FrameSink* sink : runSinks)
                sink->takeFrame(newest);
            newestAt = now();
            rate.frameReceived(newestAt);
            if (stopFlag)
                return true;
            if (frameState == 0 ? newestAt - handedOverAt > kHandOverIntervalMs : newestAt >= passEnd)
                return true;
        }
    };

    while (!stopFlag) {
        if (!recording) {
            QThread::msleep(kPassPauseMs);
            if (frameState != 0)
                continue;
            readWaiting(HUGE_VAL);
        } else {
            const double passEnd = now() + kPassPauseMs;
            for (;;) {
                if (readWaiting(passEnd) || stopFlag || linkGone())
                    break;
                const double left = passEnd - now();
                if (left <= 0)
                    break;
                camera.waitForData(int(std::ceil(left)));
            }
        }
        if (newest && frameState == 0) {
            handedOverAt = newestAt;
            handOver(std::move(newest), rate.rate());
        }
        if (linkGone())
            break;
    }
}
