#include "tavilon.h"

#include "framelayout.h"
#include "recordingchoice.h"
#include "recordingformat.h"
#include "recordingstatus.h"
#include "sensorsession.h"
#include "settingspanel.h"
#include "statuscodes.h"
#include "tooltablemodel.h"
#include "toolset.h"
#include "ui_tavilon.h"
#include "waitcursor.h"
#include "windowlayout.h"

#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QGridLayout>
#include <QLabel>
#include <QStatusBar>

namespace {

// The plot unit a capture in this data mode sets up.
int profileUnitFor(int dataMode)
{
    return dataMode == DataMode::MillimetreProfile || dataMode == DataMode::ProductResult
               ? ProfilePlot::MillimetreUnit
               : ProfilePlot::PixelUnit;
}

} // namespace

int Tavilon::writeDataToSensor()
{
    takeSensorData();
    sensorParameters.DataMode = dataModeForSensorModeIndex(ui->cBSensorMode->currentIndex());
    if (sensorParameters.DataMode == DataMode::ProductResult)
        takeProductData();
    WaitCursor wait;
    return session->writeRunParameters();
}

void Tavilon::setMode(WindowMode mode)
{
    currentMode = mode;
    checkGUIEnabled();
}

WindowMode Tavilon::windowModeFor(SensorSession::State state)
{
    switch (state) {
    case SensorSession::State::Disconnected:
        return WindowMode::Disconnected;
    case SensorSession::State::Connected:
        return WindowMode::Connected;
    case SensorSession::State::Capturing:
        return WindowMode::Capturing;
    case SensorSession::State::Recording:
        return WindowMode::Recording;
    }
    return WindowMode::Disconnected;
}

void Tavilon::sessionStateChanged(SensorSession::State state)
{
    // The last rate belongs to a sensor that is gone.
    if (state == SensorSession::State::Disconnected)
        ui->statusBar->clearMessage();
    setMode(windowModeFor(state));
}

QString Tavilon::chosenSensorText(const SensorEntryAddress& entry) const
{
    const auto orNone = [this](const QString& text) { return text.isEmpty() ? tr("(none)") : text; };
    return tr("Sensor \"%1\" at %2, port %3")
        .arg(sensorComboBox->currentText(), orNone(entry.address), orNone(entry.port));
}

void Tavilon::refuseConnection(const SensorEntryAddress& entry, const ConnectFailure& failure)
{
    const QString why = sensorComboBox->currentIndex() < 0
                            ? tr("No sensor is chosen: add one on the tab \"General Settings\".")
                            : tr("%1: %2.").arg(chosenSensorText(entry), connectFailureMeaning(failure));
    showMessage({OperatorMessage::Critical, tr("Orvane"),
                 tr("The connection is not successful!\nPlease start Sensor-SW and check IP"), why});
}

// A connection whose first exchanges fail is of no use: the window does not
// stay on it. With the sensor's parameters unknown the panel still shows
// other values, and the next capture or flash would write those over the
// sensor's own.
void Tavilon::connectSensor()
{
    if (currentMode != WindowMode::Disconnected)
        return;
    const SensorEntryAddress entry = registry.entryAddress(sensorComboBox->currentIndex());
    // A failed read leaves the window with the values it had, as if it had
    // never connected.
    SensorConnectResult connected;
    {
        WaitCursor wait;
        connected = session->connectSensor(entry.address, entry.port.toInt());
    }
    if (connected.outcome == SensorConnectResult::NotConnected) {
        refuseConnection(entry, connected.failure);
        return;
    }
    if (connected.outcome == SensorConnectResult::ParametersNotRead) {
        showMessage({OperatorMessage::Critical, tr("Orvane"), tr("Error in reading sensor parameter"),
                     tr("%1.\n%2").arg(chosenSensorText(entry), statusCodeMeaning(connected.status))});
        return;
    }
    connectedSensorText = chosenSensorText(entry);
    showSensorData();
    // The panel's rules read the modes just shown.
    checkGUIEnabled();
}

void Tavilon::disconnectSensor()
{
    if (!isConnectedMode(currentMode))
        return;
    stopImg();
    // The stop may have found the connection gone and closed it already.
    session->disconnectSensor();
}

bool Tavilon::writeForAcquisition()
{
    const int status = writeDataToSensor();
    if (status == 0)
        return true;
    showMessage({OperatorMessage::Critical, tr("Orvane"), tr("Error %1 in writing sensor parameter").arg(status),
                 statusCodeMeaning(status)});
    return false;
}

