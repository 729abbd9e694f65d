// The acquisition worker on a real thread, against the simulated sensor on loopback.
#include "ccamera.h"
#include "commandpayload.h"
#include "framecodec.h"
#include "framesink.h"
#include "parametercodec.h"
#include "recorder.h"
#include "scriptedpeer.h"
#include "sensorparameterset.h"
#include "simulatedsensor.h"
#include "statuscodes.h"
#include "tcpthread.h"

#include <QElapsedTimer>
#include <QtTest>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// How long to wait for something that should happen soon: long enough for a
// starved machine, and only ever spent when the test fails.
constexpr int kPatienceMs = 20000;

// Stands in for the session: takes the frames handed over, reads a frame only
// while it is current (of the run in progress, no stop asked for) and
// releases it unless told to hold it. It also notes every emission on the
// worker's side, when it happens, with the frames the sensor had sent by
// then, so timing and rates are judged against what the machine actually did
// rather than against fixed waits.
class WindowSlots : public QObject {
    Q_OBJECT
public:
    struct Emission {
        qint64 atMs = 0;
        uint64_t framesSent = 0;
        float fps = 0;
    };
    struct Delivery {
        qint64 atMs = 0;
        bool drawn = false;  // false: dropped, not current
        int width = 0, height = 0, points = 0;
        bool isInteger = false;
        float fps = 0;
        QByteArray text;
        long checksum = 0;   // touches the frame's memory, so a stale buffer shows
        float firstX = 0;    // of a float profile
    };

    WindowSlots(TcpThread& thread, const SimulatedSensor* sensor) : thread(thread), sensor(sensor)
    {
        clock.start();
        connect(&thread, &TcpThread::frameReady, this, &WindowSlots::deliver, Qt::QueuedConnection);
        connect(&thread, &TcpThread::frameReady, this, [this](const FramePtr&, float fps) { noteEmission(fps); },
                Qt::DirectConnection);
    }

    bool hold = false;
    QVector<Delivery> deliveries;

    // Lets go of the frame held, as the window does when it has drawn it.
    void releaseHeld()
    {
        hold = false;
        if (held)
            thread.releaseFrame(*held);
        held.reset();
    }

    qint64 nowMs() const { return clock.elapsed(); }
    QVector<Emission> emissions() const
    {
        // A deep copy: a shared one would be read here while the worker appends.
        std::lock_guard<std::mutex> lock(emissionMutex);
        return QVector<Emission>(emitted.begin(), emitted.end());
    }
    // Emissions whose rate differs from the one before: each closed a rate window.
    QVector<int> rateChanges() const
    {
        const QVector<Emission> e = emissions();
        QVector<int> changes;
        for (int i = 0; i < e.size(); ++i) {
            if (e[i].fps != (i == 0 ? 0.0f : e[i - 1].fps))
                changes.append(i);
        }
        return changes;
    }
    int drawnCount() const
    {
        return int(std::count_if(deliveries.begin(), deliveries.end(), [](const Delivery& d) { return d.drawn; }));
    }
    // Between emissions, as the worker made them.
    qint64 medianIntervalMs() const
    {
        const QVector<Emission> e = emissions();
        QVector<qint64> gaps;
        for (int i = 1; i < e.size(); ++i)
            gaps.append(e[i].atMs - e[i - 1].atMs);
        if (gaps.isEmpty())
            return -1;
        std::sort(gaps.begin(), gaps.end());
        return gaps[gaps.size() / 2];
    }
    qint64 meanIntervalMs() const
    {
        const QVector<Emission> e = emissions();
        return e.size() < 2 ? -1 : (e.last().atMs - e.first().atMs) / (e.size() - 1);
    }
    // The rate reported when the second rate window closed, against the rate the
    // sensor sent at over that same window (from the first change to the second).
    double reportedToSentRate() const
    {
        const QVector<Emission> e = emissions();
        const QVector<int> changes = rateChanges();
        if (changes.size() < 2)
            return 0;
        const Emission& from = e[changes[0]];
        const Emission& to = e[changes[1]];
        const double sentPerSecond = double(to.framesSent - from.framesSent) * 1000.0 / double(to.atMs - from.atMs);
        return double(to.fps) / sentPerSecond;
    }

private:
    void deliver(const FramePtr& frame, float fps)
    {
        Delivery d;
        d.atMs = clock.elapsed();
        d.drawn = thread.isCurrent(*frame);
        d.fps = fps;
        if (d.drawn) {
            const Frame& f = *frame;
            switch (f.kind) {
            case Frame::Kind::Image:
                d.width = f.width;
                d.height = f.height;
                for (int i = 0; i < f.width * f.height; i += 97)
                    d.checksum += f.pixels[size_t(i)];
                break;
            case Frame::Kind::Profile:
                d.points = f.points;
                d.isInteger = f.isInteger;
                if (!f.isInteger && f.points > 0)
                    d.firstX = f.floatX[0];
                for (int i = 0; i < f.points; ++i)
                    d.checksum += f.isInteger ? f.intX[i] + f.intZ[i]
                                              : long(f.floatX[i]) + long(f.floatZ[i] == f.floatZ[i]);
                break;
            case Frame::Kind::Product:
                d.points = f.points;
                d.text = f.productText();
                for (int i = 0; i < f.points; ++i)
                    d.checksum += long(f.floatX[i] == f.floatX[i]) + long(f.floatZ[i] == f.floatZ[i]);
                break;
            }
        }
        deliveries.append(d);
        if (!d.drawn)
            return;
        if (hold)
            held = frame;
        else
            thread.releaseFrame(*frame);
    }

