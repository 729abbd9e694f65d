// A recording exported as a point cloud, each format read back by an
// independent reader (Open3D for PLY and PCD, Python's csv module for CSV):
// the points, the pitch, the points not measured left out, the range chosen;
// and a cancel, a failure or a bad request leaving no file.

#include "cloudreadback.h"
#include "filelimit.h"
#include "pointcloudwriter.h"
#include "profilevalues.h"
#include "recordingexport.h"
#include "recordingscanner.h"
#include "testfiles.h"
#include "testrecording.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using Point = CloudPoint;

// Three profiles of a product recording (its result lines among them), with
// points the recorder wrote as 0, and what they become at a pitch of 0.25.
// Two points have x = 0 without passing through it: in millimetres they
// were outside the region (one of them has z = 0 too).
const char kRecording[] = "1.500; 0; 10.250;\n"
                          "-2.000; 0; 0.000;\n"
                          "0.000; 0; 11.000;\n"
                          "-3.125; 0; 12.500;\n"
                          "Phi=100.1 Cx=1 Cy=2 B=3 Error=0; Phi=0 Cx=0 Cy=0 B=0 Error=0; DiffAngle=0.1\n"
                          "1.750; 1; 10.500;\n"
                          "2.000; 1; 0.000;\n"
                          "-0.001; 1; 13.000;\n"
                          "4.500; 1; 14.875;\n"
                          "Phi=99.9 Cx=1 Cy=2 B=3 Error=0; Phi=0 Cx=0 Cy=0 B=0 Error=0; DiffAngle=-0.1\n"
                          "2.250; 2; 9.125;\n"
                          "0.000; 2; 0.000;\n"
                          "5.000; 2; 8.000;\n"
                          "-7.500; 2; 7.750;\n"
                          "Phi=100.0 Cx=1 Cy=2 B=3 Error=0; Phi=0 Cx=0 Cy=0 B=0 Error=0; DiffAngle=0\n";

// Profile p, point c of kRecording; z 0 where it was recorded as 0.
Point recorded(int p, int c)
{
    // Rows are profiles and columns points; column 1 has z = 0 in every profile, and y is the
    // profile number times the 0.25 mm pitch.
    static const double x[3][4] = {{1.5, -2.0, 0.0, -3.125}, {1.75, 2.0, -0.001, 4.5}, {2.25, 0.0, 5.0, -7.5}};
    static const double z[3][4] = {{10.25, 0, 11.0, 12.5}, {10.5, 0, 13.0, 14.875}, {9.125, 0, 8.0, 7.75}};
    return {x[p][c], p * 0.25, z[p][c]};
}

// The two points recorded with x exactly 0, (0,2) and (2,1); (1,2) at x = -0.001 is a measured
// point and stays.
bool outsideTheRegion(int p, int c)
{
    return (p == 0 && c == 2) || (p == 2 && c == 1);
}

// Both ranges are inclusive. Points with z = 0 always drop, and points outside the region drop
// only in millimetres: of the 12 points, 3 have z = 0, and in millimetres (0,2) drops too, leaving
// 9 in pixels and 8 in millimetres.
QVector<Point> expected(int firstProfile, int lastProfile, int firstPoint, int lastPoint, bool pixels = false)
{
    QVector<Point> points;
    for (int p = firstProfile; p <= lastProfile; ++p)
        for (int c = firstPoint; c <= lastPoint; ++c)
            if (recorded(p, c).z != 0 && (pixels || !outsideTheRegion(p, c)))
                points << recorded(p, c);
    return points;
}

QVector<Point> readBack(const QString& path)
{
    // The cloud is parsed by the separate program ORVANE_CLOUD_READER names, so the checks do not
    // depend on the writer's own reading of its output.
    return readCloudBack(besideProgram(ORVANE_CLOUD_READER), path);
}

// Nothing but the files named: no target, no temporary file beside it.
} // namespace

class TestRecordingExport : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void readerSeesThePoints_data();
    void readerSeesThePoints();
    void exportsTheRangeChosen_data();
    void exportsTheRangeChosen();
    void leavesNoFileWhenItCannotFinish_data();
    void leavesNoFileWhenItCannotFinish();
    void narrowedRegionLeavesNoWall();
    void refusesWhatItCannotExport_data();
    void refusesWhatItCannotExport();
    void programExitStatuses_data();
    void programExitStatuses();
};

