// The real window against a sensor on loopback: connect, capture in every
// data mode, record, stop, disconnect, the flash command and the online and
// offline switch, driven through the window's actions. The simulated sensor
// streams its synthetic scene; a scripted sensor sends frames whose recorded
// lines are known to the byte. Boxes go through the window's hook.
#include "../files/filelimit.h"
#include "ccamera.h"
#include "framecodec.h"
#include "parametercodec.h"
#include "recordingformat.h"
#include "scriptedpeer.h"
#include "simulatedsensor.h"
#include "statuscodes.h"
#include "tavilon.h"
#include "testframes.h"
#include "ui_tavilon.h"
#include "windowfixture.h"

#include <QAction>
#include <QComboBox>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QLineEdit>
#include <QRadioButton>
#include <QStatusBar>
#include <QToolBar>
#include <QtTest>

#include <atomic>
#include <memory>

using namespace WindowTest;

namespace {

// Turns the recorded commands into their parameter ids as strings, starting at index from, so a
// test can compare only what went out after a mark. For commands 0, 44, 41 and from = 1 the result
// is {"44", "41"}; a from at or past the end gives an empty list.
QStringList parIds(const std::vector<ReceivedCommand>& commands, size_t from = 0)
{
    QStringList ids;
    for (size_t i = from; i < commands.size(); ++i)
        ids << QString::number(commands[i].parId);
    return ids;
}

// A connected window: the status, the panel and the actions of the idle state.
#define CONNECT(t)                                                                                                     \
    do {                                                                                                               \
        (t).click((t).w().connectAction);                                                                              \
        QCOMPARE((t).status(), QStringLiteral("Connected"));                                                           \
        QVERIFY((t).boxes().isEmpty());                                                                                \
    } while (false)

// Sensor parameters as the sensor's reply to 44 gives them.
QByteArray parameterText(const SensorParameterSet& set)
{
    // Works on a local copy, so the caller's set stays untouched whatever the exchange call does
    // with its argument.
    SensorParameterSet copy = set;
    QString text;
    // Fills text with the set in textual form; the scripted peers hand these bytes back as their
    // reply to 44.
    SensorParameterExchange(copy, 1, text, false);
    // Latin-1 is the byte form the peer sends; any character outside Latin-1 would come out as
    // '?'.
    return text.toLatin1();
}

} // namespace

// Each private slot is one test run by QTEST_MAIN, and each _data slot supplies the rows for the
// slot of the same name. Every test builds its own WindowFixture, with either a simulated sensor,
// a scripted peer or a registry entry, and drives the window only through its actions, slots and
// hooks.
class TavilonLiveTest : public QObject {
    Q_OBJECT
private slots:
    void connectReadsTheSensor();
    void refusedConnection_data();
    void refusedConnection();
    void parameterReadFailure();
    void captureEachMode_data();
    void captureEachMode();
    void writeDataToSensorTexts();
    void parameterWriteFailure_data();
    void parameterWriteFailure();
    void stop_data();
    void stop();
    void recordKnownFrames_data();
    void recordKnownFrames();
    void twoRecordingsInOneSecond();
    void recordingFileCannotBeOpened();
    void writeFailsDuringRecording_data();
    void writeFailsDuringRecording();
    void disconnectDuringRecording();
    void flash_data();
    void flash();
    void flashFailures_data();
    void flashFailures();
    void keptRangesAcrossCapturesAndRestart();
    void onlineAndOffline();
    void framesAreDrawnWithTheirRate_data();
    void framesAreDrawnWithTheirRate();
};

void TavilonLiveTest::connectReadsTheSensor()
{
    WindowFixture t(simulatedSensor());
    TavilonTestAccess& w = t.w();
    Ui::Tavilon* ui = t.ui();
    // Read before connecting, so that the check further down proves the connect replaced the
    // maximum rather than matching it by chance.
    const int defaultXMax = ui->sBSearchAreaX->maximum();

    CONNECT(t);
    // Connecting sends exactly these three commands in this order; any extra command would change
    // the list.
    QCOMPARE(parIds(t.commands()), QStringList({"0", "44", "41"}));
    QCOMPARE(t.statusStyle(), QStringLiteral("background-color: green"));
    QCOMPARE(w.isConnected(), 1);
    // The sensor reports "Sensor Image": Record has nothing to record.
    QCOMPARE(t.controls(), QStringLiteral("01100"));
    QVERIFY(w.writeAction->isEnabled());
    QVERIFY(!w.saveImageAction->isEnabled());
    QVERIFY(!QGuiApplication::overrideCursor());
    // The sensor's own ranges and values are on the panel.
    const SensorParameterSet sensor = t.sensor()->sensorParameters();
    QCOMPARE(ui->sBSearchAreaDX->maximum(), 2048);
    QCOMPARE(ui->sBSearchAreaX->maximum(), sensor.ROI_X_PIXMax);
    // Without this guard the comparison above could pass even if the panel kept its default range.
    QVERIFY(sensor.ROI_X_PIXMax != defaultXMax);
    QCOMPARE(ui->sBSearchAreaDX->value(), sensor.ROI_DX_PIX);
    QCOMPARE(w.sensorParameters.LibVersion, sensor.LibVersion);
    QCOMPARE(w.productParameters.PolygonPointX[0][0], t.sensor()->productParameters().PolygonPointX[0][0]);
    // Online and offline are for a window without a connection.
    QVERIFY(!ui->rBOffline->isEnabled());

    // With a sensor connected, the firmware box starts with the sensor's LibVersion.
    w.aboutFirmwareAction->trigger();
    QCOMPARE(t.boxes().size(), 1);
    QVERIFY(t.boxes()[0].text.startsWith("This firmware is version " + QString::number(sensor.LibVersion)));
    // Cleared so that index 0 below refers to the box of the second firmware request.
    t.boxes().clear();

    // The number of commands so far; parIds from this mark sees only what the disconnect sends.
    const size_t mark = t.mark();
    t.click(w.disconnectAction);
    // A disconnect sends a single 0 and nothing else.
    QCOMPARE(parIds(t.commands(), mark), QStringList({"0"}));
    QCOMPARE(t.status(), QStringLiteral("Disconnected"));
    QCOMPARE(t.statusStyle(), QStringLiteral("background-color: red"));
    QCOMPARE(t.controls(), QStringLiteral("10000"));
    QVERIFY(!w.session->linkOpen());
    QVERIFY(ui->rBOffline->isEnabled());
    // No image was drawn: nothing to save on the image tab.
    QVERIFY(!w.saveImageAction->isEnabled());
    w.aboutFirmwareAction->trigger();
    // value(0) gives a default box when none was shown, so a missing box fails the comparison
    // instead of indexing out of range.
    QCOMPARE(t.boxes().value(0).text, QStringLiteral("No camera is connected"));
}

