/*
 * Measures a chosen range of a recording's profiles, from an HDF5 file or a text recording, with
 * one tool set, writes each profile's CSV row to an output file and gathers statistics. A scanner
 * reads the recording and feeds a MeasuringVisitor, which packs the selected profiles' points into
 * batches of up to 32 and submits them to a MeasuringPool. The pool's threads each measure with
 * their own ProfileMeasurer and append the rows, while the reader takes batches back in the order
 * it submitted them and measures queued batches itself while it waits. Each batch taken back
 * passes through a write callback that feeds the statistics and the observer and writes the rows
 * to a QSaveFile, which is committed only after the scan, the writes and the range check all
 * succeed.
 */
#include "recordingmeasurement.h"

#include "hdf5profilescanner.h"
#include "measurementcsv.h"
#include "parallelprofilescanner.h"
#include "recordingunit.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace {

// Uses one fixed translation context, so these texts translate the same wherever in this file they
// are used.
QString tr(const char* text)
{
    return QCoreApplication::translate("Tavilon", text);
}

// Profiles travel to the measuring threads in batches: fewer hand-overs, and
// a batch's rows are written at once.
constexpr int kBatchProfiles = 32;

// The flattened points of consecutive selected profiles; for two profiles of 3 and 5 points, x and
// z hold 8 values, starts is {0, 3, 8} and count is 2.
struct Batch {
    qint64 first = 0; // place of its first profile in the file
    int count = 0;
    std::vector<double> x, z;
    std::vector<int> starts{0}; // where each profile's points begin in x and z, and the end
    std::vector<ProfileMeasurement> results;
    QByteArray rows;
    // Written and read only under the pool's mutex, so a worker's finish is seen by the reader's
    // check and wait.
    bool done = false;

    // Leaves results alone so their buffers are reused by the next profiles measured into them.
    void reset(qint64 firstProfile)
    {
        first = firstProfile;
        count = 0;
        x.clear();
        z.clear();
        starts.assign(1, 0);
        rows.clear();
        done = false;
    }
};

// Measuring threads over a fixed set of batches: the reader fills a free
// batch and submits it, and takes the batches back in the order submitted.
// While it waits for one, it measures a batch no thread has taken yet.
class MeasuringPool {
public:
    MeasuringPool(const std::shared_ptr<const ToolSet>& tools, ProfileUnit unit, int threads)
        : m_unit(unit), m_csv(tools), m_helper(tools)
    {
        // Two batches per thread plus two; with 3 threads that is 8, and once all are out the
        // reader must write the oldest before it reads on, which bounds the memory held.
        m_batches.resize(size_t(2 * threads + 2));
        for (Batch& b : m_batches)
            m_free.push_back(&b);
        for (int i = 0; i < threads; ++i)
            m_threads.emplace_back([this, tools] { work(tools); });
    }
    // Workers return only when the queue is empty, so batches still queued are measured before the
    // join completes.
    ~MeasuringPool()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        for (std::thread& t : m_threads)
            t.join();
    }

    // A free batch; null while all are out (then take the oldest first).
    Batch* freeBatch()
    {
        // The free list and m_submitted are touched only by the reader, so they need no lock.
        if (m_free.empty())
            return nullptr;
        Batch* b = m_free.back();
        m_free.pop_back();
        return b;
    }
    void submit(Batch* batch)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_queue.push_back(batch);
        }
        m_submitted.push_back(batch);
        m_wake.notify_one();
    }
    bool busy() const { return !m_submitted.empty(); }
    // The batch submitted first, once measured; it goes back with release().
    // Until it is, the reader measures what waits.
    Batch* oldest()
    {
        // Requires busy(); the reader calls it only then.
        Batch* b = m_submitted.front();
        m_submitted.pop_front();
        for (;;) {
            Batch* waiting = nullptr;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                if (b->done)
                    return b;
                // An empty queue means b was already taken by a worker, so waiting for its done
                // flag cannot hang.
                if (m_queue.empty()) {
                    m_finished.wait(lock, [b] { return b->done; });
                    return b;
                }
                waiting = m_queue.front();
                m_queue.pop_front();
            }
            // Measured outside the lock with the reader's own measurer; the batch taken may be b
            // itself, and the next pass then returns it.
            measure(m_helper, *waiting);
        }
    }
    void release(Batch* batch) { m_free.push_back(batch); }

