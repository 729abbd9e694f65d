#include "recordingscanner.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

LineScanner::LineScanner(const RecordingFile& file, PointRule rule, qint64 offset, qint64 firstBlock)
    : m_file(file), m_rule(rule), m_bufferOffset(offset), m_block(qBound(qint64(256), firstBlock, kMaxBlock))
{
    m_buffer.resize(size_t(m_block) + pointlinereader::kPadding + 1);
    m_buffer[0] = '\n';
}

void LineScanner::setProgress(const ScanProgress& progress, qint64 base, qint64 total)
{
    m_progress = progress;
    m_progressBase = base;
    m_progressTotal = qMax(qint64(1), total);
}

void LineScanner::restartAt(qint64 offset)
{
    m_bufferOffset = offset;
    m_begin = m_end = 0;
    m_buffer[0] = '\n';
    m_limit = -1;
    m_atEnd = m_skipping = m_unread = false;
    m_result = ScanEnd::EndOfFile;
}

// Keeps the unfinished line at the front and reads the next block behind it.
bool LineScanner::refill()
{
    const size_t held = m_end - m_begin;
    if (m_begin > 0) {
        std::memmove(m_buffer.data(), m_buffer.data() + m_begin, held);
        m_bufferOffset += qint64(m_begin);
        m_begin = 0;
        m_end = held;
    }
    const size_t needed = held + size_t(m_block) + pointlinereader::kPadding + 1;
    if (m_buffer.size() < needed)
        m_buffer.resize(needed);
    const qint64 from = m_bufferOffset + qint64(held);
    const qint64 want = m_limit < 0 ? m_block : qBound(qint64(0), m_limit - from, m_block);
    const qint64 got = want > 0 ? m_file.read(from, m_buffer.data() + held, want) : 0;
    if (got < 0) {
        m_result = ScanEnd::ReadFailed;
        return false;
    }
    m_atEnd = got == 0;
    m_end = held + size_t(got);
    m_buffer[m_end] = '\n';
    m_block = qMin(kMaxBlock, m_block * 2);
    if (m_progress && got > 0) {
        const qint64 done = qBound(qint64(1), m_bufferOffset + qint64(m_end) - m_progressBase, m_progressTotal);
        if (!m_progress(done, m_progressTotal)) {
            m_result = ScanEnd::Cancelled;
            return false;
        }
    }
    return true;
}

qint64 nextLineStart(const RecordingFile& file, qint64 offset)
{
    if (offset <= 0)
        return 0;
    // The byte before offset ends a line, or the next line end does.
    char block[4096];
    for (qint64 at = offset - 1;;) {
        const qint64 got = file.read(at, block, sizeof block);
        if (got <= 0)
            return file.size();
        if (const void* end = std::memchr(block, '\n', size_t(got)))
            return at + (static_cast<const char*>(end) - block) + 1;
        at += got;
    }
}

ProfileIndex::ProfileIndex(int maxEntries) : m_maxEntries(qMax(2, maxEntries))
{
}

void ProfileIndex::append(qint64 start)
{
    if (m_count % m_stride == 0) {
        if (m_entries.size() == m_maxEntries) {
            // Keep every other start: the memory stays bounded and a profile
            // is still reached by passing over a few small ones.
            int kept = 0;
            for (int i = 0; i < m_entries.size(); i += 2)
                m_entries[kept++] = m_entries[i];
            m_entries.resize(kept);
            m_stride *= 2;
        }
        if (m_count % m_stride == 0)
            m_entries.append(start);
    }
    m_lastStart = start;
    ++m_count;
    m_complete = false;
}

void ProfileIndex::restartAt(qint64 k, qint64 start)
{
    k = qBound(qint64(0), k, m_count);
    m_entries.resize(int((k + m_stride - 1) / m_stride));
    m_count = k;
    append(start);
}

qint64 ProfileIndex::entryBefore(qint64 k, qint64* skip) const
{
    k = qBound(qint64(0), k, m_count - 1);
    if (k == m_count - 1 && m_count > 0) {
        *skip = 0;
        return m_lastStart;
    }
    const qint64 entry = k / m_stride;
    *skip = k - entry * m_stride;
    return m_entries.value(int(entry));
}

qint64 ProfileIndex::start(qint64 k) const
{
    qint64 skip = 0;
    return entryBefore(k, &skip);
}

namespace {

// Counts the profiles after the one the scan begins with.
struct IndexVisitor {
    ProfileIndex& index;
    qint64 until;
    bool first = true; // the profile the scan begins with is known already

