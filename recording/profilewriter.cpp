/*
 * The format-independent half of every recording writer: start resets the counts and failure state
 * before the format's openFile, write numbers and counts profiles up to the limit, and idle and
 * stop drive the format's flushHeld and closeFile. Every failure on the format's side goes through
 * fail, which latches the message until the next start; takeFailure then hands it out once.
 */
#include "profilewriter.h"

#include "hdf5recordingwriter.h"
#include "recordingwriter.h"

#include <QCoreApplication>

std::unique_ptr<ProfileWriter> ProfileWriter::create(RecordingFormat format)
{
    switch (format) {
    case RecordingFormat::Hdf5:
        return std::make_unique<Hdf5RecordingWriter>();
    case RecordingFormat::Text:
        break;
    }
    return std::make_unique<RecordingWriter>();
}

ProfileWriter::~ProfileWriter() = default;

bool ProfileWriter::start(const QString& path, int maxProfilesToSave, const RecordingInfo& info)
{
    // Flushes and closes a file left open by an earlier start before its state is reset.
    stop();
    m_path = path;
    m_savedProfileCount = 0;
    m_firstProfileNumber = info.firstProfileNumber;
    m_maxProfilesToSave = maxProfilesToSave;
    m_failed = false;
    m_failureTaken = false;
    m_error.clear();
    QString reason;
    if (!openFile(path, info, &reason)) {
        m_error = QCoreApplication::translate("Recording", "The recording file %1 could not be opened:\n%2")
                      .arg(path, reason);
        return false;
    }
    m_open = true;
    return true;
}

bool ProfileWriter::stop()
{
    if (!m_open)
        return !m_failed;
    m_open = false;
    QString reason;
    // What is held back is lost once writing has failed.
    const bool flushed = m_failed || flushHeld(&reason);
    QString closeReason;
    const bool closed = closeFile(&closeReason);
    // closeFile runs even when the flush failed; the flush's reason is reported before the
    // close's, and an earlier failure keeps its own message.
    if (!m_failed && !(flushed && closed))
        fail(flushed ? closeReason : reason);
    return !m_failed;
}

bool ProfileWriter::write(const ProfileRecord& record)
{
    if (!m_open || m_failed || m_savedProfileCount >= m_maxProfilesToSave)
        return false;
    QString reason;
    // With firstProfileNumber 500 and three profiles already saved, this profile is numbered 503.
    if (!appendProfile(record, m_firstProfileNumber + m_savedProfileCount, &reason)) {
        fail(reason);
        return false;
    }
    ++m_savedProfileCount;
    return true;
}

void ProfileWriter::idle()
{
    QString reason;
    if (m_open && !m_failed && !flushHeld(&reason))
        fail(reason);
}

bool ProfileWriter::flushHeld(QString*)
{
    return true;
}

bool ProfileWriter::takeFailure(QString* message)
{
    if (!m_failed || m_failureTaken)
        return false;
    m_failureTaken = true;
    if (message)
        *message = m_error;
    return true;
}

void ProfileWriter::fail(const QString& reason)
{
    m_failed = true;
    m_error = QCoreApplication::translate("Recording", "Writing the recording file %1 failed:\n%2").arg(m_path, reason);
}
