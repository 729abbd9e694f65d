// The acquisition worker on a real thread, against the simulated sensor on loopback.
#include "ccamera.h"
#include "parametercodec.h"
#include "sensorparameterset.h"
#include "simulatedsensor.h"
#include "statuscodes.h"
#include "tcpthread.h"

#include <QElapsedTimer>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <thread>

namespace {

// Stands in for the window: the three slots, which read a frame only while no
// stop is requested and release it (frameState 0) unless told to hold it.
class FrameSink : public QObject {
    Q_OBJECT
public:
    struct Delivery {
        qint64 atMs = 0;
        bool drawn = false;  // false: dropped because a stop was requested
        int width = 0, height = 0, points = 0;
        bool isInteger = false;
        float fps = 0;
        QByteArray text;
        long checksum = 0;   // touches the frame's memory, so a stale buffer shows
    };

    explicit FrameSink(TcpThread& thread) : thread(thread)
    {
        clock.start();
        connect(&thread, &TcpThread::ImageReady, this, &FrameSink::loadImage, Qt::QueuedConnection);
        connect(&thread, &TcpThread::ProfileReady, this, &FrameSink::loadProfile, Qt::QueuedConnection);
        connect(&thread, &TcpThread::ProductReady, this, &FrameSink::loadProduct, Qt::QueuedConnection);
    }

    bool hold = false;
    QVector<Delivery> deliveries;

    int drawnCount() const
    {
        return int(std::count_if(deliveries.begin(), deliveries.end(), [](const Delivery& d) { return d.drawn; }));
    }
    qint64 medianIntervalMs() const
    {
        QVector<qint64> gaps;
        for (int i = 1; i < deliveries.size(); ++i)
            gaps.append(deliveries[i].atMs - deliveries[i - 1].atMs);
        if (gaps.isEmpty())
            return -1;
        std::sort(gaps.begin(), gaps.end());
        return gaps[gaps.size() / 2];
    }

public slots:
    void loadImage(unsigned char* ImgBuf, int Width, int Height, float receiveFPS)
    {
        Delivery d = begin(receiveFPS);
        if (d.drawn) {
            d.width = Width;
            d.height = Height;
            for (int i = 0; i < Width * Height; i += 97)
                d.checksum += ImgBuf[i];
        }
        finish(d);
    }
    void loadProfile(int* intDataX, short* intDataZ, float* floatDataX, float* floatDataZ, bool isInteger,
                     int points, float receiveFPS)
    {
        Delivery d = begin(receiveFPS);
        if (d.drawn) {
            d.points = points;
            d.isInteger = isInteger;
            for (int i = 0; i < points; ++i)
                d.checksum += isInteger ? intDataX[i] + intDataZ[i] : long(floatDataX[i]) + long(floatDataZ[i] == floatDataZ[i]);
        }
        finish(d);
    }
    void loadProduct(float* floatDataX, float* floatDataZ, int points, unsigned char* ProductRes, float receiveFPS)
    {
        Delivery d = begin(receiveFPS);
        if (d.drawn) {
            d.points = points;
            d.text = QByteArray(reinterpret_cast<const char*>(ProductRes));
            for (int i = 0; i < points; ++i)
                d.checksum += long(floatDataX[i] == floatDataX[i]) + long(floatDataZ[i] == floatDataZ[i]);
        }
        finish(d);
    }

private:
    Delivery begin(float fps)
    {
        Delivery d;
        d.atMs = clock.elapsed();
        d.drawn = !thread.stopFlag;
        d.fps = fps;
        return d;
    }
    void finish(const Delivery& d)
    {
        deliveries.append(d);
        if (!d.drawn || !hold)
            thread.frameState = 0;
    }

    TcpThread& thread;
    QElapsedTimer clock;
};

// A simulated sensor at a chosen frame rate, the worker connected to it.
struct Rig {
    std::unique_ptr<SimulatedSensor> sensor;
    TcpThread thread;
    FrameSink sink{thread};

