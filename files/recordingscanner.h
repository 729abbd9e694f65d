#pragma once

// The one scanner of recordings, which the offline viewer, the 3D view and
// the export read with: lines read in blocks from any offset, each taken as a
// point line or not under the caller's rule (recordingformat.h); profile
// boundaries; an index of where profiles begin; progress and cancel.
//
// Profiles. A profile is a run of point lines. It begins at its first point
// line and takes every later point line whose profile number is not above
// that line's; the first point line with a higher number begins the next
// profile. For the recorder's files (numbers 0, 1, 2, ... from any start) a
// profile is exactly the lines of one number. Lines that are no point lines
// (the result text of a product) belong to the profile they follow.
//
// Streaming, for a whole recording:
//   auto file = RecordingFile::open(path, &error);
//   ProfileIndex index;
//   indexProfiles(*file, PointRule::Strict, index, -1, progress);
//   readProfiles(*file, PointRule::Strict, index, first, last, onProfile, progress);

#include "recordingfile.h"
#include "recordingformat.h"
#include "pointlinereader.h"

#include <QByteArray>
#include <QVector>

#include <functional>
#include <vector>

// Called after every block read with the bytes done of total (never 0 in a
// call); returning false cancels the read.
using ScanProgress = std::function<bool(qint64 done, qint64 total)>;

enum class ScanEnd {
    EndOfFile, // the whole rest of the file was read
    Stopped,   // the caller had what it wanted
    Cancelled, // by the progress callback
    ReadFailed,
};

// The lines of a recording from an offset on, each read as a point line or
// not. A line handed out stays valid until the next call.
class LineScanner {
public:
    // The largest block read at once; reads start small (a profile is some
    // 46 KB) and grow to this on long runs.
    static constexpr qint64 kMaxBlock = qint64(1) << 20;
    // Longer lines are no point lines; only their first kMaxLine bytes are
    // kept, so a file without line ends never fills the memory.
    static constexpr qint64 kMaxLine = qint64(1) << 16;

    struct Line {
        const char* begin = nullptr;
        const char* end = nullptr; // the line end not included
        qint64 offset = 0;         // where the line begins in the file
        bool isPoint = false;
        PointLine point;
    };

    LineScanner(const RecordingFile& file, PointRule rule, qint64 offset, qint64 firstBlock = qint64(64) << 10);
    LineScanner(const LineScanner&) = delete;
    LineScanner& operator=(const LineScanner&) = delete;

    // After every block read: progress(offset reached - base, total).
    void setProgress(const ScanProgress& progress, qint64 base, qint64 total);
    // Starts over at offset (a line start), to the end of the file, keeping
    // the buffer.
    void restartAt(qint64 offset);
    // The scan ends at end (a line start) as at the end of the file.
    void setEnd(qint64 end) { m_limit = end; }
    // For an index pass under the lenient rule: the profile numbers are read,
    // x and z of the recorder's own lines are left 0.
    void setProfileNumbersOnly(bool only) { m_numbersOnly = only && m_rule == PointRule::Lenient; }

    // The next line, valid until the next call; null at the end of the file,
    // on a read error or once the progress callback cancelled (see end()).
    inline const Line* next();
    // The recorder's own point lines that come next, appended to points
    // with where each begins, as many as the buffer holds whole: a long run
    // of them costs no call per line. Returns how many; 0 when the next
    // line has another shape or needs a read, which next() then handles.
    // The lines are the ones next() would have handed out as points.
    inline size_t nextRecordedPoints(std::vector<PointLine>& points, std::vector<qint64>& offsets);
    // The line last handed out comes again with the next call.
    void unread() { m_unread = true; }
    // Why next() returned false.
    ScanEnd end() const { return m_result; }
    // Where the next line (after any unread one) begins.
    qint64 offset() const { return m_unread ? m_line.offset : m_bufferOffset + qint64(m_begin); }

private:
    bool refill();

    const RecordingFile& m_file;
    PointRule m_rule;
    std::vector<char> m_buffer;
    qint64 m_bufferOffset = 0; // file offset of m_buffer[0]
    size_t m_begin = 0;        // next byte to read in m_buffer
    size_t m_end = 0;          // end of the data in m_buffer
    qint64 m_block;
    qint64 m_limit = -1;       // where the scan ends; -1: the end of the file
    bool m_atEnd = false;      // the file has no more bytes
    bool m_skipping = false;   // within an overlong line
    bool m_unread = false;
    bool m_numbersOnly = false;
    ScanEnd m_result = ScanEnd::EndOfFile;
    Line m_line;
    ScanProgress m_progress;
    qint64 m_progressBase = 0;
    qint64 m_progressTotal = 1;
};

