#include "parallelprofilescanner.h"

#include <thread>

ParallelProfileScanner::ParallelProfileScanner(const RecordingFile& file, PointRule rule, qint64 offset, int readers,
                                               qint64 blockBytes)
    : m_file(file), m_rule(rule), m_offset(offset), m_readers(qMax(1, readers)),
      m_blockBytes(qMax(qint64(1), blockBytes)), m_blocks(size_t(m_readers))
{
}

void ParallelProfileScanner::setProgress(const ScanProgress& progress, qint64 base, qint64 total)
{
    m_progress = progress;
    m_progressBase = base;
    m_progressTotal = qMax(qint64(1), total);
}

bool ParallelProfileScanner::parseRound()
{
    const qint64 size = m_file.size();
    if (m_offset >= size) {
        m_result = ScanEnd::EndOfFile;
        return false;
    }
    // Blocks from line start to line start; the last of the file reads to
    // its end.
    qint64 begin = m_offset;
    int blocks = 0;
    for (; blocks < m_readers && begin < size; ++blocks) {
        Block& block = m_blocks[size_t(blocks)];
        block.begin = begin;
        block.end = begin + m_blockBytes >= size ? size : nextLineStart(m_file, begin + m_blockBytes);
        begin = block.end;
    }
    const auto parse = [this](Block& block) {
        block.lines.clear();
        block.text.clear();
        LineScanner lines(m_file, m_rule, block.begin, LineScanner::kMaxBlock);
        if (block.end < m_file.size())
            lines.setEnd(block.end);
        while (const LineScanner::Line* line = lines.next()) {
            Parsed parsed;
            parsed.isPoint = line->isPoint;
            parsed.point = line->point;
            parsed.offset = line->offset;
            if (!line->isPoint) {
                parsed.textBegin = block.text.size();
                block.text.append(line->begin, int(line->end - line->begin));
                parsed.textEnd = block.text.size();
            }
            block.lines.push_back(parsed);
        }
        block.result = lines.end();
    };
    std::vector<std::thread> threads;
    for (int i = 1; i < blocks; ++i)
        threads.emplace_back(parse, std::ref(m_blocks[size_t(i)]));
    parse(m_blocks[0]);
    for (std::thread& thread : threads)
        thread.join();
    m_used = blocks;
    for (int i = 0; i < blocks; ++i) {
        if (m_blocks[size_t(i)].result == ScanEnd::ReadFailed) {
            m_result = ScanEnd::ReadFailed;
            return false;
        }
    }
    m_offset = begin;
    return true;
}
