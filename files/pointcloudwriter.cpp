/*
 * Implements the point cloud writers. open() makes a QSaveFile with no in-place fallback and
 * writes the header with count 0. add() fills a batch that writeBatch() turns into bytes through
 * the format's encode(), and writeBytes() appends them, asking a DiskFlusher to flush once a
 * further kFlushBytes have been written. finish() writes the last batch, rewrites the header at
 * offset 0 with the real count, stops the flusher and commits. Every error goes through fail(),
 * which keeps the first reason, and a failed finish() ends in cancel().
 */
#include "pointcloudwriter.h"

#include "diskflusher.h"

#include <QCoreApplication>
#include <QSaveFile>
#include <QtEndian>

#include <charconv>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

QString writeError(const QString& path, const QString& reason)
{
    return QCoreApplication::translate("Files", "The file %1 could not be written:\n%2").arg(path, reason);
}

// Comments are single lines of plain text in both headers.
QByteArray commentText(const QString& comment)
{
    // A line break inside a comment would end its header line early and start a line the reader
    // parses as header syntax, so each becomes a blank.
    QByteArray text = comment.toUtf8();
    for (char& c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    return text;
}

// Little-endian float32 x, y, z, as both binary formats store them.
void encodeFloats(const double* xyz, int points, std::vector<char>& out)
{
    // Each point takes 12 bytes, three 4-byte floats, appended after out's old end; for example, 2
    // points add 24 bytes.
    const size_t start = out.size();
    out.resize(start + size_t(points) * 12);
    char* p = out.data() + start;
    const int values = 3 * points;
    int i = 0;
#if defined(__SSE2__) && Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    // Four at a time, rounded as the conversion of one is.
    for (; i + 4 <= values; i += 4) {
        const __m128 low = _mm_cvtpd_ps(_mm_loadu_pd(xyz + i));
        const __m128 high = _mm_cvtpd_ps(_mm_loadu_pd(xyz + i + 2));
        _mm_storeu_ps(reinterpret_cast<float*>(p + 4 * i), _mm_movelh_ps(low, high));
    }
#endif
    for (; i < values; ++i)
        qToLittleEndian(float(xyz[i]), p + 4 * i);
}

} // namespace

bool cloudFormatFor(const QString& path, CloudFormat* format)
{
    // The ending is compared on the lowercased path, so "Scan.PLY" gives Ply; format may be null
    // when only the check is wanted.
    const QString name = path.toLower();
    CloudFormat found;
    if (name.endsWith(QLatin1String(".ply")))
        found = CloudFormat::Ply;
    else if (name.endsWith(QLatin1String(".pcd")))
        found = CloudFormat::Pcd;
    else if (name.endsWith(QLatin1String(".csv")))
        found = CloudFormat::Csv;
    else
        return false;
    if (format)
        *format = found;
    return true;
}

std::unique_ptr<PointCloudWriter> PointCloudWriter::create(CloudFormat format)
{
    switch (format) {
    case CloudFormat::Ply:
        return std::make_unique<PlyWriter>();
    case CloudFormat::Pcd:
        return std::make_unique<PcdWriter>();
    case CloudFormat::Csv:
        return std::make_unique<CsvWriter>();
    }
    return nullptr;
}

PointCloudWriter::~PointCloudWriter()
{
    cancel();
}

QByteArray PointCloudWriter::paddedCount(qint64 count)
{
    // For example, 1234 becomes "1234" followed by 16 blanks, so the header rewritten in finish()
    // has the same length as the one written at open().
    return QByteArray::number(count).leftJustified(kCountWidth, ' ');
}

bool PointCloudWriter::open(const QString& path, const QStringList& comments)
{
    // A file still open from an earlier open() is dropped first, and all counters and the error
    // are reset for the new file.
    cancel();
    m_comments = comments;
    m_fill = 0;
    m_count = 0;
    m_flushedAt = 0;
    m_flusher.reset();
    m_failed = false;
    m_error.clear();
    m_file = std::make_unique<QSaveFile>(path);
    // Never in place: a cut short file must not take the name.
    m_file->setDirectWriteFallback(false);
    if (!m_file->open(QIODevice::WriteOnly)) {
        // fail() runs before the reset because it takes the file name from m_file.
        fail(m_file->errorString());
        m_file.reset();
        return false;
    }
    const QByteArray head = header(0, m_comments);
    // The size is kept so finish() can assert that the header with the real count is just as long.
    m_headerSize = head.size();
    return writeBytes(head.constData(), head.size());
}

void PointCloudWriter::fail(const QString& reason)
{
    // Only the first reason is kept, so errors that follow from it do not hide it.
    if (m_failed)
        return;
    m_failed = true;
    m_error = writeError(m_file ? m_file->fileName() : QString(), reason);
}

bool PointCloudWriter::writeBytes(const char* data, qint64 size)
{
    if (m_failed || !m_file)
        return false;
    while (size > 0) {
        const qint64 written = m_file->write(data, size);
        // A short write loops on the rest; a result of 0 or below counts as failure, so the loop
        // cannot spin.
        if (written <= 0) {
            fail(m_file->errorString());
            return false;
        }
        data += written;
        size -= written;
    }
    const qint64 at = m_file->pos();
    // For example, with m_flushedAt at 0, a flush is asked for once the position reaches 33554432
    // bytes. The header rewrite at offset 0 stays below m_flushedAt, so it asks for none.
    if (at - m_flushedAt >= kFlushBytes)
        flushInBackground(at);
    return true;
}

