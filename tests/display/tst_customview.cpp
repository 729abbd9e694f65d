// The image view under real mouse and wheel events: stepwise zoom per axis
// with its floor at the last fit, pan drag, and the position report.
#include "customview.h"
#include "patience.h"
#include "widgetinput.h"

#include <QGraphicsScene>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

// Exposes the handlers, to see which events the view accepts: once an event
// has travelled up the widget tree its flag no longer tells.
struct ProbeView : CustomView {
    using CustomView::mousePressEvent;
    using CustomView::mouseReleaseEvent;
    using CustomView::wheelEvent;
};

// A shown view on a 1000 x 800 scene, fitted as the window fits an image.
struct FittedView {
    // A 1000 x 800 scene in a 400 x 300 view. The fit ignores the aspect ratio, so the x scale (a
    // little under 0.4) and the y scale (a little under 0.375) differ, and each axis has to be
    // checked on its own.
    QGraphicsScene scene{0, 0, 1000, 800};
    ProbeView view;

    FittedView()
    {
        view.setScene(&scene);
        // With tracking on, moves without a pressed button reach the view, which the position
        // reports rely on.
        view.setAttribute(Qt::WA_MouseTracking);
        view.resize(400, 300);
        view.show();
        view.fitInView(scene.sceneRect(), Qt::IgnoreAspectRatio);
        // Called after fitInView. The zoom tests expect the fitted transform to be the zoom-out
        // floor from here on, with scaleX and scaleY back at 1.
        view.resetScale();
    }
    // m11 and m22 are the x and y scales of the view transform, which holds no rotation or shear
    // here.
    double sx() const { return view.transform().m11(); }
    double sy() const { return view.transform().m22(); }
    int h() const { return view.horizontalScrollBar()->value(); }
    int v() const { return view.verticalScrollBar()->value(); }

    // Sends a vertical wheel event at the viewport centre straight to the handler. The returned
    // flag is therefore the view's own decision, before any propagation to the parent.
    bool wheel(int delta)
    {
        const QPoint at = view.viewport()->rect().center();
        QWheelEvent event(at, view.viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        view.wheelEvent(&event);
        return event.isAccepted();
    }
};

// Relative tolerance above magnitude 1, absolute below it. For b = 0.4 the allowed difference is
// 1e-9.
bool sameScale(double a, double b)
{
    return std::abs(a - b) < 1e-9 * std::max(1.0, std::abs(b));
}

} // namespace

class CustomViewTest : public QObject {
    Q_OBJECT
private slots:
    void zoomOutStopsAtTheFit_data();
    void zoomOutStopsAtTheFit();
    void zoomModeChoosesTheAxes_data();
    void zoomModeChoosesTheAxes();
    void zoomOutInBothAxesTestsEachAxis();
    void wheelZoomsOutsidePanMode_data();
    void wheelZoomsOutsidePanMode();
    void wheelDoesNothingInPanMode();
    void leftDragPansInPanMode();
    void pressesOtherThanAPanDragAreIgnored_data();
    void pressesOtherThanAPanDragAreIgnored();
    void positionIsTruncatedTowardZero_data();
    void positionIsTruncatedTowardZero();
    void resizeIsAnnounced();
};

void CustomViewTest::zoomOutStopsAtTheFit_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("zoomIns");
    for (int mode : {1, 2, 3}) {
        // From ten steps on, dividing by 1.15 as often as multiplying lands a
        // hair above 1.0 and would allow one step beyond the fit.
        for (int n : {0, 1, 2, 10, 14, 31}) {
            // One row per zoom mode and zoom-in count, named for example "mode 2, 10 in".
            QTest::addRow("mode %d, %d in", mode, n) << mode << n;
        }
    }
}

void CustomViewTest::zoomOutStopsAtTheFit()
{
    QFETCH(int, mode);
    QFETCH(int, zoomIns);
    FittedView f;
    const QTransform fitted = f.view.transform();
    f.view.setZoomMode(mode);
    for (int i = 0; i < zoomIns; ++i)
        f.view.zoomInStep();

    // The five extra zoom-outs probe the floor: one that still changed the transform would raise
    // the count above zoomIns.
    int effectiveZoomOuts = 0;
    for (int i = 0; i < zoomIns + 5; ++i) {
        const QTransform before = f.view.transform();
        f.view.zoomOutStep();
        if (f.view.transform() != before)
            ++effectiveZoomOuts;
    }
    QCOMPARE(effectiveZoomOuts, zoomIns);
    // After all the zoom-outs, both scales must be back at the fit within sameScale's tolerance,
    // not merely close to it.
    QVERIFY(sameScale(f.sx(), fitted.m11()));
    QVERIFY(sameScale(f.sy(), fitted.m22()));
}

