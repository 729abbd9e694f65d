#pragma once

#include "recordingscanner.h"
#include "recordingunit.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <cstdint>
#include <memory>
#include <optional>

class Hdf5Recording;

// Steps through a recording file profile by profile without loading it: it
// remembers where every visited profile begins, so a step forward reads only
// the next profile and a step back is one jump. A jump to a profile not yet
// visited needs the index up to it (indexProfiles on index(), then
// adoptIndex()); from then on any profile up to it is one jump away.
//
// Lines are read with the lenient rule: lines with fewer than three pieces
// (the text lines of product recordings) are skipped. A profile of more than
// kMaxPoints points shows its first kMaxPoints; the next step still goes on
// at the following profile.
//
// The open file is what is browsed: where the system lets a file be removed or
// renamed over while open, the reader goes on with the content it opened. A
// file that shrinks or whose next profile is no longer where it was (it was
// rewritten in place) is closed: the step returns FileChanged with the reason
// in errorString(), the last profile stays in the buffers, and later steps do
// nothing until the next open.
//
// The unit of the values is the recording's (recordingunit.h), asked of the
// open file().
//
// An HDF5 recording (hdf5recording.h) is read by its rows: every profile is
// one read away from the start, so it needs no index (file() is null, and
// knowsProfile() true throughout); it states its unit (statedUnit()) and the
// time each profile was received (receivedNs()).
class OfflineProfileReader {
public:
    static constexpr int kMaxPoints = 2048;
    enum class Step { Moved, Unchanged, FileChanged };

    OfflineProfileReader();
    OfflineProfileReader(const OfflineProfileReader&) = delete;
    OfflineProfileReader& operator=(const OfflineProfileReader&) = delete;

    // Closes any open file, opens path and reads profile 0. Returns false with
    // errorString() set to the toolkit's description of the error, or saying
    // that an empty file, or one whose first line is not a point line, is not
    // a recording (an HDF5 file: without the layout, or without profiles);
    // the reader is then closed.
    bool open(const QString& path);
    // Closes the file and forgets the profile starts; the buffers keep the
    // profile shown.
    void close();
    bool isOpen() const { return m_file != nullptr || m_hdf5 != nullptr; }
    bool isHdf5() const { return m_hdf5 != nullptr; }
    // An HDF5 recording's unit, when it states one.
    std::optional<ProfileUnit> statedUnit() const;
    // When the host received the profile shown, ns since the epoch (UTC);
    // none when the recording does not know (text, or HDF5 made from text).
    std::optional<int64_t> receivedNs() const { return m_receivedNs; }

    Step next();
    Step previous();
    // Shows profile k, or the last profile when k is beyond the end of a
    // file indexed to its end. Unchanged when k is not known yet (see
    // knowsProfile) or is the profile shown.
    Step jumpTo(int k);
    // Whether jumpTo(k) can go without reading more of the index.
    bool knowsProfile(int k) const;
    // The last profile of the file, once the index has reached its end; -1
    // before.
    int lastProfile() const;

    // For indexing on another thread: the open file and a copy of the index
    // to extend; adoptIndex() takes the extended copy back.
    std::shared_ptr<const RecordingFile> file() const { return m_file; }
    const ProfileIndex& index() const { return m_index; }
    void adoptIndex(const ProfileIndex& index);

    int currentProfile() const { return m_currentProfile; }
    // "Line: " + the current profile number: the graph's name in the legend.
    QString legendName() const;
    // kMaxPoints values each; the points of the profile from the front, 0 after.
    const QVector<double>& x() const { return m_x; }
    const QVector<double>& z() const { return m_z; }
    int pointCount() const { return m_pointCount; }
    QString fileName() const;
    QString errorString() const { return m_error; }
    // Whether a line follows the profile shown.
    bool hasNext() const { return m_hasNext; }
    const QVector<qint64>& profileStarts() const { return m_index.entries(); }
    qint64 pendingStart() const { return m_pendingStart; }

    // The name for the status field: the part after the last "/" with every
    // ".txt" removed.
    static QString statusName(const QString& path);

private:
    struct ProfileReader;
    Step show(int profile);
    ScanEnd readProfile(ProfileScanner& scanner, qint64 skip, int profile);
    Step moved(ScanEnd end);
    bool fileShrank();
    Step lose(const QString& reason);
    bool openHdf5(const QString& path);
    Step showRow(int profile);

    std::shared_ptr<const RecordingFile> m_file;
    std::shared_ptr<const Hdf5Recording> m_hdf5;
    std::optional<int64_t> m_receivedNs;
    ProfileIndex m_index; // the profiles visited or indexed
    int m_currentProfile = 0;
    QByteArray m_pendingLine;
    qint64 m_pendingStart = 0;
    bool m_hasNext = false;
    bool m_profileFound = false; // the last read met the profile it was after
    qint64 m_knownSize = 0; // largest size the file has had

    QVector<double> m_x;
    QVector<double> m_z;
    int m_pointCount = 0;
    QString m_error;
};
