// orvane-measure as an engineer runs it: its exit status for every kind of
// bad input, and a product recording the simulated sensor sent through
// orvane-record, measured with a tool file written by hand, its CSV read back
// by Python's csv module and its intersect tool held against the angle the
// sensor reported for the same profiles.

#include "recordingwriter.h"
#include "simulatedsensor.h"
#include "syntheticprofile.h"
#include "toolfile.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using namespace synthetic;

namespace {

// Two minutes, used both as the limit on a child program's run and as the wait for the results
// file to open and for the signalled program to end; a run that takes longer is treated as not
// having ended normally.
constexpr int kPatienceMs = 120000;

// Paths CTest hands over: the programs, the CSV reader, the groove's tool file.
QString fromEnvironment(const char* name)
{
    // qEnvironmentVariable gives an empty QString when the variable is unset. initTestCase checks
    // ORVANE_MEASURE first, so a run outside CTest stops there with a hint rather than failing in
    // every test.
    return qEnvironmentVariable(name);
}

// The outcome of one child run. exitCode stays -1 when the program timed out or crashed, so no
// expected status (0 to 5, 128+N) can match, and err then carries the reason.
struct Finished {
    int exitCode = -1;
    QString err;
    QByteArray out;
};

// Runs the program in folder, so relative arguments such as "results.csv" resolve inside the
// test's temporary folder. A timeout and a crash both take the first branch: out stays empty and
// err is marked.
Finished run(const QString& program, const QStringList& arguments, const QString& folder)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(program, arguments);
    Finished result;
    // Only a normal exit has a meaningful exitCode; exitStatus tells a crash apart from an exit.
    if (!process.waitForFinished(kPatienceMs) || process.exitStatus() != QProcess::NormalExit) {
        // The process is killed and waited for, so it has stopped before QProcess is destroyed.
        process.kill();
        process.waitForFinished();
        result.err = QStringLiteral("<did not end normally> ") + QString::fromLocal8Bit(process.readAllStandardError());
        return result;
    }
    result.exitCode = process.exitCode();
    result.err = QString::fromLocal8Bit(process.readAllStandardError());
    result.out = process.readAllStandardOutput();
    return result;
}

// Runs the measuring program whose path CTest puts in ORVANE_MEASURE.
Finished measure(const QStringList& arguments, const QString& folder)
{
    return run(fromEnvironment("ORVANE_MEASURE"), arguments, folder);
}

// QVERIFY and QCOMPARE return only from this void helper on failure. The test is marked failed,
// but its caller runs on, so a later check meets the missing or short file.
void writeText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(text), qint64(text.size()));
}

// One step tool over x from -45 to -5 and from 10 to 45. limits is spliced in raw as the height's
// JSON object; for example R"({ "max": 1.5 })" gives "limits": { "height": { "max": 1.5 } }.
QByteArray toolFile(const char* unit, const char* limits)
{
    return QByteArray(R"({ "version": 1, "unit": ")") + unit
           + R"(", "tools": [ { "name": "step", "kind": "step", "regions": [ { "x": [-45, -5] }, { "x": [10, 45] } ],
                                "limits": { "height": )" + limits + " } } ] }";
}

} // namespace

// m_folder holds the recording and tool files made once in initTestCase and shared by the tests.
// exitStatuses rewrites results.csv there on each row.
class TestOrvaneMeasure : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void helpListsTheExitStatuses();
    void exitStatuses_data();
    void exitStatuses();
    void signalLeavesNoFile_data();
    void signalLeavesNoFile();
    void simulatorGrooveReadBackWithPython();
    void recordingWithToolsGivesTheSameRows_data();
    void recordingWithToolsGivesTheSameRows();

private:
    // Lives as long as the test object, so the files from initTestCase stay for every test
    // function and are removed at the end.
    QTemporaryDir m_folder;
    QString m_recording;
};