void Tavilon::clearRunReadouts()
{
    productDisplay->clearVerdict();
    ui->statusBar->clearMessage();
}

// Once the session's run is on.
void Tavilon::showAcquisition()
{
    // A verdict of the last product run says nothing about this one.
    productDisplay->clearVerdict();
    setProfileUnit(profileUnitFor(sensorParameters.DataMode));
    startLiveMeasuring();
    // What the run delivers is what the operator looks at.
    ui->tWDisplay->setCurrentIndex(displayTabForDataMode(sensorParameters.DataMode));
    // No rate until its first window has closed.
    ui->statusBar->showMessage(tr("measuring…"));
}

void Tavilon::captureImg()
{
    if (currentMode != WindowMode::Connected || !writeForAcquisition())
        return;
    session->startCapture();
    showRecordingStatus(QString());
    showAcquisition();
}

void Tavilon::setUpRecordingFormat()
{
    // Under the limit it goes with, in the group of what a recording writes.
    auto* label = new QLabel(tr("Recording format:"), ui->groupBox_8);
    label->setObjectName(QStringLiteral("labelRecordingFormat"));
    recordingFormatBox = new QComboBox(ui->groupBox_8);
    // The enabling rules find it by this name.
    recordingFormatBox->setObjectName(QStringLiteral("cBRecordingFormat"));
    recordingFormatBox->addItem(tr("Text"), int(RecordingFormat::Text));
    recordingFormatBox->addItem(tr("HDF5"), int(RecordingFormat::Hdf5));
    recordingFormatBox->setToolTip(
        tr("Text: the profile lines every tool reads. HDF5: also each profile's receive time and sequence "
           "number, opened directly by analysis tools (h5py, MATLAB)"));
    recordingFormatBox->setStatusTip(tr("The format Record writes"));
    label->setBuddy(recordingFormatBox);
    ui->gridLayout_4->addWidget(label, 3, 0, 1, 3);
    ui->gridLayout_4->addWidget(recordingFormatBox, 3, 3, 1, 2);
    recordingFormatBox->setCurrentIndex(
        recordingFormatBox->findData(int(readRecordingChoice(windowLayoutFile(dataDir)))));
    connect(recordingFormatBox, QOverload<int>::of(&QComboBox::activated), this, [this] {
        // Not remembered is no reason to refuse the choice for this run.
        QString failure;
        if (!writeRecordingChoice(windowLayoutFile(dataDir), recordingFormat(), &failure))
            qWarning("The recording format was not remembered: %s", qPrintable(failure));
    });
}

RecordingFormat Tavilon::recordingFormat() const
{
    return RecordingFormat(recordingFormatBox->currentData().toInt());
}

void Tavilon::recordImg()
{
    if (currentMode != WindowMode::Connected)
        return;
    // Reached with Record off (a shortcut, a script): nothing is written to
    // the sensor and no empty file is made.
    if (!dataModeRecords(dataModeForSensorModeIndex(ui->cBSensorMode->currentIndex()))) {
        showMessage({OperatorMessage::Critical, tr("Orvane"),
                     tr("Nothing to record in \"%1\".").arg(ui->cBSensorMode->currentText()), imageModeRecordTip()});
        return;
    }
    if (!writeForAcquisition())
        return;
    const RecordingFormat format = recordingFormat();
    QString path = recordingFileName(dataDir, sensorParameters.DataMode, QDateTime::currentDateTime(), format);
    bool started = false;
    {
        // A file that cannot be opened: the session resets the sensor.
        WaitCursor wait;
        // The tool set is locked while recording, so the CSV's columns hold.
        const std::shared_ptr<const ToolSet>& tools = toolTable->toolSet();
        session->setMeasureTools(tools && tools->size() > 0 ? tools : nullptr);
        // A text recording of the same second is extended; an HDF5 file
        // cannot be, so a second one in that second gets a name of its own.
        if (format == RecordingFormat::Hdf5)
            path = reserveRecordingFile(path);
        started = session->startRecording(path, ui->sBMaxNoProfileSave->value(), format,
                                          sensorComboBox->currentText());
    }
    if (!started) {
        showMessage({OperatorMessage::Critical, tr("Orvane"), session->recordingError(), {}});
        return;
    }
    recordingClock.start();
    showAcquisition();
    showRecordingProgress();
    recordingTimer->start();
}

