#include "sensorsession.h"

#include "framelayout.h"
#include "parametercodec.h"
#include "recordingmeasurement.h"
#include "sensorparameterlink.h"

#include <QFileInfo>

SensorSession::SensorSession(QObject* parent) : QObject(parent)
{
    m_sensor.setDefaults();
    m_product.setDefaults();
    connect(&m_thread, &TcpThread::frameReady, this, &SensorSession::deliver, Qt::QueuedConnection);
    connect(&m_thread, &QThread::finished, this, &SensorSession::workerFinished, Qt::DirectConnection);
    connect(&m_thread, &QThread::finished, this, &SensorSession::threadFinished, Qt::QueuedConnection);
}

SensorSession::~SensorSession()
{
    // The worker must be gone before the recorder it may hand frames to.
    m_thread.stop();
    m_thread.waitForRunEnd();
    m_thread.setSinks({});
    m_recorder.stop();
    m_measuring.stop();
}

void SensorSession::setState(State state)
{
    if (state == m_state)
        return;
    m_state = state;
    emit stateChanged(state);
}

SensorConnectResult SensorSession::connectSensor(const QString& address, int port)
{
    SensorConnectResult result;
    if (isConnected())
        return result;
    if (!m_thread.tcpConnect(address, port)) {
        result.failure = m_thread.connectFailure();
        return result;
    }
    CCamera& camera = m_thread.connection();
    SensorParameterLink link(camera);
    link.reset();
    if (camera.connectionLost() || !camera.lastCommandAnswered()) {
        result.failure = {camera.connectionLost() ? ConnectFailure::ClosedBySensor : ConnectFailure::NoReply};
        m_thread.tcpDisconnect();
        return result;
    }
    const SensorParameterSet before = m_sensor;
    result.status = link.readSensorData(m_sensor);
    if (result.status != 0) {
        m_sensor = before;
        m_thread.tcpDisconnect();
        result.outcome = SensorConnectResult::ParametersNotRead;
        return result;
    }
    link.readProductData(m_product);
    m_address = QStringLiteral("%1:%2").arg(address).arg(port);
    result.outcome = SensorConnectResult::Connected;
    setState(State::Connected);
    return result;
}

void SensorSession::closeLink()
{
    m_thread.tcpDisconnect();
    m_sensor.LibVersion = 0;
    m_sensor.CameraSNR = 0;
    setState(State::Disconnected);
}

void SensorSession::disconnectSensor()
{
    if (!isConnected())
        return;
    if (isRunning())
        endRun();
    closeLink();
}

int SensorSession::resetSensor()
{
    return SensorParameterLink(m_thread.connection()).reset();
}

int SensorSession::readSensorParameters()
{
    return SensorParameterLink(m_thread.connection()).readSensorData(m_sensor);
}

int SensorSession::writeRunParameters()
{
    m_sensor.AutoTriggerError = 0;
    const int status = SensorParameterLink(m_thread.connection()).writeParameters(m_sensor, m_product);
    if (status < 0)
        return status;
    m_thread.tcpSetMode(m_sensor.DataMode);
    return 0;
}

int SensorSession::writeAllParameters()
{
    m_sensor.AutoTriggerError = 0;
    return SensorParameterLink(m_thread.connection()).writeAll(m_sensor, m_product);
}

int SensorSession::flash()
{
    return SensorParameterLink(m_thread.connection()).flash();
}

void SensorSession::startRun(State state, std::vector<FrameSink*> sinks)
{
    m_thread.setSinks(std::move(sinks));
    m_thread.start();
    setState(state);
}

void SensorSession::startCapture()
{
    if (m_state != State::Connected)
        return;
    startRun(State::Capturing, {});
}