// Writes a text recording of 20 step profiles, each seeded by its index. The rows expect them
// numbered 0 to 19. Then it writes the tool files the status rows name relatively.
void TestOrvaneMeasure::initTestCase()
{
    QVERIFY2(QFile::exists(fromEnvironment("ORVANE_MEASURE")), "ORVANE_MEASURE: run the test through CTest");
    m_recording = m_folder.filePath(QStringLiteral("profile_mm_20240301-101500.txt"));
    RecordingWriter writer;
    QVERIFY(writer.start(m_recording, 1 << 30));
    for (int p = 0; p < 20; ++p) {
        const Profile profile = make(stepShape, Disturbance(), unsigned(p));
        QVERIFY(writer.writeProfile(profile.x.data(), profile.z.data(), kPoints));
    }
    writer.stop();
    // pass.json accepts heights from 1.99 to 2.01. fail.json allows at most 1.5, so the "failed"
    // row expects all 20 to fail. pixel.json has the same limit in pixels, for the unit mismatch.
    // empty.json holds no tool, and cycle.json holds two tools anchored on each other.
    writeText(m_folder.filePath(QStringLiteral("pass.json")), toolFile("mm", R"({ "min": 1.99, "max": 2.01 })"));
    writeText(m_folder.filePath(QStringLiteral("fail.json")), toolFile("mm", R"({ "max": 1.5 })"));
    writeText(m_folder.filePath(QStringLiteral("pixel.json")), toolFile("px", R"({ "max": 1.5 })"));
    writeText(m_folder.filePath(QStringLiteral("empty.json")), R"({ "version": 1, "unit": "mm", "tools": [] })");
    writeText(m_folder.filePath(QStringLiteral("cycle.json")), R"({ "version": 1, "unit": "mm", "tools": [
        { "name": "a", "kind": "point", "regions": [ { "x": [0, 1] } ], "anchor": { "tool": "b", "x": 0 } },
        { "name": "b", "kind": "point", "regions": [ { "x": [0, 1] } ], "anchor": { "tool": "a", "x": 0 } } ] })");
    // It is readable but holds no profile, so it gives status 3 with "holds no profile".
    writeText(m_folder.filePath(QStringLiteral("notes.txt")), "no profile in here\n");
}

void TestOrvaneMeasure::helpListsTheExitStatuses()
{
    // --help must exit with 0 and print to standard output each option, the exit status heading,
    // each status 0 to 5 indented by two spaces, 128+N for signals, and the suffix of the default
    // results file.
    const Finished help = measure({QStringLiteral("--help")}, m_folder.path());
    QCOMPARE(help.exitCode, 0);
    const QString text = QString::fromLocal8Bit(help.out);
    for (const char* part : {"--tools", "--out", "--profiles", "Exit status", "  0 ", "  1 ", "  2 ", "  3 ", "  4 ",
                             "  5 ", "128+N", ".measure.csv"})
        QVERIFY2(text.contains(QLatin1String(part)), part);
}

