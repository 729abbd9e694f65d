// The profile plot on a real plot widget: set-up, kept ranges per unit, the
// first-frame fit, per-axis zoom, the axis selection that steers it (through
// real clicks and the wheel), the position readout and the drawn points.
#include "customview.h"
#include "fpstext.h"
#include "patience.h"
#include "profileplot.h"
#include "widgetinput.h"

#include <QAction>
#include <QLabel>
#include <QtTest>

#include <cmath>

namespace {

using Ranges = ProfilePlot::Ranges;

// A shown plot, laid out, with the two zoom actions wired to zoomSetting as
// the window wires them.
struct ShownPlot {
    // The widget is declared before the plot, so it exists when the plot is constructed on it.
    QCustomPlot widget;
    ProfilePlot plot{&widget};
    QAction xZoom{"&X-Axis zoom", nullptr};
    QAction zZoom{"&Z-Axis zoom", nullptr};
    // This view only receives the zoom mode that zoomSetting works out from the two actions, and
    // the tests read it back from there.
    CustomView imageView;
    // This counter lets a test tell how often a toggle led to zoomSetting, including the re-checks
    // zoomSetting triggers itself.
    int zoomSettingRuns = 0;
    bool exposed = false;

    ShownPlot()
    {
        // Both actions start checked, which means both axes zoom, and every toggle runs
        // zoomSetting, as in the window.
        for (QAction* a : {&xZoom, &zZoom}) {
            a->setCheckable(true);
            a->setChecked(true);
            QObject::connect(a, &QAction::toggled, [this] {
                ++zoomSettingRuns;
                plot.zoomSetting(&xZoom, &zZoom, &imageView);
            });
        }
        // Only selections made by the user reach selectionChangedAxis, so the tests use real
        // clicks to drive it.
        QObject::connect(&widget, &QCustomPlot::selectionChangedByUser,
                         [this] { plot.selectionChangedAxis(&xZoom, &zZoom); });
        QObject::connect(&widget, &QCustomPlot::mouseWheel, [this] { plot.mouseWheel(); });
        widget.resize(640, 480);
        widget.show();
        // The result is kept rather than asserted here, so that only the tests that send real
        // input fail when no window can be shown.
        exposed = WindowTest::waitExposed(&widget);
        // A first replot lays out the axis rectangle, which coordToPixel and the click positions
        // depend on.
        widget.replot();
    }

    QCPRange x() const { return widget.xAxis->range(); }
    QCPRange z() const { return widget.yAxis->range(); }
    void setRanges(QCPRange x, QCPRange z)
    {
        widget.xAxis->setRange(x);
        widget.yAxis->setRange(z);
    }
    // Pixel positions are rounded to the nearest whole pixel. The readout test therefore allows a
    // small error when it converts back.
    QPoint pixel(double x, double z) const
    {
        return QPoint(int(std::lround(widget.xAxis->coordToPixel(x))),
                      int(std::lround(widget.yAxis->coordToPixel(z))));
    }
    bool anyAxisSelected() const
    {
        // All four axes are checked, because the top and right axes are selected together with the
        // bottom and left ones.
        for (QCPAxis* a : {widget.xAxis, widget.xAxis2, widget.yAxis, widget.yAxis2}) {
            if (a->selectedParts() != QCPAxis::spNone)
                return true;
        }
        return false;
    }
};

// A millimetre frame: x 0..10, z 2..6, all inside a wide region.
struct MillimetreFrame {
    QVector<float> x{0, 2.5f, 5, 7.5f, 10};
    QVector<float> z{2, 6, 4, 3, 5};
    MillimetreRoi roi{-100, -100, 200, 200};
    // The two pointers for pixel data are null and the flag is false, so the frame is read from
    // the float arrays.
    ProfileFrame frame() const { return {nullptr, nullptr, x.data(), z.data(), false, x.size()}; }
};

bool same(const QCPRange& a, const QCPRange& b)
{
    // The tolerance is relative to the larger bound of the expected range, and at least 1e-9. For
    // example, [−50, 50] allows a difference of 5e-8.
    const double tolerance = 1e-9 * std::max({1.0, std::abs(b.lower), std::abs(b.upper)});
    return std::abs(a.lower - b.lower) < tolerance && std::abs(a.upper - b.upper) < tolerance;
}

QString text(const QCPRange& r)
{
    // Seventeen significant digits make tiny differences visible in a failure message.
    return QStringLiteral("[%1, %2]").arg(r.lower, 0, 'g', 17).arg(r.upper, 0, 'g', 17);
}

#define COMPARE_RANGE(actual, expected) \
    QVERIFY2(same((actual), (expected)), qPrintable(text(actual) + " != " + text(expected)))

} // namespace