    bool profileBegins(const LineScanner::Line& line)
    {
        if (first && !index.isEmpty()) {
            first = false;
            return true;
        }
        first = false;
        if (until >= 0 && index.count() >= until)
            return false;
        index.append(line.offset);
        return true;
    }
    void point(const LineScanner::Line&) {}
    void otherLine(const LineScanner::Line&) {}
};

// indexProfiles, the scan ending at limit (a line start; -1: the end of the
// file) as at the end of the file.
ScanEnd indexUpTo(const RecordingFile& file, PointRule rule, ProfileIndex& index, qint64 until, qint64 limit,
                  const ScanProgress& progress)
{
    if (index.isComplete() || (until >= 0 && index.count() >= until))
        return ScanEnd::Stopped;
    const qint64 from = index.isEmpty() ? 0 : index.lastStart();
    ProfileScanner scanner(file, rule, from, LineScanner::kMaxBlock);
    scanner.lines().setProgress(progress, 0, file.size());
    scanner.lines().setProfileNumbersOnly(true);
    if (limit >= 0)
        scanner.lines().setEnd(limit);
    IndexVisitor visitor{index, until, true};
    const ScanEnd end = scanner.run(visitor);
    if (end == ScanEnd::EndOfFile && limit < 0)
        index.setComplete(true);
    return end;
}

} // namespace

ScanEnd indexProfiles(const RecordingFile& file, PointRule rule, ProfileIndex& index, qint64 until,
                      const ScanProgress& progress)
{
    return indexUpTo(file, rule, index, until, -1, progress);
}

int scanReadersFor(qint64 bytes)
{
    if (bytes < (qint64(32) << 20))
        return 1;
    return int(qBound(1u, std::thread::hardware_concurrency(), 4u));
}

std::vector<qint64> partStarts(const RecordingFile& file, qint64 from, int parts)
{
    const qint64 size = qMax(from, file.size());
    std::vector<qint64> starts{from};
    for (int i = 1; i < parts; ++i)
        starts.push_back(qMax(starts.back(), nextLineStart(file, from + (size - from) / parts * i)));
    starts.push_back(qMax(starts.back(), size));
    return starts;
}