void TavilonLiveTest::refusedConnection_data()
{
    // Both rows must end in the same refusal: a registry port that nothing listens on, and a
    // registry with no sensor at all.
    QTest::addColumn<bool>("emptyRegistry");
    QTest::newRow("closed loopback port") << false;
    QTest::newRow("empty registry") << true;
}

void TavilonLiveTest::refusedConnection()
{
    QFETCH(bool, emptyRegistry);
    // NumberOfSensors=0 leaves the sensor combo box empty, as the next check confirms.
    WindowFixture t(emptyRegistry ? QByteArray("[Sensors]\nNumberOfSensors=0\n") : registryFor(closedLoopbackPort()));
    TavilonTestAccess& w = t.w();
    QCOMPARE(w.sensorComboBox->count(), emptyRegistry ? 0 : 1);

    t.click(w.connectAction);
    QCOMPARE(t.boxes().size(), 1);
    QCOMPARE(t.boxes()[0].kind, OperatorMessage::Critical);
    QCOMPARE(t.boxes()[0].title, QStringLiteral("Orvane"));
    QCOMPARE(t.boxes()[0].text, QStringLiteral("The connection is not successful!\nPlease start Sensor-SW and check IP"));
    // The box must appear with no wait cursor over it.
    QVERIFY(!t.boxUnderWaitCursor()[0]);
    QCOMPARE(w.isConnected(), 0);
    QCOMPARE(t.controls(), QStringLiteral("10000"));
    QCOMPARE(t.status(), QStringLiteral("Disconnected"));
    // No override cursor may be left behind after the refused connect.
    QVERIFY(!QGuiApplication::overrideCursor());
}

// A sensor that leaves the first commands unanswered is of no use: the
// connection is closed again and the window stays as it was.
void TavilonLiveTest::parameterReadFailure()
{
    WindowFixture t(simulatedSensor());
    TavilonTestAccess& w = t.w();
    const int shutterBefore = t.ui()->sBShutter->value();
    // Two unanswered commands, as the trailing note says.
    t.sensor()->injectFault(Fault::NoReply, 2);   // the reset and the read

    t.click(w.connectAction);
    QCOMPARE(t.boxes().size(), 1);
    QCOMPARE(t.boxes()[0].kind, OperatorMessage::Critical);
    QCOMPARE(t.boxes()[0].text, QStringLiteral("The connection is not successful!\nPlease start Sensor-SW and check IP"));
    QVERIFY(t.boxes()[0].informativeText.endsWith("did not answer the first command."));
    QVERIFY(!t.boxUnderWaitCursor()[0]);
    // Only 0 went out: the window gives up after the first unanswered command and never sends 44.
    QCOMPARE(parIds(t.commands()), QStringList({"0"}));
    QCOMPARE(w.isConnected(), 0);
    QCOMPARE(t.controls(), QStringLiteral("10000"));
    QCOMPARE(t.status(), QStringLiteral("Disconnected"));
    // The panel keeps its earlier shutter value, because no parameters were read.
    QCOMPARE(t.ui()->sBShutter->value(), shutterBefore);
    QVERIFY(t.ui()->rBOffline->isEnabled());
    QVERIFY(!w.session->linkOpen());
    // Polled, since the sensor side counts its connections on its own schedule; exactly one link
    // was made.
    QTRY_COMPARE(t.sensor()->connections(), 1);

    // The next try finds the sensor answering again.
    t.sensor()->injectFault(Fault::NoReply, 0);
    // CONNECT requires an empty box list, so the failure box from above is removed first.
    t.boxes().clear();
    CONNECT(t);
}

void TavilonLiveTest::captureEachMode_data()
{
    // Columns: the combo index of the mode, the DataMode the wire text must carry, whether frames
    // are images, the plot's x label, and the commands the capture sends. For example, Profile
    // (mm) must send DataMode=4 and only 43, while Product Angle sends 43 and then 40.
    QTest::addColumn<int>("modeIndex");
    QTest::addColumn<int>("dataMode");
    QTest::addColumn<bool>("image");
    QTest::addColumn<QString>("xLabel");
    QTest::addColumn<QStringList>("commands");
    QTest::newRow("Sensor Image") << int(SensorImage) << 1 << true << "x position in pixel" << QStringList{"43"};
    QTest::newRow("Profile (mm)") << int(MillimetreProfile) << 4 << false << "x position in mm" << QStringList{"43"};
    QTest::newRow("Uncalibrated Profile (Pix)")
        << int(PixelProfile) << 2 << false << "x position in pixel" << QStringList{"43"};
    QTest::newRow("Binary Image") << int(BinaryImage) << 6 << true << "x position in pixel" << QStringList{"43"};
    QTest::newRow("Product Angle")
        << int(ProductAngle) << 9 << false << "x position in mm" << QStringList({"43", "40"});
}