void CustomViewTest::zoomModeChoosesTheAxes_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<double>("xFactor");
    QTest::addColumn<double>("yFactor");
    // Mode numbers select the axes: 1 vertical, 2 horizontal, 3 both, and any other value neither.
    // One step multiplies the chosen axes by 1.15.
    QTest::newRow("1: vertical only") << 1 << 1.0 << 1.15;
    QTest::newRow("2: horizontal only") << 2 << 1.15 << 1.0;
    QTest::newRow("3: both") << 3 << 1.15 << 1.15;
    QTest::newRow("0: none") << 0 << 1.0 << 1.0;
    QTest::newRow("4: none") << 4 << 1.0 << 1.0;
}

void CustomViewTest::zoomModeChoosesTheAxes()
{
    QFETCH(int, mode);
    QFETCH(double, xFactor);
    QFETCH(double, yFactor);
    FittedView f;
    const double sx = f.sx(), sy = f.sy();
    f.view.setZoomMode(mode);
    f.view.zoomInStep();
    QVERIFY(sameScale(f.sx(), sx * xFactor));
    QVERIFY(sameScale(f.sy(), sy * yFactor));
    // scaleX and scaleY hold the step factor relative to the fit, alongside the transform, and
    // must follow it exactly.
    QVERIFY(sameScale(f.view.scaleX, xFactor));
    QVERIFY(sameScale(f.view.scaleY, yFactor));

    f.view.zoomOutStep();
    QVERIFY(sameScale(f.sx(), sx));
    QVERIFY(sameScale(f.sy(), sy));
    QVERIFY(sameScale(f.view.scaleX, 1.0));
    QVERIFY(sameScale(f.view.scaleY, 1.0));
}

// After a horizontal-only zoom-in, a zoom-out in both axes must shrink x back to the fit while
// leaving y, already at its floor, exactly as it was.
void CustomViewTest::zoomOutInBothAxesTestsEachAxis()
{
    FittedView f;
    const double sx = f.sx(), sy = f.sy();
    f.view.setZoomMode(2);
    f.view.zoomInStep();
    QVERIFY(sameScale(f.view.scaleX, 1.15));
    // No vertical step has happened, so scaleY must be exactly 1.0 and not merely near it.
    QCOMPARE(f.view.scaleY, 1.0);

    f.view.setZoomMode(3);
    f.view.zoomOutStep();
    QVERIFY(sameScale(f.sx(), sx));
    // An exact compare: y must be left untouched, not scaled down and then clamped back.
    QCOMPARE(f.sy(), sy);
    QVERIFY(sameScale(f.view.scaleX, 1.0));
    QCOMPARE(f.view.scaleY, 1.0);
}

void CustomViewTest::wheelZoomsOutsidePanMode_data()
{
    QTest::addColumn<int>("delta");
    QTest::addColumn<double>("scale"); // after one zoom-in and the wheel
    QTest::newRow("forward zooms in") << 120 << 1.15 * 1.15;
    QTest::newRow("backward zooms out") << -120 << 1.0;
    // A delta of 0 undoes the one zoom-in: 1.15 / 1.15 gives the floor, 1.0.
    QTest::newRow("zero counts as backward") << 0 << 1.0;
}

void CustomViewTest::wheelZoomsOutsidePanMode()
{
    QFETCH(int, delta);
    QFETCH(double, scale);
    FittedView f;
    const double fittedX = f.sx(), fittedY = f.sy();
    f.view.zoomInStep(); // so that a zoom-out has room
    f.wheel(delta);
    // Forward twice in total: 1.15 × 1.15 = 1.3225 on both axes.
    QVERIFY(sameScale(f.view.scaleX, scale));
    QVERIFY(sameScale(f.view.scaleY, scale));
    QVERIFY(sameScale(f.sx(), fittedX * scale));
    QVERIFY(sameScale(f.sy(), fittedY * scale));
}

