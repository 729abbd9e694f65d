// Recording through the real window against the simulated sensor on
// loopback, far faster than the window draws: every frame the sensor sent is
// in the file, numbered without a gap, with the values the plot shows; the
// limit holds while the display goes on; a stop loses nothing received; the
// status bar tells the file, the count and the limit, and at the stop what
// went where. The file is read back with the C library, not the project's
// own reader, an HDF5 recording with h5py.
#include "../recording/hdf5readback.h"
#include "productresult.h"
#include "recordingmeasurement.h"
#include "simulatedsensor.h"
#include "tavilon.h"
#include "toolfile.h"
#include "tooltablemodel.h"
#include "ui_tavilon.h"
#include "windowfixture.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStatusBar>
#include <QtTest>

#include <cmath>
#include <cstdio>

using namespace WindowTest;

namespace {

#define CONNECT(t)                                                                                                     \
    do {                                                                                                               \
        (t).click((t).w().connectAction);                                                                              \
        QCOMPARE((t).status(), QStringLiteral("Connected"));                                                           \
    } while (false)

struct Point {
    double x = 0;
    double z = 0;
};

// A recording as written: the points of each profile, and for a product
// recording the result text that closes each one.
struct Recording {
    QVector<QVector<Point>> profiles;
    QVector<QByteArray> texts;
    QString problem;   // empty when every line is where it belongs
};

Recording readRecording(const QString& path, bool product)
{
    Recording r;
    bool open = false;   // product: the last profile still waits for its text
    for (const QByteArray& line : fileBytes(path).split('\n')) {
        if (line.isEmpty())
            continue;
        Point p;
        int number = -1;
        char end = 0;
        if (std::sscanf(line.constData(), "%lf; %d; %lf%c", &p.x, &number, &p.z, &end) == 4 && end == ';') {
            if (number == r.profiles.size() && !open) {
                r.profiles.append(QVector<Point>());
                open = product;
            }
            if (number != r.profiles.size() - 1 && r.problem.isEmpty())
                r.problem = QStringLiteral("profile %1 after %2").arg(number).arg(r.profiles.size() - 1);
            r.profiles.last().append(p);
        } else if (product && open) {
            r.texts.append(line);
            open = false;
        } else if (r.problem.isEmpty()) {
            r.problem = "not a recording line: " + QString::fromLatin1(line);
        }
    }
    if (open && r.problem.isEmpty())
        r.problem = QStringLiteral("the last result has no text");
    return r;
}

QLabel* recordingStatus(WindowFixture& t)
{
    return t.window().statusBar()->findChild<QLabel*>(QStringLiteral("recordingStatus"));
}

// The plot's values against a recorded profile, to the three decimals written.
bool sameAsPlot(const QVector<Point>& profile, const ProfilePoints& shown)
{
    if (profile.size() != shown.x.size())
        return false;
    for (int i = 0; i < profile.size(); ++i) {
        if (std::fabs(profile[i].x - shown.x[i]) > 0.0005 || std::fabs(profile[i].z - shown.z[i]) > 0.0005)
            return false;
    }
    return true;
}

} // namespace

class TavilonRecordingTest : public QObject {
    Q_OBJECT
private slots:
    void everyFrameOfAFastSensor_data();
    void everyFrameOfAFastSensor();
    void limitHoldsWhileTheDisplayGoesOn();
    void stopLosesNothingReceived();
    void hdf5WhenChosenAndRemembered();
    void measuredRecordingTellsFailedProfiles();
    void stopKeepsWhatTheSensorSent();
    void noRecordingInAnImageMode_data();
    void noRecordingInAnImageMode();
};

void TavilonRecordingTest::everyFrameOfAFastSensor_data()
{
    QTest::addColumn<int>("modeIndex");
    QTest::addColumn<int>("points");
    QTest::newRow("millimetre") << int(MillimetreProfile) << 2048;
    QTest::newRow("pixel") << int(PixelProfile) << 2048;
    QTest::newRow("product") << int(ProductAngle) << 1024;
}

