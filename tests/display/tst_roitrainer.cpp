// Training a product region with real mouse events on a shown plot, wired
// as the window wires it.
#include "patience.h"
#include "productdisplay.h"
#include "productparameterset.h"
#include "profileplot.h"
#include "roitrainer.h"
#include "testframes.h"
#include "widgetinput.h"

#include <QLineEdit>
#include <QtTest>

#include <cmath>

namespace {

// Fixture that trains on a real shown plot, with the trainer's three mouse handlers connected to
// the plot's mouse signals. Members are built in declaration order, so widget must come before
// plot, and plot and params before trainer, because each later member takes references to the
// earlier ones.
struct Training {
    QCustomPlot widget;
    ProfilePlot plot{&widget};
    ProductParameterSet params;
    RoiTrainer trainer{plot, params};
    bool exposed = false;
    // Buttons the test currently holds down. Each move passes them along, so a move event carries
    // the pressed buttons the way a real drag does.
    Qt::MouseButtons held;

    Training()
    {
        params.setDefaults();
        QObject::connect(&widget, &QCustomPlot::mousePress, [this](QMouseEvent* e) { trainer.mousePressKS(e); });
        QObject::connect(&widget, &QCustomPlot::mouseMove, [this](QMouseEvent* e) { trainer.mouseMoveKS(e); });
        QObject::connect(&widget, &QCustomPlot::mouseRelease,
                         [this](QMouseEvent* e) { trainer.mouseReleaseKS(e); });
        widget.resize(640, 480);
        widget.show();
        // Kept rather than asserted here. Each test checks it with QVERIFY before sending any
        // mouse events to the widget.
        exposed = WindowTest::waitExposed(&widget);
        widget.replot();
        // One unit per pixel from whole numbers, so that whole pixels are
        // whole plot coordinates; fixed margins keep the tick labels from
        // resizing the axis rectangle.
        widget.axisRect()->setAutoMargins(QCP::msNone);
        widget.axisRect()->setMargins(QMargins(60, 20, 20, 50));
        // This replot is needed so that rect() below reports the rectangle left by the new fixed
        // margins, not the old automatic ones.
        widget.replot();
        const QRect r = widget.axisRect()->rect();
        // With 640x480 and margins 60/20/20/50, the rectangle is 560 by 410 pixels. The x range
        // becomes -20 to 540 and z runs from 0 to 410, so one unit equals one pixel on both axes.
        widget.xAxis->setRange(-20, -20 + r.width());
        widget.yAxis->setRange(0, r.height());
        widget.replot();
    }
    // Rounds the axis conversion to a whole pixel. With the ranges above, x -5 gives pixel 60 + 15
    // = 75, and z 12 gives pixel 430 - 12 = 418, because the value axis grows upwards. So whole
    // coordinates survive the round trip through mouse events.
    QPoint pixel(double x, double z) const
    {
        return QPoint(int(std::lround(widget.xAxis->coordToPixel(x))),
                      int(std::lround(widget.yAxis->coordToPixel(z))));
    }
    void press(double x, double z, Qt::MouseButton b = Qt::LeftButton)
    {
        held |= b;
        QTest::mousePress(&widget, b, Qt::NoModifier, pixel(x, z));
    }
    void move(double x, double z) { WindowTest::mouseMove(&widget, pixel(x, z), held); }
    void release(double x, double z, Qt::MouseButton b = Qt::LeftButton)
    {
        // The cast is needed because applying ~ to the enum alone yields an int, not a
        // MouseButtons flag.
        held &= ~Qt::MouseButtons(b);
        QTest::mouseRelease(&widget, b, Qt::NoModifier, pixel(x, z));
    }
    // One region's stored parameters in a fixed order: type, polygon count, then the x and z of
    // the first and second corners. A finished training is expected to give {1, 2, ...}.
    QVector<double> group(int g) const
    {
        return {double(params.ProductType[g]), double(params.PolygonNr[g]), params.PolygonPointX[g][0],
                params.PolygonPointZ[g][0], params.PolygonPointX[g][1], params.PolygonPointZ[g][1]};
    }
    // The orientations a left drag pans. Arming a training is expected to clear them so that the
    // drag draws a rectangle instead.
    Qt::Orientations rangeDrag() const { return widget.axisRect()->rangeDrag(); }
};

// The range drag expected whenever no training is armed or drawing.
const Qt::Orientations kBoth = Qt::Horizontal | Qt::Vertical;

} // namespace

