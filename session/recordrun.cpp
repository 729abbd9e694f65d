#include "recordrun.h"

#include "parameterfile.h"
#include "profilevalues.h"
#include "recordingformat.h"
#include "sensorparameterlink.h"
#include "sensorsession.h"
#include "statuscodes.h"

#include <QCoreApplication>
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
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (!meaning.isEmpty())
        text += QStringLiteral(": ") + meaning;
    return text;
}

// The window's name for a new recording, made here and now so that no other
// recorder writes into it: recorders of several sensors started in the same
// second in one folder would otherwise share the name and mix their profiles
// in one file. A name taken gets "_2", "_3", ... before ".txt".
QString newRecordingFile(int dataMode)
{
    const QString name = recordingFileName(QDir::currentPath(), dataMode, QDateTime::currentDateTime());
    const QString stem = name.left(name.size() - 4);
    for (int k = 1;; ++k) {
        const QString candidate = k == 1 ? name : QStringLiteral("%1_%2.txt").arg(stem).arg(k);
        QFile file(candidate);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || !file.exists())
            return candidate; // made, or failing for a reason the recorder will tell
    }
}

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
    m_sensor.setDefaults();
    m_product.setDefaults();

    m_progressTimer.setInterval(kProgressIntervalMs);
    connect(&m_progressTimer, &QTimer::timeout, this, &RecordRun::reportProgress);
    m_countTimer.setInterval(kCountCheckMs);
    connect(&m_countTimer, &QTimer::timeout, this, &RecordRun::checkCount);
    m_timeLimit.setSingleShot(true);
    m_timeLimit.setTimerType(Qt::PreciseTimer);
    connect(&m_timeLimit, &QTimer::timeout, this, [this] { finish(RecordExit::Success); });

    // Nobody draws the frames: release each at once, so the thread goes on
    // handing over (the recorder gets every frame either way).
    const auto release = [this] { m_thread.frameState = 0; };
    connect(&m_thread, &TcpThread::ProfileReady, this, release);
    connect(&m_thread, &TcpThread::ProductReady, this, release);
    connect(&m_thread, &QThread::finished, this, &RecordRun::threadEnded);
    connect(&m_recorder, &Recorder::writeFailed, this,
            [this](const QString& message) { finish(RecordExit::FileError, message); }, Qt::QueuedConnection);
}

RecordRun::~RecordRun()
{
    m_thread.tcpDisconnect();
    m_recorder.stop();
}

int RecordRun::fail(int exitStatus, const QString& text, bool sensorStreams)
{
    if (!text.isEmpty())
        m_report(text);
    if (sensorStreams)
        SensorParameterLink(m_thread.camera).reset();
    m_thread.tcpDisconnect();
    return exitStatus;
}

