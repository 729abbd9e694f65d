// A recording measured whole: the same rows whatever the threads, in the
// file's order; ranges and their ends; a product's result lines passed over;
// the unit taken from the recording's name; a cancel leaves no file; an
// HDF5 recording measured as its text is, or refused naming the file.

#include "recordingconversion.h"
#include "recordingmeasurement.h"
#include "recordingwriter.h"
#include "syntheticprofile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace synthetic;

namespace {

// Three hundred profiles per recording; the refusal text checked in ranges spells out 300 and 299
// literally, so changing this count also means changing that string.
constexpr int kProfiles = 300;

// The part of tenTools drifting along the line, every profile a little
// further; every fifth as a product result with its text line.
bool writeRecording(const QString& path, bool product)
{
    // Any file already at path is removed before the writer starts on it.
    QFile::remove(path);
    RecordingWriter writer;
    // A failed start ends with false, which initTestCase and productLinesArePassedOver then report
    // through QVERIFY.
    if (!writer.start(path, 1 << 30))
        return false;
    for (int p = 0; p < kProfiles; ++p) {
        // The drift grows by 0.01 per profile, so profile 299 is moved by 2.99 along x; the step
        // tool still measures on every profile, as sameRowsWhateverTheThreads checks.
        const double shift = 0.01 * p;
        const Profile profile = make([=](double x) { return partShape(x - shift); }, Disturbance(), unsigned(p));
        // With product set, profiles 0, 5, 10 … 295 (60 of the 300) are written with the result
        // text; the x and z data are the same as in the plain recording, which
        // productLinesArePassedOver relies on.
        const bool ok = product && p % 5 == 0
                            ? writer.writeProduct(profile.x.data(), profile.z.data(), kPoints,
                                                  "Phi=145.000 Cx=-0.5 Cy=-0.8 B=-240.1 Error=0 DiffAngle=100.000 ")
                            : writer.writeProfile(profile.x.data(), profile.z.data(), kPoints);
        // A failed write returns without calling stop.
        if (!ok)
            return false;
    }
    // Called only once every profile is written.
    writer.stop();
    return true;
}

// Builds the ten tools in the unit given; the error text is dropped, so a refused set comes back
// empty.
std::shared_ptr<const ToolSet> tenToolSet(ProfileUnit unit = ProfileUnit::Millimetre)
{
    ToolSetError error;
    std::vector<ToolDefinition> tools = tenTools();
    // This tight limit makes some profiles fail and others pass, which is what the failedProfiles
    // range in sameRowsWhateverTheThreads expects.
    tools[1].limits[0] = {-0.001, 0.001}; // the plate's angle: fails now and then with the noise
    return ToolSet::make(unit, tools, &error);
}

// An output that cannot be opened reads as empty, so two runs that both wrote nothing compare
// equal.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestRecordingMeasurement : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void sameRowsWhateverTheThreads();
    void productLinesArePassedOver();
    void ranges_data();
    void ranges();
    void unitFromTheName();
    void cancelLeavesNoFile();
    void hdf5GivesWhatTheTextGives_data();
    void hdf5GivesWhatTheTextGives();
    void hdf5RefusedOrItsUnitTaken();

private:
    // Every recording and output of these tests lives here and goes when the test object is
    // destroyed.
    QTemporaryDir m_folder;
    QString m_recording;
};

void TestRecordingMeasurement::initTestCase()
{
    // The "_mm_" in this name is what unitFromTheName relies on: pixel tools are refused for it,
    // but accepted for a copy whose name says no unit.
    m_recording = m_folder.filePath(QStringLiteral("profile_mm_20240301-101500.txt"));
    QVERIFY(writeRecording(m_recording, false));
}

void TestRecordingMeasurement::sameRowsWhateverTheThreads()
{
    QByteArray first;
    // The output of the first run is kept and each later run must match it byte for byte, so the
    // rows do not depend on how many threads measure.
    for (int threads : {1, 2, 4}) {
        RecordingMeasurement request;
        request.recording = m_recording;
        request.output = m_folder.filePath(QStringLiteral("threads-%1.csv").arg(threads));
        request.tools = tenToolSet();
        request.threads = threads;
        qint64 next = 0;
        bool inOrder = true;
        const RecordingMeasurementResult result =
            measureRecording(request, {}, [&](qint64 profile, const ProfileMeasurement& m) {
                // Holds only if the callback sees profiles 0, 1, 2 … in turn, each with all ten
                // tools; next counts the calls, so it must end at kProfiles.
                inOrder = inOrder && profile == next++ && m.tools.size() == 10;
            });
        QVERIFY2(result.measured(), qPrintable(result.error));
        QVERIFY(inOrder);
        QCOMPARE(next, qint64(kProfiles));
        QCOMPARE(result.profiles, qint64(kProfiles));
        QCOMPARE(result.lastProfile, qint64(kProfiles - 1));
        QCOMPARE(result.statistics->profiles(), qint64(kProfiles));
        QVERIFY(result.failedProfiles > 0 && result.failedProfiles < kProfiles);
        // The step stays where it is: every profile measured it.
        QCOMPARE(result.statistics->value(2, 0).valid, qint64(kProfiles));
        const QByteArray csv = contents(request.output);
        // One header line plus one line per profile, each ending in a line break.
        QCOMPARE(csv.count('\n'), kProfiles + 1);
        if (first.isEmpty())
            first = csv;
        QCOMPARE(csv, first);
    }
    QVERIFY(first.startsWith("profile,top.z [mm],top.x [mm],top.status,plate.angle [deg],plate.angle verdict,"));
    // The row of the last profile, 299, is in the file.
    QVERIFY(first.contains("\n299,"));
}