void TestRecordingExport::initTestCase()
{
    // The reader must be there: CI installs it (scripts/ensure-deps.sh).
    QProcess probe;
    // Fails the whole test case at once, within 60 s, when Python cannot import Open3D, so that no
    // row fails later on its read-back.
    probe.start(cloudReaderPython(), {QStringLiteral("-c"), QStringLiteral("import open3d")});
    QVERIFY2(probe.waitForFinished(60000) && probe.exitCode() == 0,
             "Open3D for /usr/bin/python3 is missing: apt-get install python3-open3d");
}

void TestRecordingExport::readerSeesThePoints_data()
{
    QTest::addColumn<QString>("recordingName");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("units");
    QTest::newRow("ply, millimetres") << "profile_mm_20240301-101500.txt" << "cloud.ply" << "millimetres";
    // The upper-case .PCD ending is still taken as PCD, so the ending is matched without regard to
    // case.
    QTest::newRow("pcd, pixels") << "profile_pixel_20240301-101500.txt" << "cloud.PCD" << "sensor pixels";
    // Negative x: millimetres, whatever the name.
    QTest::newRow("csv, renamed") << "scan.txt" << "cloud.csv" << "";
    QTest::newRow("pcd, renamed") << "scan.txt" << "cloud.pcd" << "millimetres";
}

void TestRecordingExport::readerSeesThePoints()
{
    QFETCH(QString, recordingName);
    QFETCH(QString, target);
    QFETCH(QString, units);
    QTemporaryDir folder;
    QVERIFY(putFile(folder.filePath(recordingName), kRecording));

    RecordingExport request;
    request.recording = folder.filePath(recordingName);
    request.target = folder.filePath(target);
    request.pitch = 0.25;
    const RecordingExportResult result = exportRecording(request);
    QVERIFY2(result.exported(), qPrintable(result.error));
    const bool pixels = units == "sensor pixels";
    // 9 points and 3 zero points in pixels, 8 and 4 in millimetres, where the point at x = 0 with
    // z = 11 counts as not measured.
    QCOMPARE(result.points, qint64(pixels ? 9 : 8));
    QCOMPARE(result.zeroPoints, qint64(pixels ? 3 : 4));
    QCOMPARE(result.profiles, qint64(3));

    const bool csv = target.endsWith(QLatin1String(".csv"));
    QString why;
    // The CSV values carry three decimals, as the header check below shows, so they are compared
    // within half their last digit; PLY and PCD are compared within 1e-6.
    QVERIFY2(samePoints(readBack(request.target), expected(0, 2, 0, 3, pixels), csv ? 0.0005 : 1e-6, &why),
             qPrintable(why));
    // Only the recording and the target are in the folder, so a successful export leaves no
    // temporary file behind.
    QCOMPARE(filesIn(folder.path()), QStringList({target, recordingName}));

    // The header says what the numbers are.
    QFile file(request.target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The header has to fall within the first 600 bytes.
    const QByteArray head = file.read(600);
    if (!units.isEmpty())
        QVERIFY2(head.contains(units.toLatin1()), head.constData());
    if (!csv)
        QVERIFY(head.contains("y = profile number x 0.25 mm"));
    else
        QVERIFY(head.startsWith("x;y;z\n1.500;0.000;10.250\n-3.125;0.000;12.500\n"));
}

void TestRecordingExport::exportsTheRangeChosen_data()
{
    QTest::addColumn<int>("firstProfile");
    QTest::addColumn<int>("lastProfile");
    QTest::addColumn<int>("firstPoint");
    QTest::addColumn<int>("lastPoint");
    QTest::addColumn<bool>("indexed");
    // Ranges are inclusive, and -1 as a last index means to the end. Profiles 1 to 2 with points 1
    // to 2 leave two points, (-0.001, 0.25, 13) and (5, 0.5, 8), since the others have z = 0.
    QTest::newRow("rows and columns") << 1 << 2 << 1 << 2 << false;
    QTest::newRow("rows and columns, from the index") << 1 << 2 << 1 << 2 << true;
    QTest::newRow("last row, first column") << 2 << 2 << 0 << 0 << true;
    QTest::newRow("to the end") << 1 << -1 << 2 << -1 << false;
}

void TestRecordingExport::exportsTheRangeChosen()
{
    QFETCH(int, firstProfile);
    QFETCH(int, lastProfile);
    QFETCH(int, firstPoint);
    QFETCH(int, lastPoint);
    QFETCH(bool, indexed);
    QTemporaryDir folder;
    QVERIFY(putFile(folder.filePath("rec.txt"), kRecording));

    RecordingExport request;
    request.recording = folder.filePath("rec.txt");
    request.target = folder.filePath("part.ply");
    request.pitch = 0.25;
    request.firstProfile = firstProfile;
    request.lastProfile = lastProfile;
    request.firstPoint = firstPoint;
    request.lastPoint = lastPoint;
    ProfileIndex index;
    // In the indexed rows the export gets a complete index built beforehand; the index lives to
    // the end of the function, past the export that points to it.
    if (indexed) {
        QString error;
        const auto file = RecordingFile::open(request.recording, &error);
        QVERIFY(file);
        // A limit of -1 sets no profile to stop at, so the index must reach the end of the file.
        QCOMPARE(indexProfiles(*file, PointRule::Strict, index, -1), ScanEnd::EndOfFile);
        request.index = &index;
    }
    const RecordingExportResult result = exportRecording(request);
    QVERIFY2(result.exported(), qPrintable(result.error));
    QString why;
    QVERIFY2(samePoints(readBack(request.target),
                        expected(firstProfile, lastProfile < 0 ? 2 : lastProfile, firstPoint, lastPoint < 0 ? 3 : lastPoint),
                        1e-6, &why),
             qPrintable(why));
}

void TestRecordingExport::leavesNoFileWhenItCannotFinish_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<int>("status");
    // Each way of failing must report its own status.
    QTest::newRow("cancelled") << "cancel" << int(RecordingExportResult::Cancelled);
    QTest::newRow("disk full") << "full" << int(RecordingExportResult::OutputFailed);
    QTest::newRow("folder missing") << "folder" << int(RecordingExportResult::OutputFailed);
}