private:
    void measure(ProfileMeasurer& measurer, Batch& batch)
    {
        // Only grows, so a short last batch keeps stale results beyond count, which are never
        // read.
        batch.results.resize(std::max(batch.results.size(), size_t(batch.count)));
        for (int k = 0; k < batch.count; ++k) {
            const int from = batch.starts[size_t(k)];
            const ProfileInput profile{batch.x.data() + from, batch.z.data() + from,
                                       batch.starts[size_t(k + 1)] - from, m_unit};
            measurer.measure(profile, batch.results[size_t(k)]);
            // The row is numbered by the profile's place in the file, batch.first + k.
            m_csv.appendRow(batch.first + k, batch.results[size_t(k)], batch.rows);
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            batch.done = true;
        }
        m_finished.notify_all();
    }

    void work(const std::shared_ptr<const ToolSet>& tools)
    {
        // One measurer per thread, as a ProfileMeasurer is not shared; all share the ToolSet.
        ProfileMeasurer measurer(tools);
        for (;;) {
            Batch* batch;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
                if (m_queue.empty())
                    return;
                batch = m_queue.front();
                m_queue.pop_front();
            }
            measure(measurer, *batch);
        }
    }

    const ProfileUnit m_unit;
    const MeasurementCsv m_csv;
    ProfileMeasurer m_helper;          // the reader's
    std::vector<Batch> m_batches;
    std::vector<Batch*> m_free;        // the reader's
    std::deque<Batch*> m_submitted;    // the reader's, oldest first
    std::mutex m_mutex;
    std::condition_variable m_wake, m_finished;
    std::deque<Batch*> m_queue;        // under m_mutex
    bool m_stopping = false;           // under m_mutex
    std::vector<std::thread> m_threads;
};

// Hands the selected profiles' points to the pool as the scanner reads them,
// and writes what comes back.
struct MeasuringVisitor {
    MeasuringPool& pool;
    // A reference to the caller's function, which must outlive the visitor.
    const std::function<bool(Batch&)>& write; // false: writing failed
    qint64 first;
    qint64 last; // negative: to the end
    // Counts every profile begun, skipped ones included; when the range ends early it is one past
    // the profile that stopped the scan.
    qint64 next = 0;
    Batch* batch = nullptr;
    bool open = false;
    bool failed = false;

    // The oldest batch written and returned to the pool.
    bool writeOldest()
    {
        // Blocks until that batch is measured; the batch goes back to the pool even when its write
        // fails.
        Batch* done = pool.oldest();
        const bool ok = write(*done);
        pool.release(done);
        return ok;
    }
    bool closeProfile()
    {
        if (!open)
            return true;
        open = false;
        // The scanner reports only beginnings, so a profile is closed by recording its end offset
        // when the next begins or when the scan finishes.
        batch->starts.push_back(int(batch->x.size()));
        if (++batch->count == kBatchProfiles)
            return submit();
        return true;
    }
    bool submit()
    {
        if (batch && batch->count > 0) {
            pool.submit(batch);
            batch = nullptr;
        }
        return true;
    }
    bool profileBegins(const LineScanner::Line&)
    {
        if (failed || !closeProfile())
            return false;
        const qint64 k = next++;
        // Returning false ends the scan once past last; profiles before first leave open false, so
        // point() drops their points.
        if (last >= 0 && k > last)
            return false;
        if (k < first)
            return true;
        if (!batch) {
            // With every batch out, the oldest are written until one comes back; a failed write
            // stops the scan.
            while (!(batch = pool.freeBatch())) {
                if (!writeOldest()) {
                    failed = true;
                    return false;
                }
            }
            batch->reset(k);
        }
        open = true;
        return true;
    }
    void point(const LineScanner::Line& line)
    {
        if (open) {
            batch->x.push_back(line.point.x);
            batch->z.push_back(line.point.z);
        }
    }
    void otherLine(const LineScanner::Line&) {}