void TestRecordingMeasurement::productLinesArePassedOver()
{
    // A second name that also carries "_mm_", so the unit is read from it the same way.
    const QString product = m_folder.filePath(QStringLiteral("profile_mm_20240301-101501.txt"));
    QVERIFY(writeRecording(product, true));
    RecordingMeasurement request;
    request.recording = product;
    request.output = m_folder.filePath(QStringLiteral("product.csv"));
    request.tools = tenToolSet();
    QVERIFY(measureRecording(request).measured());
    request.recording = m_recording;
    request.output = m_folder.filePath(QStringLiteral("plain.csv"));
    QVERIFY(measureRecording(request).measured());
    // Identical CSV files show that the product lines add no rows and change no value.
    QCOMPARE(contents(m_folder.filePath(QStringLiteral("product.csv"))),
             contents(m_folder.filePath(QStringLiteral("plain.csv"))));
}

void TestRecordingMeasurement::ranges_data()
{
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("last");
    // A last of -1 means up to the last profile; "to the end" thus covers 290 to 299, ten rows,
    // while a last of 300 is past profile 299 and refused.
    QTest::addColumn<int>("rows"); // -1: refused
    QTest::newRow("all") << qint64(0) << qint64(-1) << kProfiles;
    QTest::newRow("ten") << qint64(10) << qint64(19) << 10;
    QTest::newRow("the last") << qint64(kProfiles - 1) << qint64(kProfiles - 1) << 1;
    QTest::newRow("to the end") << qint64(290) << qint64(-1) << 10;
    QTest::newRow("past the end") << qint64(295) << qint64(kProfiles) << -1;
    QTest::newRow("beyond") << qint64(kProfiles) << qint64(-1) << -1;
}

void TestRecordingMeasurement::ranges()
{
    QFETCH(qint64, first);
    QFETCH(qint64, last);
    QFETCH(int, rows);
    RecordingMeasurement request;
    request.recording = m_recording;
    request.output = m_folder.filePath(QStringLiteral("range.csv"));
    // Removed first, so the refused case's check that no file exists cannot be fooled by a file
    // left from an earlier data row.
    QFile::remove(request.output);
    request.tools = tenToolSet();
    request.firstProfile = first;
    request.lastProfile = last;
    const RecordingMeasurementResult result = measureRecording(request);
    if (rows < 0) {
        QCOMPARE(result.status, RecordingMeasurementResult::BadRequest);
        QCOMPARE(result.error, QStringLiteral("The recording %1 has 300 profiles, numbered from 0 to 299; the "
                                              "profiles chosen are not all in it.")
                                   .arg(m_recording));
        QVERIFY(!QFile::exists(request.output));
        return;
    }
    QVERIFY2(result.measured(), qPrintable(result.error));
    const QList<QByteArray> lines = contents(request.output).split('\n');
    // Splitting on '\n' leaves one empty piece after the final line break; with ten rows there are
    // 12 pieces.
    QCOMPARE(lines.size(), rows + 2); // the header, the rows, nothing after the last line end
    QVERIFY(lines[1].startsWith(QByteArray::number(first) + ','));
    // lines[rows] is the last data row; for "ten" it starts with "19,".
    QVERIFY(lines[rows].startsWith(QByteArray::number(first + rows - 1) + ','));
}

void TestRecordingMeasurement::unitFromTheName()
{
    RecordingMeasurement request;
    request.recording = m_recording;
    request.output = m_folder.filePath(QStringLiteral("unit.csv"));
    // Pixel tools against a recording whose name says millimetres must be refused before anything
    // is measured.
    request.tools = tenToolSet(ProfileUnit::Pixel);
    const RecordingMeasurementResult refused = measureRecording(request);
    QCOMPARE(refused.status, RecordingMeasurementResult::ToolsRefused);
    QCOMPARE(refused.error, QStringLiteral("The tools measure in sensor pixels, but the recording %1 holds "
                                           "millimetres.")
                                .arg(m_recording));
    // A name that says nothing: the tools' unit counts.
    const QString renamed = m_folder.filePath(QStringLiteral("part.txt"));
    QVERIFY(QFile::copy(m_recording, renamed));
    request.recording = renamed;
    QVERIFY(measureRecording(request).measured());
    // As these checks show, a .txt suffix is replaced by .measure.csv while .dat keeps its suffix
    // and gets .measure.csv appended.
    QCOMPARE(measurementFileFor(renamed), m_folder.filePath(QStringLiteral("part.measure.csv")));
    QCOMPARE(measurementFileFor(QStringLiteral("/a/b.dat")), QStringLiteral("/a/b.dat.measure.csv"));
}

