#pragma once

// The reader of HDF5 recordings (the layout in hdf5layout.h), beside the
// scanner of text recordings: one profile or a block of profiles read at
// once, without reading the rest of the file.
//
//   QString error;
//   auto recording = Hdf5Recording::open(path, &error);
//   Hdf5Profile profile;
//   recording->readProfile(recording->profileCount() - 1, profile, &error);

#include "profilewriter.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVector>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// What the file says of its recording; what it does not say is left empty
// (receiveTimesKnown false).
struct RecordingAttributes {
    int formatVersion = 0;
    QString unit;           // "mm", "pixel", or empty: not known
    QString programVersion;
    RecordingInfo recording; // as the writer was given it
};

struct Hdf5Profile {
    QVector<double> x; // the profile's points, as the text recording holds them
    QVector<double> z;
    int64_t receivedNs = 0; // see RecordingInfo::receiveTimesKnown
    int64_t sequence = 0;
    QByteArray result;      // a product's result text; empty otherwise
};

// Rows (profiles) first, first + stride, ... and columns (points) from
// firstColumn, as the 3D view takes them; with no columns, what the file
// keeps per profile.
struct Hdf5Block {
    qint64 rows = 0;
    int columns = 0;
    std::vector<float> x;      // rows x columns, row after row; NaN where a profile has no point
    std::vector<float> z;
    std::vector<int32_t> points; // per row: the profile's points
    std::vector<int64_t> receivedNs;
    std::vector<int64_t> sequence;
    QVector<QByteArray> results; // product recordings only
};

// An HDF5 recording opened for reading. It is read as the file was when it
// was opened (or last refreshed): a file still being recorded grows by
// refresh(). The reads may run on several threads at once (the library
// takes them one at a time).
class Hdf5Recording {
public:
    // The most points a profile can have; a file claiming more is refused.
    static constexpr int kMaxColumns = 10000;

    // Null, with error naming the file and the reason, when path cannot be
    // read, is no HDF5 file, or lacks the layout of a recording.
    static std::unique_ptr<Hdf5Recording> open(const QString& path, QString* error);
    // Whether the file begins as an HDF5 file does, whatever it holds.
    static bool isHdf5File(const QString& path);

    ~Hdf5Recording();
    Hdf5Recording(const Hdf5Recording&) = delete;
    Hdf5Recording& operator=(const Hdf5Recording&) = delete;

    QString path() const { return m_path; }
    const RecordingAttributes& attributes() const { return m_attributes; }
    qint64 profileCount() const { return m_profiles; }
    // The columns of x and z: at least the points of the longest profile.
    int columns() const { return m_columns; }

    // Takes in what a writer still at work has added since.
    bool refresh(QString* error);

    // Profile k (0 <= k < profileCount()).
    bool readProfile(qint64 k, Hdf5Profile& out, QString* error) const;
    // rows profiles from first on, every stride-th, and columns points from
    // firstColumn; all of them inside the recording.
    bool readBlock(qint64 first, qint64 rows, qint64 stride, int firstColumn, int columns, Hdf5Block& out,
                   QString* error) const;

private:
    struct Datasets;
    Hdf5Recording();
    bool count(QString* error);
    QString readError(const QString& reason) const;

    QString m_path;
    std::unique_ptr<Datasets> m_datasets;
    RecordingAttributes m_attributes;
    qint64 m_profiles = 0;
    int m_columns = 0;
};
