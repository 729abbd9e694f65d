// Writes a recording with the recorder the window records with, for the
// benchmarks and for trying the offline views on files of any size:
//
//   build/bench/orvane-makerecording PROFILES [POINTS] FILE
//
// FILE ending in .h5 gets an HDF5 recording of the same profiles (millimetre
// mode, a receive time every 2.5 ms as at 400 profiles per second), else text.
//
// A plate in millimetres with a groove that wanders across it, a burr in some
// profiles, and what a sensor sees at its edges: the points beyond the
// measuring range come as x = 0, z = 0, a few holes in between as z = 0.
#include "profilewriter.h"
#include "recordingwriter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>

namespace {

void makeProfile(int profile, int points, QVector<double>& x, QVector<double>& z)
{
    const double groove = 10.0 * std::sin(profile * 0.002);
    for (int i = 0; i < points; ++i) {
        const double xi = -40.0 + 80.0 * i / std::max(1, points - 1);
        double zi = 60.0 + 0.02 * xi + 0.3 * std::sin(profile * 0.01 + xi * 0.05);
        const double d = std::fabs(xi - groove);
        if (d < 4.0)
            zi += 4.0 - d; // deeper is further from the sensor
        if (profile % 500 < 3 && std::fabs(xi + 20.0) < 0.1)
            zi -= 3.0; // a burr, three profiles long and a few points wide
        const bool outside = std::fabs(xi) > 37.5;
        const bool hole = (profile * 31 + i * 17) % 997 == 0;
        x[i] = outside ? 0.0 : xi;
        z[i] = outside || hole ? 0.0 : zi;
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2 || args.size() > 3) {
        std::fprintf(stderr, "usage: orvane-makerecording PROFILES [POINTS] FILE\n");
        return 2;
    }
    const int profiles = args[0].toInt();
    const int points = args.size() == 3 ? args[1].toInt() : 2048;
    const QString path = args.last();
    if (profiles <= 0 || points <= 0) {
        std::fprintf(stderr, "PROFILES and POINTS are positive numbers\n");
        return 2;
    }
    QFile::remove(path);
    const bool hdf5 = path.endsWith(QLatin1String(".h5"), Qt::CaseInsensitive);
    std::unique_ptr<ProfileWriter> writer = ProfileWriter::create(hdf5 ? RecordingFormat::Hdf5 : RecordingFormat::Text);
    RecordingInfo info;
    info.dataMode = 4;
    info.start = QDateTime::currentDateTimeUtc();
    if (!writer->start(path, std::numeric_limits<int>::max(), info)) {
        std::fprintf(stderr, "%s\n", qPrintable(writer->errorString()));
        return 1;
    }
    const int64_t startNs = info.start.toMSecsSinceEpoch() * 1000000;
    QElapsedTimer clock;
    clock.start();
    QVector<double> x(points), z(points);
    for (int p = 0; p < profiles; ++p) {
        makeProfile(p, points, x, z);
        ProfileRecord record;
        record.x = x.constData();
        record.z = z.constData();
        record.points = points;
        record.sequence = p;
        record.receivedNs = startNs + int64_t(p) * 2500000;
        if (!writer->write(record)) {
            std::fprintf(stderr, "%s\n", qPrintable(writer->errorString()));
            return 1;
        }
    }
    if (!writer->stop()) {
        std::fprintf(stderr, "%s\n", qPrintable(writer->errorString()));
        return 1;
    }
    std::printf("%s: %d profiles of %d points, %.2f GB in %.1f s\n", qPrintable(path), profiles, points,
                QFileInfo(path).size() / 1e9, clock.elapsed() / 1000.0);
    return 0;
}
