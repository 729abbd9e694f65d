#include "tavilon.h"

#include "framelayout.h"
#include "recordingformat.h"
#include "recordingstatus.h"
#include "sensorparameterlink.h"
#include "settingspanel.h"
#include "statuscodes.h"
#include "statusfield.h"
#include "tcpthread.h"
#include "ui_tavilon.h"
#include "waitcursor.h"

#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QLineEdit>
#include <QSpinBox>

namespace {

// The plot unit a capture in this data mode sets up.
int profileUnitFor(int dataMode)
{
    return dataMode == DataMode::MillimetreProfile || dataMode == DataMode::ProductResult
               ? ProfilePlot::MillimetreUnit
               : ProfilePlot::PixelUnit;
}

} // namespace

bool Tavilon::readDataFromSensor(int* status)
{
    WaitCursor wait;
    const int result = SensorParameterLink(tcpThread->camera).readSensorData(sensorParameters);
    if (status)
        *status = result;
    return result == 0;
}

void Tavilon::readProductDataFromSensor()
{
    WaitCursor wait;
    SensorParameterLink(tcpThread->camera).readProductData(productParameters);
}

int Tavilon::writeDataToSensor()
{
    takeSensorData();
    sensorParameters.AutoTriggerError = 0;
    sensorParameters.DataMode = dataModeForSensorModeIndex(ui->cBSensorMode->currentIndex());
    if (sensorParameters.DataMode == DataMode::ProductResult)
        takeProductData();

    WaitCursor wait;
    const int status = SensorParameterLink(tcpThread->camera).writeParameters(sensorParameters, productParameters);
    if (status < 0)
        return status;
    tcpThread->tcpSetMode(sensorParameters.DataMode);
    return 0;
}

void Tavilon::resetSensor()
{
    WaitCursor wait;
    SensorParameterLink(tcpThread->camera).reset();
}

void Tavilon::setControlActions(ControlState state)
{
    connectAction->setEnabled(state == ControlState::NotConnected);
    disconnectAction->setEnabled(state == ControlState::Connected);
    captureAction->setEnabled(state == ControlState::Connected);
    recordAction->setEnabled(state == ControlState::Connected);
    stopAction->setEnabled(state == ControlState::Acquiring);
}

void Tavilon::setStatusField(ConnectionStatus status)
{
    applyStatusField(statusLineEdit, statusFieldLook(status));
}

void Tavilon::connectSensor()
{
    const SensorEntryAddress entry = registry.entryAddress(sensorComboBox->currentIndex());
    bool opened = false;
    {
        WaitCursor wait;
        opened = tcpThread->tcpConnect(entry.address, entry.port.toInt());
    }
    if (!opened) {
        isConnected = 0;
        setControlActions(ControlState::NotConnected);
        showMessage({OperatorMessage::Critical, tr("Orvane"),
                     tr("The connection is not successful!\nPlease start Sensor-SW and check IP"), {}});
        return;
    }

    isConnected = 1;
    setControlActions(ControlState::Connected);
    resetSensor();
    int status = 0;
    if (!readDataFromSensor(&status)) {
        showMessage({OperatorMessage::Critical, tr("Orvane"), tr("Error in reading sensor parameter"),
                     statusCodeMeaning(status)});
        return;
    }
    readProductDataFromSensor();
    showSensorData();
    checkGUIEnabled();
    setStatusField(ConnectionStatus::Connected);
}

void Tavilon::disconnectSensor()
{
    stopImg();
    closeConnection();
}

