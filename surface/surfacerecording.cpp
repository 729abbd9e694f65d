#include "surfacerecording.h"

#include "hdf5profilescanner.h"
#include "judgedprofile.h"

#include <QFile>

#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <limits>
#include <new>
#include <vector>

using namespace QtDataVisualization;

namespace {

struct Range {
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    void widen(double v)
    {
        low = qMin(low, v);
        high = qMax(high, v);
    }
    void widen(const Range& o)
    {
        low = qMin(low, o.low);
        high = qMax(high, o.high);
    }
    bool isEmpty() const { return low > high; }
    bool contains(double v) const { return low <= v && v <= high; }
};

int toInt(qint64 value)
{
    return int(qBound(qint64(0), value, qint64(std::numeric_limits<int>::max())));
}

// What the index pass adds up over the file.
struct Totals {
    qint64 profiles = 0;
    qint64 points = 0;  // of the current profile
    qint64 longest = 0; // of the profiles before it
    Range rows;
    Range x;      // of the measured points
    Range height; // -z of those

    void profileBegins()
    {
        longest = qMax(longest, points);
        ++profiles;
        points = 0;
    }
    void widen(const PointLine& p, bool valid)
    {
        rows.widen(double(float(p.profile)));
        if (valid) {
            x.widen(double(float(p.x)));
            height.widen(double(-float(p.z)));
        }
    }
    void widen(const Totals& o)
    {
        rows.widen(o.rows);
        x.widen(o.x);
        height.widen(o.height);
    }
};

// A profile's points as they widen the ranges, once judged: the first line of
// a profile widens nothing unless the profile is the file's first.
struct ProfileRanges {
    explicit ProfileRanges(ProfileUnit unit) : judged(unit) {}
    JudgedProfile judged;
    bool skipFirst = false;
    bool firstValid = false; // whether the line skipped was measured

    void begin(bool widenFirst)
    {
        skipFirst = !widenFirst;
        firstValid = false;
    }
    void add(const PointLine& p, Totals& totals)
    {
        if (judged.add(p))
            take(totals);
    }
    void take(Totals& totals)
    {
        judged.take([&](const PointLine& p, bool valid) {
            if (skipFirst) {
                skipFirst = false;
                firstValid = valid;
                return;
            }
            totals.widen(p, valid);
        });
    }
};

// The pass that indexes the file and takes its counts and ranges.
struct SummaryVisitor {
    SummaryVisitor(ProfileIndex& i, ProfileUnit unit) : index(i), ranges(unit) {}
    ProfileIndex& index;
    Totals totals;
    ProfileRanges ranges;

    bool profileBegins(const LineScanner::Line& line)
    {
        ranges.take(totals);
        ranges.begin(totals.profiles == 0);
        totals.profileBegins();
        index.append(line.offset);
        return true;
    }
    void point(const LineScanner::Line& line)
    {
        ++totals.points;
        ranges.add(line.point, totals);
    }
    void otherLine(const LineScanner::Line&) {}
    void finish() { ranges.take(totals); }
};

// A part of the file read on a thread of its own: its profiles as if its
// first point line began one. Where the file's profile goes on across the
// part's start, the first few of them belong to it: the merge tells which,
// and reads that profile again as a whole (its points are judged together).
struct PartProfile {
    qint64 offset;
    double number;     // of its first line
    PointLine first;   // its first line, and whether it was measured
    bool firstValid;
    Totals rest;       // the lines after the first; points counts them all
};

struct PartVisitor {
    PartVisitor(std::vector<PartProfile>& p, size_t l, ProfileUnit unit) : profiles(p), limit(l), ranges(unit) {}
    std::vector<PartProfile>& profiles;
    size_t limit;
    bool tooMany = false;
    ProfileRanges ranges;

