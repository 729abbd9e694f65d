// The measuring sink behind the recorder: the CSV holds a row for exactly the
// profiles the recording holds, each the row a measurement of the finished
// file gives, in both formats, also when the sink's ring of one profile holds
// the recorder back at every frame; a recording extended extends its CSV.

#include "../files/filelimit.h"
#include "hdf5recording.h"
#include "measurementcsv.h"
#include "measuringsink.h"
#include "recorder.h"
#include "recordingline.h"
#include "recordingmeasurement.h"
#include "syntheticprofile.h"
#include "testframes.h"
#include "toolfile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace synthetic;

namespace {

// Points outside it would be recorded as 0.
const MillimetreRoi kRoi{-60, 0, 120, 100};

std::shared_ptr<const ToolSet> toolsOf(const QByteArray& text)
{
    QString error;
    auto tools = parseToolFile(text, QStringLiteral("tools.json"), &error);
    if (!tools)
        qWarning("%s", qPrintable(error));
    return tools;
}

std::shared_ptr<const ToolSet> stepTools()
{
    return toolsOf(R"({ "version": 1, "unit": "mm", "tools": [
        { "name": "step", "kind": "step", "regions": [ { "x": [-45, -5] }, { "x": [10, 45] } ],
          "limits": { "height": { "min": 1.99, "max": 2.01 } } },
        { "name": "left", "kind": "point", "regions": [ { "x": [-48, -40] } ],
          "parameters": { "mode": "median" } } ] })");
}

// Step profiles, each its own noise; emptyAt gets no points at all.
std::vector<FramePtr> stepFrames(int count, int emptyAt)
{
    std::vector<FramePtr> frames;
    for (int i = 0; i < count; ++i) {
        QVector<float> x, z;
        if (i != emptyAt) {
            const Profile p = make(stepShape, Disturbance(), unsigned(i));
            for (int k = 0; k < kPoints; ++k) {
                x << float(p.x[size_t(k)]);
                z << float(p.z[size_t(k)]);
            }
        }
        frames.push_back(floatProfileFrame(x, z));
    }
    return frames;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// What a measurement of the finished HDF5 recording gives: its profiles read
// back to three decimals (as its text conversion holds them), measured.
QByteArray hdf5Rows(const QString& path, const std::shared_ptr<const ToolSet>& tools, qint64* profiles)
{
    QString error;
    const std::unique_ptr<Hdf5Recording> file = Hdf5Recording::open(path, &error);
    if (!file) {
        qWarning("%s", qPrintable(error));
        return QByteArray();
    }
    *profiles = file->profileCount();
    const MeasurementCsv csv(tools);
    ProfileMeasurer measurer(tools);
    ProfileMeasurement measurement;
    QByteArray rows = csv.header();
    Hdf5Profile profile;
    for (qint64 k = 0; k < file->profileCount(); ++k) {
        if (!file->readProfile(k, profile, &error))
            return QByteArray();
        for (double* values : {profile.x.data(), profile.z.data()}) {
            for (int i = 0; i < profile.x.size(); ++i)
                values[i] = recordedValue(values[i]);
        }
        measurer.measure({profile.x.constData(), profile.z.constData(), profile.x.size(), ProfileUnit::Millimetre},
                         measurement);
        csv.appendRow(k, measurement, rows);
    }
    return rows;
}

} // namespace

class MeasuringSinkTest : public QObject {
    Q_OBJECT
private slots:
    void rowsOfExactlyTheRecordedProfiles_data();
    void rowsOfExactlyTheRecordedProfiles();
    void extendedRecordingExtendsItsRows();
    void failedWriteHoldsNothingBack();
};

// The recorder's limit cuts the frames short; the profile without points is
// no profile of a text file (it has no line), but a row of an HDF5 one.
void MeasuringSinkTest::rowsOfExactlyTheRecordedProfiles_data()
{
    QTest::addColumn<bool>("hdf5");
    QTest::addColumn<int>("limit");
    QTest::addColumn<qint64>("inFile");
    QTest::newRow("text, every frame") << false << 1000 << qint64(59);
    QTest::newRow("text, limit") << false << 40 << qint64(39);
    QTest::newRow("HDF5, every frame") << true << 1000 << qint64(60);
    QTest::newRow("HDF5, limit") << true << 40 << qint64(40);
}

