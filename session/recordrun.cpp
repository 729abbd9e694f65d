/*
 * Runs one recording without a window through a SensorSession, reporting each step as a line
 * through the Report callback. start does every step up to the first profile in one call: it
 * checks the target and tool files, connects, loads the parameter files, writes the run
 * parameters, and starts the recorder and the timers. It returns an exit status when it ends
 * early, or -1 while recording goes on. From then on the event loop drives the run: the count
 * check, the time limit, a lost connection, a write failure and interrupt all lead to finish,
 * which acts once, stops the session, sums up and emits finished with the exit status.
 */
#include "recordrun.h"

#include "parameterfile.h"
#include "recordingformat.h"
#include "recordtarget.h"
#include "statuscodes.h"
#include "toolfile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <csignal>
#include <cstring>
#include <limits>

namespace {

constexpr int kProgressIntervalMs = 1000;
// How soon the count is seen; frames past it are counted, not written.
constexpr int kCountCheckMs = 20;

// The window's box texts on one line, with the code's meaning after them.
QString oneLine(QString text, const QString& meaning = QString())
{
    // A box text such as "...successful!\nPlease start..." becomes one line by turning each
    // newline into a space. A meaning, when given, follows after ": ".
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (!meaning.isEmpty())
        text += QStringLiteral(": ") + meaning;
    return text;
}

// Names SIGINT and SIGTERM, and gives any other signal by its number, for the stopping line.
QString signalName(int signal)
{
    if (signal == SIGINT)
        return QStringLiteral("SIGINT");
    if (signal == SIGTERM)
        return QStringLiteral("SIGTERM");
    return QStringLiteral("signal %1").arg(signal);
}

} // namespace

RecordRun::RecordRun(const RecordOptions& options, Report report, QObject* parent)
    : QObject(parent), m_options(options), m_report(std::move(report))
{
    m_progressTimer.setInterval(kProgressIntervalMs);
    connect(&m_progressTimer, &QTimer::timeout, this, &RecordRun::reportProgress);
    m_countTimer.setInterval(kCountCheckMs);
    connect(&m_countTimer, &QTimer::timeout, this, &RecordRun::checkCount);
    // One shot, with a precise timer, so the run ends once and close to the requested number of
    // seconds.
    m_timeLimit.setSingleShot(true);
    m_timeLimit.setTimerType(Qt::PreciseTimer);
    connect(&m_timeLimit, &QTimer::timeout, this, [this] { finish(RecordExit::Success); });

    // Runs end on their own only when the sensor has closed the connection.
    // Told as the connect's failures are: the sensor's address and the cause.
    connect(&m_session, &SensorSession::runEndedBySensor, this, [this] {
        // Reported with the session's lost cause, so the line reads like a failed connect:
        // address, port, cause.
        finish(RecordExit::ConnectFailed,
               oneLine(tr("The connection to the sensor was lost."))
                   + QStringLiteral(" (%1:%2): %3")
                         .arg(m_options.address)
                         .arg(m_options.port)
                         .arg(connectFailureMeaning(m_session.lostCause())));
    });
    // Queued, so finish runs from the event loop after the recorder's own call has returned, not
    // inside it.
    connect(&m_session.recorder(), &Recorder::writeFailed, this,
            [this](const QString& message) { finish(RecordExit::FileError, message); }, Qt::QueuedConnection);
}

// The session stops a run still on and closes the link.
RecordRun::~RecordRun() = default;

// Every early end of start passes through here. The text, if any, is reported; the sensor is reset
// only when it already streams; and the link is closed before the status is returned.
int RecordRun::fail(int exitStatus, const QString& text, bool sensorStreams)
{
    if (!text.isEmpty())
        m_report(text);
    if (sensorStreams)
        m_session.resetSensor();
    m_session.disconnectSensor();
    return exitStatus;
}

