#pragma once

// The text scanner's reading (ProfileScanner in recordingscanner.h) with the
// parsing spread over threads: the file is cut into blocks (from a line
// start to a line start), which reader threads parse ahead, each block into
// its lines, while the calling thread hands the lines of the blocks done to
// the visitor in the file's order, with the profile boundaries of the one
// scanner. The visitor sees what ProfileScanner shows it, so a reader
// written for it takes this one; memory stays at a few blocks per reader
// whatever the size of the file. Worth it for reads of the whole rest of a
// large file (the export, the measurement); with one reader it is
// ProfileScanner itself, which copies no line.
//
// A visitor may also take a profile's points a run at a time:
//     void pointRun(const PointLine* begin, const PointLine* end);
// is then called instead of point() for point lines of one profile with no
// other line between them (the first of a profile still goes to
// profileBegins() first); a call per point is most of what a light visitor
// costs.

#include "recordingscanner.h"

#include <QByteArray>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

template <class Visitor, class = void>
struct TakesPointRuns : std::false_type {};
template <class Visitor>
struct TakesPointRuns<Visitor, std::void_t<decltype(std::declval<Visitor&>().pointRun(
                                   std::declval<const PointLine*>(), std::declval<const PointLine*>()))>>
    : std::true_type {};

class ParallelProfileScanner {
public:
    // Bytes a reader parses at once: large enough that handing a block over
    // costs nothing, small enough that the blocks in flight stay a few MB and
    // progress comes as often as the one scanner's.
    static constexpr qint64 kBlockBytes = qint64(1) << 20;
    // How far the readers' priority is below the visitor's (nice steps).
    static constexpr int kReaderNice = 5;

    ParallelProfileScanner(const RecordingFile& file, PointRule rule, qint64 offset, int readers,
                           qint64 blockBytes = kBlockBytes);
    ParallelProfileScanner(const ParallelProfileScanner&) = delete;
    ParallelProfileScanner& operator=(const ParallelProfileScanner&) = delete;
    // Stops the readers, also after a stop or a cancel.
    ~ParallelProfileScanner();

    // After every block handed on: progress(offset reached - base, total).
    void setProgress(const ScanProgress& progress, qint64 base, qint64 total);

    // As ProfileScanner::run, but a visitor's stop ends the scan; once only.
    template <class Visitor>
    ScanEnd run(Visitor& visitor);

private:
    // A block's lines as parsed, kept lean (their copying is most of a
    // reader's work after the parsing): the point lines' numbers and
    // offsets, and the other lines with their bytes, each placed before the
    // point line it precedes.
    struct OtherLine {
        size_t beforePoint = 0;
        qint64 offset = 0;
        int textBegin = 0;
        int textEnd = 0;
    };
    struct Block {
        qint64 number = -1; // which block of the file the slot holds
        qint64 begin = 0, end = 0;
        bool last = false;  // read to the end of the file
        bool ready = false;
        std::vector<PointLine> points;
        std::vector<qint64> offsets;
        std::vector<OtherLine> others;
        QByteArray text; // the other lines' bytes
        ScanEnd result = ScanEnd::EndOfFile;
    };

    void startReaders();
    void stopReaders();
    void readBlocks();
    // The next block done in order, or null after the last one.
    const Block* waitForBlock(qint64 number);
    void release(qint64 number);

    const RecordingFile& m_file;
    PointRule m_rule;
    qint64 m_offset;
    int m_readers;
    qint64 m_blockBytes;
    ScanProgress m_progress;
    qint64 m_progressBase = 0;
    qint64 m_progressTotal = 1;
    bool m_inProfile = false;
    double m_reference = 0;

    // Shared with the readers, under m_mutex.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Block> m_slots;  // block k in slot k % size
    std::vector<std::thread> m_threads;
    qint64 m_claimed = 0;        // blocks handed to readers
    qint64 m_claimFrom;          // where the next block begins
    qint64 m_blockCount = -1;    // once the last block is handed out
    qint64 m_released = 0;       // blocks the visitor is done with
    bool m_stopping = false;
};

template <class Visitor>
ScanEnd ParallelProfileScanner::run(Visitor& visitor)
{
    if (m_readers == 1) {
        ProfileScanner scanner(m_file, m_rule, m_offset, LineScanner::kMaxBlock);
        scanner.lines().setProgress(m_progress, m_progressBase, m_progressTotal);
        return scanner.run(visitor);
    }
    startReaders();
    LineScanner::Line line;
    for (qint64 number = 0;; ++number) {
        const Block* block = waitForBlock(number);
        if (!block)
            return ScanEnd::EndOfFile;
        const PointLine* const points = block->points.data();
        const size_t count = block->points.size();
        size_t other = 0;
        for (size_t i = 0;;) {
            for (; other < block->others.size() && block->others[other].beforePoint == i; ++other) {
                const OtherLine& parsed = block->others[other];
                line.isPoint = false;
                line.offset = parsed.offset;
                line.begin = block->text.constData() + parsed.textBegin;
                line.end = block->text.constData() + parsed.textEnd;
                visitor.otherLine(line);
            }
            if (i == count)
                break;
            // The point lines before the next other line, a profile's run at
            // a time.
            const size_t stop = other < block->others.size() ? block->others[other].beforePoint : count;
            while (i < stop) {
                line.isPoint = true;
                line.begin = line.end = block->text.constData();
                if (!m_inProfile || points[i].profile > m_reference) {
                    line.point = points[i];
                    line.offset = block->offsets[i];
                    if (!visitor.profileBegins(line))
                        return ScanEnd::Stopped;
                    m_inProfile = true;
                    m_reference = points[i].profile;
                }
                size_t end = i + 1;
                while (end < stop && !(points[end].profile > m_reference))
                    ++end;
                if constexpr (TakesPointRuns<Visitor>::value) {
                    visitor.pointRun(points + i, points + end);
                    i = end;
                } else {
                    for (; i < end; ++i) {
                        line.point = points[i];
                        line.offset = block->offsets[i];
                        visitor.point(line);
                    }
                }
            }
        }
        if (block->result != ScanEnd::EndOfFile)
            return block->result;
        const qint64 reached = block->end;
        release(number);
        if (m_progress && !m_progress(reached - m_progressBase, m_progressTotal))
            return ScanEnd::Cancelled;
    }
}