int RecordRun::start(const std::function<int()>& interrupted)
{
    const auto stopped = [&] { return interrupted ? interrupted() : 0; };
    const QString sensor = QStringLiteral("%1:%2").arg(m_options.address).arg(m_options.port);

    m_report(QStringLiteral("connecting to %1").arg(sensor));
    const SensorConnectResult connected =
        connectSensorSession(m_thread, m_options.address, m_options.port, m_sensor, m_product);
    // The window's texts, with the address and the cause on the same line.
    if (connected.outcome == SensorConnectResult::NotConnected)
        return fail(RecordExit::ConnectFailed,
                    oneLine(tr("The connection is not successful!\nPlease start Sensor-SW and check IP"))
                        + QStringLiteral(" (%1): %2").arg(sensor, connectFailureMeaning(connected.failure)),
                    false);
    if (connected.outcome == SensorConnectResult::ParametersNotRead)
        return fail(RecordExit::SensorError,
                    oneLine(tr("Error in reading sensor parameter") + QStringLiteral(" (%1)").arg(sensor),
                            statusCodeMeaning(connected.status)),
                    false);
    if (const int signal = stopped())
        return fail(RecordExit::interruptedBy(signal), QString(), false);

    QString error;
    if (!m_options.settingsFile.isEmpty() && !loadSensorSettingsFile(m_options.settingsFile, m_sensor, &error))
        return fail(RecordExit::FileError, oneLine(error), false);
    if (!m_options.productFile.isEmpty() && !loadProductParameterFile(m_options.productFile, m_product, &error))
        return fail(RecordExit::FileError, oneLine(error), false);

    m_sensor.DataMode = m_options.dataMode;
    m_sensor.AutoTriggerError = 0;
    const int written = SensorParameterLink(m_thread.camera).writeParameters(m_sensor, m_product);
    if (written < 0)
        return fail(RecordExit::SensorError,
                    oneLine(tr("Error %1 in writing sensor parameter").arg(written), statusCodeMeaning(written)),
                    false);
    m_thread.tcpSetMode(m_sensor.DataMode);
    // From here on the sensor streams until it is reset.
    if (const int signal = stopped())
        return fail(RecordExit::interruptedBy(signal), QString(), true);

    const QString path = m_options.outFile.isEmpty() ? newRecordingFile(m_sensor.DataMode) : m_options.outFile;
    const int limit = m_options.profiles > 0 ? int(m_options.profiles) : std::numeric_limits<int>::max();
    if (!m_recorder.start(path, limit, m_sensor.DataMode, MillimetreRoi::of(m_sensor)))
        return fail(RecordExit::FileError, oneLine(m_recorder.errorString()), true);

    m_thread.setRecordingSink(&m_recorder);
    m_recording = true;
    m_clock.start();
    m_thread.start();
    m_report(QStringLiteral("recording to %1").arg(QDir::toNativeSeparators(path)));
    m_progressTimer.start();
    if (m_options.profiles > 0)
        m_countTimer.start();
    else
        m_timeLimit.start(int(m_options.seconds * 1000.0));
    return -1;
}

void RecordRun::interrupt(int signal)
{
    if (!m_recording)
        return;
    m_signal = signal;
    finish(RecordExit::Success);
}

void RecordRun::reportProgress()
{
    const qint64 now = m_clock.elapsed();
    const qint64 received = m_recorder.framesReceived();
    const double rate = now > m_tickAt ? double(received - m_receivedAtTick) * 1000.0 / double(now - m_tickAt) : 0.0;
    m_receivedAtTick = received;
    m_tickAt = now;
    m_report(QStringLiteral("%1 s: %2 profiles written, %3 profiles/s")
                 .arg(now / 1000)
                 .arg(m_recorder.savedProfileCount())
                 .arg(rate, 0, 'f', 1));
}

void RecordRun::checkCount()
{
    if (m_recorder.savedProfileCount() >= m_options.profiles)
        finish(RecordExit::Success);
}

void RecordRun::threadEnded()
{
    // Runs end on their own only when the sensor has closed the connection.
    if (m_recording && m_thread.camera.connectionLost())
        finish(RecordExit::ConnectFailed,
               oneLine(tr("The connection to the sensor was lost."), statusCodeMeaning(LinkStatus::MarkerNotFound)));
}

void RecordRun::finish(int exitStatus, const QString& text)
{
    if (!m_recording)
        return;
    m_recording = false;
    m_progressTimer.stop();
    m_countTimer.stop();
    m_timeLimit.stop();
    if (!text.isEmpty())
        m_report(text);
    if (m_signal)
        m_report(QStringLiteral("stopping: %1").arg(signalName(m_signal)));

    m_thread.stop();
    m_thread.wait();
    m_thread.frameState = 0;
    if (!m_thread.camera.connectionLost())
        SensorParameterLink(m_thread.camera).reset();
    // What is still queued goes to the file before it is closed.
    m_recorder.stop();
    m_thread.tcpDisconnect();
    if (m_recorder.hasFailed() && exitStatus == RecordExit::Success) {
        m_report(oneLine(m_recorder.errorString()));
        exitStatus = RecordExit::FileError;
    }

    m_report(QStringLiteral("%1 profiles written to %2 in %3 s (%4 received)")
                 .arg(m_recorder.savedProfileCount())
                 .arg(QDir::toNativeSeparators(m_recorder.fileName()))
                 .arg(double(m_clock.elapsed()) / 1000.0, 0, 'f', 1)
                 .arg(m_recorder.framesReceived()));
    emit finished(exitStatus);
}
