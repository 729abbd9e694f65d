// Screenshots of measuring in the window for a look by eye, not a test:
//   xvfb-run -a -s "-screen 0 1700x1100x24" orvane-measureshots OUTDIR TOOLS.json
// Runs the simulated sensor on loopback and the window in a temporary
// folder at the start size (1253 x 761) and at 1600 x 1000: loads the tool
// file, captures profiles in millimetres with the "Measure" dock shown, and
// writes measure-*.png with the table, the overlays and the trend.
#include "measuredock.h"
#include "measuretrend.h"
#include "simulatedsensor.h"
#include "tavilon.h"
#include "ui_tavilon.h"
#include "windowfixture.h"

#include <QApplication>
#include <QDir>
#include <QTest>

#include <cstdio>

using namespace WindowTest;

namespace {

bool save(QWidget& window, const QString& folder, const QString& name)
{
    const QString path = QDir(folder).filePath(QStringLiteral("measure-%1.png").arg(name));
    const bool ok = window.grab().save(path);
    std::fprintf(stderr, "%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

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
        save(window, out, QStringLiteral("%1x%2").arg(size.width()).arg(size.height()));
        t.click(w.stopAction);
        if (!t.boxes().isEmpty())
            std::fprintf(stderr, "boxes: %s\n", qPrintable(t.boxTexts()));
    }
    return 0;
}
