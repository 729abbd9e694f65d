// The sensor session against the simulated sensor on loopback: its states and
// what goes on the wire for each step, the frames its listeners get (only
// those of the run in progress), the recording, and a sensor that goes away.

#include "sensorsession.h"
#include "simulatedsensor.h"
#include "testfiles.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <thread>

Q_DECLARE_METATYPE(SensorSession::State)

namespace {

constexpr int kPatienceMs = 20000;

std::unique_ptr<SimulatedSensor> startSensor(double fps = 100)
{
    SimulatorOptions options;
    options.port = 0;
    options.fps = fps;
    auto sensor = std::make_unique<SimulatedSensor>(options);
    if (!sensor->start())
        qWarning("the simulated sensor did not start");
    return sensor;
}

QStringList parIds(const SimulatedSensor& sensor, size_t from = 0)
{
    const std::vector<ReceivedCommand> commands = sensor.receivedCommands();
    QStringList ids;
    for (size_t i = from; i < commands.size(); ++i)
        ids << QString::number(commands[i].parId);
    return ids;
}

// A session connected to its own simulated sensor, set for millimetre
// profiles; the states it reports and the frames its listeners get.
struct Bench {
    std::unique_ptr<SimulatedSensor> sensor = startSensor();
    SensorSession session;
    QList<SensorSession::State> states;
    QVector<FramePtr> frames;

    Bench()
    {
        QObject::connect(&session, &SensorSession::stateChanged,
                         [this](SensorSession::State state) { states << state; });
        QObject::connect(&session, &SensorSession::frameReady,
                         [this](const FramePtr& frame, float) { frames << frame; });
    }
    bool connect()
    {
        return session.connectSensor(QStringLiteral("127.0.0.1"), sensor->port()).outcome
               == SensorConnectResult::Connected;
    }
    bool capture(int dataMode = DataMode::MillimetreProfile)
    {
        session.sensorParameters().DataMode = dataMode;
        if (session.writeRunParameters() != 0)
            return false;
        session.startCapture();
        return true;
    }
};

} // namespace

class SensorSessionTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qRegisterMetaType<SensorSession::State>(); }
    void oneLifecycleOnTheWire_data();
    void oneLifecycleOnTheWire();
    void framesOfAStoppedRunAreDropped();
    void recordingEndsThroughTheStop();
    void recordingThatCannotStartResetsTheSensor();
    void sensorGoneEndsTheRun();
    void disconnectEndsARunFirst();
};

void SensorSessionTest::oneLifecycleOnTheWire_data()
{
    QTest::addColumn<int>("exposureMode");
    QTest::addColumn<QStringList>("runCommands");
    QTest::newRow("fixed exposure") << 0 << QStringList{"43", "0"};
    QTest::newRow("automatic exposure reads back") << 1 << QStringList{"43", "0", "44"};
}

void SensorSessionTest::oneLifecycleOnTheWire()
{
    QFETCH(int, exposureMode);
    QFETCH(QStringList, runCommands);
    Bench b;
    QVERIFY(b.connect());
    QCOMPARE(parIds(*b.sensor), QStringList({"0", "44", "41"}));
    QVERIFY(b.sensor->sensorParameters().LibVersion > 0);
    QCOMPARE(b.session.sensorParameters().LibVersion, b.sensor->sensorParameters().LibVersion);

    const size_t mark = b.sensor->receivedCommands().size();
    b.session.sensorParameters().ExposureMode = exposureMode;
    QVERIFY(b.capture());
    QCOMPARE(b.session.state(), SensorSession::State::Capturing);
    QCOMPARE(b.session.runMode(), int(DataMode::MillimetreProfile));
    QTRY_VERIFY_WITH_TIMEOUT(b.frames.size() >= 3, kPatienceMs);
    for (const FramePtr& frame : b.frames) {
        QCOMPARE(frame->kind, Frame::Kind::Profile);
        QCOMPARE(frame->pointsMode(), int(DataMode::MillimetreProfile));
        QCOMPARE(frame->run, b.frames.first()->run);
    }

    const SensorStopResult stopped = b.session.stop();
    QVERIFY(!stopped.connectionLost);
    QCOMPARE(stopped.readBack, exposureMode == 1);
    QCOMPARE(parIds(*b.sensor, mark), runCommands);
    QCOMPARE(b.session.sensorParameters().DataMode, int(DataMode::MillimetreProfile));
    QCOMPARE(b.states, (QList<SensorSession::State>{SensorSession::State::Connected,
                                                     SensorSession::State::Capturing,
                                                     SensorSession::State::Connected}));
}

