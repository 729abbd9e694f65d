/*
 * Measures a recording's profiles live: the recorder's thread copies each profile's points into a
 * ring of slots, a thread of its own measures them in order and gathers their CSV rows, and the
 * rows reach the file in batches. m_mutex guards only the ring's head, its count and the closing
 * flag. A slot belongs to the recorder while it lies outside the queued range and to the measuring
 * thread while inside it, so the copying and the measuring both run unlocked. start resets the
 * counts and opens the file before the thread begins. stop sets m_closing, wakes both sides and
 * joins, and by then the thread has drained the ring, written the last rows and closed the file.
 */
#include "measuringsink.h"

#include "recordingline.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>
#include <chrono>

#ifdef __linux__
#include <pthread.h>
#endif

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("Recording", text);
}

// Rows go out in writes of about this size, or when kFlushMs has passed.
constexpr int kWriteBytes = 64 << 10;

// Whether the file at path begins with the line header.
bool beginsWith(const QString& path, const QByteArray& header)
{
    // False when the file is missing, unreadable or shorter than header, so a CSV that begins with
    // another header is replaced rather than extended.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(header.size()) == header;
}

} // namespace

// A size below one still gives one slot, so the modulo of the ring never divides by zero.
MeasuringSink::MeasuringSink(int queueProfiles) : m_slots(size_t(std::max(queueProfiles, 1))) {}

MeasuringSink::~MeasuringSink()
{
    stop();
}

bool MeasuringSink::start(const QString& csvPath, std::shared_ptr<const ToolSet> tools, RecordingFormat format,
                          ProfileUnit unit, bool extend)
{
    // Stops any earlier run first, so a second start never leaves two threads working on the same
    // members.
    stop();
    m_path = csvPath;
    m_tools = std::move(tools);
    m_format = format;
    m_unit = unit;
    m_measured = 0;
    m_failed = 0;
    m_writeFailed = false;
    m_place = 0;
    // Twice the write size leaves room for the row that takes m_rows past kWriteBytes before the
    // batch is written.
    m_rows.reserve(2 * kWriteBytes); // kept by resize(0)
    m_rows.resize(0);
    {
        std::lock_guard<std::mutex> lock(m_errorMutex);
        m_error.clear();
    }
    m_csv = std::make_unique<MeasurementCsv>(m_tools);
    const QByteArray header = m_csv->header();
    // Rows of other tools under this header would make no table.
    const bool append = extend && beginsWith(csvPath, header);
    // Checked before the file is opened, which would create it; discard then removes only a file
    // this start created, never an older CSV that was truncated or appended to.
    m_made = !QFileInfo::exists(csvPath);
    m_file.setFileName(csvPath);
    // Appending writes no header because the file already begins with this one; Unbuffered makes
    // each batch go straight to the file, so someone following it sees rows at every flush.
    const QIODevice::OpenMode mode = append ? QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate;
    // A failed header write counts as a failure to open; no thread starts, m_running stays false,
    // and so stop and the destructor return at once.
    if (!m_file.open(mode | QIODevice::Unbuffered) || (!append && m_file.write(header) != header.size())) {
        std::lock_guard<std::mutex> lock(m_errorMutex);
        m_error = tr("The measurement file %1 could not be opened:\n%2").arg(csvPath, m_file.errorString());
        m_file.close();
        return false;
    }
    m_measurer = std::make_unique<ProfileMeasurer>(m_tools);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The ring restarts empty, while each slot keeps the capacity of its vectors from the
        // previous run.
        m_head = 0;
        m_count = 0;
        m_closing = false;
    }
    m_running = true;
    m_thread = std::thread([this] { measureProfiles(); });
    return true;
}

void MeasuringSink::stop()
{
    // Returns at once when not running, so stop can be called twice, or after a failed start.
    if (!m_running)
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closing = true;
    }
    // The measuring thread still empties the ring, because it breaks only when m_count is zero; a
    // recorder waiting on m_notFull returns without queuing its profile.
    m_notEmpty.notify_all();
    m_notFull.notify_all();
    m_thread.join();
    m_running = false;
}

void MeasuringSink::discard()
{
    stop();
    if (m_made)
        QFile::remove(m_path);
}

