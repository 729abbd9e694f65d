#pragma once

// An HDF5 recording read as the text scanner reads a text one
// (ProfileScanner in recordingscanner.h): the same visitor hears each
// profile's beginning, its points and its other lines (a product's result
// text), so a reader written for text recordings takes both formats. No
// index pass: the rows are read directly, in blocks.
//
// The values are the text recording's numbers (recordedValue of the floats
// kept), so a reader computes on them what it computes on the text. The
// lines handed out are made up: a point line's number is the profile's
// place in the file (a recording made from text keeps the text's numbers as
// its sequence, which the recorder's equal the place), its offset the row;
// only a result line has text (begin, end).

#include "hdf5recording.h"
#include "recordingline.h"
#include "recordingscanner.h"
#include "recordingunit.h"

#include <algorithm>
#include <optional>

class Hdf5ProfileScanner {
public:
    // Rows read at once: some 2 MB of a 2,048-point recording.
    static constexpr qint64 kBlockRows = 128;

    // From profile first on, blockRows rows a read (1 for a reader that
    // takes single rows here and there).
    Hdf5ProfileScanner(const Hdf5Recording& recording, qint64 first = 0, qint64 blockRows = kBlockRows)
        : m_recording(recording), m_next(first), m_blockRows(std::max<qint64>(1, blockRows))
    {
    }

    // Progress counts profiles: progress(done, profiles from first to the end).
    void setProgress(const ScanProgress& progress) { m_progress = progress; }
    // Why the last run() ended with ReadFailed.
    QString errorString() const { return m_error; }

    template <class Visitor>
    ScanEnd run(Visitor& visitor)
    {
        const qint64 profiles = m_recording.profileCount();
        const qint64 from = m_next;
        LineScanner::Line line;
        line.isPoint = true;
        LineScanner::Line text;
        while (m_next < profiles) {
            const qint64 rows = std::min(m_blockRows, profiles - m_next);
            if (!m_recording.readBlock(m_next, rows, 1, 0, m_recording.columns(), m_block, &m_error))
                return ScanEnd::ReadFailed;
            for (qint64 row = 0; row < rows; ++row, ++m_next) {
                const size_t first = size_t(row) * size_t(m_block.columns);
                const int points = std::clamp(m_block.points[size_t(row)], 0, m_block.columns);
                line.offset = m_next;
                line.point.profile = double(m_next);
                // A profile without points still is one, as its text lines
                // are in a text recording.
                line.point.x = points > 0 ? recordedValue(double(m_block.x[first])) : 0.0;
                line.point.z = points > 0 ? recordedValue(double(m_block.z[first])) : 0.0;
                if (!visitor.profileBegins(line))
                    return ScanEnd::Stopped;
                for (int i = 0; i < points; ++i) {
                    line.point.x = recordedValue(double(m_block.x[first + size_t(i)]));
                    line.point.z = recordedValue(double(m_block.z[first + size_t(i)]));
                    visitor.point(line);
                }
                if (!m_block.results.isEmpty() && !m_block.results[int(row)].isEmpty()) {
                    const QByteArray& result = m_block.results[int(row)];
                    text.begin = result.constData();
                    text.end = result.constData() + result.size();
                    text.offset = m_next;
                    visitor.otherLine(text);
                }
            }
            if (m_progress && !m_progress(m_next - from, std::max<qint64>(1, profiles - from)))
                return ScanEnd::Cancelled;
        }
        return ScanEnd::EndOfFile;
    }

private:
    const Hdf5Recording& m_recording;
    qint64 m_next;
    qint64 m_blockRows;
    Hdf5Block m_block;
    ScanProgress m_progress;
    QString m_error;
};

// The unit an HDF5 recording states; else the one its name gives.
inline std::optional<ProfileUnit> hdf5RecordingUnit(const Hdf5Recording& recording)
{
    const QString unit = recording.attributes().unit;
    if (unit == QLatin1String("mm"))
        return ProfileUnit::Millimetre;
    if (unit == QLatin1String("pixel"))
        return ProfileUnit::Pixel;
    return recordingUnitByName(recording.path());
}
