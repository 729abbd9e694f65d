/*
 * Tests the offline profile reader against recordings made by the recording writer in a fresh
 * temporary folder for each test. Each profile gets x values that count up from a chosen start and
 * z values that encode the profile number plus a thousandth per point, so verifyProfile can
 * recompute every expected point from the profile number and its spec. The tests cover stepping
 * forward and back, jumps once an index is adopted, padding and cutting to the fixed buffer,
 * skipped product texts, and failed or replaced opens. They also cover files changed under an open
 * reader and the status name taken from a path.
 */
#include "offlineprofilereader.h"
#include "recordingwriter.h"
#include "testfiles.h"

#include <QTemporaryDir>
#include <QtTest>

using Step = OfflineProfileReader::Step;
// Registering Step lets data rows carry it in a column and lets QFETCH read it back.
Q_DECLARE_METATYPE(OfflineProfileReader::Step)

namespace {

// Profile p of a test recording: point i at x = first + i, z = p + i / 1000.
struct ProfileSpec {
    int points;
    double firstX;
};

// Example: a spec of 3 points from 10 gives 10, 11 and 12. Whole-number steps keep x exact, so
// verifyProfile can compare it without a tolerance.
QVector<double> xsOf(const ProfileSpec& shape)
{
    QVector<double> x(shape.points);
    for (int i = 0; i < shape.points; ++i)
        x[i] = shape.firstX + i;
    return x;
}

// Example: profile 2 with 3 points gives 2.000, 2.001 and 2.002. The 1000.0 keeps the division in
// floating point.
QVector<double> zsOf(int profile, int points)
{
    QVector<double> z(points);
    for (int i = 0; i < points; ++i)
        z[i] = profile + i / 1000.0;
    return z;
}

// Writes the profiles with the recording writer; with a result text, as
// product results.
void record(const QString& path, const QVector<ProfileSpec>& profiles, const QByteArray& resultText = {})
{
    RecordingWriter writer;
    // A failing QVERIFY here returns from record only, but the test is still marked as failed.
    QVERIFY(writer.start(path, 1000000));
    for (int p = 0; p < profiles.size(); ++p) {
        // The default argument is a null array, which selects plain profiles. An empty but
        // non-null text would still be written as a product.
        const bool written = resultText.isNull()
                                 ? writer.writeProfile(xsOf(profiles[p]), zsOf(p, profiles[p].points))
                                 : writer.writeProduct(xsOf(profiles[p]), zsOf(p, profiles[p].points), resultText);
        QVERIFY(written);
    }
    writer.stop();
}

} // namespace

// Lets profileLengths_data use a spec list as a column type.
Q_DECLARE_METATYPE(QVector<ProfileSpec>)

class TestOfflineProfileReader : public QObject {
    Q_OBJECT
private slots:
    void init();
    void stepsForwardAndBack_data();
    void stepsForwardAndBack();
    void nothingBeforeOpen();
    void emptyFileIsNoRecording();
    void profileLengths_data();
    void profileLengths();
    void productTextsSkipped_data();
    void productTextsSkipped();
    void openFailureClosesPrevious();
    void closeForOnline();
    void fileChangedWhileOpen_data();
    void fileChangedWhileOpen();
    void statusName_data();
    void statusName();
    void jumpsAfterIndexing_data();
    void jumpsAfterIndexing();
    void numberingFromAnyStart();

private:
    // Every file lives in the per-test folder, so no test sees another test's recordings.
    QString path(const QString& name = "rec.txt") const { return m_dir->filePath(name); }
    void verifyProfile(const OfflineProfileReader& reader, int profile, const ProfileSpec& shape);

    std::unique_ptr<QTemporaryDir> m_dir;
};