    bool profileBegins(const LineScanner::Line& line)
    {
        finish();
        if (profiles.size() == limit) {
            tooMany = true;
            return false;
        }
        profiles.push_back({line.offset, line.point.profile, line.point, false, {}});
        ranges.begin(false);
        return true;
    }
    void point(const LineScanner::Line& line)
    {
        PartProfile& profile = profiles.back();
        ++profile.rest.points;
        ranges.add(line.point, profile.rest);
    }
    void otherLine(const LineScanner::Line&) {}
    void finish()
    {
        if (profiles.empty())
            return;
        PartProfile& profile = profiles.back();
        ranges.take(profile.rest);
        profile.firstValid = ranges.firstValid;
    }
};

// The ranges of the profile that begins at offset, read alone.
ScanEnd rereadProfile(const RecordingFile& file, ProfileUnit unit, qint64 offset, bool widenFirst, Totals& totals)
{
    struct Visitor {
        ProfileRanges ranges;
        Totals& totals;
        bool begun = false;
        bool profileBegins(const LineScanner::Line&)
        {
            const bool first = !begun;
            begun = true;
            return first;
        }
        void point(const LineScanner::Line& line) { ranges.add(line.point, totals); }
        void otherLine(const LineScanner::Line&) {}
    } visitor{ProfileRanges(unit), totals};
    visitor.ranges.begin(widenFirst);
    ProfileScanner scanner(file, PointRule::Strict, offset);
    const ScanEnd end = scanner.run(visitor);
    visitor.ranges.take(totals);
    return end == ScanEnd::Stopped ? ScanEnd::EndOfFile : end;
}

float lowOf(const Range& r)
{
    return r.isEmpty() ? 0.0f : float(r.low);
}

float highOf(const Range& r)
{
    return r.isEmpty() ? 0.0f : float(r.high);
}

SurfaceLoadStatus statusOf(ScanEnd end)
{
    switch (end) {
    case ScanEnd::Cancelled:
        return SurfaceLoadStatus::Cancelled;
    case ScanEnd::ReadFailed:
        return SurfaceLoadStatus::ReadFailed;
    default:
        return SurfaceLoadStatus::Loaded;
    }
}

void finishSummary(SurfaceSummary& summary, const Totals& totals)
{
    summary.index.setComplete(true);
    summary.xMinimum = lowOf(totals.x);
    summary.xMaximum = highOf(totals.x);
    summary.heightMinimum = lowOf(totals.height);
    summary.heightMaximum = highOf(totals.height);
    summary.rowMinimum = lowOf(totals.rows);
    summary.rowMaximum = highOf(totals.rows);
    // Every profile is a row, the last one too.
    summary.rowCount = toInt(totals.profiles);
    summary.rowLength = toInt(qMax(totals.longest, totals.points));
    summary.columnCount = summary.rowCount > 0 ? toInt(totals.points) : 0;
}

ScanEnd summarizeInOne(const RecordingFile& file, SurfaceSummary& summary, const SurfaceLoadProgress& progress,
                       qint64 total)
{
    ProfileScanner scanner(file, PointRule::Strict, 0, LineScanner::kMaxBlock);
    scanner.lines().setProgress(progress, 0, total);
    SummaryVisitor visitor(summary.index, summary.unit);
    const ScanEnd end = scanner.run(visitor);
    visitor.finish();
    if (end == ScanEnd::EndOfFile)
        finishSummary(summary, visitor.totals);
    return end;
}

// More profiles than this in a part (a file of tiny profiles) and the file is
// read in one: the parts' lists would take more memory than they save time.
constexpr size_t kMaxPartProfiles = size_t(1) << 18;

ScanEnd summarizeInParts(const RecordingFile& file, SurfaceSummary& summary, int parts,
                         const SurfaceLoadProgress& progress, qint64 total)
{
    const std::vector<qint64> starts = partStarts(file, 0, parts);
    struct Part {
        std::vector<PartProfile> profiles;
        bool tooMany = false;
    };
    std::vector<Part> results(static_cast<size_t>(parts));
    const ProfileUnit unit = summary.unit;
    const ScanEnd end = scanInParts(parts, progress, 0, total, [&](int i, const ScanProgress& partProgress) {
        Part& part = results[size_t(i)];
        ProfileScanner scanner(file, PointRule::Strict, starts[size_t(i)], LineScanner::kMaxBlock);
        scanner.lines().setEnd(starts[size_t(i) + 1]);
        scanner.lines().setProgress(partProgress, starts[size_t(i)], total);
        PartVisitor visitor(part.profiles, kMaxPartProfiles, unit);
        const ScanEnd partEnd = scanner.run(visitor);
        visitor.finish();
        part.tooMany = visitor.tooMany;
        return partEnd;
    });
    if (end != ScanEnd::EndOfFile)
        return end;
    if (std::any_of(results.begin(), results.end(), [](const Part& part) { return part.tooMany; }))
        return summarizeInOne(file, summary, progress, total);

    // The profiles in file order. A part's first profiles whose numbers are
    // not above the running profile's go on with it (the one reader would
    // not have begun a profile there); from the first one above it on, the
    // part's boundaries are the file's. A profile cut so is read again whole.
    Totals totals;
    double reference = 0;
    const PartProfile* running = nullptr;
    bool cut = false;
    const auto finishRunning = [&]() {
        if (!running)
            return ScanEnd::EndOfFile;
        const bool first = totals.profiles == 1;
        if (cut)
            return rereadProfile(file, unit, running->offset, first, totals);
        totals.widen(running->rest);
        if (first)
            totals.widen(running->first, running->firstValid);
        return ScanEnd::EndOfFile;
    };
    for (const Part& part : results) {
        for (const PartProfile& profile : part.profiles) {
            if (running && !(profile.number > reference)) {
                totals.points += profile.rest.points;
                cut = true;
                continue;
            }
            const ScanEnd finished = finishRunning();
            if (finished != ScanEnd::EndOfFile)
                return finished;
            totals.profileBegins();
            summary.index.append(profile.offset);
            totals.points = profile.rest.points;
            reference = profile.number;
            running = &profile;
            cut = false;
        }
    }
    const ScanEnd finished = finishRunning();
    if (finished != ScanEnd::EndOfFile)
        return finished;
    finishSummary(summary, totals);
    return ScanEnd::EndOfFile;
}

// One cell of neighbouring points of a row: what it needs to give its item
// without keeping the points.
struct Cell {
    qint64 valid = 0;
    double sum = 0;  // of the valid heights
    double sumX = 0; // of the valid points' x
    PointLine lowest, highest;
    PointLine edge;    // the window's first or last point, for the end cells
    bool edgeValid = false;
    PointLine first;   // any point of the cell, for its profile number
    bool any = false;
};

// How many times the row's mean step a cell's extreme must lie from the
// cell's mean to be shown rather than the mean.
constexpr double kStandOut = 4.0;

struct Item {
    float x = 0, height = 0, row = 0;
    bool valid = false;
};

// Reads the sampled rows of a window and reduces their columns.
class RowBuilder {
public:
    RowBuilder(const SurfaceSource& source, const SurfaceWindow& window, const SurfaceGrid& grid)
        : m_source(source), m_window(window), m_grid(grid), m_cells(size_t(grid.columns)),
          m_items(size_t(grid.rows) * size_t(grid.columns)), m_judged(source.summary.unit)
    {
    }