// The results are written only when every verdict could be given; a failure
// leaves no file and an older one as it was.
void TestOrvaneMeasure::exitStatuses_data()
{
    // Each row gives the arguments, the expected status and a piece of text standard error must
    // contain. As the rows show: 0 and 1 measured, 2 is usage, 3 the recording, 4 the results
    // file, 5 the tool file.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("says");
    const QString rec = QStringLiteral("profile_mm_20240301-101500.txt");
    const QString out = QStringLiteral("--out");
    const QString results = QStringLiteral("results.csv");
    QTest::newRow("passed") << QStringList{rec, "--tools", "pass.json", out, results} << 0
                            << "20 profiles (0 to 19) measured with 1 tools into results.csv; 0 with a failed verdict";
    QTest::newRow("failed") << QStringList{rec, "--tools", "fail.json", out, results} << 1 << "20 with a failed verdict";
    // FIRST:LAST is inclusive, so 5:9 covers 5, 6, 7, 8 and 9, which is five profiles.
    QTest::newRow("a range") << QStringList{rec, "--tools", "pass.json", out, results, "--profiles", "5:9"} << 0
                             << "5 profiles (5 to 9)";
    QTest::newRow("nothing") << QStringList() << 2 << "orvane-measure: RECORDING is missing";
    QTest::newRow("no tools") << QStringList{rec} << 2 << "--tools is missing";
    QTest::newRow("two recordings") << QStringList{rec, rec, "--tools", "pass.json"} << 2 << "unexpected argument";
    QTest::newRow("unknown option") << QStringList{rec, "--tools", "pass.json", "--fast"} << 2 << "fast";
    QTest::newRow("not a range") << QStringList{rec, "--tools", "pass.json", "--profiles", "9:5"} << 2
                                 << "--profiles must be FIRST:LAST";
    // 20 lies past the last profile, 19, so the run is refused as usage, naming the valid numbers.
    QTest::newRow("range past the end") << QStringList{rec, "--tools", "pass.json", out, results, "--profiles", "15:20"}
                                        << 2 << "has 20 profiles, numbered from 0 to 19";
    // An --out equal to the recording is refused as usage, before anything is written.
    QTest::newRow("results over the recording") << QStringList{rec, "--tools", "pass.json", out, rec} << 2
                                                << "would replace the recording";
    QTest::newRow("no recording") << QStringList{"profile_mm_missing.txt", "--tools", "pass.json", out, results} << 3
                                  << "The file profile_mm_missing.txt could not be read:";
    QTest::newRow("no profile") << QStringList{"notes.txt", "--tools", "pass.json", out, results} << 3
                                << "holds no profile";
    QTest::newRow("results not writable") << QStringList{rec, "--tools", "pass.json", out, "no/such/folder/r.csv"}
                                          << 4 << "The results could not be written to no/such/folder/r.csv:";
    QTest::newRow("no tool file") << QStringList{rec, "--tools", "missing.json", out, results} << 5
                                  << "missing.json: cannot be read:";
    QTest::newRow("tool file refused") << QStringList{rec, "--tools", "cycle.json", out, results} << 5
                                       << "cycle.json: tool 1 \"a\", field \"anchor.tool\": the anchors make a "
                                          "cycle: \"a\" -> \"b\" -> \"a\"";
    QTest::newRow("no tool in it") << QStringList{rec, "--tools", "empty.json", out, results} << 5
                                   << "empty.json: holds no tool";
    QTest::newRow("another unit") << QStringList{rec, "--tools", "pixel.json", out, results} << 5
                                  << "pixel.json: The tools measure in sensor pixels, but the recording";
}

void TestOrvaneMeasure::exitStatuses()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, says);
    // A marker line is written before each row, so a run that must not write can be shown to leave
    // the file untouched.
    const QString results = m_folder.filePath(QStringLiteral("results.csv"));
    writeText(results, "older results\n");
    // The folder listing before the run; a refused run must add no file, not even a temporary one.
    const QStringList before = QDir(m_folder.path()).entryList(QDir::Files);

    const Finished measured = measure(arguments, m_folder.path());
    QVERIFY2(measured.exitCode == status, qPrintable(measured.err));
    QVERIFY2(measured.err.contains(says), qPrintable(measured.err));
    // Every message, not only errors, is prefixed with the program's name.
    QVERIFY2(measured.err.startsWith(QLatin1String("orvane-measure: ")), qPrintable(measured.err));
    QFile file(results);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    // Status 0 or 1 means a measurement ran, so results.csv was replaced, starting with the header
    // of the single step tool, and the summary names its value.
    if (status <= 1) {
        QVERIFY(written.startsWith("profile,step.height [mm],step.height verdict,step.status\n"));
        QVERIFY(measured.err.contains(QLatin1String("step.height")));
    } else {
        // Any other status leaves the older content and the folder listing as they were.
        QCOMPARE(written, QByteArray("older results\n"));
        QCOMPARE(QDir(m_folder.path()).entryList(QDir::Files), before);
    }
}

// Both signals must end the run the same way.
void TestOrvaneMeasure::signalLeavesNoFile_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGTERM") << int(SIGTERM);
}