void TestRecordingExport::leavesNoFileWhenItCannotFinish()
{
    QFETCH(QString, failure);
    QFETCH(int, status);
    QTemporaryDir folder;
    // Some 4.7 MB, read in several blocks and written in several batches.
    QVERIFY(writeGrooveRecording(folder.filePath("rec.txt"), 100, 2048));
    // An older file of the target's name stays as it was.
    QVERIFY(putFile(folder.filePath("cloud.ply"), "older"));

    RecordingExport request;
    request.recording = folder.filePath("rec.txt");
    // The folder row aims at a subfolder that does not exist.
    request.target = failure == "folder" ? folder.filePath("gone/cloud.ply") : folder.filePath("cloud.ply");
    int calls = 0;
    RecordingExportResult result;
    if (failure == "full") {
#ifdef ORVANE_HAVE_FILE_SIZE_LIMIT
        // A 1 MiB limit, which the export must run into for the OutputFailed status this row
        // expects.
        FileSizeLimit limit(1 << 20);
        QVERIFY(limit.isActive());
        result = exportRecording(request);
#else
        QSKIP("no file size limit on this platform");
#endif
    } else {
        // The progress callback returns true on its first call and, in the cancel row, false on
        // its second, so the cancel comes after the export has begun; in the folder row it never
        // cancels, so the failure can only come from the output.
        result = exportRecording(request, [&](qint64, qint64) { return ++calls < 2 || failure != "cancel"; });
    }
    QCOMPARE(int(result.status), status);
    QVERIFY(!result.error.isEmpty());
    // A cancel need not name the file, but an output failure must name the target.
    if (failure != "cancel")
        QVERIFY2(result.error.contains(QLatin1String("cloud.ply")), qPrintable(result.error));
    // In every row the older cloud.ply stays byte for byte, and no other file is left beside it.
    QCOMPARE(filesIn(folder.path()), QStringList({"cloud.ply", "rec.txt"}));
    QCOMPARE(fileBytes(folder.filePath("cloud.ply")), QByteArray("older"));
}

