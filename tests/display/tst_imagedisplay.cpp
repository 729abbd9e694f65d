// Drawing sensor images into the view's scene: exact pixels for any width,
// the buffer free again after the call, the fit of the first image only,
// the fit command, and the gray level under the mouse.
#include "customview.h"
#include "imagedisplay.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QLabel>
#include <QtTest>

#include <vector>

namespace {

// In declaration order, the view and scene exist before the display takes their addresses, and
// they are destroyed after it.
struct ShownView {
    CustomView view;
    QGraphicsScene scene;
    ImageDisplay display{&view, &scene};

    ShownView()
    {
        view.setScene(&scene);
        view.resize(400, 300);
        view.show();
    }
    // Returns null unless the scene holds exactly one item and that item is a pixmap item. A
    // second image that stacked instead of replacing would show here.
    QGraphicsPixmapItem* onlyItem() const
    {
        const QList<QGraphicsItem*> items = scene.items();
        return items.size() == 1 ? qgraphicsitem_cast<QGraphicsPixmapItem*>(items.first()) : nullptr;
    }
};

// Byte i is (7 i + 31 seed) mod 256, through the unsigned char conversion. Seed 1 starts 31, 38,
// 45.
std::vector<unsigned char> pattern(int width, int height, int seed)
{
    std::vector<unsigned char> bytes(size_t(width) * size_t(height));
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i * 7 + size_t(seed) * 31);
    return bytes;
}

} // namespace

class ImageDisplayTest : public QObject {
    Q_OBJECT
private slots:
    void pixelsAsDelivered_data();
    void pixelsAsDelivered();
    void onlyTheFirstImageIsFitted();
    void fitViewFitsTheScene();
    void grayLevel_data();
    void grayLevel();
};

void ImageDisplayTest::pixelsAsDelivered_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("width a multiple of 4") << 8 << 3;
    // QImage pads each 8-bit row to a multiple of 4 bytes: width 5 has 8-byte rows. A copy that
    // ignored the row stride would shift every row after the first.
    QTest::newRow("width 5") << 5 << 4;
    QTest::newRow("width 1") << 1 << 6;
    QTest::newRow("width 1283") << 1283 << 2;
}

void ImageDisplayTest::pixelsAsDelivered()
{
    QFETCH(int, width);
    QFETCH(int, height);
    ShownView s;
    std::vector<unsigned char> bytes = pattern(width, height, 1);
    const std::vector<unsigned char> delivered = bytes;
    s.display.loadImage(bytes.data(), width, height);
    std::fill(bytes.begin(), bytes.end(), 0);   // the worker reuses its buffer

    // Must still hold the delivered pixels after the buffer was zeroed, so the image has to own
    // its own copy.
    const QImage shown = s.display.currentImage.toImage();
    QCOMPARE(shown.size(), QSize(width, height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int v = delivered[size_t(y) * size_t(width) + size_t(x)];
            // A gray byte v reads back as qRgb(v, v, v).
            if (shown.pixel(x, y) != qRgb(v, v, v))
                QFAIL(qPrintable(QStringLiteral("pixel (%1, %2)").arg(x).arg(y)));
        }
    }
    QGraphicsPixmapItem* item = s.onlyItem();
    QVERIFY(item);
    QCOMPARE(item->transformationMode(), Qt::SmoothTransformation);
    // Equal cache keys show the scene item draws the very pixmap kept in currentImage.
    QCOMPARE(item->pixmap().cacheKey(), s.display.currentImage.cacheKey());

    // The next image replaces it; the scene keeps one item.
    std::vector<unsigned char> next = pattern(width, height, 2);
    s.display.loadImage(next.data(), width, height);
    QVERIFY(s.onlyItem());
    // Seed 2 gives 62 as the first byte.
    QCOMPARE(qGray(s.display.currentImage.toImage().pixel(0, 0)), int(next[0]));
}

