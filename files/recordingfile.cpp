/*
 * Opens a recording through QFile, for its checks and error messages, and reads it with pread on
 * the descriptor. Each read names its own offset, so readers share no position and no lock.
 */
#include "recordingfile.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

std::shared_ptr<const RecordingFile> RecordingFile::open(const QString& path, QString* error)
{
    // The constructor is private, so the object is made with new here rather than through
    // make_shared.
    std::shared_ptr<RecordingFile> file(new RecordingFile);
    file->m_file.setFileName(path);
    // Only to open it (with the toolkit's checks and messages): the reads go
    // to the descriptor at their own offsets.
    if (!file->m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        if (error)
            *error = file->m_file.errorString();
        return nullptr;
    }
    return file;
}

qint64 RecordingFile::read(qint64 offset, char* buffer, qint64 size) const
{
    qint64 done = 0;
    while (done < size) {
        // pread may return fewer bytes than asked, so the loop goes on until size bytes have been
        // read or the end is reached. Interrupted calls are retried, and an error after some bytes
        // still returns those bytes.
        const ssize_t got = ::pread(m_file.handle(), buffer + done, size_t(size - done), off_t(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return done > 0 ? done : -1;
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

qint64 RecordingFile::size() const
{
    struct stat status;
    // fstat on the open descriptor gives the current size, and 0 if it fails.
    return ::fstat(m_file.handle(), &status) == 0 ? qint64(status.st_size) : 0;
}