// The sensor's line is wider than the region in both coordinates: the
// recorder writes x = 0 beyond the x region and z = 0 outside the z region,
// each on its own. Read back by Open3D, the cloud holds exactly the points
// inside both, the one measured at x = 0 among them, and no wall at x = 0.
void TestRecordingExport::narrowedRegionLeavesNoWall()
{
    QTemporaryDir folder;
    const QString path = folder.filePath("profile_mm_20240301-101500.txt");
    const MillimetreRoi roi{-50, 90, 100, 30}; // x -50 to 50, z 90 to 120
    const int profiles = 20;
    QVector<float> x, z;
    // 321 x values from -80 to 80 in steps of 0.5; i = 160 gives exactly 0, the one point truly
    // measured at x = 0.
    for (int i = 0; i <= 320; ++i) {
        x << float(-80 + 0.5 * i);
        // A step too far away for the z region between x = -20 and -10.
        z << (x.last() >= -20 && x.last() < -10 ? 130.0f : 105.0f);
    }
    {
        // The braces end the RecordingWriter before the export opens the file.
        RecordingWriter recorder;
        QVERIFY(startRecording(recorder, path));
        ProfileFrame frame;
        frame.floatX = x.constData();
        frame.floatZ = z.constData();
        frame.points = x.size();
        ProfilePoints values;
        for (int p = 0; p < profiles; ++p) {
            // The same frame is converted and written 20 times, so every profile holds the same
            // values.
            convertProfile(frame, 4, roi, values);
            QVERIFY(recorder.writeProfile(values.x, values.z));
        }
    }
    // Per profile, x from -50 to 50 gives 201 points, less the 20 from -20 to -10.5 whose z of 130
    // lies above 120, leaving 181; that makes 3620 over 20 profiles, with y the profile times the
    // 0.5 pitch.
    QVector<Point> inside;
    for (int p = 0; p < profiles; ++p)
        for (int i = 0; i < x.size(); ++i)
            if (x[i] >= -50 && x[i] <= 50 && z[i] <= 120)
                inside << Point{x[i], p * 0.5, z[i]};

    RecordingExport request;
    request.recording = path;
    request.target = folder.filePath("part.ply");
    request.pitch = 0.5;
    const RecordingExportResult result = exportRecording(request);
    QVERIFY2(result.exported(), qPrintable(result.error));
    // Every recorded point is counted once, as exported or as recorded as 0: 20 times 321.
    QCOMPARE(result.points + result.zeroPoints, qint64(profiles) * x.size());
    const QVector<Point> cloud = readBack(request.target);
    QString why;
    QVERIFY2(samePoints(cloud, inside, 1e-6, &why), qPrintable(why));
    // The exact comparison holds because the only x of 0 expected is the measured one, so any
    // point written as x = 0 beyond the region would raise the count.
    const auto atZero = std::count_if(cloud.begin(), cloud.end(), [](const Point& p) { return p.x == 0; });
    QCOMPARE(int(atZero), profiles); // the one real point of each profile
}

void TestRecordingExport::refusesWhatItCannotExport_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("target");
    QTest::addColumn<double>("pitch");
    QTest::addColumn<int>("firstProfile");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("says");
    const int bad = RecordingExportResult::BadRequest;
    const int unreadable = RecordingExportResult::InputUnreadable;
    const QByteArray recording(kRecording);
    QTest::newRow("unknown ending") << recording << "cloud.xyz" << 1.0 << 0 << bad << ".ply, .pcd or .csv";
    QTest::newRow("no pitch") << recording << "cloud.ply" << 0.0 << 0 << bad << "above 0 mm";
    // A recording named like a point cloud (the format goes by the ending).
    QTest::newRow("over the recording") << recording << "rec.csv" << 1.0 << 0 << bad << "would replace";
    // kRecording holds profiles 0 to 2, so a first profile of 3 lies outside it; the -5 in the
    // next row stands for profiles 1 to 5.
    QTest::newRow("profiles past the end") << recording << "cloud.ply" << 1.0 << 3 << bad << "from 0 to 2";
    QTest::newRow("last profile past the end") << recording << "cloud.ply" << 1.0 << -5 << bad << "(1 to 5)";
    // Empty content leaves the recording unwritten, so the file is missing.
    QTest::newRow("missing") << QByteArray() << "cloud.ply" << 1.0 << 0 << unreadable << "could not be read";
    QTest::newRow("no recording") << QByteArray("hello\nworld\n") << "cloud.ply" << 1.0 << 0 << unreadable
                                  << "no profile";
    // Both point lines have z = 0, so no point is left to export.
    QTest::newRow("only zeros") << QByteArray("1.000; 0; 0.000;\n2.000; 1; 0.000;\n") << "cloud.ply" << 1.0 << 0
                                << unreadable << "recorded as 0";
    QTest::newRow("empty") << QByteArray("\n") << "cloud.ply" << 1.0 << 0 << unreadable << "no profile";
}