RecordingInfo SensorSession::recordingInfo(const QString& sensorName) const
{
    RecordingInfo info;
    info.dataMode = m_sensor.DataMode;
    info.roi = MillimetreRoi::of(m_sensor);
    // Every key, as a settings file holds them; the exchanges take the sets
    // by reference for both directions.
    constexpr int kWriteAll = 1;
    QString text;
    SensorParameterSet sensor = m_sensor;
    SensorParameterExchange(sensor, kWriteAll, text, false);
    info.sensorParameters = text.toUtf8();
    if (m_sensor.DataMode == DataMode::ProductResult) {
        text.clear();
        ProductParameterSet product = m_product;
        ProductParameterExchange(product, kWriteAll, text, false);
        info.productParameters = text.toUtf8();
    }
    info.sensorName = sensorName;
    info.sensorAddress = m_address;
    info.start = QDateTime::currentDateTimeUtc();
    return info;
}

bool SensorSession::startRecording(const QString& path, int maxProfilesToSave, RecordingFormat format,
                                   const QString& sensorName, int firstProfileNumber)
{
    if (m_state != State::Connected)
        return false;
    // The files are open before the first frame can arrive; a recording that
    // cannot be written does not start at all.
    m_recordingError.clear();
    // The recorder extends a text file that exists, and its CSV goes along.
    // It refuses an HDF5 file that exists (below): the CSV beside that one
    // is not this recording's to replace.
    const bool exists = QFileInfo(path).size() > 0;
    m_recordingMeasured = m_measureTools && !(exists && format == RecordingFormat::Hdf5);
    m_recorder.setRecordedProfileSink(m_recordingMeasured ? &m_measuring : nullptr);
    if (m_recordingMeasured) {
        const ProfileUnit unit =
            m_sensor.DataMode == DataMode::PixelProfile ? ProfileUnit::Pixel : ProfileUnit::Millimetre;
        if (!m_measuring.start(measurementFileFor(path), m_measureTools, format, unit, exists)) {
            m_recordingError = m_measuring.errorString();
            resetSensor();
            return false;
        }
    }
    RecordingInfo info = recordingInfo(sensorName);
    info.firstProfileNumber = firstProfileNumber;
    if (!m_recorder.start(path, format, maxProfilesToSave, info)) {
        m_recordingError = m_recorder.errorString();
        if (m_recordingMeasured)
            m_measuring.discard();
        resetSensor();
        return false;
    }
    startRun(State::Recording, {&m_recorder});
    return true;
}

bool SensorSession::endRun()
{
    m_thread.stop();
    m_thread.waitForRunEnd();
    // The frames sent before the sensor read its reset still go to the sinks.
    if (!connectionLost())
        m_thread.resetAfterRun();
    m_thread.setSinks({});
    // What is still queued goes to the file before it is closed.
    if (m_recorder.isRecording())
        m_recorder.stop();
    // Then the rows of every profile written.
    m_measuring.stop();
    // The reset may be what finds the connection gone.
    return connectionLost();
}

SensorStopResult SensorSession::stop()
{
    SensorStopResult result;
    if (!isConnected())
        return result;
    result.connectionLost = endRun();
    // A session that went on as connected would fail at the next command.
    if (result.connectionLost) {
        result.lostCause = lostCause();
        closeLink();
        return result;
    }
    setState(State::Connected);
    if (m_sensor.TriggerMode < 0 || m_sensor.ExposureMode == 1) {
        const int dataMode = m_sensor.DataMode;
        readSensorParameters();
        m_sensor.DataMode = dataMode;
        result.readBack = true;
    }
    return result;
}

void SensorSession::deliver(const FramePtr& frame, float receiveFPS)
{
    if (!frame || !m_thread.isCurrent(*frame))
        return;
    emit frameReady(frame, receiveFPS);
    m_thread.releaseFrame(*frame);
}

void SensorSession::threadFinished()
{
    // Runs end on their own only when the sensor has closed the connection.
    // A stale notice (stopped first, or a new run is on) is ignored.
    if (isRunning() && !m_thread.isRunning() && connectionLost())
        emit runEndedBySensor();
}
