#pragma once

// The text scanner's reading (ProfileScanner in recordingscanner.h) with the
// parsing spread over threads: the file is read in rounds of one block per
// reader, each block (from a line start to a line start) parsed on a thread
// of its own into its lines, and the lines then handed to the visitor on the
// calling thread in the file's order, with the profile boundaries of the one
// scanner. The visitor sees what ProfileScanner shows it, so a reader
// written for it takes this one; memory stays at a round's blocks whatever
// the size of the file. Worth it for reads of the whole rest of a large file
// (the export, the measurement); with one reader it is ProfileScanner itself,
// which copies no line.

#include "recordingscanner.h"

#include <QByteArray>

#include <vector>

class ParallelProfileScanner {
public:
    // Bytes a reader parses in a round: large enough that starting it costs
    // nothing, small enough that the lines of a round stay a few MB and
    // progress comes as often as the one scanner's.
    static constexpr qint64 kBlockBytes = qint64(1) << 20;

    ParallelProfileScanner(const RecordingFile& file, PointRule rule, qint64 offset, int readers,
                           qint64 blockBytes = kBlockBytes);

    // After every block handed on: progress(offset reached - base, total).
    void setProgress(const ScanProgress& progress, qint64 base, qint64 total);

    // As ProfileScanner::run, but a visitor's stop ends the scan.
    template <class Visitor>
    ScanEnd run(Visitor& visitor);

private:
    // A block's lines as parsed: the point's numbers, or where the line's
    // bytes lie in text.
    struct Parsed {
        PointLine point;
        qint64 offset = 0;
        int textBegin = 0;
        int textEnd = 0;
        bool isPoint = false;
    };
    struct Block {
        qint64 begin = 0, end = 0;
        std::vector<Parsed> lines;
        QByteArray text; // the other lines' bytes
        ScanEnd result = ScanEnd::EndOfFile;
    };
    // Parses the next round; false at the end of the file or on a failure
    // (m_result says which).
    bool parseRound();

    const RecordingFile& m_file;
    PointRule m_rule;
    qint64 m_offset;
    int m_readers;
    qint64 m_blockBytes;
    std::vector<Block> m_blocks;
    int m_used = 0; // blocks of the round parsed
    ScanProgress m_progress;
    qint64 m_progressBase = 0;
    qint64 m_progressTotal = 1;
    ScanEnd m_result = ScanEnd::EndOfFile;
    bool m_inProfile = false;
    double m_reference = 0;
};

template <class Visitor>
ScanEnd ParallelProfileScanner::run(Visitor& visitor)
{
    if (m_readers == 1) {
        ProfileScanner scanner(m_file, m_rule, m_offset, LineScanner::kMaxBlock);
        scanner.lines().setProgress(m_progress, m_progressBase, m_progressTotal);
        return scanner.run(visitor);
    }
    LineScanner::Line line;
    while (parseRound()) {
        for (int b = 0; b < m_used; ++b) {
            const Block& block = m_blocks[size_t(b)];
            for (const Parsed& parsed : block.lines) {
                line.isPoint = parsed.isPoint;
                line.point = parsed.point;
                line.offset = parsed.offset;
                line.begin = block.text.constData() + parsed.textBegin;
                line.end = block.text.constData() + parsed.textEnd;
                if (!line.isPoint) {
                    visitor.otherLine(line);
                    continue;
                }
                if (!m_inProfile || line.point.profile > m_reference) {
                    if (!visitor.profileBegins(line))
                        return ScanEnd::Stopped;
                    m_inProfile = true;
                    m_reference = line.point.profile;
                }
                visitor.point(line);
            }
            if (m_progress && !m_progress(block.end - m_progressBase, m_progressTotal))
                return ScanEnd::Cancelled;
        }
    }
    return m_result;
}