const LineScanner::Line* LineScanner::next()
{
    if (m_unread) {
        m_unread = false;
        return &m_line;
    }
    for (;;) {
        char* const buffer = m_buffer.data();
        const char* p = buffer + m_begin;
        const char* const dataEnd = buffer + m_end; // holds a '\n', padding behind
        if (m_skipping) {
            const char* lineEnd = static_cast<const char*>(std::memchr(p, '\n', size_t(dataEnd - p)));
            if (lineEnd) {
                m_skipping = false;
                m_begin = size_t(lineEnd + 1 - buffer);
                continue;
            }
            m_begin = m_end;
        } else if (p < dataEnd) {
            const char* lineEnd;
            bool isPoint = m_numbersOnly ? pointlinereader::parseRecordedNumber(p, m_line.point, lineEnd)
                                         : pointlinereader::parseRecordedLine(p, m_line.point, lineEnd);
            if (!isPoint)
                lineEnd = static_cast<const char*>(std::memchr(p, '\n', size_t(dataEnd - p) + 1));
            if (lineEnd < dataEnd || m_atEnd) {
                const bool overlong = lineEnd - p > kMaxLine;
                if (overlong)
                    isPoint = false;
                else if (!isPoint)
                    isPoint = pointlinereader::parseAnyLine(p, lineEnd, m_rule, m_line.point);
                m_line.begin = p;
                m_line.end = overlong ? p + kMaxLine : lineEnd > p && lineEnd[-1] == '\r' ? lineEnd - 1 : lineEnd;
                m_line.offset = m_bufferOffset + qint64(m_begin);
                m_line.isPoint = isPoint;
                m_begin = lineEnd < dataEnd ? size_t(lineEnd + 1 - buffer) : m_end;
                return &m_line;
            }
            if (qint64(dataEnd - p) > kMaxLine) {
                // An overlong line: handed out cut short, its rest passed over.
                m_line.begin = p;
                m_line.end = p + kMaxLine;
                m_line.offset = m_bufferOffset + qint64(m_begin);
                m_line.isPoint = false;
                m_skipping = true;
                m_begin = m_end;
                return &m_line;
            }
        }
        if (m_atEnd && m_begin == m_end) {
            m_result = ScanEnd::EndOfFile;
            return nullptr;
        }
        if (!refill())
            return nullptr;
    }
}

size_t LineScanner::nextRecordedPoints(std::vector<PointLine>& points, std::vector<qint64>& offsets)
{
    if (m_unread || m_skipping || m_numbersOnly)
        return 0;
    const char* const buffer = m_buffer.data();
    const char* const dataEnd = buffer + m_end;
    const char* p = buffer + m_begin;
    size_t count = 0;
    PointLine point;
    const char* lineEnd;
    pointlinereader::LineShape shape;
    // A line ending at dataEnd may go on in the next read: next() decides.
    while (p < dataEnd && pointlinereader::parseRecordedLine(p, point, lineEnd, &shape) && lineEnd < dataEnd) {
        points.push_back(point);
        offsets.push_back(m_bufferOffset + (p - buffer));
        p = lineEnd + 1;
        ++count;
    }
    m_begin = size_t(p - buffer);
    return count;
}

// Where profiles begin: the start of every profile found, or of every
// stride-th one once there are too many to keep (then a profile in between is
// reached by passing over at most stride - 1 profiles). The memory stays
// bounded whatever the file holds.
class ProfileIndex {
public:
    static constexpr int kMaxEntries = 1 << 20;

    explicit ProfileIndex(int maxEntries = kMaxEntries);

    qint64 count() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }
    // Whether count() is every profile of the file as it was read to its end.
    bool isComplete() const { return m_complete; }
    void setComplete(bool complete) { m_complete = complete; }
    int stride() const { return m_stride; }

    // The start of profile count().
    void append(qint64 start);
    // Profile k (at most count()) begins at start; the profiles after it are
    // forgotten (a file that changed under its reader).
    void restartAt(qint64 k, qint64 start);
    // Where to begin reading for profile k (below count()): the start of the
    // nearest kept profile not after k; skip is the number of profiles from
    // there to k.
    qint64 entryBefore(qint64 k, qint64* skip) const;
    // Exact when stride() is 1.
    qint64 start(qint64 k) const;
    qint64 lastStart() const { return m_lastStart; }
    // The kept starts: every profile's while stride() is 1.
    const QVector<qint64>& entries() const { return m_entries; }