// QtTest runs init before each test function. Replacing m_dir drops the previous folder together
// with its files.
void TestOfflineProfileReader::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// Checks the profile number, the legend and every slot of the fixed-size x and z buffers. Slots
// past the profile's own points must be zero.
void TestOfflineProfileReader::verifyProfile(const OfflineProfileReader& reader, int profile, const ProfileSpec& shape)
{
    QCOMPARE(reader.currentProfile(), profile);
    QCOMPARE(reader.legendName(), QString("Line: %1").arg(profile));
    // Profiles longer than the buffer are shown only up to kMaxPoints points.
    const int shown = std::min(shape.points, int(OfflineProfileReader::kMaxPoints));
    QCOMPARE(reader.pointCount(), shown);
    QCOMPARE(reader.x().size(), OfflineProfileReader::kMaxPoints);
    QCOMPARE(reader.z().size(), OfflineProfileReader::kMaxPoints);
    for (int i = 0; i < OfflineProfileReader::kMaxPoints; ++i) {
        const double x = i < shown ? shape.firstX + i : 0.0;
        const double z = i < shown ? profile + i / 1000.0 : 0.0;
        // z is compared with a tolerance because profile + i / 1000 need not be exactly
        // representable. x holds whole numbers and is compared exactly.
        if (reader.x()[i] != x || std::fabs(reader.z()[i] - z) > 1e-9)
            QFAIL(qPrintable(QString("point %1: (%2, %3), expected (%4, %5)")
                                 .arg(i).arg(reader.x()[i]).arg(reader.z()[i]).arg(x).arg(z)));
    }
}

void TestOfflineProfileReader::stepsForwardAndBack_data()
{
    QTest::addColumn<bool>("crlf");
    QTest::newRow("LF") << false;
    QTest::newRow("CRLF") << true;
}

// Three profiles, the last a single line; the starts are byte offsets.
void TestOfflineProfileReader::stepsForwardAndBack()
{
    QFETCH(bool, crlf);
    const QVector<ProfileSpec> profiles{{3, 10}, {2, 20}, {1, 30}};
    record(path(), profiles);
    if (crlf)
        QVERIFY(putFile(path(), fileBytes(path()).replace("\n", "\r\n")));
    const qint64 lineSize = crlf ? 19 : 18; // "10.000; 0; 0.000;" and its line end

    OfflineProfileReader reader;
    QVERIFY2(reader.open(path()), qPrintable(reader.errorString()));
    verifyProfile(reader, 0, profiles[0]);
    QVERIFY(reader.hasNext());
    // Before any step, pendingStart already points at the byte where profile 1 begins.
    QCOMPARE(reader.pendingStart(), 3 * lineSize);

    QCOMPARE(reader.next(), Step::Moved);
    verifyProfile(reader, 1, profiles[1]);
    QCOMPARE(reader.next(), Step::Moved);
    verifyProfile(reader, 2, profiles[2]);
    QVERIFY(!reader.hasNext());
    QCOMPARE(reader.profileStarts(), (QVector<qint64>{0, 3 * lineSize, 5 * lineSize}));
    // At the last profile, next reports Unchanged and the display stays as it was.
    QCOMPARE(reader.next(), Step::Unchanged);
    verifyProfile(reader, 2, profiles[2]);

    QCOMPARE(reader.previous(), Step::Moved);
    verifyProfile(reader, 1, profiles[1]);
    QCOMPARE(reader.previous(), Step::Moved);
    verifyProfile(reader, 0, profiles[0]);
    QCOMPARE(reader.previous(), Step::Unchanged);
    verifyProfile(reader, 0, profiles[0]);

    // Forward again over remembered starts.
    QCOMPARE(reader.next(), Step::Moved);
    QCOMPARE(reader.next(), Step::Moved);
    verifyProfile(reader, 2, profiles[2]);
    // Stepping forward again reuses the remembered starts instead of adding duplicates.
    QCOMPARE(reader.profileStarts().size(), 3);
}

void TestOfflineProfileReader::nothingBeforeOpen()
{
    OfflineProfileReader reader;
    QVERIFY(!reader.isOpen());
    QCOMPARE(reader.next(), Step::Unchanged);
    QCOMPARE(reader.previous(), Step::Unchanged);
    QCOMPARE(reader.currentProfile(), 0);
    QCOMPARE(reader.pointCount(), 0);
    // Before any open the buffers exist and hold only zeros.
    QVERIFY(std::all_of(reader.x().begin(), reader.x().end(), [](double v) { return v == 0; }));
}

