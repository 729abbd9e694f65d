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

bool RecordingWriter::openFile(const QString& path, const RecordingInfo&, QString* reason)
{
    m_file.setFileName(path);
    // Unbuffered: each write reaches the system at once, which is the flush
    // every line needs. The line end is written as the platform's, so no
    // text-mode translation is wanted either.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        *reason = m_file.errorString();
        return false;
    }
    m_fileSize = m_file.size();
    return true;
}

bool RecordingWriter::closeFile(QString*)
{
    m_file.close();
    return true;
}

bool RecordingWriter::writeProfile(const double* x, const double* z, int points)
{
    ProfileRecord record;
    record.x = x;
    record.z = z;
    record.points = points;
    return write(record);
}

bool RecordingWriter::writeProfile(const QVector<double>& x, const QVector<double>& z)
{
    return writeProfile(x.constData(), z.constData(), std::min(x.size(), z.size()));
}

bool RecordingWriter::writeProduct(const double* x, const double* z, int points, const QByteArray& resultText)
{
    ProfileRecord record;
    record.x = x;
    record.z = z;
    record.points = points;
    record.resultText = &resultText;
    return write(record);
}

bool RecordingWriter::writeProduct(const QVector<double>& x, const QVector<double>& z, const QByteArray& resultText)
{
    return writeProduct(x.constData(), z.constData(), std::min(x.size(), z.size()), resultText);
}

// A whole profile (and a product's result line) is formatted first and handed
// to the system with one write: when the call returns every line of it is in
// the file, as a flush per line would leave it, at a fraction of the cost of
// thousands of system calls.
bool RecordingWriter::appendProfile(const ProfileRecord& record, int number, QString* reason)
{
    // Where a removed file can stay open (POSIX), writes to it succeed but
    // reach no file anyone can see; one look per profile tells.
    if (!QFileInfo::exists(m_file.fileName())) {
        *reason = QCoreApplication::translate("Recording", "The file was removed.");
        return false;
    }
    const int points = std::max(record.points, 0);
    const QByteArray* resultText = record.resultText;
    const size_t lineEndSize = std::strlen(kRecordingLineEnd);
    const size_t room = size_t(points) * kMaxPointLineSize
                        + (resultText ? size_t(resultText->size()) + lineEndSize : 0);
    if (m_buffer.size() < room)
        m_buffer.resize(room);
    char* out = m_buffer.data();
    for (int i = 0; i < points; ++i)
        out += formatPointLine(out, record.x[i], number, record.z[i]);
    if (resultText) {
        out = std::copy(resultText->constBegin(), resultText->constEnd(), out);
        out = std::copy(kRecordingLineEnd, kRecordingLineEnd + lineEndSize, out);
    }
    return writeBytes(m_buffer.data(), qint64(out - m_buffer.data()), reason);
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

bool RecordingWriter::writeBytes(const char* data, qint64 size, QString* reason)
{
    qint64 done = 0;
    while (done < size) {
        const qint64 written = writeSome(data + done, size - done, reason);
        if (written <= 0) {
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
