// orvane-sensor-sim as a program: its help, its refusals, and a run that a
// client talks to and a signal ends.

#include "simtestsupport.h"

#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <csignal>

using namespace simtest;

namespace {

// Waits for the line that announces the port; 0 when it does not come.
uint16_t listeningPort(QProcess& process)
{
    QByteArray out;
    QElapsedTimer timer;
    timer.start();
    while (!timer.hasExpired(10000) && !out.contains('\n')) {
        process.waitForReadyRead(200);
        out += process.readAllStandardOutput();
    }
    // The pattern is anchored at the start and demands the newline, so only a complete first line
    // naming the loopback address matches. Any other first output gives 0, which the caller
    // rejects.
    const QRegularExpression line(QStringLiteral("^orvane-sensor-sim listening on 127\\.0\\.0\\.1:(\\d+)\\n"));
    const auto match = line.match(QString::fromLatin1(out));
    return match.hasMatch() ? uint16_t(match.captured(1).toUInt()) : 0;
}

} // namespace

class TestSimulatorProgram : public QObject {
    Q_OBJECT

private slots:
    void helpDocumentsEveryOption();
    void badArgumentsEndWithAMessage_data();
    void badArgumentsEndWithAMessage();
    void aTakenPortIsReported();
    void servesUntilASignalEndsIt_data();
    void servesUntilASignalEndsIt();
};

void TestSimulatorProgram::helpDocumentsEveryOption()
{
    QProcess process;
    process.start(sensorSimulatorProgram(), {QStringLiteral("--help")});
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitCode(), 0);
    const QString help = QString::fromLocal8Bit(process.readAllStandardOutput());
    // Each option is checked on its own, and QVERIFY2 prints the missing option's name when the
    // check fails.
    for (const char* option : {"--help", "--port", "--bind", "--fps", "--frames", "--seed", "--flash", "--fault", "--verbose"})
        QVERIFY2(help.contains(QLatin1String(option)), option);
    // Every Fault from 0 to kFaultCount - 1 must appear by its faultName, so a fault added without
    // help text fails here.
    for (int i = 0; i < kFaultCount; ++i)
        QVERIFY(help.contains(QLatin1String(faultName(static_cast<Fault>(i)))));
}

void TestSimulatorProgram::badArgumentsEndWithAMessage_data()
{
    QTest::addColumn<QStringList>("arguments");
    // 99999 is above 65535, the largest TCP port.
    QTest::newRow("bad port") << QStringList{"--port", "99999"};
    QTest::newRow("unknown fault") << QStringList{"--fault", "sneeze"};
}

void TestSimulatorProgram::badArgumentsEndWithAMessage()
{
    QFETCH(QStringList, arguments);
    QProcess process;
    process.start(sensorSimulatorProgram(), arguments);
    QVERIFY(process.waitForFinished(10000));
    QVERIFY(process.exitCode() != 0);
    QVERIFY(process.readAllStandardOutput().isEmpty());
    // The message must quote the rejected value, which is the last argument of each row: "99999"
    // or "sneeze".
    QVERIFY(process.readAllStandardError().contains(arguments.last().toLatin1()));
}

void TestSimulatorProgram::aTakenPortIsReported()
{
    // The in-process simulator keeps this port bound, so the program asked to listen on it cannot
    // bind and must exit with 1.
    SimulatedSensor holder(loopbackOptions());
    QVERIFY(holder.start());
    QProcess process;
    process.start(sensorSimulatorProgram(), {QStringLiteral("--port"), QString::number(holder.port())});
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitCode(), 1);
    QVERIFY(process.readAllStandardError().contains("cannot listen"));
}

void TestSimulatorProgram::servesUntilASignalEndsIt_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void TestSimulatorProgram::servesUntilASignalEndsIt()
{
    QFETCH(int, signal);
    QProcess process;
    // Port 0 lets the system choose a free port, which the program then announces. --verbose makes
    // it log each command on stderr, which is checked at the end.
    process.start(sensorSimulatorProgram(), {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--verbose"),
                             QStringLiteral("--fps"), QStringLiteral("500")});
    const uint16_t port = listeningPort(process);
    QVERIFY(port != 0);

    CCamera camera;
    camera.address = kLoopback;
    camera.port = port;
    QVERIFY(camera.Connect());
    // The client gets the sensor data, sets DataMode=4 and waits up to 5 s for 4 buffers. This
    // proves the program has served commands and streamed frames before the signal arrives.
    QCOMPARE(camera.SendStringCommand(CAM_CMD_GET_SENSOR_DATA), 0);
    QCOMPARE(camera.SendStringCommand(CAM_CMD_SET_SENSOR_DATA, QStringLiteral("DataMode=4\n")), 0);
    Buffers buffers;
    QVERIFY(receiveWithin(camera, buffers, 4, 5000));

    ::kill(pid_t(process.processId()), signal);
    // After the signal sent just above, the program must end normally with code 0 and not die from
    // the signal, for both SIGTERM and SIGINT.
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    const QByteArray log = process.readAllStandardError();
    // Both commands sent above must appear in the verbose log by their numbers. On failure, the
    // whole log is printed.
    QVERIFY2(log.contains("command 44 HostCnt"), log.constData());
    QVERIFY(log.contains("command 43 HostCnt"));
}

QTEST_GUILESS_MAIN(TestSimulatorProgram)
#include "tst_simulatorprogram.moc"