void TestRecordingMeasurement::cancelLeavesNoFile()
{
    RecordingMeasurement request;
    request.recording = m_recording;
    request.output = m_folder.filePath(QStringLiteral("older.csv"));
    request.tools = tenToolSet();
    // A file already at the output path, to show that a cancelled run leaves it as it was.
    QFile older(request.output);
    QVERIFY(older.open(QIODevice::WriteOnly));
    older.write("older results\n");
    older.close();
    int calls = 0;
    // The progress callback returns true on its first two calls and false on the third, which
    // cancels the run.
    const RecordingMeasurementResult result = measureRecording(request, [&](qint64, qint64) { return ++calls < 3; });
    QCOMPARE(result.status, RecordingMeasurementResult::Cancelled);
    QCOMPARE(contents(request.output), QByteArray("older results\n"));
    // Only the earlier file matches older.csv*, so nothing written beside it during the run is
    // left behind.
    QCOMPARE(QDir(m_folder.path()).entryList({QStringLiteral("older.csv*")}, QDir::Files),
             QStringList{QStringLiteral("older.csv")});
}

void TestRecordingMeasurement::hdf5GivesWhatTheTextGives_data()
{
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("last");
    QTest::newRow("all") << qint64(0) << qint64(-1);
    QTest::newRow("ten") << qint64(10) << qint64(19);
    QTest::newRow("the last") << qint64(kProfiles - 1) << qint64(-1);
    QTest::newRow("past the end") << qint64(295) << qint64(kProfiles);
}

void TestRecordingMeasurement::hdf5GivesWhatTheTextGives()
{
    QFETCH(qint64, first);
    QFETCH(qint64, last);
    const QString hdf5 = m_folder.filePath(QStringLiteral("profile_mm_20240301-101500.h5"));
    // Converted once; later data rows reuse the file.
    if (!QFile::exists(hdf5))
        QVERIFY(convertRecording(m_recording, hdf5).converted());
    RecordingMeasurementResult results[2];
    QByteArray csv[2];
    const QString recordings[2] = {m_recording, hdf5};
    for (int f = 0; f < 2; ++f) {
        RecordingMeasurement request;
        request.recording = recordings[f];
        request.output = m_folder.filePath(QStringLiteral("format-%1.csv").arg(f));
        QFile::remove(request.output);
        request.tools = tenToolSet();
        request.firstProfile = first;
        request.lastProfile = last;
        results[f] = measureRecording(request);
        csv[f] = contents(request.output);
    }
    QCOMPARE(results[1].status, results[0].status);
    // The two recording names differ only in suffix, so the text run's error with .txt turned into
    // .h5 must equal the HDF5 run's error.
    QCOMPARE(results[1].error, results[0].error.replace(".txt", ".h5"));
    QCOMPARE(results[1].profiles, results[0].profiles);
    QCOMPARE(results[1].failedProfiles, results[0].failedProfiles);
    // For the refused row both outputs were removed beforehand and read as empty, so this also
    // checks that neither run wrote a file.
    QCOMPARE(csv[1], csv[0]);
    QCOMPARE(results[0].measured(), last != kProfiles);
}

// An HDF5 file without the layout is refused as its reader refuses it; an
// HDF5 recording's own unit counts whatever its name.
void TestRecordingMeasurement::hdf5RefusedOrItsUnitTaken()
{
    RecordingMeasurement request;
    request.output = m_folder.filePath(QStringLiteral("hdf5.csv"));
    request.tools = tenToolSet(ProfileUnit::Pixel);
    request.recording = m_folder.filePath(QStringLiteral("part.h5"));
    // The converted file is named part.h5, whose name gives no unit, yet pixel tools are still
    // refused: the unit stored in the HDF5 recording counts.
    QVERIFY(convertRecording(m_recording, request.recording).converted());
    const RecordingMeasurementResult refused = measureRecording(request);
    QCOMPARE(refused.status, RecordingMeasurementResult::ToolsRefused);
    QVERIFY2(refused.error.contains(request.recording), qPrintable(refused.error));
    // The .h5 suffix is replaced the same way as .txt.
    QCOMPARE(measurementFileFor(request.recording), m_folder.filePath(QStringLiteral("part.measure.csv")));

    QFile cut(request.recording);
    // Halving the file leaves it unreadable; the tools are switched back to millimetres next, so
    // the refusal can come only from the file.
    QVERIFY(cut.resize(cut.size() / 2));
    request.tools = tenToolSet();
    const RecordingMeasurementResult unreadable = measureRecording(request);
    QCOMPARE(unreadable.status, RecordingMeasurementResult::InputUnreadable);
    QVERIFY2(unreadable.error.contains(request.recording) && unreadable.error.contains("could not be opened"),
             qPrintable(unreadable.error));
    // Neither the refused run nor the unreadable one created the output.
    QVERIFY(!QFile::exists(request.output));
}

// Runs the slots without a GUI application.
QTEST_GUILESS_MAIN(TestRecordingMeasurement)
#include "tst_recordingmeasurement.moc"