// In pan mode the wheel neither zooms nor scrolls, and the event is left unaccepted for the
// widgets above.
void CustomViewTest::wheelDoesNothingInPanMode()
{
    FittedView f;
    f.view.zoomInStep();
    f.view.zoomInStep();
    // Two zoom-ins make the content larger than the viewport, so 40 and 30 lie inside the scroll
    // ranges.
    f.view.horizontalScrollBar()->setValue(40);
    f.view.verticalScrollBar()->setValue(30);
    f.view.setPanMode(true);
    const QTransform before = f.view.transform();
    for (int delta : {120, -120}) {
        // Both directions are tried on the same state. Neither may be accepted or change the
        // transform or the scroll bars.
        QVERIFY(!f.wheel(delta));
        QCOMPARE(f.view.transform(), before);
        QCOMPARE(f.h(), 40);
        QCOMPARE(f.v(), 30);
    }
}

void CustomViewTest::leftDragPansInPanMode()
{
    FittedView f;
    // The press and move helpers need an exposed window so that real events reach the viewport.
    QVERIFY(WindowTest::waitExposed(&f.view));
    // 1.15^4 ≈ 1.75 gives content of roughly 690 x 520 pixels. That leaves room to start at 100,
    // 80 and to scroll further by the drag.
    for (int i = 0; i < 4; ++i)
        f.view.zoomInStep();
    f.view.horizontalScrollBar()->setValue(100);
    f.view.verticalScrollBar()->setValue(80);

    f.view.setPanMode(true);
    QCOMPARE(f.view.cursor().shape(), Qt::OpenHandCursor);
    QWidget* port = f.view.viewport();
    QVERIFY(!port->testAttribute(Qt::WA_SetCursor)); // so the view's cursor is the one shown
    // Moving to the press point first makes the drag start from a known position.
    WindowTest::mouseMove(port, QPoint(200, 150));
    QSignalSpy positions(&f.view, &CustomView::positionMoved);
    QTest::mousePress(port, Qt::LeftButton, {}, QPoint(200, 150));
    QVERIFY(f.view.dragging);
    QCOMPARE(f.view.cursor().shape(), Qt::ClosedHandCursor);
    // Two moves are made. The expected values depend only on the net offset from the press point,
    // not on the single steps.
    WindowTest::mouseMove(port, QPoint(170, 130), Qt::LeftButton);
    WindowTest::mouseMove(port, QPoint(150, 140), Qt::LeftButton);
    QCOMPARE(f.h(), 150); // 100 + (200 - 150)
    QCOMPARE(f.v(), 90);  // 80 + (150 - 140)
    // While dragging, the view sends no position reports.
    QCOMPARE(positions.count(), 0);

    QTest::mouseRelease(port, Qt::LeftButton, {}, QPoint(150, 140));
    QVERIFY(!f.view.dragging);
    QCOMPARE(f.view.cursor().shape(), Qt::ArrowCursor); // pan mode stays on
    QVERIFY(f.view.panMode);
    // After the release a move neither scrolls nor leaves position reports silent: it gives
    // exactly one report.
    WindowTest::mouseMove(port, QPoint(120, 100));
    QCOMPARE(f.h(), 150);
    QCOMPARE(positions.count(), 1);

    // Leaving pan mode also keeps the arrow.
    f.view.setPanMode(false);
    QCOMPARE(f.view.cursor().shape(), Qt::ArrowCursor);
}

void CustomViewTest::pressesOtherThanAPanDragAreIgnored_data()
{
    QTest::addColumn<bool>("panMode");
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("starts");
    // Only a left press in pan mode starts a drag. Every other row must leave the scroll bars and
    // the dragging flag alone.
    QTest::newRow("left in pan mode") << true << int(Qt::LeftButton) << true;
    QTest::newRow("right in pan mode") << true << int(Qt::RightButton) << false;
    QTest::newRow("middle in pan mode") << true << int(Qt::MiddleButton) << false;
    QTest::newRow("left without pan mode") << false << int(Qt::LeftButton) << false;
}

