// orvane-record as the operator runs it: against the simulated sensor on
// loopback (every profile sent is in the file; a signal ends the recording
// with whole profiles), against a scripted sensor that refuses a command, a
// closed port, and command lines and files it must refuse.

#include "../recording/hdf5readback.h"
#include "connectfailure.h"
#include "scriptedpeer.h"
#include "simulatedsensor.h"
#include "statuscodes.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

QString recordProgram()
{
    return besideProgram(QStringLiteral(ORVANE_RECORD));
}
constexpr int kPatienceMs = 60000;

struct Finished {
    int exitCode = -1;
    QString err;
};

Finished runRecord(const QStringList& arguments, const QString& folder)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(recordProgram(), arguments);
    Finished result;
    if (!process.waitForFinished(kPatienceMs) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished();
        result.err = QStringLiteral("<did not end normally> ") + QString::fromLocal8Bit(process.readAllStandardError());
        return result;
    }
    result.exitCode = process.exitCode();
    result.err = QString::fromLocal8Bit(process.readAllStandardError());
    return result;
}

std::unique_ptr<SimulatedSensor> startSensor(double fps, uint64_t framesPerRun = 0)
{
    SimulatorOptions options;
    options.port = 0;
    options.fps = fps;
    options.framesPerRun = framesPerRun;
    auto sensor = std::make_unique<SimulatedSensor>(options);
    std::string error;
    if (!sensor->start(&error))
        qWarning("simulator: %s", error.c_str());
    return sensor;
}

QString sensorAt(quint16 port)
{
    return QStringLiteral("127.0.0.1:%1").arg(port);
}

// What a recording holds, read line by line: points per profile number in
// the order they came, the other lines, and whether the last line is whole.
struct RecordingContent {
    QVector<int> numbers;       // profile numbers in file order, once each
    QVector<int> pointCounts;   // per profile
    int textLines = 0;
    bool endsWithLineEnd = true;
    bool ok = true;
};

RecordingContent readRecording(const QString& path)
{
    RecordingContent content;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        content.ok = false;
        return content;
    }
    const QByteArray bytes = file.readAll();
    content.endsWithLineEnd = bytes.isEmpty() || bytes.endsWith('\n');
    const QRegularExpression point(QStringLiteral("^-?\\d+\\.\\d{3}; (\\d+); -?\\d+\\.\\d{3};$"));
    for (const QByteArray& raw : bytes.split('\n')) {
        if (raw.isEmpty())
            continue;
        const auto match = point.match(QString::fromLatin1(raw));
        if (!match.hasMatch()) {
            ++content.textLines;
            continue;
        }
        const int number = match.captured(1).toInt();
        if (content.numbers.isEmpty() || content.numbers.last() != number) {
            content.numbers << number;
            content.pointCounts << 0;
        }
        ++content.pointCounts.last();
    }
    return content;
}

QVector<int> zeroTo(int count)
{
    QVector<int> numbers;
    for (int i = 0; i < count; ++i)
        numbers << i;
    return numbers;
}

QList<uint32_t> parIds(const std::vector<ReceivedCommand>& commands)
{
    QList<uint32_t> ids;
    for (const ReceivedCommand& c : commands)
        ids << c.parId;
    return ids;
}

} // namespace

class TestOrvaneRecord : public QObject {
    Q_OBJECT

private slots:
    void helpListsTheExitStatuses();
    void refusesBadArguments_data();
    void refusesBadArguments();
    void recordsEveryProfileSent_data();
    void recordsEveryProfileSent();
    void recordsToHdf5_data();
    void recordsToHdf5();
    void signalEndsWithWholeProfiles_data();
    void signalEndsWithWholeProfiles();
    void severalSensorsInOneFolder_data();
    void severalSensorsInOneFolder();
    void writesTheParameterFiles();
    void closedPortIsAFailedConnect();
    void lostConnectionIsNamed();
    void refusedCommandIsASensorError_data();
    void refusedCommandIsASensorError();
    void fileErrors_data();
    void fileErrors();
    void refusesToolFilesBeforeConnecting_data();
    void refusesToolFilesBeforeConnecting();
    void measurementFileThatCannotBeMadeStopsNothingRecorded();
    void neverMixesRuns_data();
    void neverMixesRuns();
    void hdf5FileThatExistsKeepsItsMeasurement();
};

