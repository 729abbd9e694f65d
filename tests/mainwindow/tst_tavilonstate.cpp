// The window's one state, after each thing the operator does, against a
// simulated or scripted sensor on loopback: the actions, the status field,
// the panels, the settings tab of the 3D view and whether a connection is
// open. And what a connect that fails says about the sensor and the cause.
// Actions go through their keys where they have one, as an operator's would.
#include "scriptedpeer.h"
#include "simulatedsensor.h"
#include "statuscodes.h"
#include "tavilon.h"
#include "ui_tavilon.h"
#include "windowfixture.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QtTest>

#include <memory>

using namespace WindowTest;

namespace {

// The sensor behind the registry's one entry.
enum class Sensor { Simulated, Refusing, Silent, ClosingAtOnce, FailingRead };

struct Rig {
    std::unique_ptr<ScriptedPeer> peer;
    std::unique_ptr<WindowFixture> t;
};

Rig rigFor(Sensor sensor)
{
    Rig rig;
    if (sensor == Sensor::Simulated) {
        rig.t = std::make_unique<WindowFixture>(simulatedSensor());
        return rig;
    }
    if (sensor == Sensor::Refusing) {
        rig.t = std::make_unique<WindowFixture>(registryFor(closedLoopbackPort()));
        return rig;
    }
    rig.peer = std::make_unique<ScriptedPeer>();
    switch (sensor) {
    case Sensor::Silent:
        rig.peer->swallowNextCommand();   // the reset
        break;
    case Sensor::ClosingAtOnce:
        rig.peer->closeConnection();
        break;
    case Sensor::FailingRead:
        rig.peer->replyToNextCommand();   // the reset
        rig.peer->swallowNextCommand();   // the sensor parameters
        break;
    default:
        break;
    }
    rig.t = std::make_unique<WindowFixture>(registryFor(rig.peer->port()));
    return rig;
}

} // namespace

class TavilonStateTest : public QObject {
    Q_OBJECT
private slots:
    void stateAfterEachAction_data();
    void stateAfterEachAction();
    void connectFailuresSayWhy_data();
    void connectFailuresSayWhy();
    void captureShowsWhatItCaptures_data();
    void captureShowsWhatItCaptures();
    void rateAndFocusDuringARun();
};

void TavilonStateTest::stateAfterEachAction_data()
{
    QTest::addColumn<int>("sensor");
    QTest::addColumn<QString>("steps");       // what the operator does, in order
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("controls");    // connect, disconnect, capture, record, stop
    QTest::addColumn<QString>("offline");     // open, next, previous, 3D display, 3D settings tab
    QTest::addColumn<QString>("panel");       // gain, flash, add sensor, offline button, sensor choice
    QTest::addColumn<bool>("open");           // a connection is open

    const auto row = [](const char* name, Sensor sensor, const char* steps, const char* status,
                        const char* controls, const char* offline, const char* panel, bool open) {
        QTest::newRow(name) << int(sensor) << steps << status << controls << offline << panel << open;
    };
    row("start", Sensor::Simulated, "", "Disconnected", "10000", "00000", "10111", false);
    // The simulated sensor reports "Sensor Image", where Record has nothing to record.
    row("connect", Sensor::Simulated, "connect", "Connected", "01100", "00000", "11000", true);
    row("connect, profile mode", Sensor::Simulated, "connect mm", "Connected", "01110", "00000", "11000", true);
    row("connect refused", Sensor::Refusing, "connect", "Disconnected", "10000", "00000", "10111", false);
    row("connect to a silent sensor", Sensor::Silent, "connect", "Disconnected", "10000", "00000", "10111", false);
    row("connect, sensor closes", Sensor::ClosingAtOnce, "connect", "Disconnected", "10000", "00000", "10111",
        false);
    row("connect, parameter read fails", Sensor::FailingRead, "connect", "Disconnected", "10000", "00000", "10111",
        false);
    row("capture", Sensor::Simulated, "connect capture", "Capturing...", "00001", "00000", "00000", true);
    row("record", Sensor::Simulated, "connect mm record", "Recording...", "00001", "00000", "00000", true);
    row("stop", Sensor::Simulated, "connect capture stop", "Connected", "01100", "00000", "11000", true);
    row("disconnect", Sensor::Simulated, "connect disconnect", "Disconnected", "10000", "00000", "10111", false);
    row("offline", Sensor::Simulated, "offline", "Offline", "00000", "11111", "10110", false);
    row("online again", Sensor::Simulated, "offline online", "Disconnected", "10000", "00000", "10111", false);
    // Offline work never shows over an open connection: the buttons refuse.
    row("offline while connected", Sensor::Simulated, "connect offline", "Connected", "01100", "00000", "11000",
        true);
}