    // On the worker's thread, as it emits.
    void noteEmission(float fps)
    {
        const Emission e{clock.elapsed(), sensor ? sensor->framesSent() : 0, fps};
        std::lock_guard<std::mutex> lock(emissionMutex);
        emitted.append(e);
    }

    TcpThread& thread;
    const SimulatedSensor* sensor;
    FramePtr held;
    QElapsedTimer clock;
    // A standard mutex: the toolkit's own locks in its library are invisible
    // to ThreadSanitizer.
    mutable std::mutex emissionMutex;
    QVector<Emission> emitted;
};

// The frames a recording run hands over, as noted on the worker's thread.
// It can be made slow, to stand for a recorder that falls behind.
class RecordingSink : public FrameSink {
public:
    struct Taken {
        uint64_t sequence = 0;
        int points = 0;
        float firstX = 0;
    };

    void takeFrame(FramePtr frame) override
    {
        if (delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        const Taken t{frame->sequence, frame->points, frame->points > 0 ? frame->floatX[0] : 0.0f};
        std::lock_guard<std::mutex> lock(mutex);
        if (keep)
            frames.push_back(t);
        ++total;
    }
    std::vector<Taken> taken() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return frames;
    }
    size_t count() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return total;
    }
    // The frames numbered 0, 1, 2, ... in the order received, and, for frames
    // from numberedFrames(), each the frame of that number.
    static bool inOrder(const std::vector<Taken>& frames, bool numberedContent)
    {
        for (size_t i = 0; i < frames.size(); ++i) {
            if (frames[i].sequence != i || (numberedContent && frames[i].firstX != float(i)))
                return false;
        }
        return true;
    }

    std::atomic<int> delayMs{0};
    bool keep = true; // each frame's numbers, or only the count

private:
    mutable std::mutex mutex;
    std::vector<Taken> frames;
    size_t total = 0;
};

// count millimetre profiles of points points as a sensor sends them, back to
// back; the first x of frame k is k, so each tells which one it is.
QByteArray numberedFrames(int first, int count, int points)
{
    std::vector<float> x(size_t(points), 0.0f);
    std::vector<float> z(size_t(points), 1.0f);
    QByteArray bytes;
    for (int k = first; k < first + count; ++k) {
        x[0] = float(k);
        bytes += framedMessage(toBytes(FrameEncoder::millimetreProfile(uint32_t(k), points, x.data(), z.data())));
    }
    return bytes;
}

// A simulated sensor at a chosen frame rate, the worker connected to it.
struct Rig {
    std::unique_ptr<SimulatedSensor> sensor;
    TcpThread thread;
    WindowSlots sink;

