#pragma once

#include "connectfailure.h"
#include "frame.h"
#include "measuringsink.h"
#include "productparameterset.h"
#include "recorder.h"
#include "sensorparameterset.h"
#include "tcpthread.h"

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

// What connecting to a sensor came to.
struct SensorConnectResult {
    enum Outcome {
        Connected,         // the link is open and both parameter sets were read
        NotConnected,      // no sensor to work with: failure says why; the link is closed
        ParametersNotRead, // the sensor parameters did not come; the link is closed
    };
    Outcome outcome = NotConnected;
    ConnectFailure failure; // with NotConnected
    int status = 0;         // with ParametersNotRead: the read's link code
};

// What a stop came to.
struct SensorStopResult {
    bool connectionLost = false; // the sensor had closed the connection: now disconnected
    ConnectFailure lostCause;    // with connectionLost: closed by the sensor, or how it broke
    bool readBack = false;       // automatic modes: the sensor parameters were read again
};

// One sensor and its runs, for every front-end (the window, orvane-record):
// the acquisition thread with the one connection, the two parameter sets, the
// recorder, and the whole lifecycle, so that each step exists once:
//
//   connectSensor()   open, reset, read both sets          Disconnected -> Connected
//   writeRunParameters(), then startCapture() or startRecording()
//                     the sets written in the sensor set's DataMode, then the
//                     run with its sinks                    -> Capturing, Recording
//   stop()            stop, wait, reset, sinks closed, the automatic modes read
//                     back                                  -> Connected (Disconnected when lost)
//   disconnectSensor() a run ended as by stop(), the link closed -> Disconnected
//
// The state changes only through these and is reported by stateChanged. The
// newest frame of each pass reaches the listeners of frameReady as a shared
// value, on the session's thread; a frame of a run that has ended is dropped
// before it gets there. When a run ends without a stop (the sensor closed the
// connection) runEndedBySensor tells the front-end, which stops as it always
// does.
//
// Qt Core only; everything runs on the session's thread and blocks for the
// exchanges with the sensor, which happen only while no run is active.
class SensorSession : public QObject {
    Q_OBJECT
public:
    enum class State { Disconnected, Connected, Capturing, Recording };

    explicit SensorSession(QObject* parent = nullptr);
    ~SensorSession() override;

    State state() const { return m_state; }
    bool isConnected() const { return m_state != State::Disconnected; }
    bool isRunning() const { return m_state == State::Capturing || m_state == State::Recording; }

    // The sensor's parameters as last read or set for the next run; the
    // front-ends fill them from their panels or files.
    SensorParameterSet& sensorParameters() { return m_sensor; }
    const SensorParameterSet& sensorParameters() const { return m_sensor; }
    ProductParameterSet& productParameters() { return m_product; }
    const ProductParameterSet& productParameters() const { return m_product; }
    // Writes every profile of a recording run; its counts and file stay
    // readable after the stop.
    Recorder& recorder() { return m_recorder; }
    const Recorder& recorder() const { return m_recorder; }
    // The tools every profile of the next recordings is measured with, into
    // the CSV beside the recording (measurementFileFor); null: none.
    void setMeasureTools(std::shared_ptr<const ToolSet> tools) { m_measureTools = std::move(tools); }
    const std::shared_ptr<const ToolSet>& measureTools() const { return m_measureTools; }
    // The measurement of the recording in progress or last made; its counts,
    // file and failure stay readable after the stop.
    const MeasuringSink& measuringSink() const { return m_measuring; }
    // Whether the recording in progress or last made is being measured.
    bool recordingMeasured() const { return m_recordingMeasured; }
    // Why the last startRecording() failed.
    QString recordingError() const { return m_recordingError; }
    // The data mode of the next or current run, as the thread has it.
    int runMode() const { return m_thread.dataMode(); }
    // The sensor closed the connection (what a stop then finds).
    bool connectionLost() const { return m_thread.connection().connectionLost(); }
    // How: closed by the sensor, or how the link broke; None while it is not lost.
    ConnectFailure lostCause() const { return m_thread.connection().lostCause(); }
    bool linkOpen() const { return m_thread.connection().isConnected(); }
    // A frame of the run in progress is on its way to the listeners: until it
    // has been delivered a capture reads nothing more from the sensor.
    bool frameOutstanding() const { return m_thread.handOverState() == 1; }
    // Frames of the last recording that reached this host and not its file:
    // still coming when the stop's wait for them ran out.
    int framesDiscardedAtStop() const { return m_thread.framesDiscardedAtStop(); }