// Both types appear as data columns, so QTest needs them as metatypes.
Q_DECLARE_METATYPE(ProfilePlot::Ranges)
Q_DECLARE_METATYPE(QCPRange)

class ProfilePlotTest : public QObject {
    Q_OBJECT
private slots:
    void setUp();
    void firstFrameFit_data();
    void firstFrameFit();
    void unitsKeepTheirOwnRanges();
    void zoomActsOnTheCheckedAxes_data();
    void zoomActsOnTheCheckedAxes();
    void zoomSettingSelectsTheAxes();
    void uncheckingBothEndsWithBoth();
    void clickingAnAxisRestrictsTheZoom_data();
    void clickingAnAxisRestrictsTheZoom();
    void wheelZoomFollowsTheSelectedAxis_data();
    void wheelZoomFollowsTheSelectedAxis();
    void positionText_data();
    void positionText();
    void positionReadout();
    void drawnPoints();
    void crossesLookAsTheLibraryDrawsThem_data();
    void crossesLookAsTheLibraryDrawsThem();
    void fpsText_data();
    void fpsText();
};

void ProfilePlotTest::setUp()
{
    ShownPlot s;
    QCustomPlot& w = s.widget;
    // The plot adds exactly one graph and four items, and the loops below check those items.
    QCOMPARE(w.graphCount(), 1);
    QCOMPARE(w.itemCount(), 4);
    for (QCPItemRect* r : s.plot.roiRect) {
        QCOMPARE(r->pen().color(), QColor(Qt::red));
        QCOMPARE(r->brush().color(), QColor(255, 0, 0, 20));
        QCOMPARE(r->topLeft->coords(), QPointF());
        QCOMPARE(r->bottomRight->coords(), QPointF());
    }
    for (QCPItemStraightLine* l : s.plot.fitLine) {
        QCOMPARE(l->pen().color(), QColor(Qt::green));
        QCOMPARE(l->point1->coords(), QPointF());
        QCOMPARE(l->point2->coords(), QPointF());
    }
    QCOMPARE(s.plot.graph()->scatterStyle().shape(), QCPScatterStyle::ssCross);
    QCOMPARE(s.plot.graph()->lineStyle(), QCPGraph::lsNone);
    // Axis selection is enabled, and the axis-click and wheel tests depend on it.
    QCOMPARE(w.interactions(), QCP::iRangeDrag | QCP::iRangeZoom | QCP::iSelectPlottables | QCP::iSelectAxes);
    QVERIFY(w.legend->visible());
    QCOMPARE(w.legend->font().pointSize(), 12);
    QCOMPARE(w.legend->font().family(), w.font().family());
    QCOMPARE(w.legend->iconSize(), QSize(50, 20));
    // Beside the data, not over it: above the axes, at the right.
    QVERIFY(!w.legend->outerRect().intersects(w.axisRect()->outerRect()));
    QVERIFY(w.legend->outerRect().bottom() <= w.axisRect()->top());
    QVERIFY(w.legend->outerRect().right() > w.axisRect()->center().x());
    // The legend sits above the plot, but the axis rectangle must still take more than two thirds
    // of the height.
    QVERIFY(w.axisRect()->height() > w.height() * 2 / 3);
    // The top and right axes frame the plot without repeating the tick labels.
    QVERIFY(w.xAxis2->visible() && !w.xAxis2->tickLabels());
    QVERIFY(w.yAxis2->visible() && !w.yAxis2->tickLabels());

    // The top and right axes follow; the other way round nothing is coupled.
    s.setRanges({-3, 7}, {1, 2});
    COMPARE_RANGE(w.xAxis2->range(), QCPRange(-3, 7));
    COMPARE_RANGE(w.yAxis2->range(), QCPRange(1, 2));
    // Moving the top axis must not move the bottom one; the coupling only works from bottom and
    // left to top and right.
    w.xAxis2->setRange(100, 200);
    COMPARE_RANGE(s.x(), QCPRange(-3, 7));
    // A new plot has no unit and fits the first frame it receives.
    QCOMPARE(s.plot.profileUnit, 0);
    QVERIFY(s.plot.fitFirstProfile);
}