// One capture per mode, from the start through the first drawn frames to the stop, checking the
// wire, the state flags, the status line and what is drawn.
void TavilonLiveTest::captureEachMode()
{
    QFETCH(int, modeIndex);
    QFETCH(int, dataMode);
    QFETCH(bool, image);
    QFETCH(QString, xLabel);
    QFETCH(QStringList, commands);
    WindowFixture t(simulatedSensor());
    TavilonTestAccess& w = t.w();
    Ui::Tavilon* ui = t.ui();
    CONNECT(t);
    t.chooseMode(modeIndex);
    // Small images keep the test cheap.
    ui->sBSearchAreaDX->setValue(320);
    ui->sBSearchAreaDY->setValue(200);
    // Commands up to here are those of the connect and the mode choice; only the capture's
    // commands are compared.
    const size_t mark = t.mark();

    t.click(w.captureAction);
    QCOMPARE(parIds(t.commands(), mark), commands);
    // The command at the mark is the capture's first, 43, and its text must contain the mode's
    // DataMode line.
    QVERIFY(QString::fromStdString(t.commands()[mark].text).contains(QStringLiteral("DataMode=%1\n").arg(dataMode)));
    QVERIFY(w.session->isRunning());
    QCOMPARE(w.session->runMode(), dataMode);
    QCOMPARE(w.isAcquiring(), 1);
    QCOMPARE(w.isRecording(), 0);
    QCOMPARE(t.status(), QStringLiteral("Capturing..."));
    QCOMPARE(t.statusStyle(), QStringLiteral("background-color: green"));
    // While capturing, the controls string must read 00001.
    QCOMPARE(t.controls(), QStringLiteral("00001"));
    QVERIFY(!w.saveImageAction->isEnabled());
    QVERIFY(!w.writeAction->isEnabled());
    QVERIFY(!ui->sBGainVal->isEnabled());
    // The plot is set up for the mode's unit, whatever shows the frames.
    QCOMPARE(ui->customPlot->xAxis->label(), xLabel);

    // Three frames must be drawn before the checks on the display.
    QVERIFY(t.waitDrawn(3));
    // "measuring…" until the first rate window has closed.
    QTRY_VERIFY_WITH_TIMEOUT(QRegularExpression("^\\d+\\.\\d FPS$").match(t.fpsText()).hasMatch(), kPatienceMs);
    if (image) {
        // Image modes draw one item in the scene and nothing in the profile graph.
        const QList<QGraphicsItem*> items = w.imageScene->items();
        QCOMPARE(items.size(), 1);
        QCOMPARE(t.window().currentImage().size(), QSize(320, 200));
        // The fit flag is cleared once the first image has been fitted, so later frames are not
        // fitted again.
        QVERIFY(!t.window().fitFirstImage());
        // The first image filled the view, aspect ratio ignored.
        const QRect shown = ui->graphicsView->mapFromScene(w.imageScene->itemsBoundingRect()).boundingRect();
        const QRect port = ui->graphicsView->viewport()->rect();
        // The image's on-screen size may differ from the viewport by up to 4 pixels in each
        // direction.
        QVERIFY2(qAbs(shown.width() - port.width()) <= 4 && qAbs(shown.height() - port.height()) <= 4,
                 qPrintable(QStringLiteral("%1x%2 in %3x%4").arg(shown.width()).arg(shown.height())
                                .arg(port.width()).arg(port.height())));
        QCOMPARE(ui->customPlot->graph(0)->dataCount(), 0);
    } else {
        // Profile modes fill the graph with more than 100 points and leave the image scene empty.
        QVERIFY(ui->customPlot->graph(0)->dataCount() > 100);
        QVERIFY(w.imageScene->items().isEmpty());
        QVERIFY(!t.window().fitFirstProfile());
    }

    t.click(w.stopAction);
    QVERIFY(!w.session->isRunning());
    QCOMPARE(t.status(), QStringLiteral("Connected"));
    // After the stop, image modes leave one control off that the profile modes turn on, in line
    // with Record having nothing to record in Sensor Image.
    QCOMPARE(t.controls(), image ? QStringLiteral("01100") : QStringLiteral("01110"));
    QVERIFY(w.saveImageAction->isEnabled());
    QVERIFY(ui->sBGainVal->isEnabled());
    QVERIFY(t.boxes().isEmpty());
    QVERIFY(!QGuiApplication::overrideCursor());
    // The stop must also end the sensor's stream, not only the window's run.
    QVERIFY(!t.sensor()->isStreaming());
}

// What the panel's controls become on the wire, and the thread's mode.
void TavilonLiveTest::writeDataToSensorTexts()
{
    WindowFixture t(simulatedSensor());
    TavilonTestAccess& w = t.w();
    Ui::Tavilon* ui = t.ui();
    CONNECT(t);
    // These settings differ from what must go out: the text is expected to carry TriggerMode=-3,
    // ReflexionFilter=0 and AutoTriggerError=0, so the 17 set directly on the parameters does not
    // reach the wire.
    ui->cBTriggerMode->setCurrentIndex(0);
    ui->cBLEFilter->setCurrentIndex(8);
    ui->dsBNominalValue->setValue(88.5);
    w.sensorParameters.AutoTriggerError = 17;

    t.chooseMode(MillimetreProfile);
    size_t mark = t.mark();
    // A return value of 0 means the write went through.
    QCOMPARE(t.w().writeDataToSensor(), 0);
    QCOMPARE(parIds(t.commands(), mark), QStringList({"43"}));
    QStringList lines = QString::fromStdString(t.commands()[mark].text).split('\n', Qt::SkipEmptyParts);
    // The text of 43 holds 31 non-empty lines.
    QCOMPARE(lines.size(), 31);
    for (const char* expected : {"DataMode=4", "TriggerMode=-3", "ReflexionFilter=0", "AutoTriggerError=0"})
        QVERIFY2(lines.contains(QLatin1String(expected)), expected);
    QCOMPARE(w.session->runMode(), 4);

    t.chooseMode(ProductAngle);
    mark = t.mark();
    QCOMPARE(t.w().writeDataToSensor(), 0);
    // Product Angle adds 40 after 43; its text at mark + 1 has 29 lines and carries the nominal
    // value 88.5 as J00_TargetAngle.
    QCOMPARE(parIds(t.commands(), mark), QStringList({"43", "40"}));
    QVERIFY(QString::fromStdString(t.commands()[mark].text).contains("DataMode=9\n"));
    lines = QString::fromStdString(t.commands()[mark + 1].text).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 29);
    QVERIFY(lines.filter(QRegularExpression("^J00_TargetAngle=88\\.5")).size() == 1);
    QCOMPARE(w.session->runMode(), 9);

    // A write that fails leaves the thread's mode alone.
    t.chooseMode(PixelProfile);
    // With the next command unanswered, the write reports ReplyBothDiffer, and the session's mode
    // stays at 9 from the previous write.
    t.sensor()->injectFault(Fault::NoReply);
    QCOMPARE(t.w().writeDataToSensor(), LinkStatus::ReplyBothDiffer);
    QCOMPARE(w.session->runMode(), 9);
    QVERIFY(!QGuiApplication::overrideCursor());
}

void TavilonLiveTest::parameterWriteFailure_data()
{
    // The same parameter-write failure, reached through Capture in one row and through Record in
    // the other.
    QTest::addColumn<bool>("record");
    QTest::newRow("capture") << false;
    QTest::newRow("record") << true;
}