QString MeasuringSink::errorString() const
{
    std::lock_guard<std::mutex> lock(m_errorMutex);
    return m_error;
}

void MeasuringSink::profileRecorded(const ProfileRecord& record, int)
{
    const int points = std::max(record.points, 0);
    // A text recording writes no lines for such a profile and readers never count it, so it gets
    // no slot and m_place stays in step with them; in an HDF5 recording it is measured with zero
    // points.
    if (points == 0 && m_format == RecordingFormat::Text)
        return;
    size_t index;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Waits while every slot is queued; this is where the acquisition waits behind the
        // measuring.
        m_notFull.wait(lock, [this] { return m_closing || m_count < m_slots.size(); });
        if (m_closing)
            return;
        // The first free slot after the queued ones: with 128 slots, head 120 and count 10, it is
        // (120 + 10) % 128 = 2.
        index = (m_head + m_count) % m_slots.size();
    }
    // A slot outside the queued ones is the recorder's alone.
    Slot& slot = m_slots[index];
    slot.x.assign(record.x, record.x + points);
    slot.z.assign(record.z, record.z + points);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The slot is counted only after the copy, so the measuring thread never sees it half
        // filled.
        ++m_count;
    }
    m_notEmpty.notify_one();
}

void MeasuringSink::measureProfiles()
{
#ifdef __linux__
    pthread_setname_np(pthread_self(), "orvane-measurer");
#endif
    using Clock = std::chrono::steady_clock;
    const auto flushInterval = std::chrono::milliseconds(kFlushMs);
    Clock::time_point due = Clock::now() + flushInterval;
    for (;;) {
        Slot* slot = nullptr;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // Wakes at due at the latest, so rows are written every kFlushMs even when no profile
            // arrives.
            m_notEmpty.wait_until(lock, due, [this] { return m_closing || m_count > 0; });
            // Queued profiles are taken before closing is checked, so stop drains the ring first.
            if (m_count > 0)
                slot = &m_slots[m_head];
            else if (m_closing)
                break;
        }
        if (slot) {
            // Measured without the lock; the slot stays counted, so the recorder cannot reuse it
            // until m_head moves on.
            measureSlot(*slot);
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_head = (m_head + 1) % m_slots.size();
                --m_count;
            }
            m_notFull.notify_one();
        }
        // Writes once a batch reaches kWriteBytes or the interval has passed, then restarts the
        // interval.
        if (m_rows.size() >= kWriteBytes || Clock::now() >= due) {
            writeRows();
            due = Clock::now() + flushInterval;
        }
    }
    // The last rows are written and the file closed on this thread, which owns the file while it
    // runs.
    writeRows();
    m_file.close();
}

void MeasuringSink::measureSlot(Slot& slot)
{
    const int points = int(slot.x.size());
    for (int i = 0; i < points; ++i) {
        // Each value is taken as the recording keeps it, so these rows match the ones measured
        // later from the finished recording.
        slot.x[size_t(i)] = recordedValue(slot.x[size_t(i)]);
        slot.z[size_t(i)] = recordedValue(slot.z[size_t(i)]);
    }
    m_measurer->measure({slot.x.data(), slot.z.data(), points, m_unit}, m_measurement);
    // After a write failure no more rows are gathered, but places and counts go on.
    if (!m_writeFailed)
        m_csv->appendRow(m_place, m_measurement, m_rows);
    // m_place numbers every measured profile, whether or not its row was written.
    ++m_place;
    if (m_measurement.anyFailed())
        ++m_failed;
    ++m_measured;
}

void MeasuringSink::writeRows()
{
    // Once a write has failed, no later write is tried; hasFailed reports it.
    if (m_rows.isEmpty() || m_writeFailed)
        return;
    if (m_file.write(m_rows) != m_rows.size()) {
        {
            std::lock_guard<std::mutex> lock(m_errorMutex);
            m_error = tr("Writing the measurement file %1 failed:\n%2").arg(m_path, m_file.errorString());
        }
        m_writeFailed = true;
    }
    // Cleared in either case, keeping its capacity, so rows never pile up after a failure.
    m_rows.resize(0);
}