// A thousand frames a second, some fifty times what the window draws.
void TavilonRecordingTest::everyFrameOfAFastSensor()
{
    QFETCH(int, modeIndex);
    QFETCH(int, points);
    const bool product = modeIndex == ProductAngle;
    constexpr int kFrames = 1500;
    WindowFixture t(simulatedSensor(1000));
    TavilonTestAccess& w = t.w();
    CONNECT(t);
    t.chooseMode(modeIndex);
    t.ui()->sBSearchAreaDX->setValue(points);
    t.ui()->sBNBRLines->setValue(kFrames); // the sensor ends its run after these
    t.ui()->sBMaxNoProfileSave->setValue(100000);

    t.click(w.recordAction);
    // Product frames the sensor sent before the run, while the window still
    // waited for the reply to the product parameters, were dropped by that
    // exchange; every other mode ends its exchange with the sensor's start.
    const qint64 sentBeforeTheRun = qint64(t.sensor()->framesSentInRun());
    QCOMPARE(t.status(), QStringLiteral("Recording..."));
    QTRY_COMPARE_WITH_TIMEOUT(t.sensor()->framesSentInRun(), uint64_t(kFrames), kPatienceMs);
    // Until nothing more arrives and everything is written.
    qint64 received = -1;
    QTRY_VERIFY_WITH_TIMEOUT(received == w.recordingFile.framesReceived()
                                 && received == t.window().savedProfileCount()
                                 ? true
                                 : (received = w.recordingFile.framesReceived(), QTest::qWait(300), false),
                             kPatienceMs);
    if (product)
        QVERIFY2(received >= kFrames - sentBeforeTheRun && received <= kFrames,
                 qPrintable(QStringLiteral("%1 received, %2 sent before the run").arg(received).arg(sentBeforeTheRun)));
    else
        QCOMPARE(received, qint64(kFrames));
    const int recorded = int(received);
    QVERIFY2(t.drawn() < kFrames / 5, qPrintable(QString::number(t.drawn())));
    const QString path = w.recordingFile.fileName();

    // The last frame reaches the plot once the sensor is done; its lines are
    // the plot's values.
    Recording recording = readRecording(path, product);
    QVERIFY(!recording.profiles.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(sameAsPlot(recording.profiles.last(), w.profilePlot->points()), kPatienceMs);
    QTRY_VERIFY_WITH_TIMEOUT(recordingStatus(t)->text().contains(QStringLiteral(": %1 of 100000 profiles, ")
                                                                    .arg(recorded)),
                             kPatienceMs);
    t.click(w.stopAction);
    QCOMPARE(readRecording(path, product).profiles.size(), recording.profiles.size());
    QVERIFY2(recording.problem.isEmpty(), qPrintable(recording.problem));
    QCOMPARE(recording.profiles.size(), recorded);
    for (const QVector<Point>& profile : recording.profiles)
        QCOMPARE(profile.size(), points);
    if (product) {
        QCOMPARE(recording.texts.size(), recorded);
        QVERIFY(parseProductResult(recording.texts.last()).complete);
    }
    QCOMPARE(recordingStatus(t)->text(),
             QStringLiteral("%1 profiles written to %2, %1 received").arg(recorded).arg(path));
    QVERIFY2(t.boxes().isEmpty(), qPrintable(t.boxTexts()));
}

// At the limit the writing stops and says so; the display goes on; a capture
// afterwards writes nothing.
void TavilonRecordingTest::limitHoldsWhileTheDisplayGoesOn()
{
    WindowFixture t(simulatedSensor(500));
    TavilonTestAccess& w = t.w();
    CONNECT(t);
    t.chooseMode(PixelProfile);
    t.ui()->sBSearchAreaDX->setValue(512);
    t.ui()->sBMaxNoProfileSave->setValue(40);

    t.click(w.recordAction);
    const QString path = w.recordingFile.fileName();
    const QString name = QFileInfo(path).fileName();
    QVERIFY(QRegularExpression("^Recording " + QRegularExpression::escape(name) + ": \\d+ of 40 profiles, 0:0\\d$")
                .match(recordingStatus(t)->text())
                .hasMatch());
    QTRY_COMPARE_WITH_TIMEOUT(t.window().savedProfileCount(), 40, kPatienceMs);
    QTRY_VERIFY_WITH_TIMEOUT(recordingStatus(t)->text().startsWith("Recording " + name
                                                                   + ": limit of 40 profiles reached, "),
                             kPatienceMs);
    const int drawn = t.drawn();
    QVERIFY(t.waitDrawn(3));
    QVERIFY(t.drawn() > drawn);
    QCOMPARE(t.window().savedProfileCount(), 40);
    QCOMPARE(t.status(), QStringLiteral("Recording..."));
    QVERIFY(w.recordingFile.isRecording());

    t.click(w.stopAction);
    const qint64 received = w.recordingFile.framesReceived();
    QVERIFY(received > 40);
    QCOMPARE(recordingStatus(t)->text(), QStringLiteral("40 profiles written to %1, %2 received").arg(path).arg(received));
    const Recording recording = readRecording(path, false);
    QVERIFY2(recording.problem.isEmpty(), qPrintable(recording.problem));
    QCOMPARE(recording.profiles.size(), 40);

    const QByteArray bytes = fileBytes(path);
    t.click(w.captureAction);
    QCOMPARE(recordingStatus(t)->text(), QString());
    QVERIFY(t.waitDrawn(3));
    t.click(w.stopAction);
    QCOMPARE(fileBytes(path), bytes);
    QCOMPARE(recordingStatus(t)->text(), QString());
    QVERIFY2(t.boxes().isEmpty(), qPrintable(t.boxTexts()));
}

// Stop while the sensor streams fast: every frame received before the stop
// is in the file.
void TavilonRecordingTest::stopLosesNothingReceived()
{
    WindowFixture t(simulatedSensor(2000));
    TavilonTestAccess& w = t.w();
    CONNECT(t);
    t.chooseMode(MillimetreProfile);
    t.ui()->sBMaxNoProfileSave->setValue(1000000);
    t.click(w.recordAction);
    QTRY_VERIFY_WITH_TIMEOUT(t.window().savedProfileCount() >= 500, kPatienceMs);
    t.click(w.stopAction);

    const int saved = t.window().savedProfileCount();
    QCOMPARE(qint64(saved), w.recordingFile.framesReceived());
    const QString path = w.recordingFile.fileName();
    const Recording recording = readRecording(path, false);
    QVERIFY2(recording.problem.isEmpty(), qPrintable(recording.problem));
    QCOMPARE(recording.profiles.size(), saved);
    QCOMPARE(recordingStatus(t)->text(), QStringLiteral("%1 profiles written to %2, %1 received").arg(saved).arg(path));
    QVERIFY2(t.boxes().isEmpty(), qPrintable(t.boxTexts()));
}

// Text until HDF5 is chosen on "General Settings"; then Record writes every
// frame into profile_mm_<date>-<time>.h5 with the same counts and texts, and
// the next start of the window still has HDF5.
void TavilonRecordingTest::hdf5WhenChosenAndRemembered()
{
    constexpr int kFrames = 400;
    WindowFixture t(simulatedSensor(1000));
    TavilonTestAccess& w = t.w();
    QCOMPARE(w.recordingFormatBox->currentText(), QStringLiteral("Text"));
    t.clickTab(t.ui()->tabWidget, 0);
    chooseIndex(w.recordingFormatBox, 1);
    QCOMPARE(w.recordingFormatBox->currentText(), QStringLiteral("HDF5"));
    CONNECT(t);
    t.chooseMode(MillimetreProfile);
    t.ui()->sBSearchAreaDX->setValue(512);
    t.ui()->sBNBRLines->setValue(kFrames); // the sensor ends its run after these
    t.ui()->sBMaxNoProfileSave->setValue(100000);

    t.click(w.recordAction);
    QCOMPARE(t.status(), QStringLiteral("Recording..."));
    // A run records in the format it started with.
    QVERIFY(!w.recordingFormatBox->isEnabled());
    const QString path = w.recordingFile.fileName();
    QVERIFY2(QRegularExpression("^profile_mm_\\d{8}-\\d{6}\\.h5$").match(QFileInfo(path).fileName()).hasMatch(),
             qPrintable(path));
    QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(t.folder()).absoluteFilePath());
    QTRY_COMPARE_WITH_TIMEOUT(t.sensor()->framesSentInRun(), uint64_t(kFrames), kPatienceMs);
    QTRY_COMPARE_WITH_TIMEOUT(w.recordingFile.framesReceived(), qint64(kFrames), kPatienceMs);
    QTRY_COMPARE_WITH_TIMEOUT(t.window().savedProfileCount(), kFrames, kPatienceMs);
    QTRY_VERIFY_WITH_TIMEOUT(recordingStatus(t)->text().contains(QStringLiteral(": %1 of 100000 profiles, ").arg(kFrames)),
                             kPatienceMs);
    t.click(w.stopAction);
    QVERIFY(w.recordingFormatBox->isEnabled());
    QCOMPARE(recordingStatus(t)->text(), QStringLiteral("%1 profiles written to %2, %1 received").arg(kFrames).arg(path));

    const Hdf5Readback back = readHdf5Back(path);
    QVERIFY2(back.ok, qPrintable(back.error));
    QCOMPARE(back.rows.size(), kFrames);
    const QString problem = hdf5RowsProblem(back, true);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(back.rows[0].toObject()["sequence"].toInt(), 0);
    QCOMPARE(back.rows[0].toObject()["points"].toInt(), 512);
    // The last frame is the one the plot shows.
    const QJsonObject last = back.rows.last().toObject();
    QVector<Point> lastProfile;
    for (int i = 0; i < last["points"].toInt(); ++i)
        lastProfile.append({last["x"].toArray()[i].toDouble(), last["z"].toArray()[i].toDouble()});
    QTRY_VERIFY_WITH_TIMEOUT(sameAsPlot(lastProfile, w.profilePlot->points()), kPatienceMs);
    QCOMPARE(back.attrs["data_mode"].toInt(), 4);
    QCOMPARE(back.attrs["unit"].toString(), QStringLiteral("mm"));
    QCOMPARE(back.attrs["sensor_name"].toString(), w.sensorComboBox->currentText());
    QCOMPARE(back.attrs["sensor_address"].toString(), QStringLiteral("127.0.0.1:%1").arg(t.sensor()->port()));
    QVERIFY2(back.attrs["sensor_parameters"].toString().contains("ShutterTime"),
             qPrintable(back.attrs["sensor_parameters"].toString()));
    QVERIFY(!back.attrs.contains("product_parameters"));
    QVERIFY(back.attrs.contains("start_time"));
    QCOMPARE(recordings(t.folder()), QStringList());
    QVERIFY2(t.boxes().isEmpty(), qPrintable(t.boxTexts()));

    t.close();
    t.open();
    QCOMPARE(t.w().recordingFormatBox->currentText(), QStringLiteral("HDF5"));
}