    // Reads sampled row k (of the grid) from the file into the items.
    ScanEnd readRow(int k)
    {
        const qint64 row = sampledRow(k);
        // An HDF5 recording's row is read where it lies.
        std::unique_ptr<Hdf5ProfileScanner> rowReader;
        if (m_source.hdf5) {
            rowReader = std::make_unique<Hdf5ProfileScanner>(*m_source.hdf5, row, 1);
            m_next = row;
        } else {
            const ProfileIndex& index = m_source.summary.index;
            qint64 skip = 0;
            const qint64 from = index.entryBefore(row, &skip);
            // Going on from the last row read costs less than a jump back to
            // a kept start further away.
            if (!m_scanner || m_next > row || row - m_next > skip) {
                m_scanner = std::make_unique<ProfileScanner>(*m_source.file, PointRule::Strict, from);
                m_next = row - skip;
            }
        }
        std::fill(m_cells.begin(), m_cells.end(), Cell());
        m_stepSum = 0;
        m_steps = 0;
        m_hasStep = false;
        m_target = row;
        m_collecting = false;
        m_pointIndex = 0;
        const ScanEnd end = rowReader ? rowReader->run(*this) : m_scanner->run(*this);
        if (end == ScanEnd::Cancelled || end == ScanEnd::ReadFailed)
            return end;
        placeJudged();
        finishRow(k);
        return ScanEnd::Stopped;
    }