    explicit Rig(double fps, bool unthrottled = false)
        : sensor(std::make_unique<SimulatedSensor>(options(fps, unthrottled))), sink(thread, sensor.get())
    {
    }
    static SimulatorOptions options(double fps, bool unthrottled)
    {
        SimulatorOptions options;
        options.port = 0;
        options.fps = fps;
        options.unthrottled = unthrottled;
        return options;
    }
    ~Rig()
    {
        thread.stop();
        thread.wait();
    }
    bool connect()
    {
        return sensor->start() && thread.tcpConnect("127.0.0.1", sensor->port());
    }
    // Command 43 as the window sends it before a capture; the sensor starts streaming.
    bool stream(int dataMode, int nbrLines = -1, int roiDx = 2048)
    {
        SensorParameterSet set;
        set.setDefaults();
        set.LaserMode = 1;
        set.DataMode = dataMode;
        set.NbrLines = nbrLines;
        set.ROI_DX_PIX = roiDx;
        set.ROI_DY_PIX = 256;
        QString text;
        SensorParameterExchange(set, 2, text, false);
        return thread.connection().SendStringCommand(CAM_CMD_SET_SENSOR_DATA, text) == LinkStatus::Ok;
    }
    void run(int mode)
    {
        thread.tcpSetMode(mode);
        thread.start();
    }
    bool stopRun()
    {
        thread.stop();
        return thread.wait(5000);
    }
};

// The worker connected to a scripted sensor, which plays its script after a
// pause (frames sent earlier would be dropped by the connect).
struct ScriptedRig {
    ScriptedPeer peer;
    TcpThread thread;
    WindowSlots window{thread, nullptr};

    ScriptedRig() { peer.pause(300); }
    ~ScriptedRig()
    {
        thread.stop();
        thread.wait();
    }
    bool connect() { return thread.tcpConnect("127.0.0.1", peer.port()); }
    void record(FrameSink* sink)
    {
        thread.setSinks({sink});
        thread.tcpSetMode(4);
        thread.start();
    }
};

} // namespace

class TcpThreadTest : public QObject {
    Q_OBJECT
private slots:
    void framesEvery10msArriveEvery50ms_data();
    void framesEvery10msArriveEvery50ms();
    void endlessBacklogHandsOverEvery200ms_data();
    void endlessBacklogHandsOverEvery200ms();
    void singleFrameIsHandedOverAtOnce();
    void heldFrameBlocksReading();
    void modesWithoutAcquisitionReturnAtOnce_data();
    void modesWithoutAcquisitionReturnAtOnce();
    void stopWithoutFramesLeavesState2();
    void runModeSelectsFrames_data();
    void runModeSelectsFrames();
    void imagesAndProducts();
    void stopAndRestartRepeatedly();
    void stopRightAfterStartIsNotLost();
    void lateFrameOfStoppedRunIsDropped();
    void badAddressFailsWithoutConnecting();
    void cameraIsLeftAloneWhileARunIsActive();

    void recordingTakesEveryFrameTheSensorSent();
    void recordingGoesOnWhileTheWindowHoldsItsFrame();
    void slowSinkHoldsTheWorkerBack();
    void stopWithAFullRecorderQueueLosesNothing();
    void stopWhileRecordingIsSeenWithinAPass_data();
    void stopWhileRecordingIsSeenWithinAPass();
    void sinkIsLeftAloneWhileARunIsActive();
    void framesBeforeTheResetReplyAreRecorded();
    void stopDrainIsBounded();
};

// Recording or not, the window gets the same frames.
void TcpThreadTest::framesEvery10msArriveEvery50ms_data()
{
    QTest::addColumn<bool>("recording");
    QTest::newRow("capture") << false;
    QTest::newRow("recording") << true;
}

void TcpThreadTest::framesEvery10msArriveEvery50ms()
{
    QFETCH(bool, recording);
    Rig rig(100);
    RecordingSink sink;
    QVERIFY(rig.connect());
    QVERIFY(rig.stream(4, -1, 512));
    rig.thread.setSinks(recording ? std::vector<FrameSink*>{&sink} : std::vector<FrameSink*>{});
    rig.run(4);
    // Two rate windows closed: the second lies between two observed emissions.
    QTRY_VERIFY_WITH_TIMEOUT(rig.sink.rateChanges().size() >= 2, kPatienceMs);
    QVERIFY(rig.stopRun());

    const auto e = rig.sink.emissions();
    const qint64 median = rig.sink.medianIntervalMs();
    QVERIFY2(median >= 40 && median <= 90, qPrintable(QString::number(median)));
    const qint64 mean = rig.sink.meanIntervalMs(); // hand-overs over the span observed
    QVERIFY2(mean >= 40 && mean <= 117, qPrintable(QString::number(mean)));
    QCOMPARE(e.first().fps, 0.0f); // no rate window has closed yet
    // Every frame read is counted: the rate is the sensor's, as sent over the same window.
    const double ratio = rig.sink.reportedToSentRate();
    QVERIFY2(ratio > 0.7 && ratio < 1.3, qPrintable(QString::number(ratio)));
    QTRY_VERIFY_WITH_TIMEOUT(!rig.sink.deliveries.isEmpty(), kPatienceMs);
    QCOMPARE(rig.sink.deliveries.last().points, 512);
}