// With a tool set in the Measure dock every profile recorded gets its row
// beside the recording, and the status line counts the profiles that failed a
// verdict: here a groove depth no profile of the simulator's V-groove holds.
void TavilonRecordingTest::measuredRecordingTellsFailedProfiles()
{
    WindowFixture t(simulatedSensor(500));
    TavilonTestAccess& w = t.w();
    QString error;
    const auto tools = parseToolFile(R"({ "version": 1, "unit": "mm", "tools": [
        { "name": "groove", "kind": "groove", "regions": [ { "x": [-240, 240] } ],
          "parameters": { "bottom": "lowest", "shoulder": 40 }, "limits": { "depth": { "min": 200 } } } ] })",
                                     QStringLiteral("deep.json"), &error);
    QVERIFY2(tools, qPrintable(error));
    w.toolTable->setToolSet(tools);
    CONNECT(t);
    t.chooseMode(MillimetreProfile);
    t.ui()->sBMaxNoProfileSave->setValue(40);

    t.click(w.recordAction);
    const QString path = w.recordingFile.fileName();
    const QRegularExpression limitReached(
        QStringLiteral("^Recording %1: limit of 40 profiles reached, \\d+:\\d\\d, 40 failed$")
            .arg(QRegularExpression::escape(QFileInfo(path).fileName())));
    QTRY_VERIFY_WITH_TIMEOUT(limitReached.match(recordingStatus(t)->text()).hasMatch(), kPatienceMs);
    t.click(w.stopAction);
    const qint64 received = w.recordingFile.framesReceived();
    QCOMPARE(recordingStatus(t)->text(),
             QStringLiteral("40 profiles written to %1, %2 received, 40 failed").arg(path).arg(received));
    const QList<QByteArray> rows = fileBytes(measurementFileFor(path)).split('\n');
    QCOMPARE(rows.size(), 1 + 40 + 1);
    QCOMPARE(rows[40].left(3), QByteArray("39,"));
    QVERIFY2(t.boxes().isEmpty(), qPrintable(t.boxTexts()));
}

