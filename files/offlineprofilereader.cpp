#include "offlineprofilereader.h"

#include "hdf5recording.h"
#include "recordingformat.h"
#include "recordingline.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// A recording begins with the first point of its first profile; anything
// else (a parameter file, an image) is not one, however its later lines read.
// A line longer than any point line cannot be one either.
bool beginsWithPointLine(const RecordingFile& file)
{
    char head[kMaxPointLineSize + 1];
    const qint64 size = file.read(0, head, sizeof head);
    if (size <= 0)
        return false;
    const char* end = static_cast<const char*>(std::memchr(head, '\n', size_t(size)));
    if (!end && size == qint64(sizeof head))
        return false;
    int length = end ? int(end - head) : int(size);
    if (length > 0 && head[length - 1] == '\r')
        --length;
    PointLine point;
    return parsePointLine(head, length, &point, PointRule::Lenient);
}

} // namespace

// Reads the profile whose beginning is skip profiles after the scanner's
// position into the buffers, up to the first line of the profile after it
// (which becomes the pending line) or the end of the file (the pending line
// stays as it was). The start of a profile met for the first time joins the
// index.
struct OfflineProfileReader::ProfileReader {
    OfflineProfileReader& reader;
    qint64 skip;
    qint64 next; // the number of the profile that begins next
    bool reading = false;

    bool profileBegins(const LineScanner::Line& line)
    {
        if (reading) {
            reader.m_pendingLine = QByteArray(line.begin, int(line.end - line.begin));
            reader.m_pendingStart = line.offset;
            reader.m_hasNext = true;
            return false;
        }
        if (next == reader.m_index.count())
            reader.m_index.append(line.offset);
        ++next;
        if (skip > 0) {
            --skip;
            return true;
        }
        reading = true;
        return true;
    }
    void point(const LineScanner::Line& line)
    {
        if (reading && reader.m_pointCount < kMaxPoints) {
            reader.m_x[reader.m_pointCount] = line.point.x;
            reader.m_z[reader.m_pointCount] = line.point.z;
            ++reader.m_pointCount;
        }
    }
    void otherLine(const LineScanner::Line&) {}
};

OfflineProfileReader::OfflineProfileReader()
    : m_x(kMaxPoints, 0.0), m_z(kMaxPoints, 0.0)
{
}

bool OfflineProfileReader::open(const QString& path)
{
    close();
    m_error.clear();
    m_receivedNs.reset();
    if (Hdf5Recording::isHdf5File(path))
        return openHdf5(path);
    m_file = RecordingFile::open(path, &m_error);
    if (!m_file)
        return false;
    // Shown, an empty file would be a profile of points at (0, 0).
    if (m_file->size() == 0) {
        m_error = QCoreApplication::translate("Files", "The file %1 is empty: it holds no profile.").arg(path);
        close();
        return false;
    }
    if (!beginsWithPointLine(*m_file)) {
        m_error = QCoreApplication::translate("Files",
                                              "The file %1 is not a recording: its first line is not the point "
                                              "of a profile (x; profile; z;).")
                      .arg(path);
        close();
        return false;
    }
    m_knownSize = m_file->size();
    m_index = ProfileIndex();
    m_currentProfile = 0;
    m_pendingLine.clear();
    m_pendingStart = 0;
    m_hasNext = false;

    ProfileScanner scanner(*m_file, PointRule::Lenient, 0);
    if (readProfile(scanner, 0, 0) == ScanEnd::ReadFailed) {
        lose(QCoreApplication::translate("Files", "The file could not be read."));
        return false;
    }
    return true;
}

bool OfflineProfileReader::openHdf5(const QString& path)
{
    std::unique_ptr<Hdf5Recording> recording = Hdf5Recording::open(path, &m_error);
    if (!recording)
        return false;
    if (recording->profileCount() == 0) {
        m_error = QCoreApplication::translate("Files", "The file %1 is empty: it holds no profile.").arg(path);
        return false;
    }
    m_hdf5 = std::move(recording);
    m_index = ProfileIndex();
    m_pendingLine.clear();
    m_pendingStart = 0;
    if (showRow(0) != Step::Moved)
        return false;
    return true;
}

// Profile k of an HDF5 recording, read directly.
OfflineProfileReader::Step OfflineProfileReader::showRow(int profile)
{
    Hdf5Profile row;
    QString error;
    if (!m_hdf5->readProfile(profile, row, &error)) {
        m_error = error;
        close();
        return Step::FileChanged;
    }
    std::fill(m_x.begin(), m_x.end(), 0.0);
    std::fill(m_z.begin(), m_z.end(), 0.0);
    // The text's numbers, as the plot shows them from a text recording.
    m_pointCount = std::min(row.x.size(), kMaxPoints);
    for (int i = 0; i < m_pointCount; ++i) {
        m_x[i] = recordedValue(row.x[i]);
        m_z[i] = recordedValue(row.z[i]);
    }
    m_currentProfile = profile;
    m_hasNext = profile + 1 < m_hdf5->profileCount();
    if (m_hdf5->attributes().recording.receiveTimesKnown)
        m_receivedNs = row.receivedNs;
    else
        m_receivedNs.reset();
    return Step::Moved;
}

std::optional<ProfileUnit> OfflineProfileReader::statedUnit() const
{
    if (!m_hdf5)
        return std::nullopt;
    const QString unit = m_hdf5->attributes().unit;
    if (unit == QLatin1String("mm"))
        return ProfileUnit::Millimetre;
    if (unit == QLatin1String("pixel"))
        return ProfileUnit::Pixel;
    return recordingUnitByName(m_hdf5->path());
}