void TavilonStateTest::stateAfterEachAction()
{
    QFETCH(int, sensor);
    QFETCH(QString, steps);
    QFETCH(QString, status);
    QFETCH(QString, controls);
    QFETCH(QString, offline);
    QFETCH(QString, panel);
    QFETCH(bool, open);

    Rig rig = rigFor(Sensor(sensor));
    WindowFixture& t = *rig.t;
    TavilonTestAccess& w = t.w();
    Ui::Tavilon* ui = t.ui();
    for (const QString& step : steps.split(' ', Qt::SkipEmptyParts)) {
        if (step == "connect") {
            t.click(w.connectAction);
        } else if (step == "mm") {
            t.chooseMode(MillimetreProfile);
        } else if (step == "capture") {
            t.click(w.captureAction);
            QVERIFY(t.waitDrawn(1));
        } else if (step == "record") {
            t.click(w.recordAction);
            QVERIFY(t.waitDrawn(1));
        } else if (step == "stop") {
            t.click(w.stopAction);
        } else if (step == "disconnect") {
            t.click(w.disconnectAction);
        } else if (step == "offline") {
            t.clickTab(ui->tabWidget, 0);
            // Disabled while connected: a click on it changes nothing.
            QTest::mouseClick(ui->rBOffline, Qt::LeftButton, {}, QPoint(8, ui->rBOffline->height() / 2));
        } else if (step == "online") {
            t.goOnline();
        }
    }

    const auto on = [](bool enabled) { return enabled ? '1' : '0'; };
    QCOMPARE(t.status(), status);
    QCOMPARE(t.controls(), controls);
    QString offlineSeen;
    for (QAction* a : {w.openDataAction, w.nextDataAction, w.previousDataAction, w.display3DAction})
        offlineSeen += on(a->isEnabled());
    offlineSeen += on(ui->tabWidget->isTabEnabled(3));
    QCOMPARE(offlineSeen, offline);
    // The viewer's jump and play go with the offline actions.
    for (QWidget* box : {static_cast<QWidget*>(w.profileSpinBox), static_cast<QWidget*>(w.playRateSpinBox)})
        QCOMPARE(box->isEnabled(), w.openDataAction->isEnabled());
    QCOMPARE(w.playAction->isEnabled(), w.openDataAction->isEnabled());
    const QString panelSeen = QString(on(ui->sBGainVal->isEnabled())) + on(w.writeAction->isEnabled())
                              + on(ui->pBAddSensor->isEnabled()) + on(ui->rBOffline->isEnabled())
                              + on(w.sensorComboBox->isEnabled());
    QCOMPARE(panelSeen, panel);
    QCOMPARE(w.session->linkOpen(), open);
    QCOMPARE(w.isConnected(), open ? 1 : 0);
    if (rig.peer)
        QVERIFY(rig.peer->waitScriptDone());
}

void TavilonStateTest::connectFailuresSayWhy_data()
{
    QTest::addColumn<QByteArray>("registry");   // empty: the sensor's port
    QTest::addColumn<int>("sensor");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("why");           // %1: the port

    const QString notSuccessful = "The connection is not successful!\nPlease start Sensor-SW and check IP";
    const QString simulator = "Sensor \"Simulator\" at 127.0.0.1, port %1: ";
    QTest::newRow("nothing listens") << QByteArray() << int(Sensor::Refusing) << notSuccessful
                                     << simulator + "the connection was refused: nothing listens on that port.";
    QTest::newRow("silent sensor")
        << QByteArray() << int(Sensor::Silent) << notSuccessful
        << simulator + "the sensor accepted the connection but did not answer the first command.";
    QTest::newRow("sensor closes") << QByteArray() << int(Sensor::ClosingAtOnce) << notSuccessful
                                   << simulator + "the sensor closed the connection.";
    QTest::newRow("parameter read fails")
        << QByteArray() << int(Sensor::FailingRead) << "Error in reading sensor parameter"
        << "Sensor \"Simulator\" at 127.0.0.1, port %1.\n" + statusCodeMeaning(LinkStatus::ReplyBothDiffer);
    QTest::newRow("port not a number")
        << QByteArray("[Sensors]\nNumberOfSensors=1\nSensorName1=Line\nSensorIP1=127.0.0.1\nSensorPort1=abc\n")
        << int(Sensor::Simulated) << notSuccessful
        << "Sensor \"Line\" at 127.0.0.1, port abc: the port is not a number from 1 to 65535.";
    QTest::newRow("host name")
        << QByteArray("[Sensors]\nNumberOfSensors=1\nSensorName1=Line\nSensorIP1=localhost\nSensorPort1=1096\n")
        << int(Sensor::Simulated) << notSuccessful
        << "Sensor \"Line\" at localhost, port 1096: the address is not four numbers separated by dots, such as "
           "192.168.100.1.";
    QTest::newRow("empty registry") << QByteArray("[Sensors]\nNumberOfSensors=0\n") << int(Sensor::Simulated)
                                    << notSuccessful << "No sensor is chosen: add one on the tab \"General Settings\".";
}