    // Gives items without a valid point the position of the nearest valid
    // item in their row (the earlier one on a tie); rows without any take the
    // positions of the nearest row with some, keeping their profile numbers.
    void fillInvalid()
    {
        const int columns = m_grid.columns;
        std::vector<int> validRows;
        for (int r = 0; r < m_grid.rows; ++r) {
            Item* row = rowItems(r);
            int before = -1;
            for (int c = 0; c < columns; ++c) {
                if (row[c].valid) {
                    before = c;
                    continue;
                }
                int after = c + 1;
                while (after < columns && !row[after].valid)
                    ++after;
                if (before < 0 && after == columns)
                    break; // nothing valid in the row
                const bool takeBefore = before >= 0 && (after == columns || c - before <= after - c);
                const Item& from = row[takeBefore ? before : after];
                row[c].x = from.x;
                row[c].height = from.height;
            }
            if (hasValid(row))
                validRows.push_back(r);
        }
        if (validRows.empty())
            return;
        for (int r = 0; r < m_grid.rows; ++r) {
            const auto next = std::lower_bound(validRows.begin(), validRows.end(), r);
            if (next != validRows.end() && *next == r)
                continue;
            int from;
            if (next == validRows.end())
                from = validRows.back();
            else if (next == validRows.begin() || *next - r < r - *(next - 1))
                from = *next;
            else
                from = *(next - 1);
            Item* row = rowItems(r);
            const Item* model = rowItems(from);
            for (int c = 0; c < columns; ++c) {
                row[c].x = model[c].x;
                row[c].height = model[c].height;
            }
        }
    }

    void fill(QSurfaceDataArray& array) const
    {
        array.reserve(m_grid.rows);
        for (int r = 0; r < m_grid.rows; ++r) {
            auto* row = new QSurfaceDataRow(m_grid.columns);
            array.append(row);
            const Item* items = &m_items[size_t(r) * size_t(m_grid.columns)];
            for (int c = 0; c < m_grid.columns; ++c)
                (*row)[c].setPosition(QVector3D(items[c].x, items[c].height, items[c].row));
        }
    }

