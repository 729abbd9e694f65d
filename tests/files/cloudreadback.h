#pragma once

// A point cloud file as an independent reader sees it (readcloud.py: Open3D
// for PLY and PCD, Python's csv module for CSV), for the tests of every way
// a cloud is exported.

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QString>
#include <QVector>
#include <QtGlobal>

#include <cmath>

struct CloudPoint {
    double x, y, z;
};

// Debian's Python, which python3-open3d is installed for.
inline QString cloudReaderPython()
{
    return QStringLiteral("/usr/bin/python3");
}

// The points in file order; one impossible point (-1, -1, -1) with a warning
// when the reader fails, so the comparison that follows fails too.
inline QVector<CloudPoint> readCloudBack(const QString& reader, const QString& path)
{
    QVector<CloudPoint> points;
    QProcess process;
    process.start(cloudReaderPython(), {reader, path});
    if (!process.waitForFinished(60000)) {
        qWarning("the reader did not finish");
        return {{-1, -1, -1}};
    }
    const QByteArray err = process.readAllStandardError();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning("the reader failed (%d): %s", process.exitCode(), err.constData());
        return {{-1, -1, -1}};
    }
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> v = line.split(' ');
        if (v.size() == 3)
            points << CloudPoint{v[0].toDouble(), v[1].toDouble(), v[2].toDouble()};
    }
    return points;
}

// Equal within tolerance, relative above 1; why says where they differ.
inline bool samePoints(const QVector<CloudPoint>& got, const QVector<CloudPoint>& want, double tolerance,
                       QString* why)
{
    if (got.size() != want.size()) {
        *why = QStringLiteral("%1 points, not %2").arg(got.size()).arg(want.size());
        return false;
    }
    const auto near = [&](double a, double b) { return std::abs(a - b) <= tolerance * qMax(1.0, std::abs(b)); };
    for (int i = 0; i < got.size(); ++i) {
        if (!near(got[i].x, want[i].x) || !near(got[i].y, want[i].y) || !near(got[i].z, want[i].z)) {
            *why = QStringLiteral("point %1 is (%2, %3, %4), not (%5, %6, %7)")
                       .arg(i)
                       .arg(got[i].x)
                       .arg(got[i].y)
                       .arg(got[i].z)
                       .arg(want[i].x)
                       .arg(want[i].y)
                       .arg(want[i].z);
            return false;
        }
    }
    return true;
}