    explicit Rig(double fps, bool unthrottled = false)
    {
        SimulatorOptions options;
        options.port = 0;
        options.fps = fps;
        options.unthrottled = unthrottled;
        sensor = std::make_unique<SimulatedSensor>(options);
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
        return thread.camera.SendStringCommand(CAM_CMD_SET_SENSOR_DATA, text) == LinkStatus::Ok;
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

} // namespace

class TcpThreadTest : public QObject {
    Q_OBJECT
private slots:
    void framesEvery10msArriveEvery50ms();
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
};

void TcpThreadTest::framesEvery10msArriveEvery50ms()
{
    Rig rig(100);
    QVERIFY(rig.connect());
    QVERIFY(rig.stream(4, -1, 512));
    rig.run(4);
    QTest::qWait(3500);
    QVERIFY(rig.stopRun());

    const auto& d = rig.sink.deliveries;
    QVERIFY2(d.size() >= 30 && d.size() <= 80, qPrintable(QString::number(d.size())));
    const qint64 median = rig.sink.medianIntervalMs();
    QVERIFY2(median >= 40 && median <= 90, qPrintable(QString::number(median)));
    QCOMPARE(d.first().fps, 0.0f); // no rate window has closed yet
    QVERIFY2(d.last().fps > 70 && d.last().fps < 130, qPrintable(QString::number(d.last().fps)));
    QCOMPARE(d.last().points, 512);
}

void TcpThreadTest::endlessBacklogHandsOverEvery200ms()
{
    Rig rig(0, true);
    QVERIFY(rig.connect());
    // Tiny profiles: the simulator batches them and sends them faster than they can be read.
    QVERIFY(rig.stream(2, -1, 16));
    rig.run(2);
    QTest::qWait(3000);
    QVERIFY(rig.stopRun());

    const auto& d = rig.sink.deliveries;
    QVERIFY2(d.size() >= 5 && d.size() <= 15, qPrintable(QString::number(d.size())));
    const qint64 median = rig.sink.medianIntervalMs();
    QVERIFY2(median >= 190 && median <= 450, qPrintable(QString::number(median)));
    QVERIFY2(d.last().fps > 1000, qPrintable(QString::number(d.last().fps))); // every frame read is counted
}

void TcpThreadTest::singleFrameIsHandedOverAtOnce()
{
    Rig rig(100);
    QVERIFY(rig.connect());
    QVERIFY(rig.stream(4, 1, 256));
    QVERIFY(rig.sensor->waitForFramesSent(1, 5000));
    rig.run(4);
    QTRY_COMPARE_WITH_TIMEOUT(rig.sink.deliveries.size(), 1, 2000);
    QVERIFY2(rig.sink.deliveries[0].atMs < 1000, qPrintable(QString::number(rig.sink.deliveries[0].atMs)));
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
    QTRY_COMPARE_WITH_TIMEOUT(rig.sink.deliveries.size(), 1, 2000);
    QTest::qWait(600);
    QCOMPARE(rig.sink.deliveries.size(), 1);
    QCOMPARE(rig.thread.frameState.load(), 1);
    QVERIFY(rig.thread.camera.bytesWaiting() > 0); // the sensor's frames wait in the connection

    rig.sink.hold = false;
    rig.thread.frameState = 0;
    QTRY_VERIFY_WITH_TIMEOUT(rig.sink.deliveries.size() >= 2, 2000);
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
    QCOMPARE(rig.thread.frameState.load(), 0);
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
    QCOMPARE(rig.thread.frameState.load(), 2);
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
        QTRY_VERIFY_WITH_TIMEOUT(rig.sink.deliveries.size() >= 2, 3000);
    } else {
        // A frame the run does not take ends the pass's reads, so they go one a pass.
        QVERIFY(rig.sensor->waitForFramesSent(kFrames, 3000));
        QTRY_COMPARE_WITH_TIMEOUT(rig.thread.camera.bytesWaiting(), 0, 3000 + kFrames * 100);
        QVERIFY(rig.sink.deliveries.isEmpty());
    }
    QVERIFY(rig.stopRun());
}

void TcpThreadTest::imagesAndProducts()
{
    Rig rig(100);
    QVERIFY(rig.connect());
    QVERIFY(rig.stream(1, -1, 640));
    rig.run(1);
    QTRY_VERIFY_WITH_TIMEOUT(rig.sink.deliveries.size() >= 2, 3000);
    QVERIFY(rig.stopRun());
    QCOMPARE(rig.sink.deliveries.last().width, 640);
    QCOMPARE(rig.sink.deliveries.last().height, 256);
    QVERIFY(rig.sink.deliveries.last().checksum > 0);
    QCOMPARE(rig.thread.camera.SendStringCommand(CAM_CMD_RESET), LinkStatus::Ok);

    rig.sink.deliveries.clear();
    QVERIFY(rig.stream(9, -1, 512));
    rig.run(9);
    QTRY_VERIFY_WITH_TIMEOUT(rig.sink.deliveries.size() >= 2, 3000);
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
        QTRY_VERIFY_WITH_TIMEOUT(rig.sink.drawnCount() > before, 3000);
        QVERIFY(rig.stopRun());
        rig.thread.frameState = 0; // as the window does after a stop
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
        rig.thread.frameState = 0;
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
    while (rig.thread.frameState != 1 && clock.elapsed() < 3000)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    QCOMPARE(rig.thread.frameState.load(), 1);
    QVERIFY(rig.stopRun());
    QCOMPARE(rig.thread.frameState.load(), 1); // still outstanding after the run
    QVERIFY(rig.sink.deliveries.isEmpty());

    // The next run starts while that frame is still queued; it must be dropped,
    // not read from buffers the new run reuses or has freed.
    rig.run(4);
    QCOMPARE(rig.sink.deliveries.size(), 1);
    QVERIFY(!rig.sink.deliveries[0].drawn);
    QTRY_VERIFY_WITH_TIMEOUT(rig.sink.drawnCount() >= 2, 3000);
    QCOMPARE(rig.sink.deliveries.last().points, 2048);
}

void TcpThreadTest::badAddressFailsWithoutConnecting()
{
    TcpThread thread;
    QVERIFY(!thread.tcpConnect("", 1096));
    QVERIFY(!thread.tcpConnect("localhost", 1096));
    QVERIFY(!thread.tcpConnect("127.0.0.1", 0));
    QVERIFY(!thread.tcpConnect("127.0.0.1", 70000));
    QVERIFY(!thread.camera.isConnected());
    QVERIFY(thread.tcpDisconnect());
}

QTEST_GUILESS_MAIN(TcpThreadTest)
#include "tst_tcpthread.moc"
