// Screenshots of offline work for a look by eye, not a test:
//   xvfb-run -a -s "-screen 0 1400x1000x24" orvane-offlineshots OUTDIR [RECORDING | --sim PORT]
// writes offline-*.png: a recording browsed on the profile plot (stepped, a
// jump past its end refused, then its last profile), then shown as a 3D
// surface, turned, cut by the range sliders and with a gradient, and
// narrowed to 100 profiles. With
// --sim the window first records 200 profiles in "Profile (mm)" from the
// simulator listening on 127.0.0.1:PORT (Connect, Record, Stop, Disconnect).
// Without either a V-groove recording is written with the window's recorder.
#include "recordingwriter.h"
#include "screenshot.h"
#include "surfacegraph.h"
#include "tavilon.h"
#include "ui_tavilon.h"
#include "windowfixture.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QSpinBox>
#include <QDir>
#include <QFile>
#include <QProgressDialog>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QTimer>

#include <memory>

#include <cmath>
#include <cstdio>

namespace {

void settle(int ms = 300)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Until the range sliders' window has been read and drawn.
void settleBuilt(TavilonTestAccess& w)
{
    settle(400);
    QElapsedTimer clock;
    clock.start();
    while (w.surfaceGraph->isBuilding() && clock.elapsed() < 60000)
        settle(100);
    settle(1000);
}

// The 3D view draws into a window of its own, which only the screen shows.
bool save(const QWidget& window, const QString& folder, const QString& name)
{
    const QRect area = window.frameGeometry();
    const QPixmap shot =
        QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    return saveScreenshot(shot, folder, QStringLiteral("offline-") + name);
}

// A V-groove on a slightly tilted part, in millimetres, with a scratch that
// runs across the profiles.
bool writeGroove(const QString& path, int profiles, int points)
{
    RecordingWriter writer;
    if (!writer.start(path, profiles))
        return false;
    QVector<double> x(points), z(points);
    for (int p = 0; p < profiles; ++p) {
        for (int i = 0; i < points; ++i) {
            x[i] = -20.0 + 40.0 * i / (points - 1);
            const double depth = qMax(0.0, 8.0 - 0.8 * std::abs(x[i] - 2.0 * std::sin(p / 25.0)));
            const double scratch = std::abs(x[i] + 10.0 - 0.05 * p) < 0.4 ? 1.5 : 0.0;
            z[i] = 40.0 + 0.02 * p + depth + scratch;
        }
        writer.writeProfile(x, z);
    }
    writer.stop();
    return true;
}

// Records from the simulator as the operator does; returns the recording's
// path, empty when the run did not get its profiles.
QString recordFromSimulator(WindowFixture& t, const QString& out)
{
    Tavilon& window = t.window();
    const TavilonTestAccess& w = t.w();
    Ui::Tavilon* ui = t.ui();
    w.connectAction->trigger();
    settle();
    if (!w.disconnectAction->isEnabled()) {
        std::fprintf(stderr, "not connected\n");
        return {};
    }
    ui->cBSensorMode->setCurrentIndex(1); // "Profile (mm)"
    ui->sBMaxNoProfileSave->setValue(200);
    ui->tWDisplay->setCurrentIndex(1);
    w.recordAction->trigger();
    QElapsedTimer clock;
    clock.start();
    while (window.savedProfileCount() < 200 && clock.elapsed() < 60000)
        settle(200);
    save(window, out, QStringLiteral("recording"));
    w.stopAction->trigger();
    settle();
    w.disconnectAction->trigger();
    settle();
    const QStringList files = QDir(t.folder()).entryList({QStringLiteral("profile_mm_*.txt")}, QDir::Files, QDir::Time);
    std::fprintf(stderr, "recorded %d profiles into %s\n", window.savedProfileCount(),
                 files.isEmpty() ? "nothing" : qPrintable(files.first()));
    return files.isEmpty() ? QString() : t.path(files.first());
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTDIR [RECORDING]\n", argv[0]);
        return 2;
    }
    const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(out);