    // The one connect sequence: open the link, reset the sensor (its answer
    // tells whether a sensor answers at all; what it answers is not checked),
    // read the sensor parameters, then the product parameters (result
    // unchecked). A connection whose first exchanges fail is of no use and is
    // closed again; a failed sensor read leaves the sensor set as it was.
    SensorConnectResult connectSensor(const QString& address, int port);
    // Ends a run through the stop's first part (stop, wait, reset, sinks
    // closed; nothing read back), closes the link and forgets the firmware's
    // version and SNR, so nothing describes a sensor that is gone.
    void disconnectSensor();

    // Commands between runs, while connected; results are the link's codes
    // (0 on success).
    int resetSensor();
    // A failed read leaves every parameter whose key did not arrive as it was.
    int readSensorParameters();
    // For a run in the sensor set's DataMode: the sensor set (its automatic
    // trigger error cleared, as only the sensor reports it), in the product
    // mode the product set too; then the thread's mode. 0, or the code of the
    // first exchange that failed, the mode left as it was. From here the
    // sensor streams until it is reset.
    int writeRunParameters();
    // Both sets, whatever the mode: what the flash is to keep.
    int writeAllParameters();
    int flash();

    // A run in the mode written, after writeRunParameters(): the frames to the
    // listeners only (capture), or also each to the sinks, here the recorder
    // (recording), and with measure tools set every profile recorded to the
    // measuring sink. A recording whose file or CSV cannot be opened does not
    // start: the sensor, streaming since the write, is reset, and
    // recordingError() says why. An HDF5 recording also keeps what the run is
    // made of (recordingInfo()).
    // firstProfileNumber: where a run appended to a recording goes on.
    void startCapture();
    bool startRecording(const QString& path, int maxProfilesToSave, RecordingFormat format = RecordingFormat::Text,
                        const QString& sensorName = QString(), int firstProfileNumber = 0);
    // What a recording started now keeps of itself: the data mode, the
    // millimetre region, the parameter texts in force (the product's in the
    // product mode only), the sensor's name as given and its address, the
    // start time.
    RecordingInfo recordingInfo(const QString& sensorName) const;
    // The one stop, also while no run is on (the sensor is reset either way):
    // the run stopped and waited for, the sensor reset unless it has closed
    // the connection (a recording's frames sent before the reset still go to
    // its file), the sinks closed with what they hold written; then, still
    // connected, in the automatic exposure and trigger modes the sensor
    // parameters read again (DataMode kept) to show what the sensor worked
    // out. A lost connection is closed as by disconnectSensor().
    SensorStopResult stop();

signals:
    void stateChanged(SensorSession::State state);
    // The newest frame of a pass of the run in progress, with the receive rate.
    void frameReady(FramePtr frame, float receiveFPS);
    // The run ended on its own: the sensor closed the connection. The
    // front-end stops as usual, and the stop finds the connection lost.
    void runEndedBySensor();
    // The worker's run has ended, however; emitted on the worker's thread
    // as its last act (connect it direct to see that moment).
    void workerFinished();

private:
    void setState(State state);
    void startRun(State state, std::vector<FrameSink*> sinks);
    // Stops the run and closes the sinks; true when the connection was lost.
    bool endRun();
    void closeLink();
    void deliver(const FramePtr& frame, float receiveFPS);
    void threadFinished();

    SensorParameterSet m_sensor;
    ProductParameterSet m_product;
    std::shared_ptr<const ToolSet> m_measureTools;
    MeasuringSink m_measuring; // heard by the recorder: outlives it
    bool m_recordingMeasured = false;
    QString m_recordingError;
    Recorder m_recorder;
    TcpThread m_thread;
    QString m_address; // "a.b.c.d:port" of the sensor connected
    State m_state = State::Disconnected;
};