void TestOrvaneRecord::helpListsTheExitStatuses()
{
    QProcess process;
    process.start(recordProgram(), {QStringLiteral("--help")});
    QVERIFY(process.waitForFinished(kPatienceMs));
    QCOMPARE(process.exitCode(), 0);
    const QString help = QString::fromLocal8Bit(process.readAllStandardOutput());
    for (const char* text : {"--mode", "--settings", "--product", "--profiles", "--seconds", "--out", "--tools",
                             "--append",
                             "SIGINT", "Exit status", "  3 ", "  4 ", "  5 "})
        QVERIFY2(help.contains(QLatin1String(text)), text);
}

void TestOrvaneRecord::refusesBadArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("says");
    const QString at = QStringLiteral("127.0.0.1:1");
    QTest::newRow("nothing") << QStringList() << "HOST:PORT is missing";
    QTest::newRow("no mode") << QStringList{at, "--seconds", "1"} << "--mode is missing";
    QTest::newRow("unknown mode") << QStringList{at, "--mode", "image", "--seconds", "1"} << "'image'";
    QTest::newRow("neither count nor time") << QStringList{at, "--mode", "mm"} << "either --profiles N or --seconds S";
    QTest::newRow("count and time") << QStringList{at, "--mode", "mm", "--profiles", "5", "--seconds", "1"}
                                    << "either --profiles N or --seconds S";
    QTest::newRow("no profiles") << QStringList{at, "--mode", "mm", "--profiles", "0"} << "'0'";
    QTest::newRow("negative time") << QStringList{at, "--mode", "mm", "--seconds", "-2"} << "'-2'";
    QTest::newRow("host name") << QStringList{"sensor.local:1096", "--mode", "mm", "--seconds", "1"}
                               << "not a sensor address";
    QTest::newRow("port out of range") << QStringList{"127.0.0.1:70000", "--mode", "mm", "--seconds", "1"}
                                       << "1 to 65535";
    QTest::newRow("two sensors") << QStringList{at, "127.0.0.2:1", "--mode", "mm", "--seconds", "1"}
                                 << "unexpected argument '127.0.0.2:1'";
    QTest::newRow("unknown format") << QStringList{at, "--mode", "mm", "--seconds", "1", "--format", "csv"}
                                    << "--format must be txt or h5, not 'csv'";
    QTest::newRow("format against --out")
        << QStringList{at, "--mode", "mm", "--seconds", "1", "--format", "h5", "--out", "run.txt"}
        << "--format h5 does not fit the ending of --out";
    QTest::newRow("unknown option") << QStringList{at, "--mode", "mm", "--seconds", "1", "--fast"} << "fast";
    QTest::newRow("append to no file") << QStringList{at, "--mode", "mm", "--seconds", "1", "--append"}
                                       << "--append needs --out FILE";
}

void TestOrvaneRecord::refusesBadArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, says);
    QTemporaryDir folder;
    const Finished run = runRecord(arguments, folder.path());
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(says), qPrintable(run.err));
    QVERIFY2(run.err.startsWith(QLatin1String("orvane-record: ")), qPrintable(run.err));
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList());
}

// In the profile modes the simulated sensor ends its run after exactly the
// profiles asked for, so any profile lost on the way would leave the file
// short. A product run starts streaming with command 43, and the results it
// sends before command 40 has been answered are met (and dropped, as the
// protocol has it) by that exchange: they were evaluated with the old product
// parameters. There the sensor streams on and the file must hold the count.
void TestOrvaneRecord::recordsEveryProfileSent_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("namePrefix");
    QTest::addColumn<bool>("product");
    QTest::newRow("millimetre") << "mm" << "profile_mm_" << false;
    QTest::newRow("pixel") << "pixel" << "profile_pixel_" << false;
    QTest::newRow("product") << "product" << "profile_mm_" << true;
}