int RecordRun::start(const std::function<int()>& interrupted)
{
    // Without an interrupted callback no signal is ever seen. Otherwise a nonzero value is the
    // number of a signal that has arrived.
    const auto stopped = [&] { return interrupted ? interrupted() : 0; };
    const QString sensor = QStringLiteral("%1:%2").arg(m_options.address).arg(m_options.port);

    // A file that cannot be used is told as such, not as a connect's failure,
    // and the sensor is not touched.
    const RecordTarget target = checkRecordTarget(m_options);
    // Nothing has touched the sensor yet, so no disconnect is needed and the target's own exit
    // status is returned.
    if (!target.ok()) {
        m_report(target.message);
        return target.exitStatus;
    }

    // A tool file that would be refused is found before the sensor streams.
    if (!m_options.toolsFile.isEmpty()) {
        QString error;
        const std::shared_ptr<const ToolSet> tools = loadToolFile(m_options.toolsFile, &error);
        if (!tools)
            return fail(RecordExit::BadArguments, oneLine(error), false);
        if (tools->size() == 0)
            return fail(RecordExit::BadArguments,
                        QStringLiteral("%1: holds no tool to measure with").arg(m_options.toolsFile), false);
        // The tools must measure in the unit the recording will hold: sensor pixels in the pixel
        // mode, millimetres in mm and product.
        const bool pixels = m_options.dataMode == DataMode::PixelProfile;
        const QString millimetres = QStringLiteral("millimetres"), sensorPixels = QStringLiteral("sensor pixels");
        if (tools->unit() != (pixels ? ProfileUnit::Pixel : ProfileUnit::Millimetre))
            return fail(RecordExit::BadArguments,
                        QStringLiteral("%1: the tools measure in %2, but the recording will hold %3")
                            .arg(m_options.toolsFile, pixels ? millimetres : sensorPixels,
                                 pixels ? sensorPixels : millimetres),
                        false);
        // Handed to the session before recording starts, so that every profile written is also
        // measured.
        m_session.setMeasureTools(tools);
    }

    m_report(QStringLiteral("connecting to %1").arg(sensor));
    const SensorConnectResult connected = m_session.connectSensor(m_options.address, m_options.port);
    // The window's texts, with the address and the cause on the same line.
    if (connected.outcome == SensorConnectResult::NotConnected)
        return fail(RecordExit::ConnectFailed,
                    oneLine(tr("The connection is not successful!\nPlease start Sensor-SW and check IP"))
                        + QStringLiteral(" (%1): %2").arg(sensor, connectFailureMeaning(connected.failure)),
                    false);
    // Connected, but the parameter read failed; the sensor's status code is named with its
    // meaning.
    if (connected.outcome == SensorConnectResult::ParametersNotRead)
        return fail(RecordExit::SensorError,
                    oneLine(tr("Error in reading sensor parameter") + QStringLiteral(" (%1)").arg(sensor),
                            statusCodeMeaning(connected.status)),
                    false);
    // A signal that arrived during the connect ends the run here with the status interruptedBy
    // gives, before the sensor is configured.
    if (const int signal = stopped())
        return fail(RecordExit::interruptedBy(signal), QString(), false);

    SensorParameterSet& sensorSet = m_session.sensorParameters();
    QString error;
    if (!m_options.settingsFile.isEmpty() && !loadSensorSettingsFile(m_options.settingsFile, sensorSet, &error))
        return fail(RecordExit::FileError, oneLine(error), false);
    if (!m_options.productFile.isEmpty()
        && !loadProductParameterFile(m_options.productFile, m_session.productParameters(), &error))
        return fail(RecordExit::FileError, oneLine(error), false);

    // Set after both files are loaded, so a DataMode in the settings file cannot override --mode.
    sensorSet.DataMode = m_options.dataMode;
    // A negative result is the sensor's status code, which is reported with its meaning.
    const int written = m_session.writeRunParameters();
    if (written < 0)
        return fail(RecordExit::SensorError,
                    oneLine(tr("Error %1 in writing sensor parameter").arg(written), statusCodeMeaning(written)),
                    false);
    // From here on the sensor streams until it is reset.
    if (const int signal = stopped())
        return fail(RecordExit::interruptedBy(signal), QString(), true);

    // Without --out the file gets the window's name, reserved so that a recorder starting in the
    // same second gets another suffix.
    const QString path =
        m_options.outFile.isEmpty()
            ? reserveRecordingFile(recordingFileName(QDir::currentPath(), sensorSet.DataMode,
                                                     QDateTime::currentDateTime(), m_options.format))
            : m_options.outFile;
    // The parser keeps the count within int. A run limited by time gets the int maximum, so only
    // the timer stops it.
    const int limit = m_options.profiles > 0 ? int(m_options.profiles) : std::numeric_limits<int>::max();
    // A file that cannot be opened: the session has reset the sensor.
    if (!m_session.startRecording(path, limit, m_options.format, QString(), target.firstProfileNumber))
        return fail(RecordExit::FileError, oneLine(m_session.recordingError()), false);
    // From here on interrupt and finish act. Before this point, signals are seen only through
    // stopped().
    m_recording = true;
    m_clock.start();
    m_report(QStringLiteral("recording to %1").arg(QDir::toNativeSeparators(path)));
    if (m_session.recordingMeasured())
        m_report(QStringLiteral("measuring into %1")
                     .arg(QDir::toNativeSeparators(m_session.measuringSink().fileName())));
    m_progressTimer.start();
    // A count is checked every 20 ms, while a time limit fires once: --seconds 60 becomes 60000
    // ms.
    if (m_options.profiles > 0)
        m_countTimer.start();
    else
        m_timeLimit.start(int(m_options.seconds * 1000.0));
    // Recording goes on, and the final status arrives later through finished.
    return -1;
}

