#pragma once

// An HDF5 recording as h5py, an independent reader, sees it (readhdf5.py),
// for the tests of everything that writes one. The script's path is given
// relative to the test program (ORVANE_HDF5_READER).

#include "testfiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>

#include <cmath>

struct Hdf5Readback {
    bool ok = false;
    QString error;          // why not, with h5py's words
    QJsonObject attrs;      // the root attributes
    QJsonObject datasets;   // name: {shape, dtype}
    QJsonArray rows;        // {points, x, z, time, sequence, padded[, result]}
};

inline Hdf5Readback readHdf5Back(const QString& path, bool swmr = false)
{
    Hdf5Readback back;
    const QString script = besideProgram(QStringLiteral(ORVANE_HDF5_READER));
    QStringList arguments{script, path};
    if (swmr)
        arguments << QStringLiteral("--swmr");
    QProcess process;
    // Debian's Python, which python3-h5py is installed for.
    process.start(QStringLiteral("/usr/bin/python3"), arguments);
    if (!process.waitForFinished(120000)) {
        back.error = QStringLiteral("the reader did not finish: ") + process.errorString();
        return back;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        back.error = QStringLiteral("the reader failed (%1): %2")
                         .arg(process.exitCode())
                         .arg(QString::fromLocal8Bit(process.readAllStandardError()));
        return back;
    }
    QJsonParseError parse;
    const QJsonObject all = QJsonDocument::fromJson(process.readAllStandardOutput(), &parse).object();
    if (parse.error != QJsonParseError::NoError) {
        back.error = QStringLiteral("the reader's output is no JSON: ") + parse.errorString();
        return back;
    }
    back.ok = true;
    back.attrs = all.value(QStringLiteral("attrs")).toObject();
    back.datasets = all.value(QStringLiteral("datasets")).toObject();
    back.rows = all.value(QStringLiteral("rows")).toArray();
    return back;
}

// What a recording made by the recorder from a live run must hold, or the
// first row that breaks it: every x and z a float of a number with three
// decimals (the text recording's values), receive times known and never
// going back (frames of one burst may share a clock tick), sequence
// numbers increasing (0, 1, 2, ... when consecutive), and every row as wide
// as the first.
inline QString hdf5RowsProblem(const Hdf5Readback& back, bool consecutive)
{
    qint64 lastTime = 1;
    qint64 lastSequence = -1;
    int points = -1;
    for (int k = 0; k < back.rows.size(); ++k) {
        const QJsonObject row = back.rows[k].toObject();
        const auto where = [k](const QString& what) { return QStringLiteral("row %1: %2").arg(k).arg(what); };
        if (points < 0)
            points = row[QStringLiteral("points")].toInt();
        if (row[QStringLiteral("points")].toInt() != points)
            return where(QStringLiteral("%1 points after %2").arg(row[QStringLiteral("points")].toInt()).arg(points));
        for (const char* axis : {"x", "z"}) {
            for (const QJsonValue& value : row[QLatin1String(axis)].toArray()) {
                const double v = value.toDouble();
                if (!std::isfinite(v) || double(float(std::nearbyint(v * 1000) / 1000)) != v)
                    return where(QStringLiteral("%1 = %2 is no three-decimal value").arg(axis).arg(v, 0, 'g', 17));
            }
        }
        const qint64 time = row[QStringLiteral("time")].toVariant().toLongLong();
        const qint64 sequence = row[QStringLiteral("sequence")].toVariant().toLongLong();
        if (time <= 0 || time < lastTime)
            return where(QStringLiteral("receive time %1 after %2").arg(time).arg(lastTime));
        if (consecutive ? sequence != lastSequence + 1 : sequence <= lastSequence)
            return where(QStringLiteral("sequence %1 after %2").arg(sequence).arg(lastSequence));
        lastTime = time;
        lastSequence = sequence;
    }
    return QString();
}