class RoiTrainerTest : public QObject {
    Q_OBJECT
private slots:
    void drawsAndStoresARegion_data();
    void drawsAndStoresARegion();
    void otherButtonsAreIgnored();
    void aFrameWhileDrawingDoesNotChangeTheRegion();
    void endingAnArmedTrainingRestoresRangeDrag_data();
    void endingAnArmedTrainingRestoresRangeDrag();
};

void RoiTrainerTest::drawsAndStoresARegion_data()
{
    QTest::addColumn<int>("group");
    QTest::addColumn<QPointF>("from");
    QTest::addColumn<QPointF>("to");
    QTest::newRow("Train ROI 2") << 1 << QPointF(-5, 12) << QPointF(8, 30);
    // Dragging backwards stores the corners in press and release order, not sorted.
    QTest::newRow("Train ROI 1, right to left, bottom to top") << 0 << QPointF(40, 80) << QPointF(-10, 20);
    // A click without movement still stores a region whose two corners are the same point.
    QTest::newRow("no size") << 1 << QPointF(3, 3) << QPointF(3, 3);
}

void RoiTrainerTest::drawsAndStoresARegion()
{
    QFETCH(int, group);
    QFETCH(QPointF, from);
    QFETCH(QPointF, to);
    Training t;
    QVERIFY(t.exposed);
    // 1 - group picks the other of the two regions. Its snapshot proves that training one region
    // leaves the other untouched.
    const QVector<double> otherBefore = t.group(1 - group);

    // Arming sets state 1, records which region is trained and turns panning off.
    t.trainer.pushButton_ROI_KS(group);
    QCOMPARE(t.trainer.roiTrainState(), 1);
    QCOMPARE(t.trainer.roiIndex(), group);
    QCOMPARE(t.rangeDrag(), Qt::Orientations());
    const QCPRange xBefore = t.widget.xAxis->range();

    // The press moves the trainer to state 2 and anchors the rectangle's top-left corner at the
    // press point.
    t.press(from.x(), from.y());
    QCOMPARE(t.trainer.roiTrainState(), 2);
    // Moving one unit past the release point lets the checks tell apart the rectangle following
    // the move from the release setting the final corner.
    const QPointF via = to + QPointF(1, 1);
    t.move(via.x(), via.y());
    QCOMPARE(t.plot.roiRect[group]->topLeft->coords(), from);
    QCOMPARE(t.plot.roiRect[group]->bottomRight->coords(), via);
    t.release(to.x(), to.y());

    // The release finishes the training: state 3 and panning back on both axes.
    QCOMPARE(t.trainer.roiTrainState(), 3);
    QCOMPARE(t.rangeDrag(), kBoth);
    QCOMPARE(t.widget.xAxis->range(), xBefore);   // the drag drew, it did not move the plot
    QCOMPARE(t.group(group), (QVector<double>{1, 2, from.x(), from.y(), to.x(), to.y()}));
    QCOMPARE(t.group(1 - group), otherBefore);
    QCOMPARE(t.plot.roiRect[group]->topLeft->coords(), from);
    QCOMPARE(t.plot.roiRect[group]->bottomRight->coords(), to);
}

void RoiTrainerTest::otherButtonsAreIgnored()
{
    Training t;
    QVERIFY(t.exposed);
    const QVector<double> before = t.group(1);

    // Not armed: a left drag starts nothing.
    t.press(0, 10);
    t.move(5, 20);
    t.release(5, 20);
    QCOMPARE(t.trainer.roiTrainState(), 0);

    t.trainer.pushButton_ROI_KS(1);
    // A right click while armed neither starts drawing nor stores anything, so the state stays 1.
    t.press(-5, 12, Qt::RightButton);
    t.release(-5, 12, Qt::RightButton);
    QCOMPARE(t.trainer.roiTrainState(), 1);
    QCOMPARE(t.group(1), before);

    t.press(-5, 12);
    // Now both buttons are held. Releasing the right one leaves the left drag going, so the state
    // stays 2 until the left release stores the region.
    t.press(50, 50, Qt::RightButton);   // a second button while drawing
    t.release(50, 50, Qt::RightButton);
    QCOMPARE(t.trainer.roiTrainState(), 2);
    t.release(8, 30);
    QCOMPARE(t.group(1), (QVector<double>{1, 2, -5, 12, 8, 30}));
}