void TcpThreadTest::endlessBacklogHandsOverEvery200ms_data()
{
    framesEvery10msArriveEvery50ms_data();
}

void TcpThreadTest::endlessBacklogHandsOverEvery200ms()
{
    QFETCH(bool, recording);
    Rig rig(0, true);
    RecordingSink sink;
    QVERIFY(rig.connect());
    // Tiny profiles: the simulator batches them and sends them faster than they can be read.
    QVERIFY(rig.stream(2, -1, 16));
    sink.keep = false;
    rig.thread.setSinks(recording ? std::vector<FrameSink*>{&sink} : std::vector<FrameSink*>{});
    rig.run(2);
    QTRY_VERIFY_WITH_TIMEOUT(rig.sink.rateChanges().size() >= 2 && rig.sink.emissions().size() >= 10, kPatienceMs);
    QVERIFY(rig.stopRun());

    const qint64 median = rig.sink.medianIntervalMs();
    QVERIFY2(median >= 190 && median <= 450, qPrintable(QString::number(median)));
    // On an idle machine the reader can drain the simulator for a moment, and
    // a pass that empties the link hands over early; the median above holds
    // the rule, the mean only shows hand-overs are not per frame.
    const qint64 mean = rig.sink.meanIntervalMs();
    QVERIFY2(mean >= 120 && mean <= 600, qPrintable(QString::number(mean)));
    // Every frame read is counted, however many a pass reads.
    const float fps = rig.sink.emissions().last().fps;
    QVERIFY2(fps > 1000, qPrintable(QString::number(fps)));
    const double ratio = rig.sink.reportedToSentRate();
    QVERIFY2(ratio > 0.7 && ratio < 1.3, qPrintable(QString::number(ratio)));
}

void TcpThreadTest::singleFrameIsHandedOverAtOnce()
{
    Rig rig(100);
    QVERIFY(rig.connect());
    QVERIFY(rig.stream(4, 1, 256));
    QVERIFY(rig.sensor->waitForFramesSent(1, kPatienceMs));
    const qint64 startedAt = rig.sink.nowMs();
    rig.run(4);
    QTRY_COMPARE_WITH_TIMEOUT(rig.sink.deliveries.size(), 1, kPatienceMs);
    const qint64 after = rig.sink.emissions().first().atMs - startedAt;
    QVERIFY2(after < 1000, qPrintable(QString::number(after)));
    QCOMPARE(rig.sink.deliveries[0].points, 256);
    QCOMPARE(rig.sink.deliveries[0].fps, 0.0f);
    QTest::qWait(300);
    QCOMPARE(rig.sink.deliveries.size(), 1);
}

void TcpThreadTest::heldFrameBlocksReading()
{
    Rig rig(100);
    QVERIFY(rig.connect());
    QVERIFY(rig.stream(4, -1, 256));
    rig.sink.hold = true;
    rig.run(4);
    QTRY_COMPARE_WITH_TIMEOUT(rig.sink.deliveries.size(), 1, kPatienceMs);
    // The sensor goes on sending for at least 600 ms more, frames the worker could read.
    QVERIFY(rig.sensor->waitForFramesSent(rig.sensor->framesSent() + 60, kPatienceMs));
    QTest::qWait(100); // for any frame wrongly emitted meanwhile to arrive
    QCOMPARE(rig.sink.deliveries.size(), 1);
    QCOMPARE(rig.thread.handOverState(), 1);
    // The sensor's frames wait in the connection; the worker does not touch it now.
    QVERIFY(rig.thread.connection().bytesWaiting() > 0);

    rig.sink.releaseHeld();
    QTRY_VERIFY_WITH_TIMEOUT(rig.sink.deliveries.size() >= 2, kPatienceMs);
}

void TcpThreadTest::modesWithoutAcquisitionReturnAtOnce_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("0") << 0;
    QTest::newRow("3") << 3;
    QTest::newRow("5") << 5;
}