void TestOrvaneRecord::recordsEveryProfileSent()
{
    QFETCH(QString, mode);
    QFETCH(QString, namePrefix);
    QFETCH(bool, product);
    constexpr int kProfiles = 300;
    auto sensor = startSensor(600, product ? 0 : kProfiles);
    QTemporaryDir folder;

    const Finished run =
        runRecord({sensorAt(sensor->port()), "--mode", mode, "--profiles", QString::number(kProfiles)}, folder.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));

    // The window's name for a new recording, in the working folder.
    const QStringList files = QDir(folder.path()).entryList(QDir::Files);
    QCOMPARE(files.size(), 1);
    QVERIFY2(QRegularExpression(QStringLiteral("^%1\\d{8}-\\d{6}\\.txt$").arg(namePrefix)).match(files[0]).hasMatch(),
             qPrintable(files[0]));
    const RecordingContent content = readRecording(folder.filePath(files[0]));
    if (product)
        QVERIFY(sensor->framesSentInRun() >= uint64_t(kProfiles));
    else
        QCOMPARE(sensor->framesSentInRun(), uint64_t(kProfiles));
    QCOMPARE(content.numbers, zeroTo(kProfiles));
    QCOMPARE(content.textLines, product ? kProfiles : 0);
    QVERIFY(content.pointCounts.first() > 100);
    QCOMPARE(content.pointCounts.count(content.pointCounts.first()), kProfiles);
    QVERIFY(content.endsWithLineEnd);
    QVERIFY2(run.err.contains(QStringLiteral("%1 profiles written to").arg(kProfiles)), qPrintable(run.err));

    // Stopped: reset after the run, not streaming, the connection closed.
    const QList<uint32_t> ids = parIds(sensor->receivedCommands());
    QCOMPARE(ids.last(), 0u);
    QVERIFY(!sensor->isStreaming());
}

void TestOrvaneRecord::recordsToHdf5_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("name"); // a pattern
    QTest::addColumn<QString>("mode");
    QTest::newRow("--format h5") << QStringList{"--format", "h5"} << "profile_mm_\\d{8}-\\d{6}\\.h5" << "mm";
    QTest::newRow("--out ending") << QStringList{"--out", "run.hdf5"} << "run\\.hdf5" << "pixel";
    QTest::newRow("product") << QStringList{"--format", "h5"} << "profile_mm_\\d{8}-\\d{6}\\.h5" << "product";
}

// Every profile sent, numbered by the run and stamped with its receive time;
// the attributes name the sensor and the parameters in force.
void TestOrvaneRecord::recordsToHdf5()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, name);
    QFETCH(QString, mode);
    const bool product = mode == QLatin1String("product");
    constexpr int kProfiles = 300;
    auto sensor = startSensor(600, product ? 0 : kProfiles);
    QTemporaryDir folder;
    const Finished run = runRecord(
        QStringList{sensorAt(sensor->port()), "--mode", mode, "--profiles", QString::number(kProfiles)} + arguments,
        folder.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    const QStringList files = QDir(folder.path()).entryList(QDir::Files);
    QCOMPARE(files.size(), 1);
    QVERIFY2(QRegularExpression("^" + name + "$").match(files[0]).hasMatch(), qPrintable(files[0]));

    const Hdf5Readback back = readHdf5Back(folder.filePath(files[0]));
    QVERIFY2(back.ok, qPrintable(back.error));
    QCOMPARE(back.rows.size(), kProfiles);
    // A product run drops the results sent before its parameters were taken.
    const QString problem = hdf5RowsProblem(back, !product);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY(back.rows[0].toObject()["points"].toInt() > 100);
    QCOMPARE(back.rows[0].toObject().contains("result"), product);
    if (product)
        QVERIFY(back.rows.last().toObject()["result"].toString().contains("Phi"));
    QCOMPARE(back.attrs["sensor_address"].toString(), sensorAt(sensor->port()));
    QCOMPARE(back.attrs["data_mode"].toInt(), mode == QLatin1String("pixel") ? 2 : product ? 9 : 4);
    QVERIFY(back.attrs["sensor_parameters"].toString().contains("ShutterTime"));
    QCOMPARE(back.attrs.contains("product_parameters"), product);
    QVERIFY2(run.err.contains(QStringLiteral("%1 profiles written to").arg(kProfiles)), qPrintable(run.err));
}