void TestRecordingExport::refusesWhatItCannotExport()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, target);
    QFETCH(double, pitch);
    QFETCH(int, firstProfile); // negative: 1 to -firstProfile
    QFETCH(int, status);
    QFETCH(QString, says);
    QTemporaryDir folder;
    // Only the over-the-recording row names the recording rec.csv, the same path as the target.
    const QString recordingName = target == "rec.csv" ? target : QStringLiteral("rec.txt");
    if (!content.isEmpty())
        QVERIFY(putFile(folder.filePath(recordingName), content));
    // Taken after the recording is written, so the compare below shows that a refusal adds or
    // removes nothing.
    const QStringList before = filesIn(folder.path());

    RecordingExport request;
    request.recording = folder.filePath(recordingName);
    request.target = folder.filePath(target);
    request.pitch = pitch;
    // A negative row value -n asks for profiles 1 to n; any other value runs from it to the end.
    request.firstProfile = firstProfile < 0 ? 1 : firstProfile;
    request.lastProfile = firstProfile < 0 ? -firstProfile : -1;
    const RecordingExportResult result = exportRecording(request);
    QCOMPARE(int(result.status), status);
    QVERIFY2(result.error.contains(says), qPrintable(result.error));
    QCOMPARE(filesIn(folder.path()), before);
    // The recording itself is left unchanged, the rec.csv row included.
    if (!content.isEmpty())
        QCOMPARE(fileBytes(request.recording), content);
}

// orvane-export: a one-line message and a status of its own for each kind of
// failure, no file left by any of them.
void TestRecordingExport::programExitStatuses_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("says");
    // Profiles 1 and 2 each keep three of their four points, the second having z = 0, which gives
    // the 6 points named.
    QTest::newRow("exported") << QStringList{"rec.txt", "out.ply", "--pitch", "0.25", "--profiles", "1:2"} << 0
                              << "6 points of profiles 1 to 2 written to out.ply";
    QTest::newRow("to the last profile") << QStringList{"rec.txt", "out.ply", "--profiles", "2:2"} << 0
                                         << "3 points of profiles 2 to 2";
    // Exit status 2 is for bad arguments, 3 for an unreadable input and 4 for an unwritable
    // output.
    QTest::newRow("no output") << QStringList{"rec.txt"} << 2 << "OUTPUT is missing";
    QTest::newRow("unknown ending") << QStringList{"rec.txt", "out.obj"} << 2 << "out.obj";
    QTest::newRow("bad pitch") << QStringList{"rec.txt", "out.ply", "--pitch", "fast"} << 2 << "'fast'";
    QTest::newRow("bad range") << QStringList{"rec.txt", "out.ply", "--profiles", "5:2"} << 2 << "'5:2'";
    // The open end in "7:" runs to the last profile, but 7 lies outside profiles 0 to 2.
    QTest::newRow("range not in it") << QStringList{"rec.txt", "out.ply", "--profiles", "7:"} << 2 << "from 0 to 2";
    QTest::newRow("range past the end") << QStringList{"rec.txt", "out.ply", "--profiles", "1:3"} << 2 << "from 0 to 2";
    QTest::newRow("unreadable input") << QStringList{"missing.txt", "out.ply"} << 3 << "missing.txt";
    QTest::newRow("a folder as input") << QStringList{"sub", "out.ply"} << 3 << "sub";
    QTest::newRow("unwritable output") << QStringList{"rec.txt", "gone/out.ply"} << 4 << "out.ply";
}

void TestRecordingExport::programExitStatuses()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, says);
    QTemporaryDir folder;
    QVERIFY(putFile(folder.filePath("rec.txt"), kRecording));
    QVERIFY(QDir(folder.path()).mkdir("sub"));

    QProcess program;
    // Relative arguments such as rec.txt and sub resolve in the temporary folder.
    program.setWorkingDirectory(folder.path());
    program.start(besideProgram(ORVANE_EXPORT), arguments);
    QVERIFY(program.waitForFinished(60000));
    const QString err = QString::fromLocal8Bit(program.readAllStandardError());
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QVERIFY2(program.exitCode() == status, qPrintable(err));
    QVERIFY2(err.startsWith(QLatin1String("orvane-export: ")) && err.contains(says), qPrintable(err));
    QVERIFY2(err.count('\n') <= 2, qPrintable(err)); // the message, and for bad arguments where to look
    // Nothing goes to standard output, even on success.
    QVERIFY(program.readAllStandardOutput().isEmpty());
    // Only a successful run leaves out.ply beside the recording; every failure leaves rec.txt
    // alone.
    QCOMPARE(filesIn(folder.path()), status == 0 ? QStringList({"out.ply", "rec.txt"}) : QStringList({"rec.txt"}));
}

QTEST_GUILESS_MAIN(TestRecordingExport)
#include "tst_recordingexport.moc"