RecordingProgress Tavilon::recordingProgress() const
{
    RecordingProgress progress;
    progress.path = recordingFile.fileName();
    progress.saved = recordingFile.savedProfileCount();
    progress.limit = recordingFile.maxProfilesToSave();
    progress.received = recordingFile.framesReceived();
    progress.discardedAtStop = session->framesDiscardedAtStop();
    progress.elapsedMs = recordingClock.elapsed();
    progress.failed = recordingFile.hasFailed();
    progress.measured = session->recordingMeasured();
    progress.failedProfiles = session->measuringSink().failedProfiles();
    progress.measuringFailed = session->measuringSink().hasFailed();
    return progress;
}

void Tavilon::showRecordingStatus(const QString& text)
{
    recordingStatus->setText(text);
    recordingStatus->setToolTip(text);
}

void Tavilon::showRecordingProgress()
{
    showRecordingStatus(recordingProgressText(recordingProgress()));
}

void Tavilon::recordingFailed(const QString& message)
{
    if (recordingFile.isRecording())
        showRecordingProgress();
    else
        showRecordingStatus(recordingSummaryText(recordingProgress()));
    showMessage({OperatorMessage::Critical, tr("Orvane"), message, {}});
}

void Tavilon::stopImg()
{
    if (!isConnectedMode(currentMode))
        return;
    const bool recorded = recordingFile.isRecording();
    SensorStopResult stopped;
    {
        WaitCursor wait;
        recordingTimer->stop();
        stopped = session->stop();
    }
    if (recorded)
        showRecordingStatus(recordingSummaryText(recordingProgress()));
    clearRunReadouts();
    saveLastProfileRanges();
    profilePlot->fitFirstProfile = true;

    if (stopped.connectionLost) {
        // Named as the connect's boxes name it: which sensor, where, and why.
        showMessage({OperatorMessage::Critical, tr("Orvane"), tr("The connection to the sensor was lost."),
                     tr("%1: %2.").arg(connectedSensorText, connectFailureMeaning(stopped.lostCause))});
        return;
    }
    // In the automatic modes the panel shows what the sensor worked out.
    if (stopped.readBack)
        showSensorData();
}

void Tavilon::updateOnline()
{
    // Online and offline are for a window without a connection: offline work
    // never shows over an open one.
    if (isConnectedMode(currentMode)) {
        ui->rBOnline->setChecked(true);
        return;
    }
    saveLastProfileRanges();
    clearProductOverlays();
    playAction->setChecked(false);
    if (ui->rBOnline->isChecked()) {
        if (offlineFile.isOpen())
            offlineFile.close();
        showOfflinePosition();
        shownFile.clear();
        setMode(WindowMode::Disconnected);
    } else {
        setMode(WindowMode::Offline);
    }
}

int Tavilon::writePanelsToSensor()
{
    takeSensorData();
    takeProductData();
    WaitCursor wait;
    return session->writeAllParameters();
}

// The flash keeps what the sensor holds, so the panels' values go to the
// sensor first: what is stored is what the operator sees.
void Tavilon::writeToSensor()
{
    if (currentMode != WindowMode::Connected)
        return;
    OperatorMessage question{OperatorMessage::Question, tr("Orvane"),
                             tr("Store the sensor settings and product parameters shown in the panels in the "
                                "sensor's flash memory?"),
                             tr("The sensor keeps them from now on, also after a restart; what it kept before is "
                                "replaced.")};
    if (!showMessage(question))
        return;

    const int written = writePanelsToSensor();
    if (written != 0) {
        showMessage({OperatorMessage::Critical, tr("Orvane"), tr("Error in writing sensor settings into sensor!"),
                     tr("Error %1 in writing sensor parameter: %2\nNothing was stored in the flash memory.")
                         .arg(written)
                         .arg(statusCodeMeaning(written))});
        return;
    }
    int flashed = 0;
    {
        WaitCursor wait;
        flashed = session->flash();
    }
    if (flashed == 0)
        showMessage({OperatorMessage::Information, tr("Orvane"),
                     tr("The sensor setting is successfully written into sensor."), {}});
    else
        showMessage({OperatorMessage::Critical, tr("Orvane"), tr("Error in writing sensor settings into sensor!"),
                     tr("Error %1 in the flash command: %2").arg(flashed).arg(statusCodeMeaning(flashed))});
}