QString OfflineProfileReader::fileName() const
{
    return m_file ? m_file->path() : m_hdf5 ? m_hdf5->path() : QString();
}

void OfflineProfileReader::close()
{
    m_file.reset();
    m_hdf5.reset();
    m_index = ProfileIndex();
    m_hasNext = false;
}

OfflineProfileReader::Step OfflineProfileReader::next()
{
    if (m_hdf5)
        return m_hasNext ? showRow(m_currentProfile + 1) : Step::Unchanged;
    if (!m_file || !m_hasNext)
        return Step::Unchanged;
    if (fileShrank())
        return lose(QCoreApplication::translate("Files", "The file became shorter."));

    // The pending line is where it was found, unless the file changed since;
    // then look for it further on.
    ProfileScanner scanner(*m_file, PointRule::Lenient, m_pendingStart);
    const LineScanner::Line* line;
    while ((line = scanner.lines().next())) {
        if (line->end - line->begin == m_pendingLine.size()
            && std::memcmp(line->begin, m_pendingLine.constData(), size_t(m_pendingLine.size())) == 0)
            break;
    }
    if (!line)
        return lose(QCoreApplication::translate("Files", "The next profile is no longer in the file."));
    scanner.lines().unread();
    const qint64 start = line->offset;

    // Where the index knows the start and it is not where the pending line
    // was found, the file changed: what the index holds after it is stale.
    const int profile = m_currentProfile + 1;
    if (profile < m_index.count()) {
        qint64 skip = 0;
        if (m_index.entryBefore(profile, &skip) != start && skip == 0)
            m_index.restartAt(profile, start);
    }
    m_currentProfile = profile;
    return moved(readProfile(scanner, 0, profile));
}

OfflineProfileReader::Step OfflineProfileReader::previous()
{
    if (m_hdf5)
        return m_currentProfile > 0 ? showRow(m_currentProfile - 1) : Step::Unchanged;
    if (!m_file || m_index.isEmpty() || m_currentProfile == 0)
        return Step::Unchanged;
    return show(m_currentProfile - 1);
}

OfflineProfileReader::Step OfflineProfileReader::jumpTo(int k)
{
    if (m_hdf5) {
        k = int(qMin(qint64(k), m_hdf5->profileCount() - 1));
        return k < 0 || k == m_currentProfile ? Step::Unchanged : showRow(k);
    }
    if (!m_file || k < 0 || !knowsProfile(k))
        return Step::Unchanged;
    if (m_index.isComplete())
        k = int(qMin(qint64(k), m_index.count() - 1));
    if (k < 0 || k == m_currentProfile)
        return Step::Unchanged;
    return show(k);
}

bool OfflineProfileReader::knowsProfile(int k) const
{
    return m_hdf5 || k < m_index.count() || m_index.isComplete();
}

int OfflineProfileReader::lastProfile() const
{
    if (m_hdf5)
        return int(qMin(m_hdf5->profileCount() - 1, qint64(std::numeric_limits<int>::max())));
    if (!m_index.isComplete())
        return -1;
    return int(qBound(qint64(0), m_index.count() - 1, qint64(std::numeric_limits<int>::max())));
}

void OfflineProfileReader::adoptIndex(const ProfileIndex& index)
{
    if (m_file && index.count() >= m_index.count())
        m_index = index;
}

QString OfflineProfileReader::legendName() const
{
    return QStringLiteral("Line: %1").arg(m_currentProfile);
}

QString OfflineProfileReader::statusName(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1).remove(QStringLiteral(".txt"));
}

// A profile known to the index, read from the nearest start kept.
OfflineProfileReader::Step OfflineProfileReader::show(int profile)
{
    if (fileShrank())
        return lose(QCoreApplication::translate("Files", "The file became shorter."));
    qint64 skip = 0;
    const qint64 from = m_index.entryBefore(profile, &skip);
    ProfileScanner scanner(*m_file, PointRule::Lenient, from);
    m_currentProfile = profile;
    return moved(readProfile(scanner, skip, profile));
}

ScanEnd OfflineProfileReader::readProfile(ProfileScanner& scanner, qint64 skip, int profile)
{
    std::fill(m_x.begin(), m_x.end(), 0.0);
    std::fill(m_z.begin(), m_z.end(), 0.0);
    m_pointCount = 0;
    m_hasNext = false;
    ProfileReader reader{*this, skip, profile - skip};
    const ScanEnd end = scanner.run(reader);
    m_profileFound = reader.reading;
    if (end == ScanEnd::EndOfFile && profile >= m_index.count() - 1)
        m_index.setComplete(true);
    return end;
}

// After a profile known to be there was read.
OfflineProfileReader::Step OfflineProfileReader::moved(ScanEnd end)
{
    if (end == ScanEnd::ReadFailed)
        return lose(QCoreApplication::translate("Files", "The file could not be read."));
    if (!m_profileFound)
        return lose(QCoreApplication::translate("Files", "The file became shorter."));
    return Step::Moved;
}

bool OfflineProfileReader::fileShrank()
{
    const qint64 size = m_file->size();
    if (size < m_knownSize)
        return true;
    m_knownSize = size;
    return false;
}

OfflineProfileReader::Step OfflineProfileReader::lose(const QString& reason)
{
    m_error = QCoreApplication::translate("Files", "The file %1 changed while it was open:\n%2")
                  .arg(fileName(), reason);
    close();
    return Step::FileChanged;
}