    // The profile visitor of readRow.
    bool profileBegins(const LineScanner::Line&)
    {
        if (m_collecting)
            return false;
        m_collecting = m_next == m_target;
        ++m_next;
        return true;
    }
    void point(const LineScanner::Line& line)
    {
        if (m_collecting && m_judged.add(line.point))
            placeJudged();
    }
    void otherLine(const LineScanner::Line&) {}

private:
    Item* rowItems(int r) { return &m_items[size_t(r) * size_t(m_grid.columns)]; }
    bool hasValid(const Item* row) const
    {
        for (int c = 0; c < m_grid.columns; ++c)
            if (row[c].valid)
                return true;
        return false;
    }
    qint64 sampledRow(int k) const
    {
        const qint64 rows = m_window.rows();
        if (m_grid.rows <= 1)
            return m_window.firstRow;
        return m_window.firstRow + (qint64(k) * (rows - 1) + (m_grid.rows - 1) / 2) / (m_grid.rows - 1);
    }
    int cellOf(qint64 j) const
    {
        return int((j - m_window.firstColumn) * m_grid.columns / m_window.columns());
    }
    // The row's points, judged as a whole, into their cells.
    void placeJudged()
    {
        m_judged.take([this](const PointLine& p, bool valid) {
            const qint64 j = m_pointIndex++;
            m_last = p;
            m_lastValid = valid;
            if (j < m_window.firstColumn || j > m_window.lastColumn)
                return;
            add(cellOf(j), p, valid, j);
            // The row's noise: the mean height step between valid neighbours.
            if (valid) {
                if (m_hasStep) {
                    m_stepSum += std::fabs(p.z - m_stepZ);
                    ++m_steps;
                }
                m_stepZ = p.z;
                m_hasStep = true;
            }
        });
    }
    void add(int c, const PointLine& p, bool valid, qint64 j)
    {
        Cell& cell = m_cells[size_t(c)];
        if (!cell.any) {
            cell.first = p;
            cell.any = true;
        }
        if ((c == 0 && j == m_window.firstColumn) || (c == m_grid.columns - 1 && j == m_window.lastColumn)) {
            cell.edge = p;
            cell.edgeValid = valid;
        }
        if (!valid)
            return;
        if (cell.valid == 0 || p.z > cell.lowest.z)
            cell.lowest = p; // the lowest height, -z
        if (cell.valid == 0 || p.z < cell.highest.z)
            cell.highest = p;
        cell.sum += -p.z;
        cell.sumX += p.x;
        ++cell.valid;
    }
    void finishRow(int k)
    {
        // A short row goes on with copies of its last point (the window's
        // columns beyond it).
        if (m_pointIndex > 0 && m_pointIndex <= m_window.lastColumn) {
            const qint64 from = qMax(m_pointIndex, qint64(m_window.firstColumn));
            for (int c = cellOf(from); c < m_grid.columns; ++c) {
                if (!m_cells[size_t(c)].any || c == m_grid.columns - 1)
                    add(c, m_last, m_lastValid, c == m_grid.columns - 1 ? m_window.lastColumn : -1);
            }
        }
        // A height stands out when it lies further from its cell's mean than
        // the row's noise could take it.
        const double standOut = kStandOut * (m_steps > 0 ? m_stepSum / double(m_steps) : 0.0);
        Item* items = &m_items[size_t(k) * size_t(m_grid.columns)];
        for (int c = 0; c < m_grid.columns; ++c) {
            const Cell& cell = m_cells[size_t(c)];
            Item& item = items[c];
            const PointLine* chosen = nullptr;
            if ((c == 0 || c == m_grid.columns - 1) && cell.edgeValid) {
                chosen = &cell.edge;
            } else if (cell.valid > 0) {
                const double mean = cell.sum / double(cell.valid);
                const PointLine& extreme = std::fabs(-cell.highest.z - mean) >= std::fabs(-cell.lowest.z - mean)
                                               ? cell.highest
                                               : cell.lowest;
                if (std::fabs(-extreme.z - mean) > standOut) {
                    chosen = &extreme;
                } else {
                    item = {float(cell.sumX / double(cell.valid)), float(mean), float(cell.first.profile), true};
                    continue;
                }
            }
            if (chosen) {
                item = {float(chosen->x), -float(chosen->z), float(chosen->profile), true};
            } else {
                const PointLine& any = cell.any ? cell.first : m_last;
                item = {float(any.x), -float(any.z), float(any.profile), false};
            }
        }
    }

