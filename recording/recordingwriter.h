#pragma once

#include "recordingline.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QVector>

#include <vector>

// Appends profiles and product results to a recording file, on one thread at
// a time (the recorder's while it records). Each profile goes to the file
// with one write as soon as it is formatted, so every line written is in the
// file if the program dies.
//
// A write that fails (disk full, file removed) ends the writing: the lines
// written before stay, a line cut by the failure is taken out again, and
// nothing more is written until the next start. takeFailure() hands the
// message out once, so the window reports it once.
class RecordingWriter {
public:
    RecordingWriter() = default;
    RecordingWriter(const RecordingWriter&) = delete;
    RecordingWriter& operator=(const RecordingWriter&) = delete;

    // Opens path for appending (an existing file is extended) and counts from
    // profile 0 with the given limit. Returns false, with errorString() naming
    // the path and the reason, when the file cannot be opened; the writer is
    // then not recording.
    bool start(const QString& path, int maxProfilesToSave);
    // Closes the file; the count and any failure stay readable until the next
    // start.
    void stop();

    bool isRecording() const { return m_file.isOpen(); }
    int savedProfileCount() const { return m_savedProfileCount; }
    int maxProfilesToSave() const { return m_maxProfilesToSave; }
    QString fileName() const { return m_file.fileName(); }

    // When recording, not failed and below the limit: writes one line per
    // point numbered savedProfileCount() and counts the profile. Returns
    // whether the profile was written in full.
    bool writeProfile(const double* x, const double* z, int points);
    bool writeProfile(const QVector<double>& x, const QVector<double>& z);
    // The same for a product result: its point lines, then one line with the
    // result text exactly as received. One result counts as one profile.
    bool writeProduct(const double* x, const double* z, int points, const QByteArray& resultText);
    bool writeProduct(const QVector<double>& x, const QVector<double>& z, const QByteArray& resultText);

    bool hasFailed() const { return m_failed; }
    // Why start failed or why writing stopped.
    QString errorString() const { return m_error; }
    // True once after a write failure, with the message for the operator.
    bool takeFailure(QString* message);

private:
    bool canWrite() const;
    bool fileStillThere();
    bool writeRecord(const double* x, const double* z, int points, const QByteArray* resultText);
    bool writeBytes(const char* data, qint64 size);
    qint64 writeSome(const char* data, qint64 size, QString* reason);
    void fail(const QString& reason);

    QFile m_file;
    qint64 m_fileSize = 0;
    int m_savedProfileCount = 0;
    int m_maxProfilesToSave = 0;
    bool m_failed = false;
    bool m_failureTaken = false;
    QString m_error;
    std::vector<char> m_buffer; // one write's bytes; reused, so a recording allocates only while profiles grow
};
