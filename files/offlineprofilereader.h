#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QVector>

#include <string>

// Steps through a recording file profile by profile without loading it: it
// remembers where every visited profile begins, so a step forward reads only
// the next profile and a step back is one jump.
//
// Lines with fewer than three pieces (the text lines of product recordings)
// are skipped. A profile of more than kMaxPoints points shows its first
// kMaxPoints; the next step still goes on at the following profile.
//
// The open file is what is browsed: where the system lets a file be removed or
// renamed over while open, the reader goes on with the content it opened. A
// file that shrinks or whose next profile is no longer where it was (it was
// rewritten in place) is closed: the step returns FileChanged with the reason
// in errorString(), the last profile stays in the buffers, and later steps do
// nothing until the next open.
class OfflineProfileReader {
public:
    static constexpr int kMaxPoints = 2048;
    // The plot's profile units.
    enum Unit { Pixel = 1, Millimetre = 2 };
    enum class Step { Moved, Unchanged, FileChanged };

    OfflineProfileReader();
    OfflineProfileReader(const OfflineProfileReader&) = delete;
    OfflineProfileReader& operator=(const OfflineProfileReader&) = delete;

    // Closes any open file, opens path and reads profile 0. Returns false with
    // errorString() set to the toolkit's description of the error; the reader
    // is then closed.
    bool open(const QString& path);
    // Closes the file and forgets the profile starts; the buffers keep the
    // profile shown.
    void close();
    bool isOpen() const { return m_file.isOpen(); }

    Step next();
    Step previous();

    int currentProfile() const { return m_currentProfile; }
    // "Line: " + the current profile number: the graph's name in the legend.
    QString legendName() const;
    // kMaxPoints values each; the points of the profile from the front, 0 after.
    const QVector<double>& x() const { return m_x; }
    const QVector<double>& z() const { return m_z; }
    int pointCount() const { return m_pointCount; }
    // From the first point of profile 0: millimetres when its x is below 0.
    Unit unit() const { return m_unit; }
    QString fileName() const { return m_file.fileName(); }
    QString errorString() const { return m_error; }
    // Whether a line follows the profile shown.
    bool hasNext() const { return m_hasNext; }
    const QVector<qint64>& profileStarts() const { return m_profileStarts; }
    qint64 pendingStart() const { return m_pendingStart; }

    // The name for the status field: the part after the last "/" with every
    // ".txt" removed.
    static QString statusName(const QString& path);

private:
    bool readLine(qint64* lineStart);
    void readProfile();
    bool fileShrank();
    Step lose(const QString& reason);

    QFile m_file;
    QVector<qint64> m_profileStarts;
    int m_currentProfile = 0;
    std::string m_pendingLine;
    qint64 m_pendingStart = 0;
    bool m_hasNext = false;
    qint64 m_offset = 0;    // where the next line read begins
    qint64 m_knownSize = 0; // largest size the file has had
    std::string m_line;     // the line last read, without its line end
    char m_chunk[4096];

    QVector<double> m_x;
    QVector<double> m_z;
    int m_pointCount = 0;
    Unit m_unit = Pixel;
    QString m_error;
};
