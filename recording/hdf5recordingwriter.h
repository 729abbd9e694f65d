#pragma once

#include "profilewriter.h"

#include <memory>

// Writes a recording as an HDF5 file (the layout in hdf5layout.h). A new file
// is made; an existing one is never replaced or extended, so start() refuses
// it, unless it is empty (a name reserved by reserveRecordingFile()). The values are those a text recording of the same profiles holds.
//
// Profiles are held back and written in blocks of whole chunks, at the
// latest kFlushAfterMs after the first of a block arrived, or at idle(): a
// file whose writer is killed holds every profile written up to then.
class Hdf5RecordingWriter : public ProfileWriter {
public:
    static constexpr int kFlushAfterMs = 500;

    Hdf5RecordingWriter();
    ~Hdf5RecordingWriter() override;

    RecordingFormat format() const override { return RecordingFormat::Hdf5; }

    // Deflate at level 1 to 9, after a byte shuffle, for x and z from the
    // next start on; 0 (the default) stores them as they are. Smaller files
    // at several times the writer's time (the benchmark measures it).
    void setCompression(int level) { m_compression = level; }

protected:
    bool openFile(const QString& path, const RecordingInfo& info, QString* reason) override;
    bool appendProfile(const ProfileRecord& record, int number, QString* reason) override;
    bool flushHeld(QString* reason) override;
    bool closeFile(QString* reason) override;

private:
    struct File;
    std::unique_ptr<File> m_file;
    int m_compression = 0;
};