void TcpThreadTest::modesWithoutAcquisitionReturnAtOnce()
{
    QFETCH(int, mode);
    Rig rig(100);
    QVERIFY(rig.connect());
    QVERIFY(rig.stream(3, -1, 256));
    rig.run(mode);
    QVERIFY(rig.thread.wait(2000));
    QCOMPARE(rig.thread.handOverState(), 0);
    QTest::qWait(100);
    QVERIFY(rig.sink.deliveries.isEmpty());
}

void TcpThreadTest::stopWithoutFramesLeavesState2()
{
    Rig rig(100);
    QVERIFY(rig.connect()); // nothing asked for, so nothing streams
    rig.run(4);
    QTest::qWait(200);
    QVERIFY(rig.stopRun());
    QCOMPARE(rig.thread.handOverState(), 2);
    QVERIFY(rig.sink.deliveries.isEmpty());
}

void TcpThreadTest::runModeSelectsFrames_data()
{
    QTest::addColumn<int>("runMode");
    QTest::addColumn<int>("sensorMode");
    QTest::addColumn<bool>("delivered");

    for (int run : {2, 4}) {
        for (int sensor : {2, 3, 4})
            QTest::addRow("run %d, frames %d", run, sensor) << run << sensor << true;
        QTest::addRow("run %d, images", run) << run << 1 << false;
        QTest::addRow("run %d, products", run) << run << 9 << false;
    }
    QTest::newRow("run 9, profiles") << 9 << 4 << false;
    QTest::newRow("run 1, profiles") << 1 << 4 << false;
    QTest::newRow("run 6, images") << 6 << 1 << true;
}

void TcpThreadTest::runModeSelectsFrames()
{
    QFETCH(int, runMode);
    QFETCH(int, sensorMode);
    QFETCH(bool, delivered);

    Rig rig(200);
    QVERIFY(rig.connect());
    constexpr int kFrames = 30;
    QVERIFY(rig.stream(sensorMode, kFrames, 256));
    rig.run(runMode);
    if (delivered) {
        QTRY_VERIFY_WITH_TIMEOUT(rig.sink.deliveries.size() >= 2, kPatienceMs);
        QVERIFY(rig.stopRun());
        return;
    }
    // A frame the run does not take ends the pass's reads, so they go one a pass.
    // What is left is looked at only between runs, while the camera is idle.
    QVERIFY(rig.sensor->waitForFramesSent(kFrames, kPatienceMs));
    QElapsedTimer clock;
    clock.start();
    int left = -1;
    for (;;) {
        QTest::qWait(kFrames * 50);
        QVERIFY(rig.stopRun());
        left = rig.thread.connection().bytesWaiting();
        if (left == 0 || clock.elapsed() > kPatienceMs)
            break;
        rig.run(runMode);
    }
    QCOMPARE(left, 0);
    QVERIFY(rig.sink.deliveries.isEmpty());
}

void TcpThreadTest::imagesAndProducts()
{
    Rig rig(100);
    QVERIFY(rig.connect());
    QVERIFY(rig.stream(1, -1, 640));
    rig.run(1);
    QTRY_VERIFY_WITH_TIMEOUT(rig.sink.deliveries.size() >= 2, kPatienceMs);
    QVERIFY(rig.stopRun());
    QCOMPARE(rig.sink.deliveries.last().width, 640);
    QCOMPARE(rig.sink.deliveries.last().height, 256);
    QVERIFY(rig.sink.deliveries.last().checksum > 0);
    QCOMPARE(rig.thread.connection().SendStringCommand(CAM_CMD_RESET), LinkStatus::Ok);

    rig.sink.deliveries.clear();
    QVERIFY(rig.stream(9, -1, 512));
    rig.run(9);
    QTRY_VERIFY_WITH_TIMEOUT(rig.sink.deliveries.size() >= 2, kPatienceMs);
    QVERIFY(rig.stopRun());
    QVERIFY(rig.sink.deliveries.last().points > 0);
    QVERIFY(rig.sink.deliveries.last().text.contains("DiffAngle="));
}

void TcpThreadTest::stopAndRestartRepeatedly()
{
    Rig rig(200);
    QVERIFY(rig.connect());
    QVERIFY(rig.stream(2, -1, 256));
    for (int round = 0; round < 5; ++round) {
        const int before = rig.sink.drawnCount();
        rig.run(2);
        QTRY_VERIFY_WITH_TIMEOUT(rig.sink.drawnCount() > before, kPatienceMs);
        QVERIFY(rig.stopRun());
    }
}