    // The rest measured and written in order; false when a write failed.
    bool finish(bool keep)
    {
        // Everything submitted is taken back even when keep is false, since the pool's threads may
        // still hold those batches; only their writing is skipped.
        closeProfile();
        submit();
        while (pool.busy()) {
            Batch* done = pool.oldest();
            if (keep && !failed && !write(*done))
                failed = true;
            pool.release(done);
        }
        // Still held only when it had no profile, as submit hands off any batch with a count above
        // zero.
        if (batch)
            pool.release(batch);
        batch = nullptr;
        return !failed;
    }
};

bool samePath(const QString& a, const QString& b)
{
    const QFileInfo first(a), second(b);
    // Canonical paths resolve links but need both files to exist; otherwise an output not yet
    // created is compared by its absolute path.
    if (first.exists() && second.exists())
        return first.canonicalFilePath() == second.canonicalFilePath();
    return first.absoluteFilePath() == second.absoluteFilePath();
}

QString unitText(ProfileUnit unit)
{
    return unit == ProfileUnit::Millimetre ? tr("millimetres") : tr("sensor pixels");
}

} // namespace

QString measurementFileFor(const QString& recording)
{
    QString base = recording;
    // Only the first matching ending is removed, ignoring case: "run.H5" becomes
    // "run.measure.csv", "run.csv" becomes "run.csv.measure.csv".
    for (const char* ending : {".txt", ".h5", ".hdf5"}) {
        if (base.endsWith(QLatin1String(ending), Qt::CaseInsensitive)) {
            base.chop(int(std::strlen(ending)));
            break;
        }
    }
    return base + QStringLiteral(".measure.csv");
}