void RecordRun::interrupt(int signal)
{
    // Before recording begins, start notices a pending signal itself through stopped(). After
    // finish, later signals are ignored.
    if (!m_recording)
        return;
    // Kept for the stopping line; a run ended this way still counts as recorded.
    m_signal = signal;
    finish(RecordExit::Success);
}

void RecordRun::reportProgress()
{
    const qint64 now = m_clock.elapsed();
    const qint64 received = m_session.recorder().framesReceived();
    // The rate counts frames received since the last tick, so 1500 more frames after 1000 ms gives
    // 1500.0 profiles/s. A zero interval gives 0 instead of dividing by it.
    const double rate = now > m_tickAt ? double(received - m_receivedAtTick) * 1000.0 / double(now - m_tickAt) : 0.0;
    m_receivedAtTick = received;
    m_tickAt = now;
    QString line = QStringLiteral("%1 s: %2 profiles written, %3 profiles/s")
                       .arg(now / 1000)
                       .arg(m_session.recorder().savedProfileCount())
                       .arg(rate, 0, 'f', 1);
    if (m_session.recordingMeasured())
        line += QStringLiteral(", %1 failed").arg(m_session.measuringSink().failedProfiles());
    m_report(line);
}

void RecordRun::checkCount()
{
    // The recorder writes nothing past its limit, so the saved count stops at it; this check only
    // ends the run.
    if (m_session.recorder().savedProfileCount() >= m_options.profiles)
        finish(RecordExit::Success);
}

void RecordRun::finish(int exitStatus, const QString& text)
{
    // Several ends may fire, such as the time limit and a lost connection, and only the first is
    // acted on.
    if (!m_recording)
        return;
    m_recording = false;
    // The timers stop first, so none of them calls back into a run that is ending.
    m_progressTimer.stop();
    m_countTimer.stop();
    m_timeLimit.stop();
    if (!text.isEmpty())
        m_report(text);
    if (m_signal)
        m_report(QStringLiteral("stopping: %1").arg(signalName(m_signal)));

    // The session's stop: the sensor reset unless it has gone, what is queued
    // written, the file closed; then the link.
    m_session.disconnectSensor();
    // Read after the stop, so errors from writing what was still queued are counted too.
    const Recorder& recorder = m_session.recorder();
    // A write failure turns a success into FileError but does not replace an earlier failure
    // status.
    if (recorder.hasFailed() && exitStatus == RecordExit::Success) {
        m_report(oneLine(recorder.errorString()));
        exitStatus = RecordExit::FileError;
    }

    const MeasuringSink& measuring = m_session.measuringSink();
    if (m_session.recordingMeasured() && measuring.hasFailed()) {
        m_report(oneLine(measuring.errorString()));
        if (exitStatus == RecordExit::Success)
            exitStatus = RecordExit::FileError;
    }

    // The summary names frames discarded at the stop only when there were any.
    const int discarded = m_session.framesDiscardedAtStop();
    m_report(QStringLiteral("%1 profiles written to %2 in %3 s (%4 received%5)")
                 .arg(recorder.savedProfileCount())
                 .arg(QDir::toNativeSeparators(recorder.fileName()))
                 .arg(double(m_clock.elapsed()) / 1000.0, 0, 'f', 1)
                 .arg(recorder.framesReceived())
                 .arg(discarded > 0 ? QStringLiteral(", %1 discarded at Stop").arg(discarded) : QString()));
    if (m_session.recordingMeasured())
        m_report(QStringLiteral("%1 profiles measured into %2, %3 with a failed verdict")
                     .arg(measuring.measuredProfiles())
                     .arg(QDir::toNativeSeparators(measuring.fileName()))
                     .arg(measuring.failedProfiles()));
    // main connects this signal, queued, to QCoreApplication::exit, which receives the status.
    emit finished(exitStatus);
}