void RoiTrainerTest::aFrameWhileDrawingDoesNotChangeTheRegion()
{
    Training t;
    QVERIFY(t.exposed);
    const QVector<float> x{1, 2, 3}, z{4, 5, 6};
    const ProfileFrame frame{nullptr, nullptr, x.data(), z.data(), false, 3};
    t.plot.fitFirstProfile = false;

    t.trainer.pushButton_ROI_KS(0);
    t.press(-5, 12);
    // Loading a frame resets the drawn rectangle to the origin, as the next check shows. The
    // trainer still keeps the press point, so the release stores (-5, 12) to (8, 30) and draws the
    // rectangle again from that point.
    t.plot.loadProfile(frame, 4, {-100, -100, 200, 200});   // collapses the rectangle
    QCOMPARE(t.plot.roiRect[0]->topLeft->coords(), QPointF());
    t.move(0, 20);
    t.release(8, 30);
    QCOMPARE(t.group(0), (QVector<double>{1, 2, -5, 12, 8, 30}));
    QCOMPARE(t.plot.roiRect[0]->topLeft->coords(), QPointF(-5, 12));
}

void RoiTrainerTest::endingAnArmedTrainingRestoresRangeDrag_data()
{
    QTest::addColumn<bool>("pressedFirst");   // state 2 rather than 1
    QTest::addColumn<QString>("endedBy");
    QTest::newRow("armed, product frame") << false << "product frame";
    QTest::newRow("drawing, product frame") << true << "product frame";
    QTest::newRow("armed, product file") << false << "product file";
}

void RoiTrainerTest::endingAnArmedTrainingRestoresRangeDrag()
{
    QFETCH(bool, pressedFirst);
    QFETCH(QString, endedBy);
    Training t;
    QVERIFY(t.exposed);
    QLineEdit angleField;
    // The display is wired to the same plot and trainer as in the window, so loading a product
    // through it can end the training.
    ProductDisplay display(t.plot, t.trainer, &angleField);

    t.trainer.pushButton_ROI_KS(1);
    if (pressedFirst)
        t.press(-5, 12);
    if (endedBy == "product frame") {
        const QByteArray text = "Phi=1 Cx=0 Cy=1 B=5 Error=0 Phi=2 Cx=1 Cy=0 B=3 Error=0 DiffAngle=90 ";
        // Loading a product frame must end an armed or drawing training: state 3 with panning
        // restored.
        display.loadProduct(*productFrame({}, {}, text), 9, {}, t.params);
    } else {
        t.trainer.setRoiTrainState(3);   // as the product file import does
    }
    QCOMPARE(t.trainer.roiTrainState(), 3);
    QCOMPARE(t.rangeDrag(), kBoth);
    // The left button is released only after the state is 3, so this release reaches a trainer
    // that must not store anything.
    if (pressedFirst)
        t.release(8, 30);

    // The next press starts nothing; a left drag moves the plot again.
    const QVector<double> stored = t.group(1);
    const QCPRange x = t.widget.xAxis->range();
    t.press(0, 100);
    t.move(40, 100);
    t.release(40, 100);
    QCOMPARE(t.trainer.roiTrainState(), 3);
    QCOMPARE(t.group(1), stored);
    // Dragging right by 40 units pans the view, which lowers the x range by about 40. The margin
    // of 30 allows for pixel rounding.
    QVERIFY(t.widget.xAxis->range().lower < x.lower - 30);
}

QTEST_MAIN(RoiTrainerTest)
#include "tst_roitrainer.moc"
