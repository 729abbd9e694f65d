// The start-up pieces of the 3D view that need no graph.
#include "displaytestsupport.h"
#include "surfaceviewsetup.h"

#include <QHBoxLayout>
#include <QImage>
#include <QSlider>
#include <QtDataVisualization/Q3DSurface>
#include <QtTest>

// Runs as one QtTest case; each private slot is a test, and a slot ending in _data feeds rows to
// the slot of the same name.
class SurfaceViewSetupTest : public QObject {
    Q_OBJECT
private slots:
    void themeNamesFollowThePresets();
    void rotationSliders();
    void gradientIcons_data();
    void gradientIcons();
    void fileLabel_data();
    void fileLabel();
    void noMultisamplingInSoftware();
};

void SurfaceViewSetupTest::themeNamesFollowThePresets()
{
    // The list is compared in full and in order, so renaming, reordering or adding a preset fails
    // here.
    QCOMPARE(surfaceThemeNames(), QStringList({"Qt", "Primary Colors", "Digia", "Stone Moss", "Army Blue", "Retro",
                                               "Ebony", "Isabelle"}));
}

void SurfaceViewSetupTest::rotationSliders()
{
    QSlider horizontal(Qt::Horizontal), vertical(Qt::Horizontal);
    // Both start at 50, inside both expected ranges, so reading 0 afterwards shows the setup
    // resets the value itself.
    horizontal.setValue(50);
    vertical.setValue(50);
    setUpRotationSliders(&horizontal, &vertical);
    QCOMPARE(horizontal.minimum(), -180);
    QCOMPARE(horizontal.maximum(), 180);
    QCOMPARE(horizontal.value(), 0);
    QCOMPARE(horizontal.tickInterval(), 30);
    QCOMPARE(horizontal.tickPosition(), QSlider::TicksBelow);
    QCOMPARE(vertical.minimum(), 0);
    QCOMPARE(vertical.maximum(), 90);
    QCOMPARE(vertical.value(), 0);
    QCOMPARE(vertical.tickInterval(), 15);
    QCOMPARE(vertical.tickPosition(), QSlider::TicksAbove);
}

void SurfaceViewSetupTest::gradientIcons_data()
{
    QTest::addColumn<QPixmap>("icon");
    QTest::addColumn<QColor>("top");
    QTest::addColumn<QColor>("middle"); // at half height
    QTest::addColumn<QColor>("bottom");
    // Between the stops at 0.33 and 0.67, half way: red and blue mixed.
    QTest::newRow("blue to yellow") << gradientBtoYIcon() << QColor(Qt::yellow) << QColor(127, 0, 127)
                                    << QColor(Qt::black);
    // Here the darker red is at the top and dark green at the bottom, with yellow at half height.
    QTest::newRow("green to red") << gradientGtoRIcon() << QColor(Qt::darkRed) << QColor(Qt::yellow)
                                  << QColor(Qt::darkGreen);
}

void SurfaceViewSetupTest::gradientIcons()
{
    QFETCH(QPixmap, icon);
    QFETCH(QColor, top);
    QFETCH(QColor, middle);
    QFETCH(QColor, bottom);
    // At 24 by 100 pixels, row 50 is the half height checked below and row 99 is the last row.
    QCOMPARE(icon.size(), QSize(24, 100));
    const QImage image = icon.toImage();
    auto near = [](QColor a, QColor b) {
        // Each channel may differ by up to 8 to allow for rounding in the drawn gradient; alpha is
        // not compared.
        return qAbs(a.red() - b.red()) <= 8 && qAbs(a.green() - b.green()) <= 8 && qAbs(a.blue() - b.blue()) <= 8;
    };
    for (int x : {0, 12, 23}) { // the same colour across a row: the gradient runs top to bottom
        // On failure the message gives the colour actually found, as its name such as #7f007f.
        QVERIFY2(near(image.pixelColor(x, 0), top), qPrintable(image.pixelColor(x, 0).name()));
        QVERIFY2(near(image.pixelColor(x, 50), middle), qPrintable(image.pixelColor(x, 50).name()));
        QVERIFY2(near(image.pixelColor(x, 99), bottom), qPrintable(image.pixelColor(x, 99).name()));
    }
}

void SurfaceViewSetupTest::fileLabel_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("label");
    QTest::newRow("recording") << "/home/op/data/profile_mm_20240101-120000.txt" << "profile_mm_20240101-120000";
    // Every ".txt" in the file name is removed, not just a trailing one, so "a.txt.b.txt" becomes
    // "a.b".
    QTest::newRow("every .txt") << "/d/a.txt.b.txt" << "a.b";
    // The folder is dropped first, so a ".txt" in it never reaches the label.
    QTest::newRow(".txt in the folder only") << "/d.txt/scan" << "scan";
    QTest::newRow("no folder") << "scan.txt" << "scan";
    // Matching is case-sensitive: ".TXT" stays.
    QTest::newRow("other case kept") << "/d/scan.TXT" << "scan.TXT";
}

void SurfaceViewSetupTest::fileLabel()
{
    QFETCH(QString, path);
    QFETCH(QString, label);
    QCOMPARE(surfaceFileLabel(path), label);
}

// Drawn by the processor (as under Xvfb), multisampling would triple the time
// of every frame.
void SurfaceViewSetupTest::noMultisamplingInSoftware()
{
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    // The view is built before the check, so creating it is exercised even where the test is then
    // skipped.
    const QtDataVisualization::Q3DSurface* graph = addSurfaceView(layout);
    if (!openGlRendersInSoftware())
        QSKIP("a graphics card draws here");
    // A sample count of 0 means the requested surface format asks for no multisampling.
    QCOMPARE(graph->requestedFormat().samples(), 0);
}

QTEST_MAIN(SurfaceViewSetupTest)
#include "tst_surfaceviewsetup.moc"