// The box with the code and its meaning; nothing starts, no file is opened.
void TavilonLiveTest::parameterWriteFailure()
{
    QFETCH(bool, record);
    WindowFixture t(simulatedSensor());
    TavilonTestAccess& w = t.w();
    CONNECT(t);
    t.chooseMode(PixelProfile);
    t.sensor()->injectFault(Fault::NoReply);

    t.click(record ? w.recordAction : w.captureAction);
    QCOMPARE(t.boxes().size(), 1);
    QCOMPARE(t.boxes()[0].kind, OperatorMessage::Critical);
    QCOMPARE(t.boxes()[0].title, QStringLiteral("Orvane"));
    // The box names the status code; its informative text must equal statusCodeMeaning for that
    // code.
    QCOMPARE(t.boxes()[0].text, QStringLiteral("Error -1124 in writing sensor parameter"));
    QCOMPARE(t.boxes()[0].informativeText, statusCodeMeaning(-1124));
    QVERIFY(!t.boxUnderWaitCursor()[0]);
    QVERIFY(!w.session->isRunning());
    QCOMPARE(w.isAcquiring(), 0);
    QCOMPARE(w.isRecording(), 0);
    QCOMPARE(t.status(), QStringLiteral("Connected"));
    QCOMPARE(t.controls(), QStringLiteral("01110"));
    // Record must not leave a recording file behind when the parameters could not be written.
    QVERIFY(recordings(t.folder()).isEmpty());
}

void TavilonLiveTest::stop_data()
{
    // Rows pair an exposure index and a trigger index with whether the stop reads the parameters
    // again; the automatic exposure row and the automatic trigger row each cause a re-read.
    QTest::addColumn<int>("exposureIndex");
    QTest::addColumn<int>("triggerIndex");
    QTest::addColumn<bool>("reread");
    QTest::newRow("fixed exposure, trigger off") << 0 << 3 << false;
    QTest::newRow("auto exposure") << 1 << 3 << true;
    QTest::newRow("auto trigger") << 0 << 2 << true;
}

// 0 goes out once the run has ended; the automatic modes read the
// parameters again, and the data mode stays as it was.
void TavilonLiveTest::stop()
{
    // Checks the order of commands around a stop, the wait cursor during the run's end, and what
    // the panel shows afterwards.
    QFETCH(int, exposureIndex);
    QFETCH(int, triggerIndex);
    QFETCH(bool, reread);
    WindowFixture t(simulatedSensor());
    TavilonTestAccess& w = t.w();
    Ui::Tavilon* ui = t.ui();
    CONNECT(t);
    ui->cBExposureMode->setCurrentIndex(exposureIndex);
    ui->cBTriggerMode->setCurrentIndex(triggerIndex);
    t.chooseMode(MillimetreProfile);
    // Noted on the worker as its run ends, while the window waits for it (the
    // stop request orders the window's cursor change before this).
    std::atomic<size_t> commandsAtRunEnd{0};
    std::atomic<bool> waitCursorAtRunEnd{false};
    // DirectConnection runs the lambda on the worker's thread the moment it signals its end; the
    // atomics carry the two values back to the test's thread.
    connect(w.session, &SensorSession::workerFinished, &t, [&] {
        commandsAtRunEnd = t.sensor()->receivedCommands().size();
        waitCursorAtRunEnd = QGuiApplication::overrideCursor() != nullptr;
    }, Qt::DirectConnection);

    const size_t mark = t.mark();
    t.click(w.captureAction);
    QVERIFY(t.waitDrawn(2));
    // Something the panel shows only after the re-read.
    ui->sBShutter->setValue(ui->sBShutter->value() + 1);
    t.click(w.stopAction);

    // Without a re-read the stop sends 43 and 0; the automatic modes add 44.
    const QStringList expected = reread ? QStringList({"43", "0", "44"}) : QStringList({"43", "0"});
    QCOMPARE(parIds(t.commands(), mark), expected);
    // Only 43 had arrived when the worker finished, so 0 is sent after the run has ended.
    QCOMPARE(commandsAtRunEnd.load(), mark + 1);
    QVERIFY(waitCursorAtRunEnd);
    // Nothing of the stopped run is drawn after it.
    const int drawn = t.drawn();
    // 200 ms with no new drawing shows that no frame of the stopped run is drawn late.
    QTest::qWait(200);
    QCOMPARE(t.drawn(), drawn);
    QCOMPARE(ui->cBSensorMode->currentIndex(), int(MillimetreProfile));
    // The stop must not change the data mode held in the parameters, which stays at 4.
    QCOMPARE(w.sensorParameters.DataMode, 4);
    if (reread)
        QCOMPARE(ui->sBShutter->value(), t.sensor()->sensorParameters().ShutterTime);
    else
        QCOMPARE(ui->sBShutter->value(), w.sensorParameters.ShutterTime + 1);
    QVERIFY(!QGuiApplication::overrideCursor());
}

void TavilonLiveTest::recordKnownFrames_data()
{
    // Columns: the mode, the file name prefix, one encoded frame and the lines that frame must
    // produce as profile 0.
    QTest::addColumn<int>("modeIndex");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QStringList>("lines");   // the frame's lines as profile 0

    // The pixel row expects z values 160, -1 and 40 as 10.000, 0.000 and 2.500, with x as 100, 102
    // and 104.
    const int16_t zInt[] = {160, -1, 40};
    QTest::newRow("pixel") << int(PixelProfile) << "profile_pixel_"
                           << toBytes(FrameEncoder::pixelProfile(2, 1, true, 100, 2, 3, zInt, nullptr, nullptr))
                           << QStringList({"100.000; 0; 10.000;", "102.000; 0; 0.000;", "104.000; 0; 2.500;"});
    // The region is x -20..20, z 0..100 (the sensor's reply below).
    const float x[] = {-20, 20, 20.5f, 0.25f};
    // The point at x 20.5 lies outside the x range and is written with x 0.000; the point with z
    // 150 lies above the z range and is written with z 0.000; the two points inside are written
    // unchanged.
    const float z[] = {5, 50, 7, 150};
    QTest::newRow("millimetre") << int(MillimetreProfile) << "profile_mm_"
                                << toBytes(FrameEncoder::millimetreProfile(1, 4, x, z))
                                << QStringList({"-20.000; 0; 5.000;", "20.000; 0; 50.000;", "0.000; 0; 7.000;",
                                                "0.250; 0; 0.000;"});
}