void ProfilePlotTest::firstFrameFit_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("unit");
    QTest::addColumn<Ranges>("kept");
    QTest::addColumn<QCPRange>("x");
    QTest::addColumn<QCPRange>("z");

    // The data spans x 0..10 and z 2..6; a fit widens that by 1.5.
    const QCPRange fittedX(-2.5, 12.5), fittedZ(1, 7);
    const Ranges none{};
    // A Ranges holds pixel x low/high and z low/high in its first four values, then the same four
    // for millimetres.
    const Ranges mm{0, 0, 0, 0, -50, 50, 0, 90};
    const Ranges pixel{0, 900, 0, 400, 0, 0, 0, 0};
    QTest::newRow("mm, nothing kept: fitted") << 4 << 2 << none << fittedX << fittedZ;
    QTest::newRow("mm, kept: shown") << 4 << 2 << mm << QCPRange(-50, 50) << QCPRange(0, 90);
    QTest::newRow("mm, only a pixel range kept: fitted") << 4 << 2 << pixel << fittedX << fittedZ;
    // In these rows mode 2 (pixel data) goes with unit 1 and mode 4 (millimetre data) with unit 2,
    // and a range kept for the other unit is ignored.
    QTest::newRow("pixel, nothing kept: fitted") << 2 << 1 << none << fittedX << fittedZ;
    QTest::newRow("pixel, kept: shown") << 2 << 1 << pixel << QCPRange(0, 900) << QCPRange(0, 400);
    QTest::newRow("pixel, only a mm range kept: fitted") << 2 << 1 << mm << fittedX << fittedZ;
    // A kept range that shows none of the frame's points would show nothing.
    QTest::newRow("mm, kept away from the frame: fitted")
        << 4 << 2 << Ranges{0, 0, 0, 0, -50, 50, 10, 90} << fittedX << fittedZ;
    // Here x 100..900 leaves out every point, whose x lies between 0 and 10, so the plot is
    // refitted.
    QTest::newRow("pixel, kept away from the frame: fitted")
        << 2 << 1 << Ranges{100, 900, 0, 400, 0, 0, 0, 0} << fittedX << fittedZ;
    // A single kept value counts as kept.
    QTest::newRow("mm, one bound kept: not fitted")
        << 4 << 2 << Ranges{0, 0, 0, 0, 0, 0, 0, 5} << QCPRange(0, 5) << QCPRange(0, 5);
}

void ProfilePlotTest::firstFrameFit()
{
    QFETCH(int, mode);
    QFETCH(int, unit);
    QFETCH(Ranges, kept);
    QFETCH(QCPRange, x);
    QFETCH(QCPRange, z);

    ShownPlot s;
    s.setRanges({0, 5}, {0, 5});
    s.plot.lastProfileRanges = kept;
    // Setting the unit is what applies the kept ranges, before the first frame arrives.
    s.plot.setProfileUnit(unit);
    MillimetreFrame f;
    if (mode == 2)
        f.roi = {};   // pixel data is not bounded by the region
    s.plot.loadProfile(f.frame(), mode, f.roi);
    COMPARE_RANGE(s.x(), x);
    COMPARE_RANGE(s.z(), z);
    // Only the first frame after the flag is set may change the ranges.
    QVERIFY(!s.plot.fitFirstProfile);

    // Later frames keep whatever is on screen.
    s.setRanges({1, 2}, {3, 4});
    s.plot.loadProfile(f.frame(), mode, f.roi);
    COMPARE_RANGE(s.x(), QCPRange(1, 2));
    COMPARE_RANGE(s.z(), QCPRange(3, 4));

    // As after a stop: the kept range, which shows a point, is shown again
    // and not refitted.
    s.setRanges({4, 6}, {3, 5});
    // The current ranges are stored under the current unit. Setting the flag again then plays out
    // a restart.
    s.plot.saveLastProfileRanges();
    s.plot.fitFirstProfile = true;
    s.setRanges({-9, 9}, {-9, 9});
    s.plot.setProfileUnit(unit);
    s.plot.loadProfile(f.frame(), mode, f.roi);
    // The point at x 5, z 4 lies inside 4..6 by 3..5, so the kept ranges are shown and not
    // refitted.
    COMPARE_RANGE(s.x(), QCPRange(4, 6));
    COMPARE_RANGE(s.z(), QCPRange(3, 5));
}