ScanEnd scanInParts(int parts, const ScanProgress& progress, qint64 base, qint64 total,
                    const std::function<ScanEnd(int part, const ScanProgress& partProgress)>& read)
{
    struct Part {
        ScanEnd end = ScanEnd::EndOfFile;
        std::atomic<qint64> done{0};
        std::atomic<bool> finished{false};
    };
    std::vector<Part> results(static_cast<size_t>(parts));
    std::atomic<bool> cancelled{false};
    total = qMax(qint64(1), total);
    const auto report = [&]() {
        qint64 done = base;
        for (const Part& part : results)
            done += part.done;
        if (progress && !progress(qBound(qint64(1), done, total), total))
            cancelled = true;
        return !cancelled.load();
    };
    const auto run = [&](int i) {
        Part& part = results[size_t(i)];
        part.end = read(i, [&, i](qint64 done, qint64) {
            part.done = done;
            return i == 0 ? report() : !cancelled.load();
        });
        part.finished = true;
    };
    std::vector<std::thread> threads;
    for (int i = 1; i < parts; ++i)
        threads.emplace_back(run, i);
    run(0);
    while (!std::all_of(results.begin(), results.end(), [](const Part& part) { return part.finished.load(); })) {
        report();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (std::thread& thread : threads)
        thread.join();
    // The parts' last bytes, read after part 0 ended.
    if (!cancelled)
        report();
    ScanEnd end = cancelled ? ScanEnd::Cancelled : ScanEnd::EndOfFile;
    for (const Part& part : results) {
        if (part.end == ScanEnd::ReadFailed)
            return ScanEnd::ReadFailed;
        if (part.end == ScanEnd::Cancelled)
            end = ScanEnd::Cancelled;
    }
    return end;
}

namespace {

// A part's profiles as if its first point line began one (the merge tells
// which really do). A profile number that is no number makes every later
// line of the part its own, which only the one reader reads right: the part
// gives up.
struct PartStart {
    qint64 offset;
    double number;
};

// More profiles than this in a part (a file of tiny profiles) and the file is
// read in one: the parts' lists would take more memory than they save time.
constexpr size_t kMaxPartStarts = size_t(1) << 18;

struct PartStartCollector {
    std::vector<PartStart>& starts;
    bool givenUp = false;

    bool profileBegins(const LineScanner::Line& line)
    {
        if (starts.size() == kMaxPartStarts || std::isnan(line.point.profile)) {
            givenUp = true;
            return false;
        }
        starts.push_back({line.offset, line.point.profile});
        return true;
    }
    void point(const LineScanner::Line&) {}
    void otherLine(const LineScanner::Line&) {}
};

} // namespace

ScanEnd indexProfilesInParts(const RecordingFile& file, PointRule rule, ProfileIndex& index, int readers,
                             const ScanProgress& progress)
{
    if (index.isComplete())
        return ScanEnd::Stopped;
    if (readers <= 1)
        return indexProfiles(file, rule, index, -1, progress);
    const qint64 from = index.isEmpty() ? 0 : index.lastStart();
    const std::vector<qint64> starts = partStarts(file, from, readers);
    std::vector<std::vector<PartStart>> found(static_cast<size_t>(readers));
    std::vector<char> givenUp(static_cast<size_t>(readers), 0);
    const ScanEnd end = scanInParts(readers, progress, from, file.size(), [&](int i, const ScanProgress& partProgress) {
        ProfileScanner scanner(file, rule, starts[size_t(i)], LineScanner::kMaxBlock);
        // The last part reads on to the end, where the one reader would.
        if (i + 1 < readers)
            scanner.lines().setEnd(starts[size_t(i) + 1]);
        scanner.lines().setProgress(partProgress, starts[size_t(i)], file.size());
        scanner.lines().setProfileNumbersOnly(true);
        PartStartCollector collector{found[size_t(i)]};
        const ScanEnd partEnd = scanner.run(collector);
        givenUp[size_t(i)] = collector.givenUp;
        return partEnd;
    });
    if (end != ScanEnd::EndOfFile)
        return end;
    if (std::any_of(givenUp.begin(), givenUp.end(), [](char g) { return g != 0; }))
        return indexProfiles(file, rule, index, -1, progress);

    // A part's first profiles whose numbers are not above the running
    // profile's go on with it (the one reader would not have begun a profile
    // there); from the first one above it on, the part's boundaries are the
    // file's. The first profile found is the index's last when it has one.
    bool any = false;
    double reference = 0;
    for (const std::vector<PartStart>& part : found) {
        for (const PartStart& start : part) {
            if (any && !(start.number > reference))
                continue;
            reference = start.number;
            if (any || index.isEmpty())
                index.append(start.offset);
            any = true;
        }
    }
    index.setComplete(true);
    return ScanEnd::EndOfFile;
}

ScanEnd indexProfilesAhead(const RecordingFile& file, PointRule rule, ProfileIndex& index, qint64 until,
                           const ScanProgress& progress)
{
    if (index.isComplete() || (until >= 0 && index.count() >= until))
        return ScanEnd::Stopped;
    const qint64 from = index.isEmpty() ? 0 : index.lastStart();
    const int readers = scanReadersFor(file.size() - from);
    if (readers > 1 && until >= 0) {
        // The one reader first: a profile near on is found sooner than by a
        // pass over the whole rest.
        constexpr qint64 kNear = qint64(32) << 20;
        const qint64 limit = nextLineStart(file, from + kNear);
        if (limit < file.size()) {
            const ScanEnd end = indexUpTo(file, rule, index, until, limit, progress);
            if (end != ScanEnd::EndOfFile)
                return end;
        }
    }
    if (readers > 1)
        return indexProfilesInParts(file, rule, index, readers, progress);
    return indexProfiles(file, rule, index, until, progress);
}

namespace {

struct ProfileCollector {
    const std::function<bool(const RecordedProfile&)>& onProfile;
    qint64 next;     // index of the profile that begins next
    qint64 skip;     // profiles still to pass over
    qint64 last;
    bool open = false;
    bool stopped = false;
    RecordedProfile profile;

    // Hands the profile read so far on; false once the caller has had enough.
    bool finish()
    {
        if (!open)
            return true;
        open = false;
        if (!onProfile(profile)) {
            stopped = true;
            return false;
        }
        return true;
    }
    bool profileBegins(const LineScanner::Line& line)
    {
        if (!finish())
            return false;
        const qint64 index = next++;
        if (skip > 0) {
            --skip;
            return true;
        }
        if (index > last)
            return false;
        open = true;
        profile.index = index;
        profile.offset = line.offset;
        profile.points.clear();
        profile.text.clear();
        return true;
    }
    void point(const LineScanner::Line& line)
    {
        if (open)
            profile.points.push_back(line.point);
    }
    void otherLine(const LineScanner::Line& line)
    {
        if (open) {
            profile.text.append(line.begin, int(line.end - line.begin));
            profile.text.append('\n');
        }
    }
};

} // namespace

ScanEnd readProfiles(const RecordingFile& file, PointRule rule, const ProfileIndex& index, qint64 first,
                     qint64 last, const std::function<bool(const RecordedProfile&)>& onProfile,
                     const ScanProgress& progress)
{
    last = qMin(last, index.count() - 1);
    if (first < 0 || first > last)
        return ScanEnd::Stopped;
    qint64 skip = 0;
    const qint64 from = index.entryBefore(first, &skip);
    ProfileScanner scanner(file, rule, from);
    scanner.lines().setProgress(progress, from, file.size() - from);
    ProfileCollector collector{onProfile, first - skip, skip, last, false, false, {}};
    ScanEnd end = scanner.run(collector);
    if (end == ScanEnd::EndOfFile)
        collector.finish(); // the last profile ends with the file
    return collector.stopped ? ScanEnd::Stopped : end;
}