// A scripted sensor sends the same known frame again and again; the limit is
// two profiles. Every line is in the file as soon as it is written.
void TavilonLiveTest::recordKnownFrames()
{
    // A recording against a peer whose replies and frames are fixed, with a limit of two profiles,
    // comparing the file byte for byte both while the recording is still open and after the stop.
    QFETCH(int, modeIndex);
    QFETCH(QString, prefix);
    QFETCH(QByteArray, frame);
    QFETCH(QStringList, lines);

    // The region set here bounds the millimetre row's points, and the peer sends this set as its
    // reply to 44.
    SensorParameterSet sensor;
    sensor.setDefaults();
    sensor.ROI_X_MM = -20;
    sensor.ROI_DX_MM = 40;
    sensor.ROI_Z_MM = 0;
    sensor.ROI_DZ_MM = 100;
    ScriptedPeer peer;
    peer.replyToNextCommand();                       // 0
    peer.replyToNextCommand(parameterText(sensor));  // 44
    peer.replyToNextCommand();                       // 41
    peer.replyToNextCommand();                       // 43
    // Eight copies of the same frame, 120 ms apart, which is more than the two profiles the
    // recording keeps.
    for (int i = 0; i < 8; ++i) {
        peer.send(framedMessage(frame, 1000));
        peer.pause(120);
    }
    peer.replyToNextCommand();                       // 0 at stop

    // The window finds the scripted peer through a registry entry that names the peer's port.
    WindowFixture t(registryFor(peer.port()));
    TavilonTestAccess& w = t.w();
    t.click(w.connectAction);
    QCOMPARE(t.status(), QStringLiteral("Connected"));
    t.chooseMode(modeIndex);
    // Caps the recording at two profiles; the window is expected to report 2 as its maximum.
    t.ui()->sBMaxNoProfileSave->setValue(2);

    // The click is bracketed by two clock readings, so the file's time stamp must match one of the
    // two seconds.
    const QDateTime before = QDateTime::currentDateTime();
    t.click(w.recordAction);
    const QDateTime after = QDateTime::currentDateTime();
    QCOMPARE(t.status(), QStringLiteral("Recording..."));
    QCOMPARE(w.isRecording(), 1);
    QCOMPARE(t.window().maxProfilesToSave(), 2);
    const QStringList files = recordings(t.folder());
    QCOMPARE(files.size(), 1);
    QVERIFY(files[0] == prefix + before.toString("yyyyMMdd-hhmmss") + ".txt"
            || files[0] == prefix + after.toString("yyyyMMdd-hhmmss") + ".txt");

    // Frames are still drawn up to the third one, past the saving limit.
    QVERIFY(t.waitDrawn(3));
    // Written on the recorder's thread.
    QTRY_COMPARE_WITH_TIMEOUT(t.window().savedProfileCount(), 2, kPatienceMs);
    // The expected file holds the frame's lines as profile 0 and then again as profile 1, for
    // example "100.000; 0; 10.000;" followed later by "100.000; 1; 10.000;".
    QStringList expected = lines;
    for (const QString& line : lines)
        expected << QString(line).replace("; 0; ", "; 1; ");
    const QString path = t.path(files[0]);
    // Read while the recording is still open.
    QCOMPARE(QString::fromLatin1(fileBytes(path)), expected.join('\n') + '\n');

    t.click(w.stopAction);
    // Stopping closes the recording and leaves its content exactly as it was.
    QVERIFY(!w.recordingFile.isRecording());
    QCOMPARE(QString::fromLatin1(fileBytes(path)), expected.join('\n') + '\n');
    QVERIFY(t.boxes().isEmpty());
}

// The second recording extends the first one's file and counts from 0 again.
void TavilonLiveTest::twoRecordingsInOneSecond()
{
    // Both runs save one profile each; when both start within the same second they must share one
    // file.
    WindowFixture t(simulatedSensor(100));
    TavilonTestAccess& w = t.w();
    CONNECT(t);
    t.chooseMode(PixelProfile);
    t.ui()->sBMaxNoProfileSave->setValue(1);
    // Collects the profile number of every line that parses, across every recording file in the
    // folder.
    const auto lines = [&] {
        QVector<int> numbers;
        for (const QString& file : recordings(t.folder())) {
            for (const QByteArray& line : fileBytes(t.path(file)).split('\n')) {
                PointLine point;
                if (parsePointLine(line.constData(), line.size(), &point))
                    numbers << point.profile;
            }
        }
        return numbers;
    };

    // Start early in a second, so that both starts fall into it.
    while (QTime::currentTime().msec() > 50)
        QTest::qWait(5);
    const QString stamp = QDateTime::currentDateTime().toString("yyyyMMdd-hhmmss");
    int firstRun = 0;
    for (int run = 0; run < 2; ++run) {
        t.click(w.recordAction);
        QTRY_COMPARE_WITH_TIMEOUT(t.window().savedProfileCount(), 1, kPatienceMs);
        t.click(w.stopAction);
        // Counts the lines of the first run alone, which is one profile's points.
        if (run == 0)
            firstRun = lines().size();
    }
    const QStringList files = recordings(t.folder());
    // Different seconds give two files, and the test then has nothing to check.
    if (files.size() != 1 || !files[0].contains(stamp))
        QSKIP("the two starts fell into different seconds on this machine");

    QVERIFY(firstRun > 100);
    // Twice the first run's lines, all numbered 0: the second run appended its profile to the same
    // file and counted from 0 again.
    QCOMPARE(lines(), QVector<int>(2 * firstRun, 0));
}

// Mend: a recording file that cannot be opened is reported, and nothing
// starts; the sensor, which streams since its parameters were written, is
// reset.
void TavilonLiveTest::recordingFileCannotBeOpened()
{
    WindowFixture t(simulatedSensor());
    TavilonTestAccess& w = t.w();
    CONNECT(t);
    t.chooseMode(MillimetreProfile);
    // Folders where the files of the next seconds would go.
    const QDateTime now = QDateTime::currentDateTime();
    // Folders carrying the file names of the next 30 seconds in data mode 4, which is the
    // millimetre mode of the rows above, so any recording file opened in that window of time
    // collides with a folder. section('/', -1) keeps just the name.
    for (int s = 0; s < 30; ++s)
        QVERIFY(QDir(t.folder()).mkdir(recordingFileName(t.folder(), 4, now.addSecs(s)).section('/', -1)));
    const size_t mark = t.mark();

    t.click(w.recordAction);
    // One critical box that names the folder and the profile_mm_ prefix of the file that could not
    // be opened.
    QCOMPARE(t.boxes().size(), 1);
    QCOMPARE(t.boxes()[0].kind, OperatorMessage::Critical);
    QCOMPARE(t.boxes()[0].title, QStringLiteral("Orvane"));
    QVERIFY2(t.boxes()[0].text.contains(t.folder() + "/profile_mm_"), qPrintable(t.boxes()[0].text));
    QVERIFY(!t.boxUnderWaitCursor()[0]);
    QVERIFY(!w.session->isRunning());
    QCOMPARE(w.isRecording(), 0);
    QCOMPARE(w.isAcquiring(), 0);
    QCOMPARE(t.status(), QStringLiteral("Connected"));
    QCOMPARE(t.controls(), QStringLiteral("01110"));
    QVERIFY(!w.saveImageAction->isEnabled());
    QVERIFY(t.ui()->sBGainVal->isEnabled());
    // The parameters went out as 43, and 0 followed once the file could not be opened.
    QCOMPARE(parIds(t.commands(), mark), QStringList({"43", "0"}));
    QVERIFY(!t.sensor()->isStreaming());
}