void ProfilePlotTest::unitsKeepTheirOwnRanges()
{
    ShownPlot s;
    QCustomPlot& w = s.widget;
    // The pixel part is x 100..900 and z 0..400; the millimetre part is x −50..50 and z 10..90.
    s.plot.lastProfileRanges = {100, 900, 0, 400, -50, 50, 10, 90};

    s.plot.setProfileUnit(ProfilePlot::MillimetreUnit);
    QCOMPARE(s.plot.profileUnit, 2);
    QCOMPARE(w.xAxis->label(), QStringLiteral("x position in mm"));
    QCOMPARE(w.yAxis->label(), QStringLiteral("z position in mm"));
    COMPARE_RANGE(s.x(), QCPRange(-50, 50));
    COMPARE_RANGE(s.z(), QCPRange(10, 90));
    s.setRanges({-20, 20}, {30, 60});   // the operator zooms
    s.plot.saveLastProfileRanges();

    s.plot.setProfileUnit(ProfilePlot::PixelUnit);
    QCOMPARE(s.plot.profileUnit, 1);
    QCOMPARE(w.xAxis->label(), QStringLiteral("x position in pixel"));
    QCOMPARE(w.yAxis->label(), QStringLiteral("z position in pixel"));
    COMPARE_RANGE(s.x(), QCPRange(100, 900));
    COMPARE_RANGE(s.z(), QCPRange(0, 400));
    s.setRanges({200, 300}, {50, 60});
    s.plot.saveLastProfileRanges();
    // Saving in the pixel unit only replaces the first four values; the millimetre values saved
    // earlier stay.
    QCOMPARE(s.plot.lastProfileRanges, (Ranges{200, 300, 50, 60, -20, 20, 30, 60}));

    s.plot.setProfileUnit(ProfilePlot::MillimetreUnit);
    COMPARE_RANGE(s.x(), QCPRange(-20, 20));
    COMPARE_RANGE(s.z(), QCPRange(30, 60));

    // Equal bounds (nothing kept) leave that axis as it is; the other is applied.
    s.plot.lastProfileRanges = {5, 5, 7, 8, 0, 0, 0, 0};
    s.plot.setProfileUnit(ProfilePlot::PixelUnit);
    COMPARE_RANGE(s.x(), QCPRange(-20, 20));
    COMPARE_RANGE(s.z(), QCPRange(7, 8));

    // No unit: nothing is kept and nothing changes.
    ShownPlot fresh;
    fresh.plot.saveLastProfileRanges();
    fresh.plot.saveLastZoomXAxis({1, 2});
    QCOMPARE(fresh.plot.lastProfileRanges, Ranges{});
    fresh.plot.setProfileUnit(0);
    QCOMPARE(fresh.plot.profileUnit, 0);
    QCOMPARE(fresh.widget.xAxis->label(), QString());

    // One axis at a time, for the current unit.
    s.plot.saveLastZoomYAxis({-1, 1});
    QCOMPARE(s.plot.lastProfileRanges, (Ranges{5, 5, -1, 1, 0, 0, 0, 0}));
}

void ProfilePlotTest::zoomActsOnTheCheckedAxes_data()
{
    QTest::addColumn<bool>("xChecked");
    QTest::addColumn<bool>("zChecked");
    QTest::newRow("both") << true << true;
    QTest::newRow("only x") << true << false;
    QTest::newRow("only z") << false << true;
    QTest::newRow("neither") << false << false;
}