void TestOrvaneRecord::signalEndsWithWholeProfiles_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("fps");
    QTest::newRow("SIGINT") << int(SIGINT) << "SIGINT" << 1000.0;
    QTest::newRow("SIGTERM") << int(SIGTERM) << "SIGTERM" << 1000.0;
    // Fast enough that the connection holds frames when the signal comes.
    QTest::newRow("SIGINT, fast sensor") << int(SIGINT) << "SIGINT" << 10000.0;
}

void TestOrvaneRecord::signalEndsWithWholeProfiles()
{
    QFETCH(int, signal);
    QFETCH(QString, name);
    QFETCH(double, fps);
    auto sensor = startSensor(fps);
    QTemporaryDir folder;
    const QString out = folder.filePath("run.txt");

    QProcess process;
    process.setWorkingDirectory(folder.path());
    process.start(recordProgram(), {sensorAt(sensor->port()), "--mode", "mm", "--seconds", "600", "--out", out});
    QVERIFY(process.waitForStarted(kPatienceMs));
    // Mid-run: profiles in the file and more coming.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(out).size() > 2000000, kPatienceMs);
    QCOMPARE(::kill(pid_t(process.processId()), signal), 0);
    QVERIFY(process.waitForFinished(kPatienceMs));
    const QString err = QString::fromLocal8Bit(process.readAllStandardError());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(process.exitCode() == 0, qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral("stopping: %1").arg(name)), qPrintable(err));

    const RecordingContent content = readRecording(out);
    QVERIFY(content.endsWithLineEnd);
    QVERIFY(content.numbers.size() > 10);
    QCOMPARE(content.numbers, zeroTo(content.numbers.size()));
    QCOMPARE(content.pointCounts.count(content.pointCounts.first()), content.pointCounts.size());
    QVERIFY2(err.contains(QStringLiteral("%1 profiles written to").arg(content.numbers.size())), qPrintable(err));
    QCOMPARE(parIds(sensor->receivedCommands()).last(), 0u);
    QVERIFY(!sensor->isStreaming());
    // Every frame the sensor sent before it read the reset is in the file.
    QCOMPARE(qint64(content.numbers.size()), qint64(sensor->framesSentInRun()));
    QVERIFY2(!err.contains(QLatin1String("discarded")), qPrintable(err));
}

// One recorder per sensor, all started at once in one folder: each gets a
// file of its own (the same second's name taken gets a suffix), and each file
// holds its sensor's profiles alone.
void TestOrvaneRecord::severalSensorsInOneFolder_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("text") << "txt";
    QTest::newRow("HDF5") << "h5";
}

void TestOrvaneRecord::severalSensorsInOneFolder()
{
    QFETCH(QString, format);
    constexpr int kSensors = 3;
    constexpr int kProfiles = 100;
    QTemporaryDir folder;
    std::vector<std::unique_ptr<SimulatedSensor>> sensors;
    std::vector<std::unique_ptr<QProcess>> recorders;
    for (int i = 0; i < kSensors; ++i) {
        sensors.push_back(startSensor(400, kProfiles));
        recorders.push_back(std::make_unique<QProcess>());
        recorders.back()->setWorkingDirectory(folder.path());
        recorders.back()->start(recordProgram(), {sensorAt(sensors.back()->port()), "--mode", "mm", "--profiles",
                                                  QString::number(kProfiles), "--format", format});
    }
    for (auto& recorder : recorders) {
        QVERIFY(recorder->waitForFinished(kPatienceMs));
        QVERIFY2(recorder->exitCode() == 0, recorder->readAllStandardError().constData());
    }
    const QStringList files = QDir(folder.path()).entryList(QDir::Files);
    QCOMPARE(files.size(), kSensors);
    for (const QString& file : files) {
        QVERIFY2(file.endsWith("." + format), qPrintable(file));
        if (format == QLatin1String("h5")) {
            const Hdf5Readback back = readHdf5Back(folder.filePath(file));
            QVERIFY2(back.ok, qPrintable(back.error));
            QCOMPARE(back.rows.size(), kProfiles);
            const QString problem = hdf5RowsProblem(back, true);
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
            continue;
        }
        const RecordingContent content = readRecording(folder.filePath(file));
        QCOMPARE(content.numbers, zeroTo(kProfiles));
        QCOMPARE(content.pointCounts.count(content.pointCounts.first()), kProfiles);
    }
}