// The commit syncs the file before it takes its name; flushed on the way,
// the disk writes while the points are still being made instead of all at
// the end.
void PointCloudWriter::flushInBackground(qint64 upTo)
{
    if (!m_file->flush())
        return; // the next write reports it
    const int fd = m_file->handle();
    // Without an OS descriptor only Qt's buffer is flushed; the flusher is made on the first flush
    // that has one.
    if (fd < 0)
        return;
    if (!m_flusher)
        m_flusher = std::make_unique<DiskFlusher>(fd);
    m_flusher->request();
    m_flushedAt = upTo;
}

void PointCloudWriter::writeBatch()
{
    if (m_fill == 0)
        return;
    // m_encoded is reused, so its capacity survives between batches.
    m_encoded.clear();
    encode(m_batch.data(), m_fill, m_encoded);
    if (writeBytes(m_encoded.data(), qint64(m_encoded.size())))
        m_count += m_fill;
    // The batch is emptied even after a failed write, so those points are dropped and count()
    // stops growing.
    m_fill = 0;
}

bool PointCloudWriter::finish()
{
    if (!m_file)
        return false;
    // The last partial batch goes first, so m_count is final for the header.
    writeBatch();
    if (!m_failed) {
        const QByteArray head = header(m_count, m_comments);
        Q_ASSERT(head.size() == m_headerSize);
        // The header is overwritten in place, which only works because its length does not depend
        // on the count.
        if (!m_file->seek(0))
            fail(m_file->errorString());
        else
            writeBytes(head.constData(), head.size());
    }
    if (m_flusher) {
        // stop() returns an error number, nonzero when a background flush failed.
        if (const int error = m_flusher->stop())
            fail(QString::fromLocal8Bit(std::strerror(error)));
        m_flusher.reset();
    }
    if (!m_failed && !m_file->commit())
        fail(m_file->errorString());
    if (m_failed) {
        cancel();
        return false;
    }
    m_file.reset();
    return true;
}

void PointCloudWriter::cancel()
{
    if (!m_file)
        return;
    // The flusher goes before the file, as it works on the file's descriptor.
    m_flusher.reset();
    m_file->cancelWriting();
    m_file.reset(); // takes the temporary file with it
}

QByteArray PlyWriter::header(qint64 count, const QStringList& comments) const
{
    QByteArray text = "ply\nformat binary_little_endian 1.0\n";
    for (const QString& comment : comments)
        text += "comment " + commentText(comment) + '\n';
    text += "element vertex " + paddedCount(count) + '\n';
    text += "property float x\nproperty float y\nproperty float z\nend_header\n";
    return text;
}

void PlyWriter::encode(const double* xyz, int points, std::vector<char>& out) const
{
    encodeFloats(xyz, points, out);
}

QByteArray PcdWriter::header(qint64 count, const QStringList& comments) const
{
    QByteArray text = "# .PCD v0.7 - Point Cloud Data file format\n";
    for (const QString& comment : comments)
        text += "# " + commentText(comment) + '\n';
    text += "VERSION 0.7\nFIELDS x y z\nSIZE 4 4 4\nTYPE F F F\nCOUNT 1 1 1\n";
    // WIDTH and POINTS both carry the padded count; HEIGHT 1 makes the cloud one row.
    text += "WIDTH " + paddedCount(count) + "\nHEIGHT 1\nVIEWPOINT 0 0 0 1 0 0 0\n";
    text += "POINTS " + paddedCount(count) + "\nDATA binary\n";
    return text;
}

void PcdWriter::encode(const double* xyz, int points, std::vector<char>& out) const
{
    encodeFloats(xyz, points, out);
}

QByteArray CsvWriter::header(qint64, const QStringList&) const
{
    // The header has no count, so its length never changes between open() and finish().
    return QByteArrayLiteral("x;y;z\n");
}

void CsvWriter::encode(const double* xyz, int points, std::vector<char>& out) const
{
    // Three numbers of at most some 330 characters each (a double in fixed
    // notation), separators and the line end.
    constexpr size_t kLineRoom = 3 * 330 + 4;
    size_t used = out.size();
    // A first guess of 32 bytes per point plus room for one worst-case line.
    out.resize(used + size_t(points) * 32 + kLineRoom);
    for (int i = 0; i < points; ++i) {
        // The buffer grows whenever less than a worst-case line is left, so to_chars always has
        // room.
        if (out.size() - used < kLineRoom)
            out.resize(out.size() + size_t(points - i) * 32 + kLineRoom);
        char* p = out.data() + used;
        char* const end = out.data() + out.size();
        for (int k = 0; k < 3; ++k) {
            double value = xyz[3 * i + k];
            // "-0.000" reads as a second zero to some tools.
            if (value > -0.0005 && value < 0.0005)
                value = 0.0;
            p = std::to_chars(p, end, value, std::chars_format::fixed, 3).ptr;
            *p++ = k < 2 ? ';' : '\n';
        }
        // used moves past the written line.
        used = size_t(p - out.data());
    }
    // The unused room at the end is trimmed off.
    out.resize(used);
}