// At a rate where the connection holds frames when Stop comes: the frames
// the sensor sent before it read the reset are in the file as well, and the
// summary has nothing discarded to tell.
void TavilonRecordingTest::stopKeepsWhatTheSensorSent()
{
    WindowFixture t(simulatedSensor(10000));
    TavilonTestAccess& w = t.w();
    CONNECT(t);
    t.chooseMode(MillimetreProfile);
    t.ui()->sBSearchAreaDX->setValue(256);
    t.ui()->sBMaxNoProfileSave->setValue(1000000);
    t.click(w.recordAction);
    QTRY_VERIFY_WITH_TIMEOUT(t.window().savedProfileCount() >= 3000, kPatienceMs);
    t.click(w.stopAction);
    QVERIFY(!t.sensor()->isStreaming());

    const qint64 sent = qint64(t.sensor()->framesSentInRun());
    const QString path = w.recordingFile.fileName();
    const Recording recording = readRecording(path, false);
    QVERIFY2(recording.problem.isEmpty(), qPrintable(recording.problem));
    QCOMPARE(qint64(recording.profiles.size()), sent);
    QCOMPARE(w.recordingFile.framesReceived(), sent);
    QCOMPARE(recordingStatus(t)->text(), QStringLiteral("%1 profiles written to %2, %1 received").arg(sent).arg(path));
    QVERIFY2(t.boxes().isEmpty(), qPrintable(t.boxTexts()));
}