// Shown, it would be a profile of points at (0, 0): it is refused like any
// other file that is no recording, and the file open before is closed.
void TestOfflineProfileReader::emptyFileIsNoRecording()
{
    record(path(), {{2, 0}, {2, 0}});
    QVERIFY(putFile(path("empty.txt"), QByteArray()));
    OfflineProfileReader reader;
    QVERIFY(reader.open(path()));
    // The failed open also closes the recording that was open before, so next has nothing to step
    // to.
    QVERIFY(!reader.open(path("empty.txt")));
    QCOMPARE(reader.errorString(),
             QStringLiteral("The file %1 is empty: it holds no profile.").arg(path("empty.txt")));
    QVERIFY(!reader.isOpen());
    QCOMPARE(reader.next(), Step::Unchanged);
}

// Each profile shows its own points and zeros after them, up to the buffer.
void TestOfflineProfileReader::profileLengths_data()
{
    QTest::addColumn<QVector<ProfileSpec>>("profiles");
    // Fewer points after more leave no old values behind.
    QTest::newRow("short profiles padded") << QVector<ProfileSpec>{{1000, 1}, {2048, 5}, {7, 0}};
    QTest::newRow("long profiles cut at the buffer") << QVector<ProfileSpec>{{3000, 0}, {2, 100}, {2049, 7}};
}

void TestOfflineProfileReader::profileLengths()
{
    QFETCH(QVector<ProfileSpec>, profiles);
    record(path(), profiles);
    OfflineProfileReader reader;
    QVERIFY(reader.open(path()));
    for (int p = 0; p < profiles.size(); ++p) {
        if (p > 0)
            QCOMPARE(reader.next(), Step::Moved);
        verifyProfile(reader, p, profiles[p]);
    }
    // Stepping back to the first profile checks that an earlier, shorter profile is redrawn
    // correctly after longer ones.
    for (int p = profiles.size() - 1; p > 0; --p)
        QCOMPARE(reader.previous(), Step::Moved);
    verifyProfile(reader, 0, profiles[0]);
}

void TestOfflineProfileReader::productTextsSkipped_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("result text") << QByteArray("Phi=145.000 Cx=-0.819 Cy=0.574 B=3.0 Error=0 DiffAngle=100.000 ");
    QTest::newRow("ending in a line end") << QByteArray("Phi=1 Cx=0 Cy=1 B=0 Error=0 DiffAngle=0 \n");
    // A semicolon in the text must not be taken for a field separator of a point line.
    QTest::newRow("two pieces") << QByteArray("Error=3; DiffAngle=0");
    // A text of 10000 bytes checks that long product texts are skipped as well.
    QTest::newRow("very long") << QByteArray(10000, 'P');
}

void TestOfflineProfileReader::productTextsSkipped()
{
    QFETCH(QByteArray, text);
    const QVector<ProfileSpec> profiles{{100, -50}, {100, -40}};
    // Writes each profile through writeProduct, so every profile is followed by the product text.
    record(path(), profiles, text);
    OfflineProfileReader reader;
    QVERIFY(reader.open(path()));
    verifyProfile(reader, 0, profiles[0]);
    QCOMPARE(reader.next(), Step::Moved);
    verifyProfile(reader, 1, profiles[1]);
    QCOMPARE(reader.next(), Step::Unchanged);
    QCOMPARE(reader.previous(), Step::Moved);
    verifyProfile(reader, 0, profiles[0]);
}

void TestOfflineProfileReader::openFailureClosesPrevious()
{
    record(path(), {{2, 0}, {2, 0}});
    OfflineProfileReader reader;
    QVERIFY(reader.open(path()));
    QVERIFY(!reader.open(path("missing.txt")));
    QVERIFY(!reader.errorString().isEmpty());
    QVERIFY(!reader.isOpen());
    QCOMPARE(reader.next(), Step::Unchanged);
    QCOMPARE(reader.previous(), Step::Unchanged);

    // A later open starts afresh.
    QVERIFY(reader.open(path()));
    // A successful open clears the error left by the failed one.
    QVERIFY(reader.errorString().isEmpty());
    QCOMPARE(reader.next(), Step::Moved);
}