// The files are loaded over what the sensor reported, then written with the
// data mode: the sensor ends up holding their values.
void TestOrvaneRecord::writesTheParameterFiles()
{
    auto sensor = startSensor(200);
    QTemporaryDir folder;
    const int shutter = sensor->sensorParameters().ShutterTime + 7;
    const float angle = sensor->productParameters().TargetAngle[0] + 3.5f;
    QFile settings(folder.filePath("settings.txt"));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write(QStringLiteral("# test stand\nShutterTime=%1\n").arg(shutter).toLatin1());
    settings.close();
    QFile productFile(folder.filePath("product.txt"));
    QVERIFY(productFile.open(QIODevice::WriteOnly));
    productFile.write(QStringLiteral("J00_TargetAngle=%1\n").arg(double(angle)).toLatin1());
    productFile.close();

    const Finished run = runRecord({sensorAt(sensor->port()), "--mode", "product", "--settings", settings.fileName(),
                                    "--product", productFile.fileName(), "--profiles", "5", "--out", "p.txt"},
                                   folder.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(sensor->sensorParameters().ShutterTime, shutter);
    QCOMPARE(sensor->sensorParameters().DataMode, 9);
    QCOMPARE(sensor->productParameters().TargetAngle[0], angle);
    QCOMPARE(parIds(sensor->receivedCommands()).mid(0, 5), (QList<uint32_t>{0, 44, 41, 43, 40}));
    QCOMPARE(readRecording(folder.filePath("p.txt")).numbers, zeroTo(5));
}

void TestOrvaneRecord::closedPortIsAFailedConnect()
{
    const quint16 port = closedLoopbackPort();
    QVERIFY(port != 0);
    QTemporaryDir folder;
    const Finished run = runRecord({sensorAt(port), "--mode", "mm", "--seconds", "1"}, folder.path());
    QCOMPARE(run.exitCode, 3);
    QVERIFY2(run.err.contains(sensorAt(port)), qPrintable(run.err));
    QVERIFY2(run.err.contains(QLatin1String("not successful")), qPrintable(run.err));
    QVERIFY2(run.err.contains(connectFailureMeaning({ConnectFailure::Refused})), qPrintable(run.err));
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList());
}

// A sensor that goes away mid-run: told as a failed connect is told, with
// the sensor's address and the cause; the file keeps whole profiles.
void TestOrvaneRecord::lostConnectionIsNamed()
{
    auto sensor = startSensor(500);
    QTemporaryDir folder;
    const QString out = folder.filePath("run.txt");
    QProcess process;
    process.setWorkingDirectory(folder.path());
    process.start(recordProgram(), {sensorAt(sensor->port()), "--mode", "mm", "--seconds", "600", "--out", out});
    QVERIFY(process.waitForStarted(kPatienceMs));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(out).size() > 200000, kPatienceMs);
    const quint16 port = sensor->port();
    sensor->stop();
    QVERIFY(process.waitForFinished(kPatienceMs));
    const QString err = QString::fromLocal8Bit(process.readAllStandardError());
    QCOMPARE(process.exitCode(), 3);
    QVERIFY2(err.contains(QStringLiteral("The connection to the sensor was lost. (%1): %2")
                              .arg(sensorAt(port), connectFailureMeaning({ConnectFailure::ClosedBySensor}))),
             qPrintable(err));
    QVERIFY(readRecording(out).endsWithLineEnd);
}

// A sensor that does not answer one command: a sensor error, its code named
// with its meaning; or, for the first command, no sensor to connect to.
// Nothing recorded.
void TestOrvaneRecord::refusedCommandIsASensorError_data()
{
    QTest::addColumn<int>("answered");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("says");
    // No answer to the first command: no sensor there to work with.
    QTest::newRow("reset") << 0 << 3 << connectFailureMeaning({ConnectFailure::NoReply});
    QTest::newRow("parameter read") << 1 << 4 << "Error in reading sensor parameter";
    QTest::newRow("parameter write") << 3 << 4 << "Error -1124 in writing sensor parameter";
}