// Mid-way (while the results are being written): the status 128 + N, no
// results, an older file of that name as it was.
void TestOrvaneMeasure::signalLeavesNoFile()
{
    QFETCH(int, signal);
    // 2000 part profiles are written only by the first data row and reused by the second, enough
    // for ten tools to keep the program writing when the signal arrives.
    const QString recording = m_folder.filePath(QStringLiteral("profile_mm_20240301-130000.txt"));
    if (!QFile::exists(recording)) {
        RecordingWriter writer;
        QVERIFY(writer.start(recording, 1 << 30));
        const Profile part = make(partShape, Disturbance());
        for (int p = 0; p < 2000; ++p)
            QVERIFY(writer.writeProfile(part.x.data(), part.z.data(), kPoints));
        writer.stop();
        ToolSetError error;
        const auto tools = ToolSet::make(ProfileUnit::Millimetre, tenTools(), &error);
        QString saveError;
        // ten.json is saved from tenTools, so the measuring program reads the same tools through a
        // file.
        QVERIFY2(saveToolFile(*tools, m_folder.filePath(QStringLiteral("ten.json")), &saveError), qPrintable(saveError));
    }
    // A folder of its own for the results, so the descriptor scan below matches only files there.
    QTemporaryDir out;
    const QString results = out.filePath(QStringLiteral("results.csv"));
    writeText(results, "older results\n");

    QProcess process;
    process.start(fromEnvironment("ORVANE_MEASURE"),
                  {recording, "--tools", m_folder.filePath(QStringLiteral("ten.json")), "--out", results});
    QVERIFY(process.waitForStarted(kPatienceMs));
    // The results are open (a file without a name yet, in their folder).
    const QDir descriptors(QStringLiteral("/proc/%1/fd").arg(process.processId()));
    // Each entry of /proc/PID/fd is a symbolic link to an open file. A target inside out shows the
    // results are being written, not just that the process has started.
    const auto writing = [&] {
        for (const QFileInfo& fd : descriptors.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
            if (fd.symLinkTarget().startsWith(out.path()))
                return true;
        }
        return false;
    };
    // Polls until that file is open, so the signal falls while the results are being written.
    QTRY_VERIFY_WITH_TIMEOUT(writing(), kPatienceMs);
    // ::kill returns 0 when the signal was sent.
    QCOMPARE(::kill(pid_t(process.processId()), signal), 0);
    QVERIFY(process.waitForFinished(kPatienceMs));
    const QString err = QString::fromLocal8Bit(process.readAllStandardError());
    // NormalExit means the program handled the signal and exited with 128 + N, such as 130 for
    // SIGINT (2) or 143 for SIGTERM (15), rather than being ended by it.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(process.exitCode() == 128 + signal, qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral("stopped by signal %1; no file written").arg(signal)), qPrintable(err));
    // Only results.csv is left in out, so the unnamed file being written left nothing behind, and
    // the older content is intact.
    QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{QStringLiteral("results.csv")});
    QFile file(results);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("older results\n"));
}