void Tavilon::closeConnection()
{
    isConnected = 0;
    sensorParameters.LibVersion = 0;
    sensorParameters.CameraSNR = 0;
    setControlActions(ControlState::NotConnected);
    tcpThread->tcpDisconnect();
    checkGUIEnabled();
    setStatusField(ConnectionStatus::Disconnected);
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

void Tavilon::startAcquisition(ConnectionStatus status)
{
    isAcquiring = 1;
    setControlActions(ControlState::Acquiring);
    saveImageAction->setEnabled(false);
    tcpThread->start();
    checkGUIEnabled();
    setStatusField(status);
    setProfileUnit(profileUnitFor(sensorParameters.DataMode));
}

void Tavilon::captureImg()
{
    if (!writeForAcquisition())
        return;
    isRecording = 0;
    tcpThread->setRecordingSink(nullptr);
    showRecordingStatus(QString());
    startAcquisition(ConnectionStatus::Capturing);
}

void Tavilon::recordImg()
{
    if (!writeForAcquisition())
        return;
    // The file is open before the first frame can arrive; a recording that
    // cannot be written does not start at all.
    const QString path = recordingFileName(dataDir, sensorParameters.DataMode, QDateTime::currentDateTime());
    if (!recordingFile.start(path, ui->sBMaxNoProfileSave->value(), sensorParameters.DataMode,
                             MillimetreRoi::of(sensorParameters))) {
        // The sensor streams since its parameters were written.
        resetSensor();
        showMessage({OperatorMessage::Critical, tr("Orvane"), recordingFile.errorString(), {}});
        return;
    }
    isRecording = 1;
    tcpThread->setRecordingSink(&recordingFile);
    recordingClock.start();
    startAcquisition(ConnectionStatus::Recording);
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
    progress.elapsedMs = recordingClock.elapsed();
    progress.failed = recordingFile.hasFailed();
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
    isRecording = 0;
    isAcquiring = 0;
    setControlActions(ControlState::Connected);
    saveImageAction->setEnabled(true);
    checkGUIEnabled();
    bool lost = false;
    {
        WaitCursor wait;
        tcpThread->stop();
        tcpThread->wait();
        tcpThread->frameState = 0;
        if (!tcpThread->camera.connectionLost())
            SensorParameterLink(tcpThread->camera).reset();
        // The reset may be what finds the connection gone.
        lost = tcpThread->camera.connectionLost();
    }
    if (recordingFile.isRecording()) {
        // What is still queued goes to the file before it is closed.
        WaitCursor wait;
        recordingTimer->stop();
        recordingFile.stop();
        showRecordingStatus(recordingSummaryText(recordingProgress()));
    }
    if (!lost)
        setStatusField(ConnectionStatus::Connected);
    saveLastProfileRanges();
    profilePlot->fitFirstProfile = true;

    // A window that goes on as connected would fail at the next command.
    if (lost) {
        closeConnection();
        showMessage({OperatorMessage::Critical, tr("Orvane"), tr("The connection to the sensor was lost."),
                     statusCodeMeaning(LinkStatus::MarkerNotFound)});
        return;
    }

    // In the automatic modes the panel shows what the sensor worked out.
    if (sensorParameters.TriggerMode < 0 || sensorParameters.ExposureMode == 1) {
        const int dataMode = sensorParameters.DataMode;
        readDataFromSensor();
        sensorParameters.DataMode = dataMode;
        showSensorData();
    }
}

void Tavilon::acquisitionEnded()
{
    // Runs end on their own only when the sensor has closed the connection.
    // A stale notice (the operator stopped first, or a new run is on) is ignored.
    if (isAcquiring && !tcpThread->isRunning() && tcpThread->camera.connectionLost())
        stopImg();
}

void Tavilon::updateOnline()
{
    saveLastProfileRanges();
    const bool online = ui->rBOnline->isChecked();
    for (QAction* action : {openDataAction, nextDataAction, previousDataAction, display3DAction, playAction})
        action->setEnabled(!online);
    profileSpinBox->setEnabled(!online);
    playRateSpinBox->setEnabled(!online);
    playAction->setChecked(false);
    connectAction->setEnabled(online);
    disconnectAction->setEnabled(false);
    ui->tabWidget->setTabEnabled(3, !online);
    if (online) {
        if (offlineFile.isOpen())
            offlineFile.close();
        showOfflinePosition();
        setStatusField(ConnectionStatus::Disconnected);
    } else {
        setStatusField(ConnectionStatus::Offline);
    }
}

void Tavilon::writeToSensor()
{
    bool stored = false;
    {
        WaitCursor wait;
        stored = tcpThread->tcpSendFlash();
    }
    if (stored)
        showMessage({OperatorMessage::Information, tr("Orvane"),
                     tr("The sensor setting is successfully written into sensor."), {}});
    else
        showMessage({OperatorMessage::Critical, tr("Orvane"), tr("Error in writing sensor settings into sensor!"), {}});
}