void TestOrvaneRecord::refusedCommandIsASensorError()
{
    QFETCH(int, answered);
    QFETCH(int, status);
    QFETCH(QString, says);
    ScriptedPeer peer;
    for (int i = 0; i < answered; ++i)
        peer.replyToNextCommand();
    peer.swallowNextCommand();
    QTemporaryDir folder;
    const Finished run = runRecord({sensorAt(peer.port()), "--mode", "mm", "--seconds", "1"}, folder.path());
    QCOMPARE(run.exitCode, status);
    QVERIFY2(run.err.contains(says), qPrintable(run.err));
    if (status == 4)
        QVERIFY2(run.err.contains(statusCodeMeaning(LinkStatus::ReplyBothDiffer)), qPrintable(run.err));
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList());
    QCOMPARE(peer.messages().size(), answered + 1);
}

// A file that cannot be read or written ends the run before anything is
// recorded; it is checked before connecting, so with no sensor listening it
// is still the file that is named, not the connection.
void TestOrvaneRecord::fileErrors_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("says");
    QTest::newRow("settings file missing") << QStringList{"--settings", "missing.txt"} << "missing.txt";
    QTest::newRow("product file missing") << QStringList{"--product", "nothere.txt"} << "nothere.txt";
    QTest::newRow("output in a missing folder") << QStringList{"--out", "no/such/folder/run.txt"}
                                                << "'no/such/folder/run.txt' cannot be written";
    QTest::newRow("output is a folder") << QStringList{"--out", "."} << "is a folder";
}

void TestOrvaneRecord::fileErrors()
{
    QFETCH(QStringList, options);
    QFETCH(QString, says);
    const quint16 port = closedLoopbackPort();
    QVERIFY(port != 0);
    QTemporaryDir folder;
    const Finished run =
        runRecord(QStringList{sensorAt(port), "--mode", "mm", "--seconds", "1"} + options, folder.path());
    QCOMPARE(run.exitCode, 5);
    QVERIFY2(run.err.contains(says), qPrintable(run.err));
    QVERIFY2(!run.err.contains(QLatin1String("connecting")), qPrintable(run.err));
    QVERIFY2(!run.err.contains(QLatin1String("not successful")), qPrintable(run.err));
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList());
}

// A tool file that orvane-measure would refuse, or one in another unit than
// the recording will hold, is refused before the sensor hears a command.
void TestOrvaneRecord::refusesToolFilesBeforeConnecting_data()
{
    QTest::addColumn<QByteArray>("toolFile"); // empty: there is none
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("says");
    const QByteArray step = R"({ "version": 1, "unit": "mm", "tools": [ { "name": "step", "kind": "step",
        "regions": [ { "x": [-45, -5] }, { "x": [10, 45] } ] } ] })";
    QTest::newRow("missing") << QByteArray() << "mm" << "tools.json";
    QTest::newRow("not JSON") << QByteArray("{ \"version\": 1,") << "mm" << "tools.json";
    QTest::newRow("unknown kind") << QByteArray(step).replace("\"kind\": \"step\"", "\"kind\": \"ruler\"") << "mm"
                                  << "ruler";
    QTest::newRow("missing region") << QByteArray(R"({ "version": 1, "unit": "mm", "tools": [
        { "name": "top", "kind": "point" } ] })") << "mm" << "\"regions\"";
    QTest::newRow("no tools") << QByteArray(R"({ "version": 1, "unit": "mm", "tools": [] })") << "mm"
                              << "holds no tool";
    QTest::newRow("millimetre tools, pixel recording") << step << "pixel" << "measure in millimetres";
    QTest::newRow("pixel tools, product recording") << QByteArray(step).replace("\"mm\"", "\"px\"") << "product"
                                                    << "measure in sensor pixels";
}