void TavilonStateTest::connectFailuresSayWhy()
{
    QFETCH(QByteArray, registry);
    QFETCH(int, sensor);
    QFETCH(QString, text);
    QFETCH(QString, why);

    std::unique_ptr<WindowFixture> own;
    Rig rig;
    if (registry.isEmpty())
        rig = rigFor(Sensor(sensor));
    else
        own = std::make_unique<WindowFixture>(registry);
    WindowFixture& t = own ? *own : *rig.t;
    const SensorParameterSet before = t.w().sensorParameters;
    const int shutter = t.ui()->sBShutter->value();
    const QString port = QString::fromLatin1(t.ini())
                             .section(QStringLiteral("SensorPort1="), 1)
                             .section(QLatin1Char('\n'), 0, 0);

    t.click(t.w().connectAction);
    QCOMPARE(t.boxes().size(), 1);
    QCOMPARE(t.boxes()[0].kind, OperatorMessage::Critical);
    QCOMPARE(t.boxes()[0].text, text);
    QCOMPARE(t.boxes()[0].informativeText, why.contains("%1") ? why.arg(port) : why);
    QVERIFY(!t.boxUnderWaitCursor()[0]);
    QVERIFY(!QGuiApplication::overrideCursor());
    // Nothing of a failed connect stays: not the connection, not a value read.
    QCOMPARE(t.status(), QStringLiteral("Disconnected"));
    QVERIFY(!t.w().session->linkOpen());
    QCOMPARE(t.w().sensorParameters.LibVersion, before.LibVersion);
    QCOMPARE(t.w().sensorParameters.ROI_X_PIXMax, before.ROI_X_PIXMax);
    QCOMPARE(t.ui()->sBShutter->value(), shutter);
}

void TavilonStateTest::captureShowsWhatItCaptures_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("tab");
    QTest::newRow("sensor image") << int(SensorImage) << 0;
    QTest::newRow("binary image") << int(BinaryImage) << 0;
    QTest::newRow("profile in mm") << int(MillimetreProfile) << 1;
    QTest::newRow("profile in pixels") << int(PixelProfile) << 1;
    QTest::newRow("product angle") << int(ProductAngle) << 1;
}

// Capture switches to the tab of its data; a profile whose points all lie
// outside the ranges kept from before is fitted, so the plot is never empty.
void TavilonStateTest::captureShowsWhatItCaptures()
{
    QFETCH(int, mode);
    QFETCH(int, tab);
    WindowFixture t(simulatedSensor());
    // Ranges kept far away from anything the simulator sends.
    t.close();
    QVERIFY(putFile(t.path("3DSensor.ini"),
                    registryFor(t.sensor()->port())
                        + "\n[Range]\nLastProfileMMLowerX=5000\nLastProfileMMUpperX=5001\nLastProfileMMLowerY=5000\n"
                          "LastProfileMMUpperY=5001\nLastProfilePixelLowerX=90000\nLastProfilePixelUpperX=90001\n"
                          "LastProfilePixelLowerY=90000\nLastProfilePixelUpperY=90001\n"));
    t.open();
    Ui::Tavilon* ui = t.ui();
    t.clickTab(ui->tWDisplay, tab == 0 ? 1 : 0);
    t.click(t.w().connectAction);
    t.chooseMode(mode);
    t.click(t.w().captureAction);
    QCOMPARE(ui->tWDisplay->currentIndex(), tab);
    QVERIFY(t.waitDrawn(2));
    if (tab == 1) {
        const QCPRange x = ui->customPlot->xAxis->range();
        QVERIFY2(x.upper < 5000, qPrintable(QString::number(x.upper)));
        QVERIFY(ui->customPlot->graph(0)->data()->size() > 0);
    }
    t.click(t.w().stopAction);
}

void TavilonStateTest::rateAndFocusDuringARun()
{
    WindowFixture t(simulatedSensor());
    Ui::Tavilon* ui = t.ui();
    t.click(t.w().connectAction);
    QVERIFY(t.fpsText().isEmpty());
    ui->sBShutter->setFocus();
    t.click(t.w().captureAction);
    // Until the first rate window closes there is no rate to show.
    QCOMPARE(t.fpsText(), QString::fromUtf8("measuring…"));
    // The panel is disabled; focus does not land in a read-out.
    QWidget* focus = QApplication::focusWidget();
    for (QLineEdit* readOut : {ui->lineEdit_AutoShError, ui->lEAutoTriggerError, ui->lineEdit, ui->lEIP, ui->lEPort})
        QVERIFY2(focus != readOut, qPrintable(readOut->objectName()));
    QTRY_VERIFY_WITH_TIMEOUT(t.fpsText().endsWith(" FPS"), kPatienceMs);
    // No run, no rate: a rate left after the stop would claim frames still come.
    t.click(t.w().stopAction);
    QVERIFY(t.fpsText().isEmpty());
    t.click(t.w().disconnectAction);
    QVERIFY(t.fpsText().isEmpty());
}

QTEST_MAIN(TavilonStateTest)
#include "tst_tavilonstate.moc"