    const SurfaceSource& m_source;
    const SurfaceWindow m_window;
    const SurfaceGrid m_grid;
    std::vector<Cell> m_cells;
    std::vector<Item> m_items;
    std::unique_ptr<ProfileScanner> m_scanner;
    qint64 m_next = 0;   // the profile that begins next in the scanner
    qint64 m_target = 0;
    bool m_collecting = false;
    qint64 m_pointIndex = 0;
    JudgedProfile m_judged;
    PointLine m_last;
    bool m_lastValid = false;
    double m_stepSum = 0; // of the height steps between valid points of the row
    qint64 m_steps = 0;
    double m_stepZ = 0;
    bool m_hasStep = false;
};

SurfaceLoadResult build(const std::shared_ptr<const SurfaceSource>& source, const SurfaceWindow& asked,
                        SurfaceData& data, const SurfaceBudget& budget, const SurfaceLoadProgress& progress,
                        qint64 done, qint64 total)
{
    SurfaceLoadResult result;
    result.path = source->path();
    const SurfaceSummary& summary = source->summary;
    SurfaceWindow window = asked;
    window.firstRow = qBound(0, window.firstRow, qMax(0, summary.rowCount - 1));
    window.lastRow = qBound(window.firstRow - 1, window.lastRow, summary.rowCount - 1);
    window.firstColumn = qBound(0, window.firstColumn, qMax(0, summary.rowLength - 1));
    window.lastColumn = qBound(window.firstColumn - 1, window.lastColumn, summary.rowLength - 1);
    if (window.rows() <= 0 || window.columns() <= 0)
        window = {0, -1, 0, -1};
    const SurfaceGrid grid = window.rows() > 0 ? surfaceGrid(window.rows(), window.columns(), budget.items)
                                               : SurfaceGrid{};
    const qint64 items = qint64(grid.rows) * grid.columns;
    if (budget.memoryFor && !budget.memoryFor(items)) {
        result.status = SurfaceLoadStatus::OutOfMemory;
        return result;
    }
    try {
        SurfaceArrayPtr array(new QSurfaceDataArray);
        if (items > 0) {
            RowBuilder builder(*source, window, grid);
            for (int k = 0; k < grid.rows; ++k) {
                const ScanEnd end = builder.readRow(k);
                if (end == ScanEnd::Cancelled || end == ScanEnd::ReadFailed) {
                    result.status = statusOf(end);
                    return result;
                }
                if (progress && !progress(done + (total - done) * (k + 1) / grid.rows, total)) {
                    result.status = SurfaceLoadStatus::Cancelled;
                    return result;
                }
            }
            builder.fillInvalid();
            builder.fill(*array);
        }
        data.source = source;
        data.window = window;
        data.rows = std::move(array);
    } catch (const std::bad_alloc&) {
        result.status = SurfaceLoadStatus::OutOfMemory;
    }
    return result;
}

} // namespace

ScanEnd summarizeRecording(const RecordingFile& file, SurfaceSummary& summary, int readers,
                           const SurfaceLoadProgress& progress, qint64 total)
{
    total = qMax(total, qMax(qint64(1), file.size()));
    if (readers <= 1)
        return summarizeInOne(file, summary, progress, total);
    return summarizeInParts(file, summary, readers, progress, total);
}

void SurfaceArrayDeleter::operator()(QSurfaceDataArray* array) const
{
    if (!array)
        return;
    qDeleteAll(*array);
    delete array;
}

SurfaceWindow wholeSurface(const SurfaceSummary& summary)
{
    return {0, summary.rowCount - 1, 0, summary.rowLength - 1};
}

SurfaceGrid surfaceGrid(qint64 rows, qint64 columns, qint64 budget)
{
    if (rows <= 0 || columns <= 0)
        return {};
    budget = qMax(qint64(1), budget);
    if (rows * columns <= budget)
        return {int(rows), int(columns)};
    const qint64 side = qMax(qint64(1), qint64(std::sqrt(double(budget))));
    const qint64 c = qMin(columns, qMax(side, budget / rows));
    const qint64 r = qMax(qint64(1), qMin(rows, budget / c));
    return {int(r), int(c)};
}

bool rendererMemoryAvailable(qint64 items)
{
    const qint64 bytes = items * kRendererBytesPerItem;
    if (bytes <= 0)
        return true;
    void* reserve = std::malloc(size_t(bytes));
    // Kept from being optimised away: the answer is whether it was given.
    asm volatile("" : : "r"(reserve) : "memory");
    std::free(reserve);
    return reserve != nullptr;
}

