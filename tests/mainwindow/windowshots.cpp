// Screenshots of the main window for a look by eye, not a test:
//   xvfb-run -a -s "-screen 0 1400x1000x24" orvane-windowshots OUTDIR
// writes window-*.png: the start, every settings tab, the menus opened and the
// two about boxes. The window runs in a temporary folder with a small registry.
#include "tavilon.h"
#include "ui_tavilon.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <cstdio>

namespace {

void settle(int ms = 300)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool save(const QPixmap& pixmap, const QString& folder, const QString& name)
{
    const QString path = QDir(folder).filePath(QStringLiteral("window-%1.png").arg(name));
    const bool ok = pixmap.save(path);
    std::fprintf(stderr, "%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

QPixmap screenArea(const QRect& area)
{
    return QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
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

    QTemporaryDir dir;
    QFile ini(dir.filePath(QStringLiteral("3DSensor.ini")));
    if (!ini.open(QIODevice::WriteOnly))
        return 1;
    ini.write("[Sensors]\nNumberOfSensors=2\nSensorName1=Simulator\nSensorIP1=127.0.0.1\nSensorPort1=1096\n"
              "SensorName2=Line_2\nSensorIP2=127.0.0.2\nSensorPort2=1097\n");
    ini.close();
    QDir::setCurrent(dir.path());

    Tavilon window;
    window.move(0, 0);
    window.showNormal();
    settle(800);

    save(window.grab(), out, QStringLiteral("start"));

    const char* const tabNames[] = {"general", "basics", "advanced", "3d"};
    for (int i = 0; i < window.ui->tabWidget->count(); ++i) {
        window.ui->tabWidget->setCurrentIndex(i);
        settle();
        save(window.grab(), out, QStringLiteral("tab-%1").arg(QLatin1String(tabNames[i])));
    }
    window.ui->tabWidget->setCurrentIndex(1);

    const char* const menuNames[] = {"file", "action", "view", "help"};
    const QList<QMenu*> menus = {window.fileMenu, window.actionMenu, window.viewMenu, window.helpMenu};
    for (int i = 0; i < menus.size(); ++i) {
        const QRect item = window.menuBar()->actionGeometry(menus[i]->menuAction());
        menus[i]->popup(window.menuBar()->mapToGlobal(item.bottomLeft()));
        settle();
        const QRect area = window.frameGeometry().united(menus[i]->geometry()).intersected(QRect(0, 0, 900, 500));
        save(screenArea(area), out, QStringLiteral("menu-%1").arg(QLatin1String(menuNames[i])));
        menus[i]->hide();
        settle(100);
    }

    // The real about boxes, grabbed while they wait for their OK.
    const auto grabBox = [&](const QString& name) {
        QTimer::singleShot(600, [&out, name] {
            if (QWidget* box = QApplication::activeModalWidget()) {
                save(screenArea(box->frameGeometry()), out, name);
                box->close();
            }
        });
    };
    grabBox(QStringLiteral("about-ui"));
    window.aboutAction->trigger();
    grabBox(QStringLiteral("about-sensor"));
    window.aboutFirmwareAction->trigger();
    window.sensorParameters.LibVersion = 1042;
    window.sensorParameters.CameraSNR = 38;
    grabBox(QStringLiteral("about-sensor-connected"));
    window.aboutFirmwareAction->trigger();
    return 0;
}