void CustomViewTest::pressesOtherThanAPanDragAreIgnored()
{
    QFETCH(bool, panMode);
    QFETCH(int, button);
    QFETCH(bool, starts);
    FittedView f;
    QVERIFY(WindowTest::waitExposed(&f.view));
    for (int i = 0; i < 4; ++i)
        f.view.zoomInStep();
    f.view.horizontalScrollBar()->setValue(100);
    f.view.verticalScrollBar()->setValue(80);
    f.view.setPanMode(panMode);

    const auto b = Qt::MouseButton(button);
    const QPoint at(200, 150);
    // Sent straight to the handler, as in wheel(), so isAccepted tells whether the view itself
    // took the press.
    QMouseEvent press(QEvent::MouseButtonPress, at, f.view.viewport()->mapToGlobal(at), b, b, Qt::NoModifier);
    f.view.mousePressEvent(&press);
    QCOMPARE(press.isAccepted(), starts);
    QCOMPARE(f.view.dragging, starts);
    QMouseEvent release(QEvent::MouseButtonRelease, at, f.view.viewport()->mapToGlobal(at), b, Qt::NoButton,
                        Qt::NoModifier);
    f.view.mouseReleaseEvent(&release);
    // The release is accepted exactly when a drag was started.
    QCOMPARE(release.isAccepted(), starts);

    // The same press as a user makes it, then a move: only a pan drag scrolls.
    WindowTest::mouseMove(f.view.viewport(), at);
    QTest::mousePress(f.view.viewport(), b, {}, at);
    WindowTest::mouseMove(f.view.viewport(), at - QPoint(40, 30), b);
    // When dragging, the 40 x 30 move scrolls to 140, 110. Otherwise the bars stay at 100, 80.
    QCOMPARE(f.h(), starts ? 140 : 100);
    QCOMPARE(f.v(), starts ? 110 : 80);
    QTest::mouseRelease(f.view.viewport(), b, {}, at - QPoint(40, 30));
    QVERIFY(!f.view.dragging);
}

void CustomViewTest::positionIsTruncatedTowardZero_data()
{
    QTest::addColumn<double>("sceneX");
    QTest::addColumn<double>("sceneY");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    // Truncation toward zero, not floor: -0.5 gives 0 rather than -1, and -0.1 gives 0.
    QTest::newRow("12.9, 3.0") << 12.9 << 3.0 << 12 << 3;
    QTest::newRow("-0.5, 7.5") << -0.5 << 7.5 << 0 << 7;
    QTest::newRow("-1.5, -0.1") << -1.5 << -0.1 << -1 << 0;
}

void CustomViewTest::positionIsTruncatedTowardZero()
{
    QFETCH(double, sceneX);
    QFETCH(double, sceneY);
    QFETCH(int, x);
    QFETCH(int, y);
    // Ten pixels per scene unit, scene from -10 to 30: every tenth is on a pixel.
    QGraphicsScene scene(-10, -10, 40, 40);
    CustomView view;
    view.setScene(&scene);
    view.setAttribute(Qt::WA_MouseTracking);
    // With left-top alignment, the 400 x 400 pixel content starts at viewport pixel 0, which shows
    // scene -10. Each pixel is then 0.1 scene units, so 12.9 is near pixel (12.9 + 10) × 10 = 229.
    view.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    view.setTransform(QTransform::fromScale(10, 10));
    view.resize(500, 500);
    view.show();
    QVERIFY(WindowTest::waitExposed(&view));

    QPoint pixel(-1, -1);
    // The pixel is found by search rather than by formula. The loop stops at the first pixel
    // mapping onto sceneX within 1e-9.
    for (int px = 0; px < view.viewport()->width() && pixel.x() < 0; ++px) {
        if (std::abs(view.mapToScene(QPoint(px, 0)).x() - sceneX) < 1e-9)
            pixel.setX(px);
    }
    for (int py = 0; py < view.viewport()->height() && pixel.y() < 0; ++py) {
        if (std::abs(view.mapToScene(QPoint(0, py)).y() - sceneY) < 1e-9)
            pixel.setY(py);
    }
    QVERIFY2(pixel.x() >= 0 && pixel.y() >= 0, "no pixel maps onto the scene position");

    QSignalSpy positions(&view, &CustomView::positionMoved);
    WindowTest::mouseMove(view.viewport(), pixel);
    // QTRY_VERIFY keeps processing events until a report arrives.
    QTRY_VERIFY(!positions.isEmpty());
    // The last report is the one checked, since earlier moves may have reported other positions.
    QCOMPARE(positions.last().at(0).toInt(), x);
    QCOMPARE(positions.last().at(1).toInt(), y);
}

void CustomViewTest::resizeIsAnnounced()
{
    FittedView f;
    QVERIFY(WindowTest::waitExposed(&f.view));
    QSignalSpy resized(&f.view, &CustomView::imageResized);
    f.view.resize(420, 310);
    // QTRY waits for the resize to be delivered. Each resize must be announced exactly once, with
    // no repeats.
    QTRY_COMPARE(resized.count(), 1);
    f.view.resize(300, 200);
    QTRY_COMPARE(resized.count(), 2);
}

// QTEST_MAIN creates a QApplication, which the widgets need.
QTEST_MAIN(CustomViewTest)
#include "tst_customview.moc"
