// Screenshots of measuring in the window for a look by eye, not a test:
//   xvfb-run -a -s "-screen 0 1700x1100x24" orvane-measureshots OUTDIR TOOLS.json
// Runs the simulated sensor on loopback and the window in a temporary
// folder at the start size (1253 x 761) and at 1600 x 1000: loads the tool
// file, captures profiles in millimetres with the "Measure" dock shown, and
// writes measure-*.png with the table, the overlays and the trend, the
// first tool's box in the middle of a drag, and the question for a range
// of profiles that "Measure recording…" asks.
#include "measuredock.h"
#include "measureoverlay.h"
#include "measuretrend.h"
#include "screenshot.h"
#include "simulatedsensor.h"
#include "tavilon.h"
#include "ui_tavilon.h"
#include "windowfixture.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QTest>
#include <QTimer>
#include <qcustomplot.h>

#include <cmath>
#include <cstdio>

using namespace WindowTest;

namespace {

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUTDIR TOOLS.json\n", argv[0]);
        return 2;
    }
    const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(out);

    for (const QSize size : {QSize(1253, 761), QSize(1600, 1000)}) {
        WindowFixture t(simulatedSensor(20));
        if (t.sensor()->port() == 0)
            return 1;
        Tavilon& window = t.window();
        const TavilonTestAccess& w = t.w();
        window.move(0, 0);
        window.resize(size);
        t.answers() << QString::fromLocal8Bit(argv[2]);
        w.loadToolsAction->trigger();
        w.measureDock->show();
        w.measureDock->raise();
        w.measureDock->trend()->choose(0, 0);

        t.click(w.connectAction);
        t.chooseMode(MillimetreProfile);
        t.ui()->tWDisplay->setCurrentIndex(1);
        t.click(w.captureAction);
        QTest::qWait(2500);
        const QString sizeName = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        saveScreenshot(window.grab(), out, QStringLiteral("measure-") + sizeName);

        // The first tool's box held in the middle and dragged right, then put back.
        const std::vector<ShownRegion> shown = w.measureOverlay()->shownRegions();
        if (!shown.empty()) {
            const ToolRegion& box = shown.front().placed;
            const QCPRange z = t.ui()->customPlot->yAxis->range();
            const QPointF middle((box.x0 + box.x1) / 2, std::isfinite(box.z0) && std::isfinite(box.z1)
                                                            ? (box.z0 + box.z1) / 2
                                                            : z.center());
            const QPointF to = middle + QPointF(t.ui()->customPlot->xAxis->range().size() * 0.15, 0);
            t.plotPress(middle);
            t.plotMove((middle + to) / 2);
            t.plotMove(to);
            QTest::qWait(300);
            saveScreenshot(window.grab(), out, QStringLiteral("measure-") + sizeName + QStringLiteral("-drag"));
            QTest::keyClick(t.ui()->customPlot, Qt::Key_Escape);
            t.plotRelease(to);
        }
        t.click(w.stopAction);

        if (size.width() == 1253) {
            // The real dialog, not the test's answer.
            window.setProfileRangeHook({});
            QTimer::singleShot(500, [&] {
                if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                    saveScreenshot(dialog->grab(), out, QStringLiteral("measure-range"));
                    dialog->reject();
                }
            });
            window.askProfileRange({QStringLiteral("Measure recording"),
                                    QStringLiteral("The profiles of profile_mm_20240601-101500.txt to measure, both "
                                                   "included (it has the profiles 0 to 7999):"),
                                    {}});
        }
        if (!t.boxes().isEmpty())
            std::fprintf(stderr, "boxes: %s\n", qPrintable(t.boxTexts()));
    }
    return 0;
}
