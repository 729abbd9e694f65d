// Screenshots of a product measurement for a look by eye, not a test:
//   xvfb-run -a -s "-screen 0 1400x1000x24" orvane-productshots OUTDIR
// Runs the simulated sensor on loopback and the window in a temporary
// folder, and does what an operator does: connect, capture a profile in
// millimetres, stop, train both regions with the mouse on the groove's faces,
// then capture in "Product Angle". Writes product-*.png: the trained regions
// on the frozen profile, the angle within tolerance and outside it.
#include "screenshot.h"
#include "simulatedsensor.h"
#include "tavilon.h"
#include "ui_tavilon.h"
#include "windowfixture.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>

#include <cstdio>

using namespace WindowTest;

namespace {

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

    WindowFixture t(simulatedSensor(20));
    if (t.sensor()->port() == 0)
        return 1;
    Tavilon& window = t.window();
    const TavilonTestAccess& w = t.w();
    Ui::Tavilon* ui = t.ui();
    window.move(0, 0);
    window.resize(1380, 960);
    if (!t.exposed())
        std::fprintf(stderr, "window not exposed\n");

    t.click(w.connectAction);
    t.chooseMode(MillimetreProfile);
    ui->tWDisplay->setCurrentIndex(1);
    t.click(w.captureAction);
    QTest::qWait(1500);
    t.click(w.stopAction);
    QTest::qWait(300);

    // The left face of the groove rises at 35 degrees, the right one at 45;
    // the apex lies near x 0, z 290, the top at z 408.
    t.clickVisible(ui->pBACTrainROI1);
    t.plotDrag({-120, 400}, {-50, 290}, 10, 20);
    t.clickVisible(ui->pBACTrainROI2);
    t.plotDrag({40, 290}, {85, 400}, 10, 20);
    QTest::qWait(300);
    saveScreenshot(window.grab(), out, QStringLiteral("product-trained"));

    t.chooseMode(ProductAngle);
    ui->dsBNominalValue->setValue(100);
    ui->dsBPosTolerance->setValue(2);
    ui->dsBNegTolerance->setValue(2);
    t.click(w.captureAction);
    QTest::qWait(2000);
    saveScreenshot(window.grab(), out, QStringLiteral("product-angle-green"));

    ui->dsBNominalValue->setValue(90);
    QTest::qWait(1000);
    saveScreenshot(window.grab(), out, QStringLiteral("product-angle-red"));
    std::fprintf(stderr, "angle %s, %s\n", qPrintable(ui->lineEdit->text()), qPrintable(ui->lineEdit->styleSheet()));

    t.click(w.stopAction);
    if (!t.boxes().isEmpty())
        std::fprintf(stderr, "boxes: %s\n", qPrintable(t.boxTexts()));
    return 0;
}