void TavilonLiveTest::writeFailsDuringRecording_data()
{
    // One row fills the file up to a size limit; the other deletes the file under the recorder.
    QTest::addColumn<bool>("diskFull");
    QTest::newRow("disk full") << true;
    QTest::newRow("file removed") << false;
}

// Mend: the first failed write is reported once, naming the file and the
// reason; the lines written before stay, the display goes on.
void TavilonLiveTest::writeFailsDuringRecording()
{
    QFETCH(bool, diskFull);
#ifndef ORVANE_HAVE_FILE_SIZE_LIMIT
    if (diskFull)
        QSKIP("no file size limit on this platform");
#endif
    WindowFixture t(simulatedSensor());
    TavilonTestAccess& w = t.w();
    CONNECT(t);
    t.chooseMode(PixelProfile);

    t.click(w.recordAction);
    QVERIFY(t.waitDrawn(1));
    const QString path = t.path(recordings(t.folder()).value(0));
    int drawnAtFailure = 0;
    {
#ifdef ORVANE_HAVE_FILE_SIZE_LIMIT
        // The limit allows 10000 bytes beyond the file's current size and lives only until this
        // block closes.
        std::unique_ptr<FileSizeLimit> limit;
        if (diskFull) {
            limit = std::make_unique<FileSizeLimit>(QFileInfo(path).size() + 10000);
            QVERIFY(limit->isActive());
        }
#endif
        if (!diskFull)
            QVERIFY(QFile::remove(path));
        // Waits for the recorder's thread to hit the failure and for its box to arrive; the frames
        // drawn by then are counted.
        QTRY_COMPARE_WITH_TIMEOUT(t.boxes().size(), 1, kPatienceMs);
        drawnAtFailure = t.drawn();
    }
    QCOMPARE(t.boxes()[0].kind, OperatorMessage::Critical);
    QCOMPARE(t.boxes()[0].title, QStringLiteral("Orvane"));
    QVERIFY2(t.boxes()[0].text.contains(path), qPrintable(t.boxes()[0].text));
    // Disk full must mention "large", a removed file "removed", in either case.
    QVERIFY2(t.boxes()[0].text.contains(diskFull ? "large" : "removed", Qt::CaseInsensitive),
             qPrintable(t.boxes()[0].text));
    const int saved = t.window().savedProfileCount();

    QVERIFY(t.waitDrawn(3));
    // Drawing goes on after the failure, while no second box appears and the saved count stays
    // where it stopped.
    QVERIFY(t.drawn() > drawnAtFailure);
    QCOMPARE(t.boxes().size(), 1);
    QCOMPARE(t.window().savedProfileCount(), saved);
    QCOMPARE(t.status(), QStringLiteral("Recording..."));
    if (diskFull) {
        // Whole lines only, the profiles before the failure complete.
        const QByteArray bytes = fileBytes(path);
        // The file ends with a newline and every line parses and ends in ';'; profile numbers rise
        // by 0 or 1 from line to line, and the last one covers every profile counted as saved.
        QVERIFY(bytes.endsWith('\n'));
        int lastNumber = -1;
        for (const QByteArray& line : bytes.split('\n')) {
            if (line.isEmpty())
                continue;
            PointLine point;
            QVERIFY2(parsePointLine(line.constData(), line.size(), &point) && line.endsWith(';'), line.constData());
            QVERIFY(point.profile == lastNumber || point.profile == lastNumber + 1);
            lastNumber = point.profile;
        }
        QVERIFY(lastNumber >= saved - 1);
    }
    t.click(w.stopAction);
    // The stop adds no further box.
    QCOMPARE(t.boxes().size(), 1);
}

// Disconnect runs the stop in full first: the file is closed and 0 sent,
// then the link is closed.
void TavilonLiveTest::disconnectDuringRecording()
{
    WindowFixture t(simulatedSensor());
    TavilonTestAccess& w = t.w();
    CONNECT(t);
    t.chooseMode(MillimetreProfile);
    t.click(w.recordAction);
    QVERIFY(t.waitDrawn(2));
    const size_t mark = t.mark();
    const QString path = t.path(recordings(t.folder()).value(0));

    QStringList statusSeen;
    // Records each status text change, to show that the stop ran before the link was closed.
    connect(w.statusLineEdit, &QLineEdit::textChanged, &t, [&](const QString& text) { statusSeen << text; });
    // The action is off while acquiring; the slot still has to cope.
    QVERIFY(!w.disconnectAction->isEnabled());
    // The slot is called directly, because the disabled action cannot be triggered.
    t.window().disconnectSensor();
    // The status passes through Connected and only then reaches Disconnected.
    QCOMPARE(statusSeen, QStringList({"Connected", "Disconnected"}));
    QCOMPARE(t.statusStyle(), QStringLiteral("background-color: red"));
    QCOMPARE(parIds(t.commands(), mark), QStringList({"0"}));
    QVERIFY(!w.session->isRunning());
    QVERIFY(!w.recordingFile.isRecording());
    QVERIFY(!w.session->linkOpen());
    QCOMPARE(t.controls(), QStringLiteral("10000"));
    QCOMPARE(w.isConnected(), 0);
    // Disconnecting clears the sensor's parameters, which leaves LibVersion at 0.
    QCOMPARE(w.sensorParameters.LibVersion, 0);
    const QByteArray bytes = fileBytes(path);
    // The recording was closed after a complete line.
    QVERIFY(bytes.size() > 0 && bytes.endsWith(";\n"));
}

void TavilonLiveTest::flash_data()
{
    // The question is answered yes in one row and no in the other.
    QTest::addColumn<bool>("yes");
    QTest::newRow("confirmed") << true;
    QTest::newRow("declined") << false;
}