void ProfilePlotTest::zoomActsOnTheCheckedAxes()
{
    QFETCH(bool, xChecked);
    QFETCH(bool, zChecked);
    ShownPlot s;
    // Centres 10 and 50, half widths 11 and 22.
    const QCPRange x0(-1, 21), z0(28, 72);
    s.setRanges(x0, z0);
    // Scales the half width about the centre when the axis takes part, and otherwise leaves the
    // range as it is.
    const auto scaled = [](const QCPRange& r, double f, bool on) {
        return on ? QCPRange(r.center() - r.size() / 2 * f, r.center() + r.size() / 2 * f) : r;
    };

    // Zooming in divides the half widths by 1.1. For example, x −1..21 becomes 0..20 and z 28..72
    // becomes 30..70; zooming out gives −2.1..22.1 and 25.8..74.2.
    s.plot.zoomIn(xChecked, zChecked);
    COMPARE_RANGE(s.x(), scaled(x0, 1 / 1.1, xChecked));
    COMPARE_RANGE(s.z(), scaled(z0, 1 / 1.1, zChecked));

    s.setRanges(x0, z0);
    s.plot.zoomOut(xChecked, zChecked);
    COMPARE_RANGE(s.x(), scaled(x0, 1.1, xChecked));
    COMPARE_RANGE(s.z(), scaled(z0, 1.1, zChecked));
}

void ProfilePlotTest::zoomSettingSelectsTheAxes()
{
    ShownPlot s;
    QCustomPlot& w = s.widget;
    const QCPAxis::SelectableParts lineAndTicks = QCPAxis::spAxis | QCPAxis::spTickLabels;

    // With only x left checked, the image gets mode 2, and both x axes show their line and tick
    // labels as selected.
    s.zZoom.setChecked(false);
    QCOMPARE(s.imageView.zoomMode, 2);
    QCOMPARE(w.xAxis->selectedParts(), lineAndTicks);
    QCOMPARE(w.xAxis2->selectedParts(), lineAndTicks);
    QCOMPARE(w.yAxis->selectedParts(), QCPAxis::spNone);

    // Switching to z only: the x axes keep their selection.
    s.zZoom.setChecked(true);   // both: cleared
    QCOMPARE(s.imageView.zoomMode, 3);
    QVERIFY(!s.anyAxisSelected());
    // A part selected by hand shows whether switching to one axis clears the others.
    w.xAxis->setSelectedParts(QCPAxis::spAxisLabel);
    s.xZoom.setChecked(false);
    // With only z checked, the mode is 1.
    QCOMPARE(s.imageView.zoomMode, 1);
    QCOMPARE(w.yAxis->selectedParts(), lineAndTicks);
    QCOMPARE(w.yAxis2->selectedParts(), lineAndTicks);
    QCOMPARE(w.xAxis->selectedParts(), QCPAxis::spAxisLabel);
}

void ProfilePlotTest::uncheckingBothEndsWithBoth()
{
    ShownPlot s;
    s.zZoom.setChecked(false);
    // The counter is reset so that only the runs caused by the next toggle are counted.
    s.zoomSettingRuns = 0;
    // Unchecking x while z is already unchecked would leave no zoom axis, so zoomSetting checks
    // both again.
    s.xZoom.setChecked(false);
    // Once for the toggle itself, then once for each action checked again.
    QCOMPARE(s.zoomSettingRuns, 3);
    QVERIFY(s.xZoom.isChecked());
    QVERIFY(s.zZoom.isChecked());
    QCOMPARE(s.imageView.zoomMode, 3);
    QVERIFY(!s.anyAxisSelected());
    // The mapping itself gives 0 when neither axis is checked, but the action path never reaches
    // that state.
    QCOMPARE(ProfilePlot::imageZoomMode(false, false), 0);
}

