// Screenshots of a product measurement for a look by eye, not a test:
//   xvfb-run -a -s "-screen 0 1400x1000x24" orvane-productshots OUTDIR
// Runs the simulated sensor on loopback and the window in a temporary
// folder, and does what an operator does: connect, capture a profile in
// millimetres, stop, train both regions with the mouse on the groove's faces,
// then capture in "Product Angle". Writes product-*.png: the trained regions
// on the frozen profile, the angle within tolerance and outside it.
#define QTEST_QPA_MOUSE_HANDLING
#include "simulatedsensor.h"
#include "tavilon.h"
#include "tcpthread.h"
#include "ui_tavilon.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <cstdio>

namespace {

bool save(QWidget& window, const QString& folder, const QString& name)
{
    const QString path = QDir(folder).filePath(QStringLiteral("product-%1.png").arg(name));
    const bool ok = window.grab().save(path);
    std::fprintf(stderr, "%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

void click(Tavilon& w, QAction* action)
{
    QTest::mouseClick(w.actionToolBar->widgetForAction(action), Qt::LeftButton);
}

void clickVisible(QPushButton* button)
{
    for (QWidget* p = button->parentWidget(); p; p = p->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(p))
            area->ensureWidgetVisible(button);
    }
    QTest::mouseClick(button, Qt::LeftButton);
}

// Draws a rectangle from one plot point to another, as with the mouse.
void drawRegion(QCustomPlot* plot, QPointF from, QPointF to)
{
    const auto pixel = [plot](QPointF at) {
        return QPoint(qRound(plot->xAxis->coordToPixel(at.x())), qRound(plot->yAxis->coordToPixel(at.y())));
    };
    QTest::mousePress(plot, Qt::LeftButton, Qt::NoModifier, pixel(from));
    for (int step = 1; step <= 10; ++step) {
        QTest::mouseMove(plot, pixel(from + (to - from) * step / 10.0));
        QTest::qWait(20);
    }
    QTest::mouseRelease(plot, Qt::LeftButton, Qt::NoModifier, pixel(to));
}

void chooseMode(QComboBox* combo, const QString& text)
{
    QTest::keyClick(combo, Qt::Key_Home);
    while (combo->currentText() != text && combo->currentIndex() < combo->count() - 1)
        QTest::keyClick(combo, Qt::Key_Down);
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

    SimulatorOptions options;
    options.port = 0;
    options.fps = 20;
    SimulatedSensor sensor(options);
    std::string error;
    if (!sensor.start(&error)) {
        std::fprintf(stderr, "simulator: %s\n", error.c_str());
        return 1;
    }

    QTemporaryDir dir;
    QFile ini(dir.filePath(QStringLiteral("3DSensor.ini")));
    if (!ini.open(QIODevice::WriteOnly))
        return 1;
    ini.write("[Sensors]\nNumberOfSensors=1\nSensorName1=Simulator\nSensorIP1=127.0.0.1\nSensorPort1="
              + QByteArray::number(sensor.port()) + "\n");
    ini.close();
    QDir::setCurrent(dir.path());

    Tavilon window;
    window.setMessageHook([](const OperatorMessage& box) {
        std::fprintf(stderr, "box: %s\n", qPrintable(box.text));
    });
    window.move(0, 0);
    window.resize(1380, 960);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        std::fprintf(stderr, "window not exposed\n");
    Ui::Tavilon* ui = window.ui;

    click(window, window.connectAction);
    chooseMode(ui->cBSensorMode, QStringLiteral("Profile (mm)"));
    ui->tWDisplay->setCurrentIndex(1);
    click(window, window.captureAction);
    QTest::qWait(1500);
    click(window, window.stopAction);
    QTest::qWait(300);

    // The left face of the groove rises at 35 degrees, the right one at 45;
    // the apex lies near x 0, z 290, the top at z 408.
    clickVisible(ui->pBACTrainROI1);
    drawRegion(ui->customPlot, {-120, 400}, {-50, 290});
    clickVisible(ui->pBACTrainROI2);
    drawRegion(ui->customPlot, {40, 290}, {85, 400});
    QTest::qWait(300);
    save(window, out, QStringLiteral("trained"));

    chooseMode(ui->cBSensorMode, QStringLiteral("Product Angle"));
    ui->dsBNominalValue->setValue(100);
    ui->dsBPosTolerance->setValue(2);
    ui->dsBNegTolerance->setValue(2);
    click(window, window.captureAction);
    QTest::qWait(2000);
    save(window, out, QStringLiteral("angle-green"));

    ui->dsBNominalValue->setValue(90);
    QTest::qWait(1000);
    save(window, out, QStringLiteral("angle-red"));
    std::fprintf(stderr, "angle %s, %s\n", qPrintable(ui->lineEdit->text()), qPrintable(ui->lineEdit->styleSheet()));

    click(window, window.stopAction);
    return 0;
}
