// Recording files as the offline viewer steps through them, and as the
// export and the measurement read them with threads.
#include "recordinginput.h"

#include "offlineprofilereader.h"
#include "parallelprofilescanner.h"

#include <QVector>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

struct Shown {
    int points;
    QVector<double> x, z;
    bool operator==(const Shown& o) const { return points == o.points && x == o.x && z == o.z; }
};

Shown shown(const OfflineProfileReader& reader)
{
    FUZZ_CHECK(reader.pointCount() >= 0 && reader.pointCount() <= OfflineProfileReader::kMaxPoints);
    FUZZ_CHECK(reader.x().size() == OfflineProfileReader::kMaxPoints);
    FUZZ_CHECK(reader.z().size() == OfflineProfileReader::kMaxPoints);
    return {reader.pointCount(), reader.x(), reader.z()};
}

// What a visitor hears, the numbers bit for bit: the readers' quick ways
// (runs of lines, a line of the last one's shape) must read what a line at
// a time reads.
struct Heard {
    std::vector<qint64> offsets;
    std::vector<PointLine> points;
    QByteArray other;

    bool profileBegins(const LineScanner::Line& first)
    {
        offsets.push_back(first.offset);
        return true;
    }
    void point(const LineScanner::Line& line) { points.push_back(line.point); }
    void otherLine(const LineScanner::Line& line)
    {
        other += QByteArray::number(line.offset) + ':' + QByteArray(line.begin, int(line.end - line.begin)) + '\n';
    }
    bool operator==(const Heard& o) const
    {
        return offsets == o.offsets && other == o.other && points.size() == o.points.size()
               && (points.empty()
                   || std::memcmp(points.data(), o.points.data(), points.size() * sizeof(PointLine)) == 0);
    }
};

struct HeardInRuns : Heard {
    void pointRun(const PointLine* begin, const PointLine* end) { points.insert(points.end(), begin, end); }
};

void checkThreadedScans(const RecordingFile& file)
{
    for (PointRule rule : {PointRule::Lenient, PointRule::Strict}) {
        Heard one;
        ProfileScanner scanner(file, rule, 0);
        FUZZ_CHECK(scanner.run(one) == ScanEnd::EndOfFile);
        for (qint64 block : {qint64(40), ParallelProfileScanner::kBlockBytes}) {
            Heard threaded;
            ParallelProfileScanner lines(file, rule, 0, 2, block);
            FUZZ_CHECK(lines.run(threaded) == ScanEnd::EndOfFile);
            FUZZ_CHECK(threaded == one);
            HeardInRuns inRuns;
            ParallelProfileScanner runs(file, rule, 0, 2, block);
            FUZZ_CHECK(runs.run(inRuns) == ScanEnd::EndOfFile);
            FUZZ_CHECK(inRuns == one);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    OfflineProfileReader reader;
    FUZZ_CHECK(reader.open(writeRecording(data, size)));

    // Forward to the end, then back to the start: every step back shows
    // what the step forward showed.
    std::vector<Shown> seen{shown(reader)};
    for (;;) {
        const OfflineProfileReader::Step step = reader.next();
        FUZZ_CHECK(step != OfflineProfileReader::Step::FileChanged);
        if (step == OfflineProfileReader::Step::Unchanged)
            break;
        FUZZ_CHECK(reader.currentProfile() == int(seen.size()));
        // Every profile takes at least one line of the file.
        FUZZ_CHECK(seen.size() <= size);
        seen.push_back(shown(reader));
    }
    FUZZ_CHECK(!reader.hasNext());
    for (int i = int(seen.size()) - 2; i >= 0; --i) {
        FUZZ_CHECK(reader.previous() == OfflineProfileReader::Step::Moved);
        FUZZ_CHECK(reader.currentProfile() == i);
        FUZZ_CHECK(shown(reader) == seen[size_t(i)]);
    }
    FUZZ_CHECK(reader.previous() == OfflineProfileReader::Step::Unchanged);
    // And forward again the same way.
    for (size_t i = 1; i < seen.size(); ++i) {
        FUZZ_CHECK(reader.next() == OfflineProfileReader::Step::Moved);
        FUZZ_CHECK(shown(reader) == seen[i]);
    }

    // A second reader jumps about after one index pass, with an index small
    // enough to keep only some starts: every profile shows as stepping did.
    OfflineProfileReader jumper;
    FUZZ_CHECK(jumper.open(reader.fileName()));
    ProfileIndex index(2);
    FUZZ_CHECK(indexProfiles(*jumper.file(), PointRule::Lenient, index, -1) == ScanEnd::EndOfFile);
    FUZZ_CHECK(index.count() == qint64(seen.size()) || (seen.size() == 1 && index.count() == 0));
    // Read in parts side by side, the index is the same.
    ProfileIndex parts;
    FUZZ_CHECK(indexProfilesInParts(*jumper.file(), PointRule::Lenient, parts, 3) == ScanEnd::EndOfFile);
    ProfileIndex all;
    FUZZ_CHECK(indexProfiles(*jumper.file(), PointRule::Lenient, all, -1) == ScanEnd::EndOfFile);
    FUZZ_CHECK(parts.entries() == all.entries() && parts.count() == all.count());
    checkThreadedScans(*jumper.file());
    jumper.adoptIndex(index);
    FUZZ_CHECK(jumper.lastProfile() == int(seen.size()) - 1);
    for (size_t i = 0; i < size && i < 64; ++i) {
        const int k = data[i] % int(seen.size() + 1); // one past the end shows the last
        const OfflineProfileReader::Step step = jumper.jumpTo(k);
        FUZZ_CHECK(step != OfflineProfileReader::Step::FileChanged);
        const size_t expected = std::min(size_t(k), seen.size() - 1);
        FUZZ_CHECK(jumper.currentProfile() == int(expected));
        FUZZ_CHECK(shown(jumper) == seen[expected]);
    }
    return 0;
}