void ProfilePlotTest::clickingAnAxisRestrictsTheZoom_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("xChecked");
    QTest::addColumn<bool>("zChecked");
    QTest::addColumn<int>("imageZoomMode");
    QTest::newRow("bottom axis") << "bottom" << true << false << 2;
    QTest::newRow("top axis") << "top" << true << false << 2;
    QTest::newRow("left axis") << "left" << false << true << 1;
    QTest::newRow("right axis") << "right" << false << true << 1;
}

void ProfilePlotTest::clickingAnAxisRestrictsTheZoom()
{
    QFETCH(QString, where);
    QFETCH(bool, xChecked);
    QFETCH(bool, zChecked);
    QFETCH(int, imageZoomMode);
    ShownPlot s;
    // Real clicks land only on an exposed window.
    QVERIFY(s.exposed);
    const QRect r = s.widget.axisRect()->rect();
    // QRect's bottom() and right() are inclusive, so adding one moves onto the first pixel past
    // that edge of the rectangle.
    const QPoint at = where == "bottom" ? QPoint(r.center().x(), r.bottom() + 1)
                      : where == "top"  ? QPoint(r.center().x(), r.top())
                      : where == "left" ? QPoint(r.left(), r.center().y())
                                        : QPoint(r.right() + 1, r.center().y());
    QTest::mouseClick(&s.widget, Qt::LeftButton, Qt::NoModifier, at);
    QCOMPARE(s.xZoom.isChecked(), xChecked);
    QCOMPARE(s.zZoom.isChecked(), zChecked);
    QCOMPARE(s.imageView.zoomMode, imageZoomMode);
    // The bottom and top axes are expected for x, and the left and right axes for z.
    QCPAxis* const restricted[] = {xChecked ? s.widget.xAxis : s.widget.yAxis,
                                   xChecked ? s.widget.xAxis2 : s.widget.yAxis2};
    for (QCPAxis* a : restricted)
        QCOMPARE(a->selectedParts(), QCPAxis::spAxis | QCPAxis::spTickLabels);

    // A click on the empty plot clears the selection and restores both.
    QTest::mouseClick(&s.widget, Qt::LeftButton, Qt::NoModifier, r.center());
    QVERIFY(s.xZoom.isChecked());
    QVERIFY(s.zZoom.isChecked());
    QCOMPARE(s.imageView.zoomMode, 3);
    QVERIFY(!s.anyAxisSelected());
}

void ProfilePlotTest::wheelZoomFollowsTheSelectedAxis_data()
{
    QTest::addColumn<QString>("uncheck");   // the zoom action switched off first
    QTest::addColumn<bool>("xZooms");
    QTest::addColumn<bool>("zZooms");
    QTest::newRow("x axis selected") << "z" << true << false;
    QTest::newRow("z axis selected") << "x" << false << true;
    QTest::newRow("nothing selected") << "" << true << true;
}

void ProfilePlotTest::wheelZoomFollowsTheSelectedAxis()
{
    QFETCH(QString, uncheck);
    QFETCH(bool, xZooms);
    QFETCH(bool, zZooms);
    ShownPlot s;
    QVERIFY(s.exposed);
    // Unchecking one action selects the other axis through zoomSetting, just as a click on that
    // axis would.
    if (uncheck == "z")
        s.zZoom.setChecked(false);
    else if (uncheck == "x")
        s.xZoom.setChecked(false);
    s.setRanges({0, 100}, {0, 100});
    // The replot maps the new ranges to pixels before the wheel event is handled.
    s.widget.replot();

    const QPoint at = s.widget.axisRect()->rect().center();
    // 120 is one standard wheel notch, which zooms in.
    WindowTest::wheel(&s.widget, at, 120);
    // An axis zoomed in shrinks below its width of 100; an axis that is not zoomed keeps exactly
    // 100.
    QCOMPARE(s.x().size() < 100, xZooms);
    QCOMPARE(s.z().size() < 100, zZooms);
}

void ProfilePlotTest::positionText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("integer") << 12.0 << "12";
    // Six significant digits, as with %g: 12.3456789 becomes 12.3457 and 1234567 becomes
    // 1.23457e+06.
    QTest::newRow("six digits") << 12.3456789 << "12.3457";
    QTest::newRow("negative fraction") << -0.5 << "-0.5";
    QTest::newRow("large") << 1234567.0 << "1.23457e+06";
    QTest::newRow("small") << 0.0000123456789 << "1.23457e-05";
}