void TestOrvaneRecord::refusesToolFilesBeforeConnecting()
{
    QFETCH(QByteArray, toolFile);
    QFETCH(QString, mode);
    QFETCH(QString, says);
    auto sensor = startSensor(200);
    QTemporaryDir folder;
    if (!toolFile.isEmpty()) {
        QFile file(folder.filePath(QStringLiteral("tools.json")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(toolFile);
    }
    const Finished run =
        runRecord({sensorAt(sensor->port()), "--mode", mode, "--seconds", "1", "--tools", "tools.json"}, folder.path());
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(says), qPrintable(run.err));
    QVERIFY2(run.err.contains(QLatin1String("tools.json")), qPrintable(run.err));
    QVERIFY2(!run.err.contains(QLatin1String("connecting")), qPrintable(run.err));
    QCOMPARE(sensor->receivedCommands().size(), size_t(0));
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files),
             toolFile.isEmpty() ? QStringList() : QStringList{"tools.json"});
}

// The CSV beside the recording cannot be made (a folder holds its name): the
// recording does not start, as when its own file cannot be opened.
void TestOrvaneRecord::measurementFileThatCannotBeMadeStopsNothingRecorded()
{
    auto sensor = startSensor(200);
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("tools.json")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"({ "version": 1, "unit": "mm", "tools": [ { "name": "top", "kind": "point",
        "regions": [ { "x": [-45, 45] } ] } ] })");
    file.close();
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("run.measure.csv")));
    const Finished run = runRecord(
        {sensorAt(sensor->port()), "--mode", "mm", "--seconds", "1", "--out", "run.txt", "--tools", "tools.json"},
        folder.path());
    QCOMPARE(run.exitCode, 5);
    QVERIFY2(run.err.contains(QLatin1String("run.measure.csv")), qPrintable(run.err));
    QCOMPARE(parIds(sensor->receivedCommands()), (QList<uint32_t>{0, 44, 41, 43, 0}));
    QVERIFY(!sensor->isStreaming());
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{"tools.json"});
}

// An existing --out: refused without --append, and with it refused when it
// holds another data mode or is no whole recording; otherwise the run goes on
// from the file's last profile number. A refusal sends nothing to the sensor
// and leaves the file as it was.
void TestOrvaneRecord::neverMixesRuns_data()
{
    const QByteArray mm = "-12.500; 0; 3.125;\n0.000; 0; 4.000;\n-12.250; 1; 3.000;\n7.125; 1; 3.500;\n";
    const QByteArray pixel = "120.000; 0; 2.500;\n121.000; 0; 0.000;\n120.000; 1; 2.750;\n";
    const QByteArray product = "-1.500; 4; 2.000;\n1.500; 4; 2.000;\nPhi=90.0;Error=0\n"
                               "-1.500; 5; 2.000;\n1.500; 5; 2.000;\nPhi=90.1;Error=0\n";
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("existing"); // null: no file there
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("append");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("says");
    QTest::addColumn<int>("firstNumber"); // of the run's profiles, when it records
    QTest::addColumn<QStringList>("extra"); // further arguments
    QTest::newRow("exists, no --append") << "run.txt" << mm << "mm" << false << 2 << "'run.txt' exists"
                                         << 0 << QStringList();
    QTest::newRow("mm onto mm") << "run.txt" << mm << "mm" << true << 0 << "" << 2 << QStringList();
    QTest::newRow("pixel onto pixel") << "run.txt" << pixel << "pixel" << true << 0 << "" << 2 << QStringList();
    QTest::newRow("product onto product") << "run.txt" << product << "product" << true << 0 << "" << 6 << QStringList();
    // The recorder's own name decides the unit, whatever the values say.
    QTest::newRow("pixel by name") << "profile_pixel_20240101-120000.txt" << mm << "mm" << true << 2
                                   << "holds pixel profiles" << 0 << QStringList();
    QTest::newRow("pixel onto mm") << "run.txt" << mm << "pixel" << true << 2
                                   << "holds millimetre profiles" << 0 << QStringList();
    QTest::newRow("mm onto pixel") << "run.txt" << pixel << "mm" << true << 2 << "holds pixel profiles"
                                   << 0 << QStringList();
    QTest::newRow("mm onto product") << "run.txt" << product << "mm" << true << 2
                                     << "holds product results" << 0 << QStringList();
    QTest::newRow("product onto mm") << "run.txt" << mm << "product" << true << 2 << "holds millimetre profiles"
                                     << 0 << QStringList();
    QTest::newRow("cut inside a line") << "run.txt" << mm + "-3.0" << "mm" << true << 2
                                       << "ends inside a line" << 0 << QStringList();
    QTest::newRow("not a recording") << "run.txt" << QByteArray("hello\n") << "mm" << true << 2
                                     << "is not a recording" << 0 << QStringList();
    QTest::newRow("HDF5") << "run.h5" << QByteArray("\x89HDF\r\n") << "mm" << true << 2 << "HDF5" << 0 << QStringList();
    QTest::newRow("empty file") << "run.txt" << QByteArray("") << "mm" << true << 0 << "" << 0 << QStringList();
    // The CSV's rows are numbered by place in the file, which an appended
    // run does not know: measured runs make files of their own.
    QTest::newRow("--append with --tools") << "run.txt" << mm << "mm" << true << 2
                                           << "--append cannot be used with --tools" << 0
                                           << QStringList{"--tools", "tools.json"};
    QTest::newRow("new file") << "run.txt" << QByteArray() << "mm" << true << 0 << "" << 0 << QStringList();
}

