#pragma once

#include "recordoptions.h"
#include "sensorsession.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

// One recording of orvane-record on the window's sensor session: its connect
// sequence, the parameter files, the parameter write, then every profile of
// the run into the file through the session's recorder, as the window's
// Record does; it ends at the count, the time, a signal, a lost connection
// or a failed write, always through the session's stop: the run stopped, the
// sensor reset, what is queued written, the file closed.
//
// Texts for the operator go to report, one line each; the rate and count
// once a second while recording.
class RecordRun : public QObject {
    Q_OBJECT
public:
    using Report = std::function<void(const QString& line)>;

    RecordRun(const RecordOptions& options, Report report, QObject* parent = nullptr);
    ~RecordRun() override;

    // Up to the start of the recording, blocking. -1 when it records (finished
    // follows); otherwise the exit status, with the reason reported and the
    // connection closed. interrupted() is asked between the steps: a signal's
    // number, or 0.
    int start(const std::function<int()>& interrupted = {});
    // A signal: the recording ends through the stop path.
    void interrupt(int signal);

    QString fileName() const { return m_session.recorder().fileName(); }

signals:
    // Once, from the event loop, when the recording has ended.
    void finished(int exitStatus);

private:
    int fail(int exitStatus, const QString& text, bool sensorStreams);
    void finish(int exitStatus, const QString& text = QString());
    void reportProgress();
    void checkCount();

    RecordOptions m_options;
    Report m_report;
    SensorSession m_session;
    QTimer m_progressTimer;
    QTimer m_countTimer;
    QTimer m_timeLimit;
    QElapsedTimer m_clock;
    qint64 m_receivedAtTick = 0;
    qint64 m_tickAt = 0;
    bool m_recording = false;
    int m_signal = 0;
};