void ProfilePlotTest::positionText()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(ProfilePlot::coordinateText(value), text);
}

// Through a real mouse move, on the plot's tab and on another one.
void ProfilePlotTest::positionReadout()
{
    ShownPlot s;
    QVERIFY(s.exposed);
    s.setRanges({-10, 10}, {0, 50});
    s.widget.replot();
    QLabel labelX, labelZ;
    bool onPlotTab = true;
    // Records whether show2DProfilePoint left the event unaccepted.
    bool ignored = false;
    QObject::connect(&s.widget, &QCustomPlot::mouseMove, [&](QMouseEvent* event) {
        s.plot.show2DProfilePoint(event, onPlotTab, &labelX, &labelZ);
        ignored = !event->isAccepted();
    });
    const QPoint at = s.pixel(2.5, 20);
    WindowTest::mouseMove(&s.widget, at);
    // The labels show the coordinate of the pixel that was hit, so they are compared against
    // pixelToCoord. The checks that follow allow for the rounding to whole pixels.
    QCOMPARE(labelX.text(), ProfilePlot::coordinateText(s.widget.xAxis->pixelToCoord(at.x())));
    QCOMPARE(labelZ.text(), ProfilePlot::coordinateText(s.widget.yAxis->pixelToCoord(at.y())));
    QVERIFY(std::abs(labelX.text().toDouble() - 2.5) < 0.1);
    QVERIFY(std::abs(labelZ.text().toDouble() - 20) < 0.2);
    QVERIFY(!ignored);

    // On another tab the move is ignored and the labels keep the earlier position.
    onPlotTab = false;
    WindowTest::mouseMove(&s.widget, s.pixel(-5, 40));
    QCOMPARE(labelX.text(), ProfilePlot::coordinateText(s.widget.xAxis->pixelToCoord(at.x())));
    QVERIFY(ignored);
}

void ProfilePlotTest::drawnPoints()
{
    ShownPlot s;
    QCPGraphDataContainer& data = *s.plot.graph()->data();
    // The corners and the line point are moved away from the origin first, so that the reset done
    // by loading a frame can be seen.
    for (QCPItemRect* r : s.plot.roiRect)
        r->bottomRight->setCoords(3, 4);
    s.plot.fitLine[1]->point2->setCoords(1, 1);
    // A recording's profile shown before: its "Line: N" does not stay on live profiles.
    const QString liveName = s.plot.graph()->name();
    s.plot.graph()->setName(QStringLiteral("Line: 7"));

    // Pixel integers: z in sixteenths, negative z drawn at 0. Out of x order.
    const QVector<int> ix{30, 10, 20};
    const QVector<short> iz{160, -1, 8};
    // z divided by 16: 160 gives 10, 8 gives 0.5, and −1 is drawn at 0. The graph stores the
    // points sorted by x.
    s.plot.loadProfile({ix.data(), iz.data(), nullptr, nullptr, true, 3}, 2, {});
    QCOMPARE(data.size(), 3);
    QCOMPARE(s.plot.graph()->name(), liveName);
    const QVector<QPair<double, double>> expected{{10, 0}, {20, 0.5}, {30, 10}};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(data.at(i)->key, expected[i].first);
        QCOMPARE(data.at(i)->value, expected[i].second);
    }
    // points() keeps the delivered order, unlike the graph.
    QCOMPARE(s.plot.points().x, (QVector<double>{30, 10, 20}));   // as delivered, for the recording
    // Loading a frame clears the region rectangles and the fit lines.
    for (QCPItemRect* r : s.plot.roiRect)
        QCOMPARE(r->bottomRight->coords(), QPointF());
    QCOMPARE(s.plot.fitLine[1]->point2->coords(), QPointF());

    // An x that is not a number cannot be drawn; the rest is.
    const QVector<float> fx{2, std::nanf(""), 1};
    const QVector<float> fz{5, 6, 7};
    s.plot.loadProfile({nullptr, nullptr, fx.data(), fz.data(), false, 3}, 2, {});
    QCOMPARE(data.size(), 2);
    QCOMPARE(data.at(0)->key, 1.0);
    QCOMPARE(data.at(1)->key, 2.0);

    // No points, or a negative count: an empty graph.
    for (int points : {0, -5}) {
        s.plot.loadProfile({ix.data(), iz.data(), nullptr, nullptr, true, points}, 2, {});
        QVERIFY(data.isEmpty());
    }
}

