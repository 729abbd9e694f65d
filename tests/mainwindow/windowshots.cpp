// Screenshots of the main window for a look by eye, not a test:
//   xvfb-run -a -s "-screen 0 1700x1100x24" orvane-windowshots OUTDIR [WIDTHxHEIGHT]
// writes window-*.png: the start, every settings tab, the menus opened, the
// two about boxes, a capture and a recording from a simulated sensor as it
// runs, at its limit and after the stop, at the form's size or the one given. The window
// runs in a temporary folder with a small registry.
#include "screenshot.h"
#include "tavilon.h"
#include "ui_tavilon.h"
#include "windowfixture.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>

#include <cstdio>

namespace {

void settle(int ms = 300)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

QPixmap screenArea(const QRect& area)
{
    return QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
}

// A capture, then a recording from a simulated sensor at 400 profiles a
// second: the status bar while it runs, at its limit, and after the stop.
void recordingShots(const QString& out)
{
    WindowFixture t(WindowTest::simulatedSensor(400));
    Tavilon& window = t.window();
    window.move(0, 0);
    window.showNormal();
    t.w().connectAction->trigger();
    t.chooseMode(WindowTest::MillimetreProfile);
    t.ui()->tWDisplay->setCurrentIndex(1);
    t.w().captureAction->trigger();
    settle(1500);
    saveScreenshot(window.grab(), out, QStringLiteral("window-capturing"));
    t.w().stopAction->trigger();
    settle(300);
    t.ui()->sBMaxNoProfileSave->setValue(1000);
    t.w().recordAction->trigger();
    settle(1500);
    saveScreenshot(window.grab(), out, QStringLiteral("window-recording"));
    while (window.savedProfileCount() < 1000)
        settle(100);
    settle(500);
    saveScreenshot(window.grab(), out, QStringLiteral("window-recording-limit"));
    t.w().stopAction->trigger();
    settle(300);
    saveScreenshot(window.grab(), out, QStringLiteral("window-recorded"));
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
        return 2;
    }
    const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(out);

    WindowFixture t("[Sensors]\nNumberOfSensors=2\nSensorName1=Simulator\nSensorIP1=127.0.0.1\nSensorPort1=1096\n"
                    "SensorName2=Line_2\nSensorIP2=127.0.0.2\nSensorPort2=1097\n");
    Tavilon& window = t.window();
    Ui::Tavilon* ui = t.ui();
    if (argc > 2) {
        const QStringList size = QString::fromLocal8Bit(argv[2]).split(QLatin1Char('x'));
        if (size.size() == 2)
            window.resize(size[0].toInt(), size[1].toInt());
    }
    window.move(0, 0);
    window.showNormal();
    settle(800);

    saveScreenshot(window.grab(), out, QStringLiteral("window-start"));

    const char* const tabNames[] = {"general", "basics", "advanced", "3d"};
    for (int i = 0; i < ui->tabWidget->count(); ++i) {
        ui->tabWidget->setCurrentIndex(i);
        settle();
        saveScreenshot(window.grab(), out, QStringLiteral("window-tab-%1").arg(QLatin1String(tabNames[i])));
    }
    ui->tabWidget->setCurrentIndex(1);

    const char* const menuNames[] = {"file", "action", "view", "help"};
    const QList<QMenu*> menus = {t.w().fileMenu, t.w().actionMenu, t.w().viewMenu, t.w().helpMenu};
    for (int i = 0; i < menus.size(); ++i) {
        const QRect item = window.menuBar()->actionGeometry(menus[i]->menuAction());
        menus[i]->popup(window.menuBar()->mapToGlobal(item.bottomLeft()));
        settle();
        const QRect area = window.frameGeometry().united(menus[i]->geometry()).intersected(QRect(0, 0, 900, 500));
        saveScreenshot(screenArea(area), out, QStringLiteral("window-menu-%1").arg(QLatin1String(menuNames[i])));
        menus[i]->hide();
        settle(100);
    }

    // The real about boxes, grabbed while they wait for their OK.
    window.setMessageHook(nullptr);
    const auto grabBox = [&](const QString& name) {
        QTimer::singleShot(600, [&out, name] {
            if (QWidget* box = QApplication::activeModalWidget()) {
                saveScreenshot(screenArea(box->frameGeometry()), out, QStringLiteral("window-") + name);
                box->close();
            }
        });
    };
    grabBox(QStringLiteral("about-ui"));
    t.w().aboutAction->trigger();
    grabBox(QStringLiteral("about-sensor"));
    t.w().aboutFirmwareAction->trigger();
    t.w().sensorParameters.LibVersion = 1042;
    t.w().sensorParameters.CameraSNR = 38;
    grabBox(QStringLiteral("about-sensor-connected"));
    t.w().aboutFirmwareAction->trigger();

    recordingShots(out);
    return 0;
}