void TestOrvaneRecord::neverMixesRuns()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, existing);
    QFETCH(QString, mode);
    QFETCH(bool, append);
    QFETCH(int, exitCode);
    QFETCH(QString, says);
    QFETCH(int, firstNumber);
    QFETCH(QStringList, extra);
    constexpr int kProfiles = 5;
    auto sensor = startSensor(400);
    QTemporaryDir folder;
    const QString out = folder.filePath(name);
    if (!existing.isNull())
        QVERIFY(putFile(out, existing));

    QStringList arguments{sensorAt(sensor->port()), "--mode", mode, "--profiles", QString::number(kProfiles),
                          "--out", name};
    if (append)
        arguments << "--append";
    arguments << extra;
    const Finished run = runRecord(arguments, folder.path());
    QVERIFY2(run.exitCode == exitCode, qPrintable(run.err));
    if (exitCode != 0) {
        QVERIFY2(run.err.contains(says), qPrintable(run.err));
        QVERIFY(sensor->receivedCommands().empty());
        QCOMPARE(fileBytes(out), existing);
        return;
    }
    QVERIFY(fileBytes(out).startsWith(existing));
    const RecordingContent content = readRecording(out);
    QVERIFY(content.endsWithLineEnd);
    // The run's own profiles come after the file's, numbered on from them.
    const QString before = folder.filePath(QStringLiteral("before"));
    QVERIFY(putFile(before, existing));
    QVector<int> expected = readRecording(before).numbers;
    for (int k = 0; k < kProfiles; ++k)
        expected << firstNumber + k;
    QCOMPARE(content.numbers, expected);
}

// An HDF5 recording is never extended: --out naming one that exists is
// refused before connecting, and the CSV beside it, that recording's rows,
// is not replaced.
void TestOrvaneRecord::hdf5FileThatExistsKeepsItsMeasurement()
{
    auto sensor = startSensor(200);
    QTemporaryDir folder;
    const QMap<QString, QByteArray> kept{
        {"tools.json", R"({ "version": 1, "unit": "mm", "tools": [ { "name": "top", "kind": "point",
            "regions": [ { "x": [-45, 45] } ] } ] })"},
        {"old.h5", "an earlier recording"},
        {"old.measure.csv", "profile,top.x,top.z\n0,1.000,2.000\n"}};
    for (auto it = kept.begin(); it != kept.end(); ++it) {
        QFile file(folder.filePath(it.key()));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(it.value());
    }
    const Finished run = runRecord({sensorAt(sensor->port()), "--mode", "mm", "--seconds", "1", "--format", "h5",
                                    "--out", "old.h5", "--tools", "tools.json"},
                                   folder.path());
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(QLatin1String("'old.h5' exists")), qPrintable(run.err));
    QVERIFY(sensor->receivedCommands().empty());
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList(kept.keys()));
    for (auto it = kept.begin(); it != kept.end(); ++it) {
        QFile file(folder.filePath(it.key()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), it.value());
    }
}

QTEST_GUILESS_MAIN(TestOrvaneRecord)
#include "tst_orvanerecord.moc"