// A frame the worker handed over before the stop, still on its way when the
// run ends, never reaches a listener, nor does it when the next run is on.
void SensorSessionTest::framesOfAStoppedRunAreDropped()
{
    Bench b;
    QVERIFY(b.connect());
    QVERIFY(b.capture());
    // No event loop here: the frame handed over stays on its way.
    QElapsedTimer clock;
    clock.start();
    while (!b.session.frameOutstanding() && clock.elapsed() < kPatienceMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    QVERIFY(b.session.frameOutstanding());
    b.session.stop();
    QTest::qWait(200);
    QVERIFY(b.frames.isEmpty());

    QVERIFY(b.capture());
    QTRY_VERIFY_WITH_TIMEOUT(b.frames.size() >= 2, kPatienceMs);
    b.session.stop();
    const uint64_t run = b.frames.first()->run;
    for (const FramePtr& frame : b.frames)
        QCOMPARE(frame->run, run);
}

void SensorSessionTest::recordingEndsThroughTheStop()
{
    Bench b;
    TestFolder folder(QStringLiteral("sensorsession"));
    QVERIFY(b.connect());
    b.session.sensorParameters().DataMode = DataMode::MillimetreProfile;
    QCOMPARE(b.session.writeRunParameters(), 0);
    const size_t mark = b.sensor->receivedCommands().size();
    const QString path = folder.filePath(QStringLiteral("rec.txt"));
    QVERIFY(b.session.startRecording(path, 1000));
    QCOMPARE(b.session.state(), SensorSession::State::Recording);
    QTRY_VERIFY_WITH_TIMEOUT(b.session.recorder().savedProfileCount() >= 5, kPatienceMs);

    b.session.stop();
    const Recorder& recorder = b.session.recorder();
    QVERIFY(!recorder.isRecording());
    QCOMPARE(recorder.fileName(), path);
    QCOMPARE(qint64(recorder.savedProfileCount()), recorder.framesReceived());
    QCOMPARE(parIds(*b.sensor, mark), QStringList({"0"}));
    // Every profile written whole before the file was closed.
    QVERIFY(fileBytes(path).endsWith('\n'));
    QCOMPARE(b.session.state(), SensorSession::State::Connected);
}

void SensorSessionTest::recordingThatCannotStartResetsTheSensor()
{
    Bench b;
    QVERIFY(b.connect());
    b.session.sensorParameters().DataMode = DataMode::MillimetreProfile;
    QCOMPARE(b.session.writeRunParameters(), 0);
    const size_t mark = b.sensor->receivedCommands().size();
    QVERIFY(!b.session.startRecording(QStringLiteral("/no/such/folder/rec.txt"), 1000));
    QVERIFY(b.session.recorder().errorString().contains(QStringLiteral("rec.txt")));
    QCOMPARE(b.session.state(), SensorSession::State::Connected);
    QCOMPARE(parIds(*b.sensor, mark), QStringList({"0"}));
}

// The sensor closes the connection during a run: the front-end hears of it,
// and its stop finds the connection gone and ends the session's connection.
void SensorSessionTest::sensorGoneEndsTheRun()
{
    Bench b;
    QVERIFY(b.connect());
    QVERIFY(b.capture());
    QTRY_VERIFY_WITH_TIMEOUT(!b.frames.isEmpty(), kPatienceMs);
    QSignalSpy ended(&b.session, &SensorSession::runEndedBySensor);
    b.sensor->stop();
    QVERIFY(ended.wait(kPatienceMs));

    const SensorStopResult stopped = b.session.stop();
    QVERIFY(stopped.connectionLost);
    QVERIFY(!stopped.readBack);
    QCOMPARE(b.session.state(), SensorSession::State::Disconnected);
    QVERIFY(!b.session.linkOpen());
    // Nothing describes a sensor that is gone.
    QCOMPARE(b.session.sensorParameters().LibVersion, 0);
    QCOMPARE(b.session.sensorParameters().CameraSNR, 0);
}

void SensorSessionTest::disconnectEndsARunFirst()
{
    Bench b;
    QVERIFY(b.connect());
    b.session.sensorParameters().ExposureMode = 1; // a stop would read back; a disconnect does not
    QVERIFY(b.capture());
    QTRY_VERIFY_WITH_TIMEOUT(!b.frames.isEmpty(), kPatienceMs);
    const size_t mark = b.sensor->receivedCommands().size();
    b.session.disconnectSensor();
    QCOMPARE(parIds(*b.sensor, mark), QStringList({"0"}));
    QCOMPARE(b.session.state(), SensorSession::State::Disconnected);
    QVERIFY(!b.session.linkOpen());
    QCOMPARE(b.states.last(), SensorSession::State::Disconnected);
}

QTEST_GUILESS_MAIN(SensorSessionTest)
#include "tst_sensorsession.moc"