void TestOrvaneMeasure::simulatorGrooveReadBackWithPython()
{
    // 300 product results of the simulated V-groove, as orvane-record writes them.
    SimulatorOptions options;
    // Port 0 lets the simulator take a free port, read back below through sensor.port().
    options.port = 0;
    options.fps = 400;
    SimulatedSensor sensor(options);
    std::string error;
    QVERIFY2(sensor.start(&error), error.c_str());
    const QString recording = m_folder.filePath(QStringLiteral("profile_mm_20240301-120000.txt"));
    // orvane-record takes 300 product-mode profiles from the simulator on localhost.
    const Finished recorded = run(fromEnvironment("ORVANE_RECORD"),
                                  {QStringLiteral("127.0.0.1:%1").arg(sensor.port()), "--mode", "product", "--profiles",
                                   "300", "--out", recording},
                                  m_folder.path());
    QVERIFY2(recorded.exitCode == 0, qPrintable(recorded.err));

    const QString results = m_folder.filePath(QStringLiteral("groove.csv"));
    const Finished measured =
        measure({recording, "--tools", fromEnvironment("ORVANE_GROOVE_TOOLS"), "--out", results}, m_folder.path());
    QVERIFY2(measured.exitCode == 0, qPrintable(measured.err));

    // The reader script turns the CSV into JSON with "header" and "rows" of string cells. This
    // checks the quoting and empty cells against a standard CSV reader.
    const Finished read = run(QStringLiteral("/usr/bin/python3"), {fromEnvironment("ORVANE_RESULTS_READER"), results},
                              m_folder.path());
    QVERIFY2(read.exitCode == 0, qPrintable(read.err));
    const QJsonObject table = QJsonDocument::fromJson(read.out).object();
    QStringList header;
    for (const QJsonValue& cell : table.value(QStringLiteral("header")).toArray())
        header << cell.toString();
    const QJsonArray rows = table.value(QStringLiteral("rows")).toArray();
    QCOMPARE(rows.size(), 300);
    const int depth = header.indexOf(QStringLiteral("groove.depth [mm]"));
    const int angle = header.indexOf(QStringLiteral("faces.angle [deg]"));
    const int verdict = header.indexOf(QStringLiteral("faces.angle verdict"));
    const int status = header.indexOf(QStringLiteral("groove.status"));
    // indexOf gives -1 for a missing column; > 0 also rules out column 0, which must be "profile".
    QVERIFY(depth > 0 && angle > 0 && verdict > 0 && status > 0);
    QCOMPARE(header.first(), QStringLiteral("profile"));

    // The angle the sensor reported for each profile, from its result line.
    QMap<int, double> reported;
    QFile file(recording);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // A line holding DiffAngle= belongs to the profile named by the last line without it. That
    // number is the line's second field when split on ';'.
    int profile = -1;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        const int at = line.indexOf("DiffAngle=");
        if (at >= 0)
            reported[profile] = line.mid(at + 10).trimmed().toDouble();
        else
            profile = line.split(';').value(1).trimmed().toInt();
    }
    QCOMPARE(reported.size(), 300);

    // The largest absolute difference and the signed sum, giving the mean, of the tool's angle
    // against the sensor's over every row.
    double largest = 0, sum = 0;
    for (int i = 0; i < rows.size(); ++i) {
        const QJsonArray row = rows.at(i).toArray();
        // Rows run from 0 in order, matching the profile numbers the recording holds.
        QCOMPARE(row.at(0).toString(), QString::number(i));
        // The status cell is empty when the tool gave its value.
        QCOMPARE(row.at(status).toString(), QString());
        const double depthValue = row.at(depth).toString().toDouble();
        // The groove depth, in the header's millimetres, must lie between 100 and 140.
        QVERIFY(depthValue > 100 && depthValue < 140);
        QCOMPARE(row.at(verdict).toString(), QStringLiteral("pass"));
        const double difference = row.at(angle).toString().toDouble() - reported.value(i);
        largest = qMax(largest, std::fabs(difference));
        sum += difference;
    }
    // The sensor fits its points as floats by plain least squares; here the
    // recorded points (three decimals) by the robust fit, which weighs the
    // noise's tails a little less.
    qInfo("intersect against the sensor's angle over 300 profiles: largest difference %.4f deg, mean %+.4f deg",
          largest, sum / rows.size());
    // The worst profile may differ by less than 0.05 degrees.
    QVERIFY2(largest < 0.05, qPrintable(QString::number(largest)));
}

// orvane-record --tools measures every profile it writes, and only those:
// the sensor streams on past the count (received > written), yet the CSV
// beside the recording is, byte for byte, what orvane-measure makes of the
// finished recording, one row per profile in it, text or HDF5. Ended by
// time at a rate where the connection holds frames at the stop, the frames
// the sensor sent before its reset are written and measured too.
void TestOrvaneMeasure::recordingWithToolsGivesTheSameRows_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("format");
    QTest::addColumn<double>("fps");
    QTest::addColumn<bool>("byTime"); // else by a count of kProfiles
    QTest::newRow("millimetre profiles") << "mm" << "txt" << 2000.0 << false;
    QTest::newRow("product results") << "product" << "txt" << 2000.0 << false;
    QTest::newRow("millimetre profiles, HDF5") << "mm" << "h5" << 2000.0 << false;
    // At 10000 frames a second, a 1.5 second run ends while the connection still holds frames.
    QTest::newRow("by time, fast sensor") << "mm" << "txt" << 10000.0 << true;
}