    const bool simulator = argc > 3 && QByteArray(argv[2]) == "--sim";
    const std::unique_ptr<WindowFixture> fixture =
        simulator ? std::make_unique<WindowFixture>(WindowTest::registryFor(quint16(QByteArray(argv[3]).toUInt())))
                  : std::make_unique<WindowFixture>();
    WindowFixture& t = *fixture;
    // With the simulator the window records it below.
    QString recording;
    if (!simulator && argc > 2) {
        // Linked, not copied: a recording may have gigabytes.
        const QString source = QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath();
        recording = t.path(QFileInfo(source).fileName());
        if (!QFile::link(source, recording) && !QFile::copy(source, recording))
            return 1;
    } else if (!simulator) {
        recording = t.path(QStringLiteral("profile_mm_20240601-101500.txt"));
        if (!writeGroove(recording, 300, 800))
            return 1;
    }

    Tavilon& window = t.window();
    const TavilonTestAccess& w = t.w();
    window.move(0, 0);
    window.showNormal();
    settle(800);
    Ui::Tavilon* ui = t.ui();

    if (simulator) {
        recording = recordFromSimulator(t, out);
        if (recording.isEmpty())
            return 1;
    }

    // Offline, as the operator switches.
    ui->tabWidget->setCurrentIndex(0);
    ui->rBOffline->click();

    ui->tWDisplay->setCurrentIndex(1);
    t.answers() << recording;
    w.openDataAction->trigger();
    settle();
    save(window, out, QStringLiteral("viewer-open"));
    w.fitViewAction->trigger();
    settle();
    save(window, out, QStringLiteral("viewer-first"));
    for (int i = 0; i < 12; ++i)
        w.nextDataAction->trigger();
    settle();
    save(window, out, QStringLiteral("viewer-step"));
    w.profileSpinBox->setValue(100000); // beyond the end: refused with the range
    settle();
    save(window, out, QStringLiteral("viewer-beyond"));
    w.profileSpinBox->setValue(w.offlineFile.lastProfile());
    settle();
    save(window, out, QStringLiteral("viewer-last"));

    // The load's progress, shown at once here (a small file loads too fast).
    w.progressDelay = 0;
    bool progressShot = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* dialog = window.findChild<QProgressDialog*>();
        if (progressShot || !dialog || !dialog->isVisible() || dialog->value() < 300)
            return;
        progressShot = true;
        save(window, out, QStringLiteral("surface-progress"));
    });
    watch.start(0);
    ui->tWDisplay->setCurrentIndex(2);
    t.answers() << recording;
    w.display3DAction->trigger();
    watch.stop();
    ui->tabWidget->setCurrentIndex(3);
    settle(1500);
    save(window, out, QStringLiteral("surface"));

    ui->hSRotationX->setValue(40);
    ui->hSRotationY->setValue(35);
    settle(1000);
    save(window, out, QStringLiteral("surface-turned"));

    const int columns = ui->hSAxisMaxSliderX->maximum();
    const int rows = ui->hSAxisMaxSliderZ->maximum();
    ui->hSAxisMinSliderX->setValue(columns / 5);
    ui->hSAxisMaxSliderX->setValue(columns * 4 / 5);
    ui->hSAxisMinSliderZ->setValue(rows / 4);
    ui->hSAxisMaxSliderZ->setValue(rows * 3 / 4);
    ui->pBGradientGtoRPB->click();
    settleBuilt(t.w());
    save(window, out, QStringLiteral("surface-cut-gradient"));

    // 100 profiles in the middle, every point of them.
    ui->hSAxisMinSliderX->setValue(0);
    ui->hSAxisMaxSliderX->setValue(columns);
    ui->hSAxisMaxSliderZ->setValue(rows / 2 + 50);
    ui->hSAxisMinSliderZ->setValue(rows / 2 - 49);
    settleBuilt(t.w());
    save(window, out, QStringLiteral("surface-100-profiles"));

    // A theme brings its own colours: the gradient goes on after it.
    ui->cBThemeList->setCurrentIndex(6);
    ui->pBGradientBtoYPB->click();
    w.zoomInAction->trigger();
    w.zoomInAction->trigger();
    settle(1000);
    save(window, out, QStringLiteral("surface-ebony-zoomed"));
    if (!t.boxes().isEmpty())
        std::fprintf(stderr, "boxes: %s\n", qPrintable(t.boxTexts()));
    return 0;
}
