#include "offlineprofilereader.h"

#include "recordingformat.h"

#include <QCoreApplication>

OfflineProfileReader::OfflineProfileReader()
    : m_x(kMaxPoints, 0.0), m_z(kMaxPoints, 0.0)
{
}

bool OfflineProfileReader::open(const QString& path)
{
    close();
    m_error.clear();
    m_file.setFileName(path);
    // Binary: offsets are byte positions, line ends included.
    if (!m_file.open(QIODevice::ReadOnly)) {
        m_error = m_file.errorString();
        return false;
    }
    m_knownSize = m_file.size();
    m_offset = 0;
    m_profileStarts = {0};
    m_currentProfile = 0;
    m_pendingLine.clear();
    m_pendingStart = 0;
    m_hasNext = false;

    qint64 start = 0;
    readLine(&start); // an empty file leaves an empty line: no points
    readProfile();
    m_unit = m_x[0] < 0 ? Millimetre : Pixel;
    return true;
}

void OfflineProfileReader::close()
{
    if (m_file.isOpen())
        m_file.close();
    m_profileStarts.clear();
    m_hasNext = false;
}

OfflineProfileReader::Step OfflineProfileReader::next()
{
    if (!m_file.isOpen() || !m_hasNext)
        return Step::Unchanged;
    if (fileShrank())
        return lose(QCoreApplication::translate("Tavilon", "The file became shorter."));

    // The pending line is where it was found, unless the file changed since;
    // then look for it further on.
    m_file.seek(m_pendingStart);
    m_offset = m_pendingStart;
    qint64 start = 0;
    bool found = false;
    while (readLine(&start)) {
        if (m_line == m_pendingLine) {
            found = true;
            break;
        }
    }
    if (!found)
        return lose(QCoreApplication::translate("Tavilon", "The next profile is no longer in the file."));

    ++m_currentProfile;
    if (m_profileStarts.size() <= m_currentProfile)
        m_profileStarts.append(start);
    else
        m_profileStarts[m_currentProfile] = start;
    readProfile();
    return Step::Moved;
}

OfflineProfileReader::Step OfflineProfileReader::previous()
{
    if (!m_file.isOpen() || m_profileStarts.isEmpty() || m_currentProfile == 0)
        return Step::Unchanged;
    if (fileShrank())
        return lose(QCoreApplication::translate("Tavilon", "The file became shorter."));

    --m_currentProfile;
    const qint64 start = m_profileStarts[m_currentProfile];
    m_file.seek(start);
    m_offset = start;
    qint64 lineStart = 0;
    if (!readLine(&lineStart))
        return lose(QCoreApplication::translate("Tavilon", "The file became shorter."));
    readProfile();
    return Step::Moved;
}

QString OfflineProfileReader::legendName() const
{
    return QStringLiteral("Line: %1").arg(m_currentProfile);
}

QString OfflineProfileReader::statusName(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1).remove(QStringLiteral(".txt"));
}

// Reads the next line into m_line without its line end. False at the end of
// the file. Only the first chunk of a very long line is kept (point lines are
// far shorter), so a file without line ends never fills the memory.
bool OfflineProfileReader::readLine(qint64* lineStart)
{
    *lineStart = m_offset;
    m_line.clear();
    bool any = false;
    for (;;) {
        const qint64 got = m_file.readLine(m_chunk, sizeof m_chunk);
        if (got <= 0)
            break;
        any = true;
        m_offset += got;
        if (m_line.size() < sizeof m_chunk)
            m_line.append(m_chunk, size_t(got));
        if (m_chunk[got - 1] == '\n')
            break;
    }
    while (!m_line.empty() && (m_line.back() == '\n' || m_line.back() == '\r'))
        m_line.pop_back();
    return any;
}

// Reads the profile whose first line is in m_line, up to the first point line
// with a higher number than the current profile (which becomes the pending
// line) or the end of the file (the pending line stays as it was).
void OfflineProfileReader::readProfile()
{
    std::fill(m_x.begin(), m_x.end(), 0.0);
    std::fill(m_z.begin(), m_z.end(), 0.0);
    m_pointCount = 0;

    PointLine point;
    bool first = true;
    qint64 start = 0;
    do {
        if (!parsePointLine(m_line.data(), int(m_line.size()), &point))
            continue;
        // The first line belongs to the profile whatever its number, so a gap
        // in the numbering never stalls the steps.
        if (!first && point.profile > m_currentProfile) {
            m_pendingLine = m_line;
            m_pendingStart = start;
            m_hasNext = true;
            return;
        }
        first = false;
        if (m_pointCount < kMaxPoints) {
            m_x[m_pointCount] = point.x;
            m_z[m_pointCount] = point.z;
            ++m_pointCount;
        }
    } while (readLine(&start));
    m_hasNext = false;
}

bool OfflineProfileReader::fileShrank()
{
    const qint64 size = m_file.size();
    if (size < m_knownSize)
        return true;
    m_knownSize = size;
    return false;
}

OfflineProfileReader::Step OfflineProfileReader::lose(const QString& reason)
{
    m_error = QCoreApplication::translate("Tavilon", "The file %1 changed while it was open:\n%2")
                  .arg(m_file.fileName(), reason);
    close();
    return Step::FileChanged;
}