void ImageDisplayTest::onlyTheFirstImageIsFitted()
{
    ShownView s;
    const std::vector<unsigned char> bytes = pattern(200, 50, 3);
    const QTransform start = s.view.transform();
    s.display.loadImage(bytes.data(), 200, 50);
    // The first load fits the view and clears the flag.
    QVERIFY(!s.display.fitFirstImage);
    const QTransform fitted = s.view.transform();
    QVERIFY(fitted != start);
    // Aspect ratio ignored: a 4:1 image fills a 4:3 view.
    QVERIFY(fitted.m22() > fitted.m11() * 2);
    const QRect shown = s.view.mapFromScene(QRectF(0, 0, 200, 50)).boundingRect();
    // fitInView keeps a margin of 2 pixels on each side.
    QVERIFY(std::abs(shown.width() - s.view.viewport()->width()) <= 5);
    QVERIFY(std::abs(shown.height() - s.view.viewport()->height()) <= 5);

    // The operator zooms; the next image keeps that, and the factors.
    s.view.zoomInStep();
    const QTransform zoomed = s.view.transform();
    s.display.loadImage(bytes.data(), 200, 50);
    // The later load must leave the operator's zoom exactly as it was.
    QCOMPARE(s.view.transform(), zoomed);
    QVERIFY(s.view.scaleX > 1.0);

    // A frame without pixels changes nothing.
    const qint64 key = s.display.currentImage.cacheKey();
    // A null buffer, and below it a zero width, are both ignored: the same image and the single
    // item stay.
    s.display.loadImage(nullptr, 200, 50);
    s.display.loadImage(bytes.data(), 0, 50);
    QCOMPARE(s.display.currentImage.cacheKey(), key);
    QVERIFY(s.onlyItem());
}

void ImageDisplayTest::fitViewFitsTheScene()
{
    ShownView s;
    const std::vector<unsigned char> bytes = pattern(300, 300, 4);
    s.display.loadImage(bytes.data(), 300, 300);
    const QTransform fitted = s.view.transform();
    s.view.zoomInStep();
    s.view.zoomInStep();
    // fitView puts both factors back to 1 and the transform back to the fit, which is again the
    // floor for zooming out.
    s.display.fitView();
    QCOMPARE(s.view.scaleX, 1.0);
    QCOMPARE(s.view.scaleY, 1.0);
    QVERIFY(qFuzzyCompare(s.view.transform().m11(), fitted.m11()));
    QVERIFY(qFuzzyCompare(s.view.transform().m22(), fitted.m22()));
    s.view.zoomOutStep();   // the floor is the fit
    QVERIFY(qFuzzyCompare(s.view.transform().m11(), fitted.m11()));
}

void ImageDisplayTest::grayLevel_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("level");   // -1: none
    // A 5 x 3 image whose pixel (x, y) has the value 50 y + x.
    QTest::newRow("first") << 0 << 0 << 0;
    // Row 1, column 3: 50 × 1 + 3 = 53.
    QTest::newRow("inside") << 3 << 1 << 53;
    QTest::newRow("last") << 4 << 2 << 104;
    // Outside the 5 x 3 image there is no level, and the gray label is emptied.
    QTest::newRow("left of it") << -1 << 0 << -1;
    QTest::newRow("right of it") << 5 << 0 << -1;
    QTest::newRow("above it") << 0 << -1 << -1;
    QTest::newRow("below it") << 0 << 3 << -1;
}

void ImageDisplayTest::grayLevel()
{
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, level);
    ShownView s;
    QLabel labelX, labelY, labelGray;
    labelGray.setText("old");
    // Before any image the gray label is cleared, even its "old" text, and grayLevel gives an
    // empty optional.
    s.display.showGraylevel(x, y, &labelX, &labelY, &labelGray);
    QCOMPARE(labelGray.text(), QString());   // before the first image
    QVERIFY(!s.display.grayLevel(0, 0));

    std::vector<unsigned char> bytes(15);
    for (int i = 0; i < 15; ++i)
        bytes[size_t(i)] = static_cast<unsigned char>(50 * (i / 5) + i % 5);
    s.display.loadImage(bytes.data(), 5, 3);
    s.display.showGraylevel(x, y, &labelX, &labelY, &labelGray);
    // Coordinates are shown as given, even outside the image.
    QCOMPARE(labelX.text(), QString::number(x));
    QCOMPARE(labelY.text(), QString::number(y));
    QCOMPARE(labelGray.text(), level < 0 ? QString() : QString::number(level));
    QCOMPARE(s.display.grayLevel(x, y).value_or(-1), level);
}

QTEST_MAIN(ImageDisplayTest)
#include "tst_imagedisplay.moc"
