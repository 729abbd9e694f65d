#pragma once

#include <QFile>
#include <QString>

#include <memory>

// A recording opened for reading, shared by whoever reads it: the reads name
// their offset and leave no position behind, so several threads may read one
// open file at once. The open file is what is read, also after its name has
// been removed or taken by another file.
class RecordingFile {
public:
    // Null, with error set to the toolkit's description, when path cannot be
    // opened for reading (missing, a folder, no permission).
    static std::shared_ptr<const RecordingFile> open(const QString& path, QString* error);

    RecordingFile(const RecordingFile&) = delete;
    RecordingFile& operator=(const RecordingFile&) = delete;

    // Reads up to size bytes at offset into buffer: the count read, 0 at the
    // end of the file, -1 on a read error.
    qint64 read(qint64 offset, char* buffer, qint64 size) const;
    // The size now; the file may still be growing (a recording in progress)
    // or have been cut.
    qint64 size() const;
    QString path() const { return m_file.fileName(); }

private:
    RecordingFile() = default;
    QFile m_file;
};