void MeasuringSinkTest::rowsOfExactlyTheRecordedProfiles()
{
    QFETCH(bool, hdf5);
    QFETCH(int, limit);
    QFETCH(qint64, inFile);
    constexpr int kFrames = 60;
    constexpr int kEmptyAt = 7;
    QTemporaryDir folder;
    const QString recording = folder.filePath(hdf5 ? QStringLiteral("profile_mm_20240301-101500.h5")
                                                   : QStringLiteral("profile_mm_20240301-101500.txt"));
    const QString rows = measurementFileFor(recording);
    const std::shared_ptr<const ToolSet> tools = stepTools();
    QVERIFY(tools);

    // One profile waits in each queue: the worker is held back at once.
    Recorder recorder(nullptr, 1);
    MeasuringSink sink(1);
    const RecordingFormat format = hdf5 ? RecordingFormat::Hdf5 : RecordingFormat::Text;
    QVERIFY2(sink.start(rows, tools, format, ProfileUnit::Millimetre, false), qPrintable(sink.errorString()));
    recorder.setRecordedProfileSink(&sink);
    RecordingInfo info;
    info.dataMode = DataMode::MillimetreProfile;
    info.roi = kRoi;
    QVERIFY2(recorder.start(recording, format, limit, info), qPrintable(recorder.errorString()));
    for (const FramePtr& frame : stepFrames(kFrames, kEmptyAt))
        recorder.takeFrame(frame);
    recorder.stop();
    sink.stop();
    QVERIFY(!sink.hasFailed());
    QCOMPARE(recorder.savedProfileCount(), std::min(limit, kFrames));
    QCOMPARE(sink.measuredProfiles(), inFile);
    const QByteArray logged = readAll(rows);
    // The empty profile, where there is a row for it, has no valid step.
    QCOMPARE(sink.failedProfiles(), qint64(logged.count(",fail")));
    QCOMPARE(sink.failedProfiles(), hdf5 ? qint64(1) : qint64(0));

    if (hdf5) {
        qint64 profiles = 0;
        QCOMPARE(logged, hdf5Rows(recording, tools, &profiles));
        QCOMPARE(profiles, inFile);
    } else {
        RecordingMeasurement request;
        request.recording = recording;
        request.output = folder.filePath(QStringLiteral("afterwards.csv"));
        request.tools = tools;
        const RecordingMeasurementResult measured = measureRecording(request);
        QVERIFY2(measured.measured(), qPrintable(measured.error));
        QCOMPARE(measured.profiles, inFile);
        QCOMPARE(logged, readAll(request.output));
    }
}

// The recorder appends to a text file that exists, numbering from 0 again;
// the CSV follows when it holds rows of the same tools, and is made anew
// for other tools (a table of two headers would be none).
void MeasuringSinkTest::extendedRecordingExtendsItsRows()
{
    QTemporaryDir folder;
    const QString recording = folder.filePath(QStringLiteral("run.txt"));
    const QString rows = measurementFileFor(recording);
    const std::vector<FramePtr> frames = stepFrames(5, -1);
    const auto record = [&](const std::shared_ptr<const ToolSet>& tools, bool extend) {
        Recorder recorder;
        MeasuringSink sink;
        QVERIFY(sink.start(rows, tools, RecordingFormat::Text, ProfileUnit::Millimetre, extend));
        recorder.setRecordedProfileSink(&sink);
        QVERIFY(recorder.start(recording, 3, DataMode::MillimetreProfile, kRoi));
        for (const FramePtr& frame : frames)
            recorder.takeFrame(frame);
        recorder.stop();
        sink.stop();
    };
    const std::shared_ptr<const ToolSet> tools = stepTools();
    record(tools, false);
    const QByteArray first = readAll(rows);
    QCOMPARE(first.count('\n'), 4);
    record(tools, true);
    QCOMPARE(readAll(rows), first + first.mid(first.indexOf('\n') + 1));

    const std::shared_ptr<const ToolSet> other = toolsOf(R"({ "version": 1, "unit": "mm", "tools": [
        { "name": "right", "kind": "point", "regions": [ { "x": [40, 48] } ], "limits": { "z": { "max": 1 } } } ] })");
    record(other, true);
    const QByteArray replaced = readAll(rows);
    QVERIFY(replaced.startsWith(MeasurementCsv(other).header()));
    QCOMPARE(replaced.count('\n'), 4);
    QCOMPARE(replaced.count(",fail"), 3);
}

// A CSV that can no longer be written (a full disk) is told, with the file's
// name; the recording goes on, and every profile is still measured and
// counted, so the failed count stays right. Profiles of one point keep the
// recording far smaller than its rows, so only the CSV meets the limit.
void MeasuringSinkTest::failedWriteHoldsNothingBack()
{
#ifndef ORVANE_HAVE_FILE_SIZE_LIMIT
    QSKIP("needs a file size limit");
#else
    constexpr int kProfiles = 300;
    QTemporaryDir folder;
    const QString recording = folder.filePath(QStringLiteral("run.txt"));
    const QString rows = measurementFileFor(recording);
    Recorder recorder(nullptr, 1);
    MeasuringSink sink(1);
    QVERIFY(sink.start(rows, stepTools(), RecordingFormat::Text, ProfileUnit::Millimetre, false));
    recorder.setRecordedProfileSink(&sink);
    QVERIFY(recorder.start(recording, kProfiles, DataMode::MillimetreProfile, kRoi));
    {
        FileSizeLimit limit(8000);
        QVERIFY(limit.isActive());
        for (int i = 0; i < kProfiles; ++i)
            recorder.takeFrame(floatProfileFrame({-45.0f}, {50.0f}));
        recorder.stop();
        sink.stop();
    }
    QVERIFY2(!recorder.hasFailed(), qPrintable(recorder.errorString()));
    QCOMPARE(recorder.savedProfileCount(), kProfiles);
    QVERIFY(sink.hasFailed());
    QVERIFY2(sink.errorString().contains(rows), qPrintable(sink.errorString()));
    QCOMPARE(sink.measuredProfiles(), qint64(kProfiles));
    QCOMPARE(sink.failedProfiles(), qint64(kProfiles));
#endif
}

QTEST_GUILESS_MAIN(MeasuringSinkTest)
#include "tst_measuringsink.moc"