void TcpThreadTest::stopRightAfterStartIsNotLost()
{
    Rig rig(200);
    QVERIFY(rig.connect());
    QVERIFY(rig.stream(4, -1, 256));
    for (int round = 0; round < 20; ++round) {
        rig.run(4);
        rig.thread.stop();
        QVERIFY(rig.thread.wait(3000));
    }
}

void TcpThreadTest::lateFrameOfStoppedRunIsDropped()
{
    Rig rig(200);
    QVERIFY(rig.connect());
    QVERIFY(rig.stream(4, -1, 2048));
    rig.run(4);
    // No event loop here: the worker's frame stays queued, unread.
    QElapsedTimer clock;
    clock.start();
    while (rig.thread.handOverState() != 1 && clock.elapsed() < kPatienceMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    QCOMPARE(rig.thread.handOverState(), 1);
    QVERIFY(rig.stopRun());
    QCOMPARE(rig.thread.handOverState(), 1); // still outstanding after the run
    QVERIFY(rig.sink.deliveries.isEmpty());

    // The next run starts while that frame is still queued; it is no longer
    // current and is dropped, whatever the new run does meanwhile.
    rig.run(4);
    QTRY_VERIFY_WITH_TIMEOUT(rig.sink.drawnCount() >= 2, kPatienceMs);
    QVERIFY(!rig.sink.deliveries[0].drawn);
    QCOMPARE(rig.sink.deliveries.size(), rig.sink.drawnCount() + 1);
    QCOMPARE(rig.sink.deliveries.last().points, 2048);
}

void TcpThreadTest::badAddressFailsWithoutConnecting()
{
    TcpThread thread;
    QVERIFY(!thread.tcpConnect("", 1096));
    QCOMPARE(thread.connectFailure().cause, ConnectFailure::InvalidAddress);
    QVERIFY(!thread.tcpConnect("localhost", 1096));
    QCOMPARE(thread.connectFailure().cause, ConnectFailure::InvalidAddress);
    QVERIFY(!thread.tcpConnect("127.0.0.1", 0));
    QCOMPARE(thread.connectFailure().cause, ConnectFailure::InvalidPort);
    QVERIFY(!thread.tcpConnect("127.0.0.1", 70000));
    QCOMPARE(thread.connectFailure().cause, ConnectFailure::InvalidPort);
    QVERIFY(!thread.connection().isConnected());
    QVERIFY(thread.tcpDisconnect());

    // Nothing listens on the port a closed listener had.
    int freePort = 0;
    {
        SimulatorOptions options;
        options.port = 0;
        SimulatedSensor gone(options);
        QVERIFY(gone.start());
        freePort = gone.port();
    }
    QVERIFY(!thread.tcpConnect("127.0.0.1", freePort));
    QCOMPARE(thread.connectFailure().cause, ConnectFailure::Refused);
}

void TcpThreadTest::cameraIsLeftAloneWhileARunIsActive()
{
    Rig rig(100);
    QVERIFY(rig.connect());
    QVERIFY(rig.stream(4, -1, 256));
    rig.run(4);
    QTRY_VERIFY_WITH_TIMEOUT(!rig.sink.deliveries.isEmpty(), kPatienceMs);
    const size_t commands = rig.sensor->receivedCommands().size();

    QVERIFY(!rig.thread.tcpSetMode(9));
    QCOMPARE(rig.thread.dataMode(), 4);
    QVERIFY(!rig.thread.tcpSendFlash());
    QVERIFY(!rig.thread.tcpConnect("127.0.0.1", rig.sensor->port()));
    QVERIFY(rig.thread.isRunning());
    QVERIFY(rig.thread.connection().isConnected());
    QCOMPARE(rig.sensor->receivedCommands().size(), commands); // no flash command went out

    // Disconnect ends the run first, then closes the connection.
    QVERIFY(rig.thread.tcpDisconnect());
    QVERIFY(rig.thread.isFinished());
    QVERIFY(!rig.thread.connection().isConnected());

    QVERIFY(rig.thread.tcpSetMode(2));
    QCOMPARE(rig.thread.dataMode(), 2);
    QVERIFY(rig.thread.tcpConnect("127.0.0.1", rig.sensor->port()));
}

// Far faster than the window draws: every frame the sensor sent reaches the
// sink, in order, while the window still gets one frame a pass at most.
void TcpThreadTest::recordingTakesEveryFrameTheSensorSent()
{
    constexpr int kFrames = 4000;
    Rig rig(2000);
    RecordingSink sink;
    QVERIFY(rig.connect());
    QVERIFY(rig.stream(4, kFrames, 2048));
    rig.thread.setSinks({&sink});
    const qint64 startedAt = rig.sink.nowMs();
    rig.run(4);
    // The window's slots run meanwhile.
    QTRY_COMPARE_WITH_TIMEOUT(sink.count(), size_t(kFrames), kPatienceMs);
    const qint64 tookMs = rig.sink.nowMs() - startedAt;
    QVERIFY(rig.stopRun());

    QCOMPARE(rig.sensor->framesSentInRun(), uint64_t(kFrames));
    const std::vector<RecordingSink::Taken> taken = sink.taken();
    QVERIFY(RecordingSink::inOrder(taken, false));
    QVERIFY(std::all_of(taken.begin(), taken.end(), [](const RecordingSink::Taken& t) { return t.points == 2048; }));
    const int handedOver = rig.sink.emissions().size();
    QVERIFY2(handedOver >= 2 && handedOver <= tookMs / 40 + 3,
             qPrintable(QStringLiteral("%1 frames to the window in %2 ms").arg(handedOver).arg(tookMs)));
}

// The window holds its frame: the recording goes on, and once the window
// lets go it gets the newest frame.
void TcpThreadTest::recordingGoesOnWhileTheWindowHoldsItsFrame()
{
    ScriptedRig rig;
    rig.peer.send(numberedFrames(0, 1, 64));
    rig.peer.pause(400);
    for (int batch = 0; batch < 4; ++batch) {
        rig.peer.send(numberedFrames(1 + batch * 10, 10, 64));
        rig.peer.pause(100);
    }
    RecordingSink sink;
    QVERIFY(rig.connect());
    rig.window.hold = true;
    rig.record(&sink);

    QTRY_COMPARE_WITH_TIMEOUT(sink.count(), size_t(41), kPatienceMs);
    QVERIFY(RecordingSink::inOrder(sink.taken(), true));
    QTest::qWait(100);
    QCOMPARE(rig.window.deliveries.size(), 1);
    QCOMPARE(rig.window.deliveries[0].firstX, 0.0f);
    QCOMPARE(rig.thread.handOverState(), 1);

    rig.window.releaseHeld();
    QTRY_COMPARE_WITH_TIMEOUT(rig.window.deliveries.size(), 2, kPatienceMs);
    QCOMPARE(rig.window.deliveries[1].firstX, 40.0f);
}

// A sink slower than the sensor: the worker waits for it, and every frame
// gets there in order.
void TcpThreadTest::slowSinkHoldsTheWorkerBack()
{
    constexpr int kFrames = 60;
    ScriptedRig rig;
    rig.peer.send(numberedFrames(0, kFrames, 2048));
    RecordingSink sink;
    sink.delayMs = 10;
    QVERIFY(rig.connect());
    QElapsedTimer clock;
    clock.start();
    rig.record(&sink);
    QTRY_COMPARE_WITH_TIMEOUT(sink.count(), size_t(kFrames), kPatienceMs);
    QVERIFY(clock.elapsed() >= kFrames * 10);
    QVERIFY(RecordingSink::inOrder(sink.taken(), true));
    QVERIFY(rig.window.drawnCount() >= 1);
}

// The real recorder with a queue of two and large profiles: the worker is
// held back when the stop comes. What it received before is all in the file.
void TcpThreadTest::stopWithAFullRecorderQueueLosesNothing()
{
    constexpr int kFrames = 120;
    ScriptedRig rig;
    rig.peer.send(numberedFrames(0, kFrames, kMaxProfilePoints));
    QTemporaryDir dir;
    const QString path = dir.filePath("rec.txt");
    Recorder recorder(nullptr, 2);
    QVERIFY(recorder.start(path, 1000, 4, MillimetreRoi{-1, -1, 1000, 1000}));
    QVERIFY(rig.connect());
    rig.record(&recorder);
    QTRY_VERIFY_WITH_TIMEOUT(recorder.queue().fullWaits() > 0 && recorder.framesReceived() >= 10, kPatienceMs);
    rig.thread.stop();
    QVERIFY(rig.thread.wait(kPatienceMs));
    recorder.stop();

    const qint64 received = recorder.framesReceived();
    QCOMPARE(qint64(recorder.savedProfileCount()), received);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    qint64 profiles = 0;
    for (const QByteArray& line : file.readAll().split('\n')) {
        double x = 0, z = 0;
        int number = -1;
        if (std::sscanf(line.constData(), "%lf; %d; %lf;", &x, &number, &z) != 3 || number != profiles)
            continue;
        QCOMPARE(x, double(number)); // profile k is frame k
        ++profiles;
    }
    QCOMPARE(profiles, received);
}

void TcpThreadTest::stopWhileRecordingIsSeenWithinAPass_data()
{
    QTest::addColumn<bool>("backlog");
    QTest::newRow("nothing arrives") << false;
    QTest::newRow("endless backlog, the window holding its frame") << true;
}

void TcpThreadTest::stopWhileRecordingIsSeenWithinAPass()
{
    QFETCH(bool, backlog);
    Rig rig(0, true);
    RecordingSink sink;
    sink.keep = false;
    QVERIFY(rig.connect());
    if (backlog)
        QVERIFY(rig.stream(2, -1, 16));
    rig.sink.hold = true;
    rig.thread.setSinks({&sink});
    rig.run(2);
    QTest::qWait(300);
    if (backlog)
        QVERIFY(sink.count() > 0);
    QElapsedTimer clock;
    clock.start();
    rig.thread.stop();
    QVERIFY(rig.thread.wait(kPatienceMs));
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(rig.thread.handOverState(), backlog ? 1 : 2);
}

void TcpThreadTest::sinkIsLeftAloneWhileARunIsActive()
{
    ScriptedRig rig;
    RecordingSink first, second;
    QVERIFY(rig.connect());
    rig.record(&first);
    QVERIFY(!rig.thread.setSinks({&second}));
    QCOMPARE(rig.thread.frameSinks(), std::vector<FrameSink*>{&first});
    rig.thread.stop();
    QVERIFY(rig.thread.wait(kPatienceMs));
    QVERIFY(rig.thread.setSinks({}));
}

// The sensor sends until it reads the reset: the frames in front of the
// reply are the recording's too, in order after the run's own.
void TcpThreadTest::framesBeforeTheResetReplyAreRecorded()
{
    constexpr int kRun = 40;
    constexpr int kInFlight = 30;
    ScriptedRig rig;
    rig.peer.send(numberedFrames(0, kRun, 64));
    rig.peer.answerNextCommand([](const ScriptedPeer::Message& m) {
        return numberedFrames(kRun, kInFlight, 64)
               + framedMessage(toBytes(CommandPayload::buildReply(m.parId(), m.hostCnt(), std::string())));
    });
    RecordingSink sink;
    QVERIFY(rig.connect());
    rig.record(&sink);
    QTRY_COMPARE_WITH_TIMEOUT(sink.count(), size_t(kRun), kPatienceMs);
    rig.thread.stop();
    rig.thread.waitForRunEnd();

    QCOMPARE(rig.thread.resetAfterRun(), 0);
    QVERIFY(rig.thread.connection().lastCommandAnswered());
    QCOMPARE(sink.count(), size_t(kRun + kInFlight));
    QVERIFY(RecordingSink::inOrder(sink.taken(), true));
    QCOMPARE(rig.thread.framesDiscardedAtStop(), 0);
}

// A sensor that never answers the reset and streams on holds the stop no
// longer than the drain's bound; what came until then still went to the sink.
void TcpThreadTest::stopDrainIsBounded()
{
    ScriptedRig rig;
    rig.peer.send(numberedFrames(0, 5, 64));
    rig.peer.swallowNextCommand();
    for (int i = 0; i < 80; ++i) {
        rig.peer.send(numberedFrames(5 + 10 * i, 10, 64));
        rig.peer.pause(100);
    }
    RecordingSink sink;
    QVERIFY(rig.connect());
    rig.record(&sink);
    QTRY_COMPARE_WITH_TIMEOUT(sink.count(), size_t(5), kPatienceMs);
    rig.thread.stop();
    rig.thread.waitForRunEnd();

    QElapsedTimer clock;
    clock.start();
    QVERIFY(rig.thread.resetAfterRun() != 0);
    QVERIFY2(clock.elapsed() < TcpThread::kStopDrainMs + 2000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!rig.thread.connection().lastCommandAnswered());
    QVERIFY2(sink.count() > 5, qPrintable(QString::number(sink.count())));
    QVERIFY(RecordingSink::inOrder(sink.taken(), true));
}

QTEST_GUILESS_MAIN(TcpThreadTest)
#include "tst_tcpthread.moc"
