#include "recordingwriter.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <unistd.h>
#endif

bool RecordingWriter::start(const QString& path, int maxProfilesToSave)
{
    stop();
    m_savedProfileCount = 0;
    m_maxProfilesToSave = maxProfilesToSave;
    m_failed = false;
    m_failureTaken = false;
    m_error.clear();

    m_file.setFileName(path);
    // Unbuffered: each write reaches the system at once, which is the flush
    // every line needs. The line end is written as the platform's, so no
    // text-mode translation is wanted either.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        m_error = QCoreApplication::translate("Recording", "The recording file %1 could not be opened:\n%2")
                      .arg(path, m_file.errorString());
        return false;
    }
    m_fileSize = m_file.size();
    return true;
}

void RecordingWriter::stop()
{
    if (m_file.isOpen())
        m_file.close();
}

bool RecordingWriter::writeProfile(const double* x, const double* z, int points)
{
    return writeRecord(x, z, points, nullptr);
}

bool RecordingWriter::writeProfile(const QVector<double>& x, const QVector<double>& z)
{
    return writeProfile(x.constData(), z.constData(), std::min(x.size(), z.size()));
}

bool RecordingWriter::writeProduct(const double* x, const double* z, int points, const QByteArray& resultText)
{
    return writeRecord(x, z, points, &resultText);
}

bool RecordingWriter::writeProduct(const QVector<double>& x, const QVector<double>& z, const QByteArray& resultText)
{
    return writeProduct(x.constData(), z.constData(), std::min(x.size(), z.size()), resultText);
}

bool RecordingWriter::takeFailure(QString* message)
{
    if (!m_failed || m_failureTaken)
        return false;
    m_failureTaken = true;
    if (message)
        *message = m_error;
    return true;
}

bool RecordingWriter::canWrite() const
{
    return m_file.isOpen() && !m_failed && m_savedProfileCount < m_maxProfilesToSave;
}

// Where a removed file can stay open (POSIX), writes to it succeed but reach
// no file anyone can see; one look per profile tells.
bool RecordingWriter::fileStillThere()
{
    if (QFileInfo::exists(m_file.fileName()))
        return true;
    fail(QCoreApplication::translate("Recording", "The file was removed."));
    return false;
}

// A whole profile (and a product's result line) is formatted first and handed
// to the system with one write: when the call returns every line of it is in
// the file, as a flush per line would leave it, at a fraction of the cost of
// thousands of system calls.
bool RecordingWriter::writeRecord(const double* x, const double* z, int points, const QByteArray* resultText)
{
    if (!canWrite() || !fileStillThere())
        return false;
    const size_t lineEndSize = std::strlen(kRecordingLineEnd);
    const size_t room = size_t(std::max(points, 0)) * kMaxPointLineSize
                        + (resultText ? size_t(resultText->size()) + lineEndSize : 0);
    if (m_buffer.size() < room)
        m_buffer.resize(room);
    char* out = m_buffer.data();
    for (int i = 0; i < points; ++i)
        out += formatPointLine(out, x[i], m_savedProfileCount, z[i]);
    if (resultText) {
        out = std::copy(resultText->constBegin(), resultText->constEnd(), out);
        out = std::copy(kRecordingLineEnd, kRecordingLineEnd + lineEndSize, out);
    }
    if (!writeBytes(m_buffer.data(), qint64(out - m_buffer.data())))
        return false;
    ++m_savedProfileCount;
    return true;
}

// On POSIX the bytes go straight to the descriptor (the file is opened for
// appending, so the position QFile keeps does not matter).
qint64 RecordingWriter::writeSome(const char* data, qint64 size, QString* reason)
{
#ifdef Q_OS_UNIX
    ssize_t written;
    do {
        written = ::write(m_file.handle(), data, size_t(size));
    } while (written < 0 && errno == EINTR);
    if (written <= 0)
        *reason = QString::fromLocal8Bit(std::strerror(written < 0 ? errno : ENOSPC));
    return written;
#else
    const qint64 written = m_file.write(data, size);
    if (written <= 0)
        *reason = m_file.errorString();
    return written;
#endif
}

bool RecordingWriter::writeBytes(const char* data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        QString reason;
        const qint64 written = writeSome(data + done, size - done, &reason);
        if (written <= 0) {
            fail(reason);
            // The whole lines stay; a line cut short would read as a wrong
            // point later.
            if (done > 0) {
                qint64 whole = done;
                while (whole > 0 && data[whole - 1] != '\n')
                    --whole;
                if (whole < done)
                    m_file.resize(m_fileSize + whole);
            }
            return false;
        }
        done += written;
    }
    m_fileSize += size;
    return true;
}

void RecordingWriter::fail(const QString& reason)
{
    m_failed = true;
    m_error = QCoreApplication::translate("Recording", "Writing the recording file %1 failed:\n%2")
                  .arg(m_file.fileName(), reason);
}