void TestOfflineProfileReader::closeForOnline()
{
    record(path(), {{2, 0}, {2, 0}, {2, 0}});
    OfflineProfileReader reader;
    QVERIFY(reader.open(path()));
    QCOMPARE(reader.next(), Step::Moved);
    reader.close();
    QVERIFY(!reader.isOpen());
    QVERIFY(reader.profileStarts().isEmpty());
    QCOMPARE(reader.next(), Step::Unchanged);
    QCOMPARE(reader.previous(), Step::Unchanged);
    // close keeps the shown profile number but forgets the profile starts, so a reopen starts
    // again from profile 0.
    QCOMPARE(reader.currentProfile(), 1); // the plot still shows it

    QVERIFY(reader.open(path()));
    QCOMPARE(reader.currentProfile(), 0);
    QCOMPARE(reader.profileStarts(), QVector<qint64>{0});
}

void TestOfflineProfileReader::fileChangedWhileOpen_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<Step>("step");
    // The open file is still what is read.
    QTest::newRow("removed") << "removed" << Step::Moved;
    QTest::newRow("renamed over") << "renamed over" << Step::Moved;
    // The file under the reader changed: closed with a reason.
    QTest::newRow("truncated") << "truncated" << Step::FileChanged;
    QTest::newRow("rewritten in place") << "rewritten" << Step::FileChanged;
}

void TestOfflineProfileReader::fileChangedWhileOpen()
{
    QFETCH(QString, change);
    QFETCH(Step, step);
    const QVector<ProfileSpec> profiles{{4, 0}, {4, 0}, {4, 0}};
    record(path(), profiles);
    OfflineProfileReader reader;
    QVERIFY(reader.open(path()));
    QCOMPARE(reader.next(), Step::Moved);

    if (change == "removed") {
        if (!QFile::remove(path()))
            QSKIP("an open file cannot be removed here");
    } else if (change == "renamed over") {
        // Writes a different recording under another name, then moves it over the open file's
        // path.
        record(path("other.txt"), {{9, 50}});
        QFile::remove(path());
        if (!QFile::rename(path("other.txt"), path()))
            QSKIP("an open file cannot be replaced here");
    } else if (change == "truncated") {
        QVERIFY(QFile::resize(path(), 10));
    } else {
        QFile file(path());
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Overwrites the first byte of profile 2, the profile that the next step reads.
        QVERIFY(file.seek(reader.pendingStart()));
        QVERIFY(file.write("9") == 1);
    }

    QCOMPARE(reader.next(), step);
    if (step == Step::Moved) {
        verifyProfile(reader, 2, profiles[2]);
        QCOMPARE(reader.previous(), Step::Moved);
        QCOMPARE(reader.previous(), Step::Moved);
        verifyProfile(reader, 0, profiles[0]);
        return;
    }
    QVERIFY(!reader.isOpen());
    QVERIFY2(reader.errorString().contains(path()), qPrintable(reader.errorString()));
    // After the forced close, the profile shown before the change stays in the buffers.
    verifyProfile(reader, 1, profiles[1]); // still on screen
    QCOMPARE(reader.next(), Step::Unchanged);
    QCOMPARE(reader.previous(), Step::Unchanged);
}

void TestOfflineProfileReader::statusName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::newRow("recording") << "/data/profile_mm_20240305-070809.txt" << "profile_mm_20240305-070809";
    // Both the folder, including a ".txt" inside its name, and every ".txt" in the file name are
    // removed, which leaves "a.b".
    QTest::newRow("every .txt") << "/d.txt/a.txt.b.txt" << "a.b";
    QTest::newRow("no folder") << "run" << "run";
}

void TestOfflineProfileReader::statusName()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QCOMPARE(OfflineProfileReader::statusName(path), name);
}

void TestOfflineProfileReader::jumpsAfterIndexing_data()
{
    QTest::addColumn<int>("keptStarts");
    // With kMaxEntries kept starts, every profile start can be stored.
    QTest::newRow("every start kept") << int(ProfileIndex::kMaxEntries);
    // Here fewer starts are kept than the 50 profiles, so jumps and steps must still reach
    // profiles that lie between kept starts.
    QTest::newRow("every 16th start kept") << 4;
}