// The flash keeps what the panels show: asked first, the panels written, then
// the flash commands. What was stored is what a power cycle brings back.
void TavilonLiveTest::flash()
{
    QFETCH(bool, yes);
    WindowFixture t(simulatedSensor());
    TavilonTestAccess& w = t.w();
    CONNECT(t);
    // Panel values that differ from the sensor's, so the reconnect shows whether they were stored.
    const int gain = t.ui()->sBGainVal->value();
    t.ui()->sBGainVal->setValue(gain + 36);
    t.ui()->dsBNominalValue->setValue(97.5);
    const size_t mark = t.mark();

    // The answer queued for the yes/no question the write action asks.
    t.yesNo() << yes;
    t.click(w.writeAction);
    QCOMPARE(t.boxes().value(0).kind, OperatorMessage::Question);
    QCOMPARE(t.boxes()[0].title, QStringLiteral("Orvane"));
    if (!yes) {
        QCOMPARE(t.boxes().size(), 1);
        // Declined: only the question box, and nothing is sent.
        QCOMPARE(parIds(t.commands(), mark), QStringList());
    } else {
        // Confirmed: the panels go out as 43 and 40, followed by 33 and 45.
        QCOMPARE(parIds(t.commands(), mark), QStringList({"43", "40", "33", "45"}));
        QCOMPARE(t.boxes().size(), 2);
        QCOMPARE(t.boxes()[1].kind, OperatorMessage::Information);
        QCOMPARE(t.boxes()[1].text, QStringLiteral("The sensor setting is successfully written into sensor."));
        QVERIFY(!t.boxUnderWaitCursor()[1]);
    }

    t.click(w.disconnectAction);
    // A power cycle; the sensor comes back on another port.
    t.sensor()->stop();
    QVERIFY(t.sensor()->start());
    QVERIFY(putFile(t.path("3DSensor.ini"), registryFor(t.sensor()->port())));
    t.boxes().clear();
    CONNECT(t);
    // The gain and the target angle survive only when the flash was confirmed.
    QCOMPARE(t.ui()->sBGainVal->value(), yes ? gain + 36 : gain);
    QCOMPARE(t.sensor()->productParameters().TargetAngle[0] == 97.5f, yes);
}

void TavilonLiveTest::flashFailures_data()
{
    // Columns: the one command the peer leaves unanswered, the commands the peer must see after
    // connecting, and the expected informative text with %1 for the status meaning.
    QTest::addColumn<int>("failing");   // the command left unanswered
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QString>("why");
    QTest::newRow("writing the panels") << 43 << QStringList({"43"})
                                        << "Error -1124 in writing sensor parameter: %1\nNothing was stored in the "
                                           "flash memory.";
    QTest::newRow("the flash command") << 33 << QStringList({"43", "40", "33", "45"})
                                       << "Error -1124 in the flash command: %1";
}

void TavilonLiveTest::flashFailures()
{
    QFETCH(int, failing);
    QFETCH(QStringList, sent);
    QFETCH(QString, why);
    SensorParameterSet sensor;
    sensor.setDefaults();
    ScriptedPeer peer;
    peer.replyToNextCommand();                       // 0
    peer.replyToNextCommand(parameterText(sensor));  // 44
    peer.replyToNextCommand();                       // 41
    // Scripts one reply per expected command and swallows the failing one. When 43 fails nothing
    // else is sent; when 33 fails, 45 is still sent.
    for (const QString& parId : sent) {
        if (parId.toInt() == failing)
            peer.swallowNextCommand();
        else
            peer.replyToNextCommand();
    }
    WindowFixture t(registryFor(peer.port()));
    CONNECT(t);

    t.yesNo() << true;
    t.click(t.w().writeAction);
    // Waits until the peer has worked through its whole script before comparing what it received.
    QVERIFY(peer.waitScriptDone());
    QStringList seen;
    // The first three messages are the connect's 0, 44 and 41.
    for (const ScriptedPeer::Message& m : peer.messages().mid(3))
        seen << QString::number(m.parId());
    QCOMPARE(seen, sent);
    QCOMPARE(t.boxes().size(), 2);
    QCOMPARE(t.boxes()[1].kind, OperatorMessage::Critical);
    QCOMPARE(t.boxes()[1].text, QStringLiteral("Error in writing sensor settings into sensor!"));
    // The informative text, with the meaning of ReplyBothDiffer substituted for %1.
    QCOMPARE(t.boxes()[1].informativeText, why.arg(statusCodeMeaning(LinkStatus::ReplyBothDiffer)));
    QCOMPARE(t.status(), QStringLiteral("Connected"));
}

// Each unit keeps its own ranges over stop and start; closing the window in
// the middle of a capture ends the run and writes the kept ranges, which the
// next window starts with.
void TavilonLiveTest::keptRangesAcrossCapturesAndRestart()
{
    // Ranges are kept for each unit: a zoom in millimetres survives a pixel capture, a stop and a
    // restart of the window.
    WindowFixture t(simulatedSensor());
    QCustomPlot* plot = t.ui()->customPlot;
    CONNECT(t);
    t.ui()->tWDisplay->setCurrentIndex(1);

    // First millimetre capture: nothing kept, the first profile is fitted.
    t.chooseMode(MillimetreProfile);
    t.click(t.w().captureAction);
    QVERIFY(t.waitDrawn(1));
    // The range the first profile was fitted to; the zoom must make it smaller.
    const QCPRange fitted = plot->xAxis->range();
    t.w().zoomInAction->trigger();
    const QCPRange zoomedX = plot->xAxis->range();
    const QCPRange zoomedZ = plot->yAxis->range();
    QVERIFY(zoomedX.size() < fitted.size());
    QVERIFY(t.waitDrawn(2));
    QCOMPARE(plot->xAxis->range(), zoomedX);   // later frames keep the user's zoom
    t.click(t.w().stopAction);
    // The stop stores the zoomed ranges and sets the fit flag again for the next first profile.
    QCOMPARE(t.window().lastProfileRanges()[MillimetreLowerX], zoomedX.lower);
    QCOMPARE(t.window().lastProfileRanges()[MillimetreUpperZ], zoomedZ.upper);
    QVERIFY(t.window().fitFirstProfile());

    // A pixel capture gets its own fit and keeps its own ranges.
    t.chooseMode(PixelProfile);
    t.click(t.w().captureAction);
    QVERIFY(t.waitDrawn(1));
    QCOMPARE(plot->xAxis->label(), QStringLiteral("x position in pixel"));
    const QCPRange pixelX = plot->xAxis->range();
    QVERIFY(pixelX.upper > 100);
    t.click(t.w().stopAction);
    // The pixel capture stores its own upper x and leaves the millimetre lower x at the zoomed
    // value.
    QCOMPARE(t.window().lastProfileRanges()[PixelUpperX], pixelX.upper);
    QCOMPARE(t.window().lastProfileRanges()[MillimetreLowerX], zoomedX.lower);

    // Millimetres again: the kept range, no fit.
    t.chooseMode(MillimetreProfile);
    t.click(t.w().captureAction);
    // The kept range is applied as the capture starts, before any frame arrives, and later frames
    // do not replace it.
    QCOMPARE(plot->xAxis->range(), zoomedX);
    QVERIFY(t.waitDrawn(2));
    QCOMPARE(plot->xAxis->range(), zoomedX);
    QCOMPARE(plot->yAxis->range(), zoomedZ);

    // Closed while capturing.
    const ProfileRanges kept = t.window().lastProfileRanges();
    bool runEnded = false;
    // Set before closing, to prove that closing ended the worker's run.
    connect(t.w().session, &SensorSession::workerFinished, &t, [&] { runEnded = true; }, Qt::DirectConnection);
    t.w().quitAction->trigger();
    t.close();
    QVERIFY(runEnded);

    t.open();
    for (int i = 0; i < ProfileRangeCount; ++i)
        QCOMPARE(float(t.window().lastProfileRanges()[size_t(i)]), float(kept[size_t(i)]));
    t.w().setProfileUnit(ProfilePlot::MillimetreUnit);
    const QCPRange restored = t.ui()->customPlot->xAxis->range();
    // Switching to millimetres restores the kept x range to within a thousandth of its size.
    QVERIFY(qAbs(restored.lower - zoomedX.lower) < 1e-3 * zoomedX.size());
}