void TestOrvaneMeasure::recordingWithToolsGivesTheSameRows()
{
    QFETCH(QString, mode);
    QFETCH(QString, format);
    QFETCH(double, fps);
    QFETCH(bool, byTime);
    // The stop count for the rows ended by profiles. A run ended by time must go past it.
    constexpr int kProfiles = 400;
    SimulatorOptions options;
    options.port = 0;
    options.fps = fps;
    SimulatedSensor sensor(options);
    std::string error;
    QVERIFY2(sensor.start(&error), error.c_str());
    QTemporaryDir folder;
    const QString recording = folder.filePath(QStringLiteral("profile_mm_20240301-130000.") + format);
    // until picks the stop condition passed to orvane-record.
    const QStringList until = byTime ? QStringList{"--seconds", "1.5"}
                                     : QStringList{"--profiles", QString::number(kProfiles)};
    const Finished recorded =
        run(fromEnvironment("ORVANE_RECORD"),
            QStringList{QStringLiteral("127.0.0.1:%1").arg(sensor.port()), "--mode", mode} + until
                + QStringList{"--format", format, "--out", recording, "--tools",
                              fromEnvironment("ORVANE_GROOVE_TOOLS")},
            folder.path());
    QVERIFY2(recorded.exitCode == 0, qPrintable(recorded.err));
    // Parses the recorder's summary on standard error: the first number is the profiles in the
    // file, the second those received.
    const QRegularExpressionMatch written =
        QRegularExpression(QStringLiteral("(\\d+) profiles written to .* \\((\\d+) received\\)")).match(recorded.err);
    QVERIFY2(written.hasMatch(), qPrintable(recorded.err));
    const int profiles = written.captured(1).toInt();
    // Ended by time, each frame the sensor sent in the run is received and written, none dropped
    // at the stop.
    if (byTime) {
        QVERIFY2(profiles > kProfiles, qPrintable(recorded.err));
        QCOMPARE(qint64(profiles), qint64(sensor.framesSentInRun()));
        QCOMPARE(written.captured(2).toInt(), profiles);
    } else {
        QCOMPARE(profiles, kProfiles);
        QVERIFY2(written.captured(2).toInt() > kProfiles, qPrintable(recorded.err));
    }
    // The recorder's CSV must report as many measured profiles as it wrote.
    QVERIFY2(recorded.err.contains(QStringLiteral("%1 profiles measured into").arg(profiles)),
             qPrintable(recorded.err));

    // The recorder's CSV beside the recording; its name swaps the recording's extension for
    // .measure.csv.
    const QString logged = folder.filePath(QStringLiteral("profile_mm_20240301-130000.measure.csv"));
    const QString measured = folder.filePath(QStringLiteral("afterwards.csv"));
    const Finished after =
        measure({recording, "--tools", fromEnvironment("ORVANE_GROOVE_TOOLS"), "--out", measured}, folder.path());
    // Status 1 is allowed, since some verdict may fail; the rows must match either way.
    QVERIFY2(after.exitCode == 0 || after.exitCode == 1, qPrintable(after.err));
    QVERIFY2(after.err.contains(QStringLiteral("%1 profiles (0 to %2)").arg(profiles).arg(profiles - 1)),
             qPrintable(after.err));

    QFile loggedFile(logged), measuredFile(measured);
    QVERIFY(loggedFile.open(QIODevice::ReadOnly));
    QVERIFY(measuredFile.open(QIODevice::ReadOnly));
    const QList<QByteArray> loggedRows = loggedFile.readAll().split('\n');
    const QList<QByteArray> measuredRows = measuredFile.readAll().split('\n');
    // For example, 400 profiles split into 402 pieces.
    QCOMPARE(loggedRows.size(), profiles + 2); // the header, and the empty piece after the last line end
    for (int i = 0; i < loggedRows.size(); ++i)
        QCOMPARE(loggedRows[i], measuredRows.value(i));
    QCOMPARE(loggedRows.size(), measuredRows.size());
}

QTEST_GUILESS_MAIN(TestOrvaneMeasure)
#include "tst_orvanemeasure.moc"
