#include "parallelprofilescanner.h"

#include <memory>

#ifdef Q_OS_LINUX
#include <unistd.h>
#endif

ParallelProfileScanner::ParallelProfileScanner(const RecordingFile& file, PointRule rule, qint64 offset, int readers,
                                               qint64 blockBytes)
    : m_file(file), m_rule(rule), m_offset(offset), m_readers(qMax(1, readers)),
      m_blockBytes(qMax(qint64(1), blockBytes)), m_claimFrom(offset)
{
}

ParallelProfileScanner::~ParallelProfileScanner()
{
    stopReaders();
}

void ParallelProfileScanner::setProgress(const ScanProgress& progress, qint64 base, qint64 total)
{
    m_progress = progress;
    m_progressBase = base;
    m_progressTotal = qMax(qint64(1), total);
}

void ParallelProfileScanner::startReaders()
{
    // Two blocks a reader: each parses its next while the visitor takes the
    // one before.
    m_slots.resize(size_t(2 * m_readers));
    for (int i = 0; i < m_readers; ++i)
        m_threads.emplace_back(&ParallelProfileScanner::readBlocks, this);
}

void ParallelProfileScanner::stopReaders()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
    m_threads.clear();
}

void ParallelProfileScanner::readBlocks()
{
#ifdef Q_OS_LINUX
    // The visitor takes the blocks in order and so sets the pace: where the
    // cores are all busy, it goes first and the readers take the rest. Equal
    // shares cost the export a fifth of its time on two cores. Linux keeps
    // a nice value per thread, and nice() changes the caller's only.
    // Not allowed, or already the lowest: the readers run as they are.
    const int niceness = nice(kReaderNice);
    Q_UNUSED(niceness);
#endif
    std::unique_ptr<LineScanner> lines; // its buffer kept from block to block
    const qint64 slotCount = qint64(m_slots.size());
    for (;;) {
        Block* block;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (m_stopping || m_blockCount >= 0)
                return;
            // Blocks from line start to line start, cut in order here; the
            // last one reads to the end of the file.
            const qint64 size = m_file.size();
            const qint64 begin = m_claimFrom;
            const qint64 number = m_claimed;
            if (begin >= size) {
                m_blockCount = number;
                lock.unlock();
                m_changed.notify_all();
                return;
            }
            qint64 end = begin + m_blockBytes >= size ? size : nextLineStart(m_file, begin + m_blockBytes);
            const bool last = end >= size;
            if (last) {
                end = size;
                m_blockCount = number + 1;
            }
            m_claimFrom = end;
            ++m_claimed;
            // The slot is free once the visitor is done with its block before.
            m_changed.wait(lock, [&] { return m_stopping || number < m_released + slotCount; });
            if (m_stopping)
                return;
            block = &m_slots[size_t(number % slotCount)];
            block->number = number;
            block->begin = begin;
            block->end = end;
            block->last = last;
            block->ready = false;
        }
        if (lines)
            lines->restartAt(block->begin);
        else
            lines = std::make_unique<LineScanner>(m_file, m_rule, block->begin, LineScanner::kMaxBlock);
        if (!block->last)
            lines->setEnd(block->end);
        block->points.clear();
        block->offsets.clear();
        block->others.clear();
        block->text.clear();
        for (;;) {
            if (lines->nextRecordedPoints(block->points, block->offsets) > 0)
                continue;
            const LineScanner::Line* line = lines->next();
            if (!line)
                break;
            if (line->isPoint) {
                block->points.push_back(line->point);
                block->offsets.push_back(line->offset);
                continue;
            }
            OtherLine other;
            other.beforePoint = block->points.size();
            other.offset = line->offset;
            other.textBegin = block->text.size();
            block->text.append(line->begin, int(line->end - line->begin));
            other.textEnd = block->text.size();
            block->others.push_back(other);
        }
        block->result = lines->end();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            block->ready = true;
        }
        m_changed.notify_all();
    }
}

const ParallelProfileScanner::Block* ParallelProfileScanner::waitForBlock(qint64 number)
{
    const Block& block = m_slots[size_t(number % qint64(m_slots.size()))];
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&] {
        return (m_blockCount >= 0 && number >= m_blockCount) || (block.number == number && block.ready);
    });
    return block.number == number && block.ready ? &block : nullptr;
}

void ParallelProfileScanner::release(qint64 number)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Block& block = m_slots[size_t(number % qint64(m_slots.size()))];
        block.number = -1;
        block.ready = false;
        ++m_released;
    }
    m_changed.notify_all();
}
