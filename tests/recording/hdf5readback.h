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
