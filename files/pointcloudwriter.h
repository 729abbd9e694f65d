#pragma once

// Point cloud files for the tools users open their scans in: binary PLY
// (float x y z, little-endian), binary PCD (fields x y z) and CSV ("x;y;z",
// C locale, three decimals). One class per format over one way of writing:
// points buffered and written in large blocks into a temporary file beside
// the target, the disk writing them while later ones are made (so the sync
// before the rename finds little left), which takes the target's name only
// when finish() succeeds, so
// a failure or a cancel leaves no file and an older file of that name as it
// was. The point count, unknown until the end, goes into the header's
// reserved field then.

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class DiskFlusher;
class QSaveFile;

enum class CloudFormat { Ply, Pcd, Csv };

// The format a file name's ending asks for (.ply, .pcd, .csv, any letter
// case); false for any other name.
bool cloudFormatFor(const QString& path, CloudFormat* format);

class PointCloudWriter {
public:
    static std::unique_ptr<PointCloudWriter> create(CloudFormat format);

    PointCloudWriter(const PointCloudWriter&) = delete;
    PointCloudWriter& operator=(const PointCloudWriter&) = delete;
    // Without finish(), nothing is left behind.
    virtual ~PointCloudWriter();

    // Starts the file for path; comments (one line each) go into the header
    // where the format has room for them. False with errorString() when the
    // temporary file cannot be made (a missing folder, no permission).
    bool open(const QString& path, const QStringList& comments);
    void add(double x, double y, double z)
    {
        if (m_fill == kBatchPoints)
            writeBatch();
        double* p = m_batch.data() + 3 * m_fill++;
        p[0] = x;
        p[1] = y;
        p[2] = z;
    }
    // A write has failed (a full disk): later points are dropped, and
    // finish() will fail. Worth checking between profiles to stop early.
    bool hasFailed() const { return m_failed; }
    // The rest written, the count put in, the file moved into place. False
    // with errorString() when anything failed; the file is then gone.
    bool finish();
    // Drops the file.
    void cancel();

    qint64 count() const { return m_count + m_fill; }
    QString errorString() const { return m_error; }

protected:
    PointCloudWriter() = default;
    // The header for count points. Its length must not depend on the count
    // (kCountWidth characters are reserved for it): it is written first with
    // 0 and again at the end with the count.
    virtual QByteArray header(qint64 count, const QStringList& comments) const = 0;
    // Appends points x, y, z triples to out.
    virtual void encode(const double* xyz, int points, std::vector<char>& out) const = 0;

    // The count padded with blanks to kCountWidth characters.
    static QByteArray paddedCount(qint64 count);
    static constexpr int kCountWidth = 20;

private:
    static constexpr int kBatchPoints = 1 << 15;
    // Bytes written between flushes to the disk.
    static constexpr qint64 kFlushBytes = qint64(32) << 20;
    void writeBatch();
    void flushInBackground(qint64 upTo);
    bool writeBytes(const char* data, qint64 size);
    void fail(const QString& reason);

    std::unique_ptr<QSaveFile> m_file;
    std::unique_ptr<DiskFlusher> m_flusher; // before m_file goes
    QStringList m_comments;
    std::vector<double> m_batch = std::vector<double>(3 * kBatchPoints);
    std::vector<char> m_encoded;
    int m_fill = 0;
    qint64 m_count = 0; // written before the batch
    qint64 m_headerSize = 0;
    qint64 m_flushedAt = 0; // up to where a flush was asked for
    bool m_failed = false;
    QString m_error;
};

// "ply", binary little-endian, one vertex element of float x, y, z; the
// comments as "comment" lines.
class PlyWriter : public PointCloudWriter {
protected:
    QByteArray header(qint64 count, const QStringList& comments) const override;
    void encode(const double* xyz, int points, std::vector<char>& out) const override;
};

// PCD 0.7, binary, fields x y z as 4-byte floats, one row of count points;
// the comments as "#" lines at the top.
class PcdWriter : public PointCloudWriter {
protected:
    QByteArray header(qint64 count, const QStringList& comments) const override;
    void encode(const double* xyz, int points, std::vector<char>& out) const override;
};

// The header line "x;y;z", then one "x;y;z" line per point, each number in
// fixed notation with three decimals; no comments (CSV has no place for them).
class CsvWriter : public PointCloudWriter {
protected:
    QByteArray header(qint64 count, const QStringList& comments) const override;
    void encode(const double* xyz, int points, std::vector<char>& out) const override;
};