RecordingMeasurementResult measureRecording(const RecordingMeasurement& request, const ScanProgress& progress,
                                            const MeasuredProfileObserver& observer)
{
    RecordingMeasurementResult result;
    const auto failWith = [&](RecordingMeasurementResult::Status status, const QString& error) {
        result.status = status;
        result.error = error;
        return result;
    };
    if (!request.tools)
        return failWith(RecordingMeasurementResult::BadRequest, tr("No tools to measure with."));
    // A negative lastProfile means to the end; otherwise it must not precede firstProfile.
    if (request.firstProfile < 0 || (request.lastProfile >= 0 && request.lastProfile < request.firstProfile))
        return failWith(RecordingMeasurementResult::BadRequest, tr("The profiles chosen are no range."));
    if (samePath(request.recording, request.output))
        return failWith(RecordingMeasurementResult::BadRequest,
                        tr("The results would replace the recording %1 they are measured on.").arg(request.recording));
    const ToolSet& tools = *request.tools;
    QString error;
    // An HDF5 recording is read by its rows; it states its unit.
    std::unique_ptr<Hdf5Recording> hdf5;
    if (Hdf5Recording::isHdf5File(request.recording)) {
        hdf5 = Hdf5Recording::open(request.recording, &error);
        if (!hdf5)
            return failWith(RecordingMeasurementResult::InputUnreadable, error);
    }
    // The tool file names its unit, as the export's caller may: only the
    // recorder's name (or an HDF5 recording's unit) can contradict it, so no
    // file is read twice for it.
    const ProfileUnit unit =
        (hdf5 ? hdf5RecordingUnit(*hdf5) : recordingUnitByName(request.recording)).value_or(tools.unit());
    if (unit != tools.unit())
        return failWith(RecordingMeasurementResult::ToolsRefused,
                        tr("The tools measure in %1, but the recording %2 holds %3.")
                            .arg(unitText(tools.unit()), request.recording, unitText(unit)));

    const std::shared_ptr<const RecordingFile> file = hdf5 ? nullptr : RecordingFile::open(request.recording, &error);
    if (!hdf5 && !file)
        return failWith(RecordingMeasurementResult::InputUnreadable,
                        tr("The file %1 could not be read:\n%2").arg(request.recording, error));

    QSaveFile output(request.output);
    const auto outputFailed = [&]() {
        output.cancelWriting();
        return failWith(RecordingMeasurementResult::OutputFailed,
                        tr("The results could not be written to %1:\n%2").arg(request.output, output.errorString()));
    };
    const MeasurementCsv csv(request.tools);
    // QSaveFile writes to a temporary file; the output named is replaced only by commit(), and
    // cancelWriting() discards it.
    if (!output.open(QIODevice::WriteOnly) || output.write(csv.header()) < 0)
        return outputFailed();

    result.statistics = std::make_shared<MeasurementStatistics>(tools);
    MeasurementStatistics& statistics = *result.statistics;
    // Called only from the reader thread, through the visitor, so statistics and the observer need
    // no lock; a short write yields false.
    const std::function<bool(Batch&)> write = [&](Batch& batch) {
        for (int k = 0; k < batch.count; ++k) {
            statistics.add(batch.results[size_t(k)]);
            if (observer)
                observer(batch.first + k, batch.results[size_t(k)]);
        }
        return output.write(batch.rows) == batch.rows.size();
    };

    // By default one core is left to the reader, which also measures: 8 ideal threads give 7
    // workers, 1 or 0 give 1.
    const int threads = request.threads > 0 ? request.threads : qMax(1, QThread::idealThreadCount() - 1);
    ScanEnd end;
    qint64 profilesInFile;
    bool written;
    {
        // The pool is destroyed at the end of this block, joining its threads before the output is
        // committed or discarded.
        MeasuringPool pool(request.tools, unit, threads);
        MeasuringVisitor visitor{pool, write, request.firstProfile, request.lastProfile};
        if (hdf5) {
            Hdf5ProfileScanner scanner(*hdf5);
            scanner.setProgress(progress);
            end = scanner.run(visitor);
            error = scanner.errorString();
        } else {
            // The parsing side by side too, for a large file.
            ParallelProfileScanner scanner(*file, PointRule::Strict, 0, scanReadersFor(file->size()));
            scanner.setProgress(progress, 0, qMax<qint64>(1, file->size()));
            end = scanner.run(visitor);
            // Used only when the scan ends with ReadFailed.
            error = tr("The file %1 could not be read:\n%2")
                        .arg(request.recording, tr("the file could not be read to its end"));
        }
        // Results are kept when the file ended or the range's end stopped the scan, but not when a
        // failed write stopped it.
        const bool stopped = end == ScanEnd::Stopped && !visitor.failed;
        written = visitor.finish(end == ScanEnd::EndOfFile || stopped);
        profilesInFile = visitor.next;
    }

    // Cancellation and read failures discard the output even when every write succeeded.
    if (end == ScanEnd::Cancelled) {
        output.cancelWriting();
        return failWith(RecordingMeasurementResult::Cancelled, tr("The measurement was cancelled; no file was written."));
    }
    if (end == ScanEnd::ReadFailed) {
        output.cancelWriting();
        return failWith(RecordingMeasurementResult::InputUnreadable, error);
    }
    if (!written)
        return outputFailed();

    result.profiles = statistics.profiles();
    result.failedProfiles = statistics.failedProfiles();
    result.firstProfile = request.firstProfile;
    // With firstProfile 10 and 5 profiles measured this is 14.
    result.lastProfile = request.firstProfile + result.profiles - 1;
    if (profilesInFile == 0) {
        output.cancelWriting();
        return failWith(RecordingMeasurementResult::InputUnreadable,
                        tr("The file %1 holds no profile: it is no recording.").arg(request.recording));
    }
    // With 100 profiles and lastProfile 120 the scan reaches the end with next at 100, so the
    // range is refused; lastProfile 99 passes.
    const bool pastEnd = request.firstProfile >= profilesInFile
                         || (request.lastProfile >= 0 && request.lastProfile >= profilesInFile);
    if (pastEnd) {
        output.cancelWriting();
        return failWith(RecordingMeasurementResult::BadRequest,
                        tr("The recording %1 has %2 profiles, numbered from 0 to %3; the profiles chosen are not "
                           "all in it.")
                            .arg(request.recording)
                            .arg(profilesInFile)
                            .arg(profilesInFile - 1));
    }
    if (!output.commit())
        return outputFailed();
    return result;
}
