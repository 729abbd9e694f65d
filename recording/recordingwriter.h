#pragma once

#include "profilewriter.h"
#include "recordingline.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QVector>

#include <vector>

// Appends profiles and product results to a text recording (recordingline.h).
// An existing file is extended. Each profile goes to the file with one write
// as soon as it is formatted, so every line written is in the file if the
// program dies.
//
// A write that fails (disk full, file removed) ends the writing: the lines
// written before stay, a line cut by the failure is taken out again.
class RecordingWriter : public ProfileWriter {
public:
    RecordingWriter() = default;

    RecordingFormat format() const override { return RecordingFormat::Text; }

    // One line per point numbered savedProfileCount() (write()).
    bool writeProfile(const double* x, const double* z, int points);
    bool writeProfile(const QVector<double>& x, const QVector<double>& z);
    // The same for a product result: its point lines, then one line with the
    // result text exactly as received. One result counts as one profile.
    bool writeProduct(const double* x, const double* z, int points, const QByteArray& resultText);
    bool writeProduct(const QVector<double>& x, const QVector<double>& z, const QByteArray& resultText);

protected:
    bool openFile(const QString& path, const RecordingInfo& info, QString* reason) override;
    bool appendProfile(const ProfileRecord& record, int number, QString* reason) override;
    bool closeFile(QString* reason) override;

private:
    bool writeBytes(const char* data, qint64 size, QString* reason);
    qint64 writeSome(const char* data, qint64 size, QString* reason);

    QFile m_file;
    qint64 m_fileSize = 0;
    std::vector<char> m_buffer; // one write's bytes; reused, so a recording allocates only while profiles grow
};