void TavilonLiveTest::onlineAndOffline()
{
    WindowFixture t(registryFor(1));
    TavilonTestAccess& w = t.w();
    Ui::Tavilon* ui = t.ui();
    QCustomPlot* plot = ui->customPlot;
    // These four actions are enabled only while offline.
    const QList<QAction*> offlineActions = {w.openDataAction, w.nextDataAction, w.previousDataAction,
                                            w.display3DAction};
    // A plot set up in millimetres keeps its ranges on the switch.
    t.w().setProfileUnit(ProfilePlot::MillimetreUnit);
    // A millimetre x range of -7 to 9 that the switch to offline must keep.
    plot->xAxis->setRange(-7, 9);
    QFile recording(t.path("profile_mm_20240102-030405.txt"));
    QVERIFY(recording.open(QIODevice::WriteOnly));
    // Two points of profile 0, enough for the offline file to open.
    recording.write("-1.000; 0; 2.000;\n1.000; 0; 3.000;\n");
    recording.close();

    QTest::mouseClick(ui->rBOffline, Qt::LeftButton);
    QCOMPARE(t.status(), QStringLiteral("Offline"));
    QCOMPARE(t.statusStyle(), QStringLiteral("background-color: blue"));
    for (QAction* a : offlineActions)
        QVERIFY(a->isEnabled());
    QCOMPARE(t.controls(), QStringLiteral("00000"));
    QVERIFY(ui->tabWidget->isTabEnabled(3));
    // The range in use at the switch is stored as the kept millimetre range.
    QCOMPARE(t.window().lastProfileRanges()[MillimetreLowerX], -7.0);

    // A file opened offline must be closed by the switch back to online.
    QVERIFY(w.offlineFile.open(recording.fileName()));
    plot->xAxis->setRange(-3, 4);
    QTest::mouseClick(ui->rBOnline, Qt::LeftButton);
    QCOMPARE(t.status(), QStringLiteral("Disconnected"));
    QCOMPARE(t.statusStyle(), QStringLiteral("background-color: red"));
    for (QAction* a : offlineActions)
        QVERIFY(!a->isEnabled());
    QCOMPARE(t.controls(), QStringLiteral("10000"));
    QVERIFY(!ui->tabWidget->isTabEnabled(3));
    QVERIFY(!w.offlineFile.isOpen());
    // The range set while offline, -3 to 4, is kept on the way back online.
    QCOMPARE(t.window().lastProfileRanges()[MillimetreUpperX], 4.0);
}

void TavilonLiveTest::framesAreDrawnWithTheirRate_data()
{
    // One row for each of the three load slots: image, profile and product.
    QTest::addColumn<QString>("slot");
    QTest::newRow("loadImage") << "image";
    QTest::newRow("loadProfile") << "profile";
    QTest::newRow("loadProduct") << "product";
}

// A frame of a run that has been stopped never reaches the slots: the session
// drops it (tst_sensorsession). One that reaches a slot is drawn, in the data
// mode it says it is, and its rate shown.
void TavilonLiveTest::framesAreDrawnWithTheirRate()
{
    QFETCH(QString, slot);
    WindowFixture t(registryFor(1));
    TavilonTestAccess& w = t.w();
    // A millimetre region from -100 to 100 for the profile and product points to be drawn in.
    w.sensorParameters.ROI_X_MM = -100;
    w.sensorParameters.ROI_DX_MM = 200;
    // Six bytes make the 3 by 2 image handed to loadImage.
    const unsigned char pixels[6] = {1, 2, 3, 4, 5, 6};
    const QVector<float> x{1, 2};
    const QVector<float> z{3, 4};
    // For images, an image is held; for the other slots, the graph has points.
    const auto drawn = [&] {
        return slot == "image" ? !t.window().currentImage().isNull() : t.ui()->customPlot->graph(0)->dataCount() > 0;
    };
    QVERIFY(!drawn());
    QCOMPARE(t.fpsText(), QString());

    if (slot == "image")
        t.window().loadImage(imageFrame(pixels, 3, 2), 12.46f);
    else if (slot == "profile")
        t.window().loadProfile(floatProfileFrame(x, z), 12.46f);
    else
        t.window().loadProduct(productFrame(x, z, "Phi=1"), 12.46f);
    QVERIFY(drawn());
    // A rate of 12.46 is shown with one decimal as 12.5 FPS.
    QCOMPARE(t.fpsText(), QStringLiteral("12.5 FPS"));
}

// Builds the application object and runs every test slot of TavilonLiveTest with its data rows.
QTEST_MAIN(TavilonLiveTest)
#include "tst_tavilonlive.moc"