private:
    QVector<qint64> m_entries;
    qint64 m_count = 0;
    qint64 m_lastStart = 0;
    int m_stride = 1;
    int m_maxEntries;
    bool m_complete = false;
};

// Reads profiles: the visitor hears of each profile's beginning, of its
// point lines and of the other lines. The boundaries are the ones described
// at the top of this file.
//
// struct Visitor {
//     // A profile begins with this point line; false stops before it (the
//     // next run() begins with it).
//     bool profileBegins(const LineScanner::Line& first);
//     void point(const LineScanner::Line& line);      // first line included
//     void otherLine(const LineScanner::Line& line);
// };
class ProfileScanner {
public:
    ProfileScanner(const RecordingFile& file, PointRule rule, qint64 offset, qint64 firstBlock = qint64(64) << 10)
        : m_lines(file, rule, offset, firstBlock)
    {
    }

    LineScanner& lines() { return m_lines; }

    template <class Visitor>
    ScanEnd run(Visitor& visitor)
    {
        while (const LineScanner::Line* line = m_lines.next()) {
            if (!line->isPoint) {
                visitor.otherLine(*line);
                continue;
            }
            if (!m_inProfile || line->point.profile > m_reference) {
                if (!visitor.profileBegins(*line)) {
                    m_lines.unread();
                    m_inProfile = false;
                    return ScanEnd::Stopped;
                }
                m_inProfile = true;
                m_reference = line->point.profile;
            }
            visitor.point(*line);
        }
        return m_lines.end();
    }

private:
    LineScanner m_lines;
    bool m_inProfile = false;
    double m_reference = 0;
};

// Where the first line at or after offset begins; the file's size when no
// line begins there.
qint64 nextLineStart(const RecordingFile& file, qint64 offset);

// Extends index up to until profiles (all of them for a negative until),
// reading on from the start of its last profile (from the file's start when
// it is empty). The index is complete when the end of the file was reached.
ScanEnd indexProfiles(const RecordingFile& file, PointRule rule, ProfileIndex& index, qint64 until,
                      const ScanProgress& progress = {});

// Large files are read by a thread per core, up to four; small ones are done
// before threads would pay.
int scanReadersFor(qint64 bytes);

// Where each of parts parts of the file from offset from on begins (at a line
// start), the file's size behind them.
std::vector<qint64> partStarts(const RecordingFile& file, qint64 from, int parts);

// Runs read(i, partProgress) for the parts 0 to parts - 1 side by side, part
// 0 on this thread. A part's progress gives its bytes done; progress hears
// base plus their sum of total, on this thread only, and a false from it
// cancels every part. ReadFailed when a part failed, Cancelled when one was
// cancelled, else EndOfFile.
ScanEnd scanInParts(int parts, const ScanProgress& progress, qint64 base, qint64 total,
                    const std::function<ScanEnd(int part, const ScanProgress& partProgress)>& read);

// indexProfiles to the end of the file, the rest of the file read in readers
// parts side by side; the index is the one indexProfiles gives.
ScanEnd indexProfilesInParts(const RecordingFile& file, PointRule rule, ProfileIndex& index, int readers,
                             const ScanProgress& progress = {});

// indexProfiles for someone waiting for profile until: in a large file, when
// the one reader has not reached it within 32 MB, the rest of the file is
// indexed to its end in parts side by side.
ScanEnd indexProfilesAhead(const RecordingFile& file, PointRule rule, ProfileIndex& index, qint64 until,
                           const ScanProgress& progress = {});

// A profile as the export takes it.
struct RecordedProfile {
    qint64 index = 0;              // the profile's place in the file, from 0
    qint64 offset = 0;             // where its first line begins
    std::vector<PointLine> points; // every point line, in file order
    QByteArray text;               // its other lines (a product's result), each with a '\n'
};

// Hands profiles first to last (an index from indexProfiles) to onProfile in
// order; onProfile returns false to stop. Progress counts the bytes from the
// first profile's start to the end of the file.
ScanEnd readProfiles(const RecordingFile& file, PointRule rule, const ProfileIndex& index, qint64 first,
                     qint64 last, const std::function<bool(const RecordedProfile&)>& onProfile,
                     const ScanProgress& progress = {});