void ProfilePlotTest::crossesLookAsTheLibraryDrawsThem_data()
{
    QTest::addColumn<bool>("antialiased");
    QTest::newRow("antialiased") << true;
    QTest::newRow("not antialiased") << false;
}

// The plot draws its crosses in one batch; a plain graph of the library,
// set up alike, must give the same pixels.
void ProfilePlotTest::crossesLookAsTheLibraryDrawsThem()
{
    QFETCH(bool, antialiased);
    // Two plots set up alike; the reference's graph 0 is the library's own.
    QCustomPlot mine, reference;
    ProfilePlot plot(&mine);
    ProfilePlot referencePlot(&reference);
    // The plain graph gets a blue pen, no line and crosses of size 4, the same style the
    // comparison expects the plot's own graph to have.
    reference.removeGraph(0);
    QCPGraph* plain = reference.addGraph();
    plain->setPen(QPen(Qt::blue));
    plain->setLineStyle(QCPGraph::lsNone);
    plain->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCross, 4));
    // The names must match, or the legends would differ in pixels.
    QCOMPARE(plot.graph()->name(), plain->name());
    plain->setAntialiasedScatters(antialiased);
    plot.graph()->setAntialiasedScatters(antialiased);

    // A groove with every 20th point at 0 (outside the region), so that
    // crosses overlap and sampling keeps most of them.
    QVector<float> x(3000), z(3000);
    for (int i = 0; i < x.size(); ++i) {
        // x runs from −30 in steps of 0.02, and z = 50 + 0.8·|x| except at every 20th point, which
        // is set to 0.
        x[i] = -30.0f + 0.02f * float(i);
        z[i] = i % 20 == 0 ? 0.0f : 50.0f + std::abs(x[i]) * 0.8f;
    }
    plot.loadProfile({nullptr, nullptr, x.data(), z.data(), false, x.size()}, 4, {-100, -100, 200, 200});
    // Both plots draw the very same data container, and the ranges are copied after loading,
    // because the first frame may have refitted them.
    plain->setData(plot.graph()->data());
    reference.xAxis->setRange(mine.xAxis->range());
    reference.yAxis->setRange(mine.yAxis->range());

    const QImage expected = reference.toPixmap(600, 400).toImage();
    const QImage actual = mine.toPixmap(600, 400).toImage();
    QVERIFY(expected == actual);
    plain->data()->clear();   // and the crosses are there at all
    // Once the reference is empty its image must differ, which shows that the match above was not
    // two blank plots.
    QVERIFY(reference.toPixmap(600, 400).toImage() != actual);
}

void ProfilePlotTest::fpsText_data()
{
    QTest::addColumn<float>("fps");
    QTest::addColumn<QString>("text");
    // One decimal, rounded: 12.46 becomes 12.5. A small rate such as 0.04 still shows 0.0, and
    // only exactly 0 counts as not measured yet.
    QTest::newRow("rounded to one decimal") << 12.46f << "12.5 FPS";
    QTest::newRow("whole") << 5.0f << "5.0 FPS";
    QTest::newRow("small") << 0.04f << "0.0 FPS";
    // No rate is measured before the first window of the worker has closed.
    QTest::newRow("none yet") << 0.0f << QString::fromUtf8("measuring…");
}

void ProfilePlotTest::fpsText()
{
    QFETCH(float, fps);
    QFETCH(QString, text);
    QLocale::setDefault(QLocale(QLocale::German));   // a decimal comma must not show
    QCOMPARE(::fpsText(fps), text);
    // The default locale is restored so that later tests see the C formatting.
    QLocale::setDefault(QLocale::c());
}

// The plot tests show real widgets, so they need a full GUI application.
QTEST_MAIN(ProfilePlotTest)
#include "tst_profileplot.moc"