namespace {

// The counts from the file, the surface built, then the axis ranges from
// what it shows.
SurfaceLoadResult loadHdf5Surface(const QString& path, SurfaceData& data, const SurfaceBudget& budget,
                                  const SurfaceLoadProgress& progress)
{
    SurfaceLoadResult result;
    result.path = path;
    auto source = std::make_shared<SurfaceSource>();
    std::unique_ptr<Hdf5Recording> recording = Hdf5Recording::open(path, &result.error);
    if (!recording) {
        result.status = SurfaceLoadStatus::OpenFailed;
        return result;
    }
    SurfaceSummary& summary = source->summary;
    summary.unit = hdf5RecordingUnit(*recording).value_or(ProfileUnit::Millimetre);
    const qint64 profiles = recording->profileCount();
    summary.rowCount = toInt(profiles);
    summary.rowLength = profiles > 0 ? recording->columns() : 0;
    if (profiles > 0) {
        Hdf5Profile last;
        if (!recording->readProfile(profiles - 1, last, &result.error)) {
            result.status = SurfaceLoadStatus::ReadFailed;
            return result;
        }
        summary.columnCount = last.x.size();
    }
    summary.rowMaximum = float(qMax<qint64>(0, profiles - 1));
    summary.index.setComplete(true);
    source->hdf5 = std::move(recording);

    SurfaceData built;
    result = build(source, wholeSurface(summary), built, budget, progress, 0, 1);
    if (!result.loaded())
        return result;
    bool first = true;
    for (const QSurfaceDataRow* row : *built.rows) {
        for (const QSurfaceDataItem& item : *row) {
            const QVector3D at = item.position();
            if (first) {
                summary.xMinimum = summary.xMaximum = at.x();
                summary.heightMinimum = summary.heightMaximum = at.y();
                first = false;
            }
            summary.xMinimum = qMin(summary.xMinimum, at.x());
            summary.xMaximum = qMax(summary.xMaximum, at.x());
            summary.heightMinimum = qMin(summary.heightMinimum, at.y());
            summary.heightMaximum = qMax(summary.heightMaximum, at.y());
        }
    }
    data = std::move(built);
    return result;
}

} // namespace

QString SurfaceSource::path() const
{
    return file ? file->path() : hdf5 ? hdf5->path() : QString();
}

SurfaceLoadResult loadSurface(const QString& path, SurfaceData& data, const SurfaceBudget& budget,
                              const SurfaceLoadProgress& progress)
{
    SurfaceLoadResult result;
    result.path = path;
    try {
        if (Hdf5Recording::isHdf5File(path))
            return loadHdf5Surface(path, data, budget, progress);
        auto source = std::make_shared<SurfaceSource>();
        source->file = RecordingFile::open(path, &result.error);
        if (!source->file) {
            result.status = SurfaceLoadStatus::OpenFailed;
            return result;
        }
        const qint64 size = source->file->size();
        // Progress in bytes of the unit's read when the name does not tell,
        // of the index pass, and a sixteenth more for the rows read after it
        // (a share of the file, mostly far less).
        const qint64 unitSpan = recordingUnitByName(path) ? 0 : size;
        const qint64 total = unitSpan + size + qMax(qint64(1), size / 16);
        const auto from = [&progress, total](qint64 base) -> SurfaceLoadProgress {
            if (!progress)
                return {};
            return [&progress, base, total](qint64 done, qint64) { return progress(base + done, total); };
        };
        ScanEnd end = recordingUnitOf(*source->file, source->summary.unit, from(0));
        if (end == ScanEnd::Cancelled || end == ScanEnd::ReadFailed) {
            result.status = statusOf(end);
            return result;
        }
        end = summarizeRecording(*source->file, source->summary, scanReadersFor(size), from(unitSpan), size);
        if (end != ScanEnd::EndOfFile) {
            result.status = statusOf(end);
            return result;
        }
        return build(source, wholeSurface(source->summary), data, budget, progress, unitSpan + size, total);
    } catch (const std::bad_alloc&) {
        result.status = SurfaceLoadStatus::OutOfMemory;
        return result;
    }
}

SurfaceLoadResult buildSurface(const std::shared_ptr<const SurfaceSource>& source, const SurfaceWindow& window,
                               SurfaceData& data, const SurfaceBudget& budget, const SurfaceLoadProgress& progress)
{
    return build(source, window, data, budget, progress, 0, 1);
}