// A jump needs the index up to its profile; once there, any profile up to
// it is one jump away, and steps go on from where the jump went.
void TestOfflineProfileReader::jumpsAfterIndexing()
{
    QFETCH(int, keptStarts);
    QVector<ProfileSpec> profiles;
    // Point counts cycle from 1 to 7, so profiles have different lengths and their starts are
    // unevenly spaced.
    for (int p = 0; p < 50; ++p)
        profiles << ProfileSpec{1 + p % 7, double(p)};
    record(path(), profiles);
    OfflineProfileReader reader;
    QVERIFY(reader.open(path()));
    QVERIFY(!reader.knowsProfile(30));
    // Without an adopted index, a jump is refused and the last profile is unknown (-1).
    QCOMPARE(reader.jumpTo(30), Step::Unchanged);
    QCOMPARE(reader.lastProfile(), -1);

    ProfileIndex index(keptStarts);
    // An index built up to 31 profiles covers profiles 0 to 30, which is why 30 is known below and
    // 31 is not.
    QCOMPARE(indexProfiles(*reader.file(), PointRule::Lenient, index, 31), ScanEnd::Stopped);
    reader.adoptIndex(index);
    QVERIFY(reader.knowsProfile(30));
    QVERIFY(!reader.knowsProfile(31));
    QCOMPARE(reader.jumpTo(30), Step::Moved);
    verifyProfile(reader, 30, profiles[30]);
    QCOMPARE(reader.next(), Step::Moved);
    verifyProfile(reader, 31, profiles[31]);
    QCOMPARE(reader.previous(), Step::Moved);
    QCOMPARE(reader.previous(), Step::Moved);
    verifyProfile(reader, 29, profiles[29]);
    QCOMPARE(reader.jumpTo(29), Step::Unchanged);

    // To the end of the file: beyond it is the last profile.
    index = reader.index();
    QCOMPARE(indexProfiles(*reader.file(), PointRule::Lenient, index, -1), ScanEnd::EndOfFile);
    reader.adoptIndex(index);
    QCOMPARE(reader.lastProfile(), 49);
    // A jump beyond the last profile lands on profile 49.
    QCOMPARE(reader.jumpTo(1000), Step::Moved);
    verifyProfile(reader, 49, profiles[49]);
    QVERIFY(!reader.hasNext());
    QCOMPARE(reader.next(), Step::Unchanged);
    for (int k : {0, 17, 48, 3}) {
        QCOMPARE(reader.jumpTo(k), Step::Moved);
        verifyProfile(reader, k, profiles[k]);
    }
    // A step keeps the whole index, also between kept starts.
    QCOMPARE(reader.next(), Step::Moved);
    verifyProfile(reader, 4, profiles[4]);
    QCOMPARE(reader.lastProfile(), 49);
    // An index from before the last open is not taken.
    reader.close();
    // Once close has run, an index built for the earlier open is ignored.
    reader.adoptIndex(index);
    QVERIFY(reader.index().isEmpty());
}

// Profiles are runs of lines with one number, whatever the first number is:
// a file cut from the middle of a recording steps by whole profiles.
void TestOfflineProfileReader::numberingFromAnyStart()
{
    // The second field is the profile number. Profiles 500 and 501 each have two lines, and they
    // are shown as profiles 0 and 1.
    QVERIFY(putFile(path(), "1.000; 500; 5.000;\n2.000; 500; 5.000;\n3.000; 501; 6.000;\n4.000; 501; 6.000;\n"));
    OfflineProfileReader reader;
    QVERIFY(reader.open(path()));
    QCOMPARE(reader.pointCount(), 2);
    QCOMPARE(reader.x()[1], 2.0);
    QCOMPARE(reader.next(), Step::Moved);
    QCOMPARE(reader.currentProfile(), 1);
    QCOMPARE(reader.pointCount(), 2);
    QCOMPARE(reader.x()[0], 3.0);
    // Profile 501 is the last one in the file, so there is nothing further to step to.
    QCOMPARE(reader.next(), Step::Unchanged);
}

// Runs the tests with a QCoreApplication and no GUI. Because the test class is declared in this
// source file, its moc output is included here.
QTEST_GUILESS_MAIN(TestOfflineProfileReader)
#include "tst_offlineprofilereader.moc"