void TavilonRecordingTest::noRecordingInAnImageMode_data()
{
    QTest::addColumn<int>("modeIndex");
    QTest::newRow("Sensor Image") << int(SensorImage);
    QTest::newRow("Binary Image") << int(BinaryImage);
}

// Record in an image mode would leave an empty file that looks like a
// recording: Record is off and says why, and the slot reached anyway writes
// nothing to the sensor and makes no file.
void TavilonRecordingTest::noRecordingInAnImageMode()
{
    QFETCH(int, modeIndex);
    WindowFixture t(simulatedSensor(50));
    TavilonTestAccess& w = t.w();
    CONNECT(t);
    t.chooseMode(MillimetreProfile);
    QVERIFY(w.recordAction->isEnabled());
    const QString usualTip = w.recordAction->toolTip();
    QVERIFY(usualTip.startsWith(QStringLiteral("Record")));

    t.chooseMode(modeIndex);
    QVERIFY(!w.recordAction->isEnabled());
    QVERIFY(w.captureAction->isEnabled());
    QCOMPARE(w.recordAction->toolTip(), imageModeRecordTip());

    const size_t mark = t.mark();
    t.window().recordImg();
    QCOMPARE(t.boxes().size(), 1);
    QCOMPARE(t.boxes()[0].kind, OperatorMessage::Critical);
    QCOMPARE(t.boxes()[0].text,
             QStringLiteral("Nothing to record in \"%1\".").arg(t.ui()->cBSensorMode->currentText()));
    QCOMPARE(t.boxes()[0].informativeText, imageModeRecordTip());
    QCOMPARE(t.status(), QStringLiteral("Connected"));
    QCOMPARE(t.commands().size(), mark);
    QCOMPARE(recordings(t.folder()), QStringList());

    // Back in a profile mode Record is on again with its own tip.
    t.chooseMode(PixelProfile);
    QVERIFY(w.recordAction->isEnabled());
    QCOMPARE(w.recordAction->toolTip(), usualTip);
}

QTEST_MAIN(TavilonRecordingTest)
#include "tst_tavilonrecording.moc"
