// Taking hold of region boxes on the plot, without a plot: which box and
// which part a press takes, and the region a drag makes.
#include "regionedit.h"

#include <QtTest>

#include <cmath>

// Registered so both types can be QTest data columns.
Q_DECLARE_METATYPE(RegionGrip)
Q_DECLARE_METATYPE(ToolRegion)

namespace {

// How far from an edge, in pixels, a press still takes that edge.
constexpr double kMargin = 4;

// Boxes in pixels, y down, in the order drawn: a box with z bounds, a band
// without any drawn after it and overlapping its right edge, and a box too
// small for the full margin.
std::vector<ShownRegion> shownBoxes()
{
    // The band's z bounds of ±kUnbounded mark it as having no top or bottom.
    const ToolRegion bounded{-10, 10, 0, 5};
    const ToolRegion band{9, 20, -kUnbounded, kUnbounded};
    // The band's rectangle starts at x 190, inside the first box's right edge at 200. The small
    // box is only 6 wide, less than two margins of 4.
    return {
        {0, 0, bounded, QRectF(QPointF(100, 50), QPointF(200, 150))},
        {1, 0, band, QRectF(QPointF(190, -1e9), QPointF(300, 1e9))},
        {0, 1, bounded, QRectF(QPointF(400, 100), QPointF(406, 110))},
    };
}

bool same(const ToolRegion& a, const ToolRegion& b)
{
    // Exact comparison: drags add the offsets, and the rows use values that stay exact in doubles.
    return a.x0 == b.x0 && a.x1 == b.x1 && a.z0 == b.z0 && a.z1 == b.z1;
}

} // namespace

class RegionEditTest : public QObject {
    Q_OBJECT
private slots:
    void pressTakesThePartUnderIt_data();
    void pressTakesThePartUnderIt();
    void dragMakesTheRegion_data();
    void dragMakesTheRegion();
};

void RegionEditTest::pressTakesThePartUnderIt_data()
{
    QTest::addColumn<QPointF>("pixel");
    QTest::addColumn<int>("tool");
    QTest::addColumn<int>("region");
    QTest::addColumn<RegionGrip>("grip");

    QTest::newRow("inside") << QPointF(150, 100) << 0 << 0 << RegionGrip::Inside;
    // 96 lies 4 left of the edge at 100, within the margin; 95 lies 5 away and misses everything.
    QTest::newRow("left edge from outside") << QPointF(96, 100) << 0 << 0 << RegionGrip::Left;
    QTest::newRow("left edge from inside") << QPointF(104, 100) << 0 << 0 << RegionGrip::Left;
    QTest::newRow("beyond the margin") << QPointF(95, 100) << -1 << -1 << RegionGrip::None;
    // y 153 is 3 below the box's bottom at 150, within the margin, so the left edge still reaches
    // past the corner.
    QTest::newRow("left edge past the box's end") << QPointF(100, 153) << 0 << 0 << RegionGrip::Left;
    // Pixel y grows downward, so the top of the box (y 50) is its high z; 47 is 3 above it.
    QTest::newRow("top (high z)") << QPointF(150, 47) << 0 << 0 << RegionGrip::Top;
    QTest::newRow("bottom (low z)") << QPointF(150, 149) << 0 << 0 << RegionGrip::Bottom;
    // At (101, 51) both the left and the top edge are within the margin; the left edge is chosen.
    QTest::newRow("corner: left before top") << QPointF(101, 51) << 0 << 0 << RegionGrip::Left;
    // The band lies over the box, yet the box's edge under the band is taken.
    QTest::newRow("edge wins over a later inside") << QPointF(199, 100) << 0 << 0 << RegionGrip::Right;
    // 195 is 5 from the box's edge at 200, beyond the margin, so the band drawn later takes the
    // press as its inside.
    QTest::newRow("later box's inside wins") << QPointF(195, 100) << 1 << 0 << RegionGrip::Inside;
    QTest::newRow("band's edge") << QPointF(299, 5000) << 1 << 0 << RegionGrip::Right;
    QTest::newRow("band has no top") << QPointF(250, 0) << 1 << 0 << RegionGrip::Inside;
    // Although both edge margins overlap the 6-wide box, its middle at 403 still counts as inside;
    // 401 is 1 from the left edge and 409 is 3 beyond the right edge at 406.
    QTest::newRow("small box keeps an inside") << QPointF(403, 105) << 0 << 1 << RegionGrip::Inside;
    QTest::newRow("small box's edge") << QPointF(401, 105) << 0 << 1 << RegionGrip::Left;
    QTest::newRow("small box's edge from outside") << QPointF(409, 105) << 0 << 1 << RegionGrip::Right;
    QTest::newRow("nothing there") << QPointF(600, 300) << -1 << -1 << RegionGrip::None;
}

void RegionEditTest::pressTakesThePartUnderIt()
{
    QFETCH(QPointF, pixel);
    QFETCH(int, tool);
    QFETCH(int, region);
    QFETCH(RegionGrip, grip);
    const std::vector<ShownRegion> shown = shownBoxes();
    const RegionHold hold = regionAt(shown, pixel, kMargin);
    QCOMPARE(hold.grip, grip);
    QCOMPARE(hold.tool, tool);
    QCOMPARE(hold.region, region);
    // On a hit, the hold also carries the region the box was drawn for.
    if (grip != RegionGrip::None) {
        for (const ShownRegion& s : shown) {
            if (s.tool == tool && s.region == region)
                QVERIFY(same(hold.placed, s.placed));
        }
    }
    // With no boxes shown, any press takes nothing.
    QVERIFY(regionAt({}, pixel, kMargin).grip == RegionGrip::None);
}

void RegionEditTest::dragMakesTheRegion_data()
{
    QTest::addColumn<ToolRegion>("start");
    QTest::addColumn<RegionGrip>("grip");
    QTest::addColumn<double>("dx");
    QTest::addColumn<double>("dz");
    QTest::addColumn<ToolRegion>("expected");

    const ToolRegion box{0, 10, 0, 5};
    const ToolRegion band{0, 10, -kUnbounded, kUnbounded};
    // Inside moves both ends: x 0..10 by 2 gives 2..12, z 0..5 by -1 gives -1..4. An edge grip
    // uses only its own axis and ignores the other offset.
    QTest::newRow("moved") << box << RegionGrip::Inside << 2.0 << -1.0 << ToolRegion{2, 12, -1, 4};
    // The band's unbounded z stays unbounded when it is moved.
    QTest::newRow("band moved keeps its height") << band << RegionGrip::Inside << 1.0 << 3.0
                                                 << ToolRegion{1, 11, -kUnbounded, kUnbounded};
    QTest::newRow("left") << box << RegionGrip::Left << 3.0 << 9.0 << ToolRegion{3, 10, 0, 5};
    QTest::newRow("right") << box << RegionGrip::Right << -4.0 << 9.0 << ToolRegion{0, 6, 0, 5};
    QTest::newRow("top") << box << RegionGrip::Top << 9.0 << 2.0 << ToolRegion{0, 10, 0, 7};
    QTest::newRow("bottom") << box << RegionGrip::Bottom << 9.0 << -1.0 << ToolRegion{0, 10, -1, 5};
    // x0 = 0 + 15 passes x1 = 10, and the ends are swapped to give 10..15.
    QTest::newRow("left over the right") << box << RegionGrip::Left << 15.0 << 0.0 << ToolRegion{10, 15, 0, 5};
    QTest::newRow("bottom over the top") << box << RegionGrip::Bottom << 0.0 << 8.0 << ToolRegion{0, 10, 5, 8};
    // An edge dragged onto the opposite one (x1 = 10 - 10 = 0 = x0) leaves the region as it was
    // instead of making it empty.
    QTest::newRow("no width left") << box << RegionGrip::Right << -10.0 << 0.0 << box;
    QTest::newRow("no height left") << box << RegionGrip::Top << 0.0 << -5.0 << box;
    QTest::newRow("nothing held") << box << RegionGrip::None << 3.0 << 3.0 << box;
}

void RegionEditTest::dragMakesTheRegion()
{
    QFETCH(ToolRegion, start);
    QFETCH(RegionGrip, grip);
    QFETCH(double, dx);
    QFETCH(double, dz);
    QFETCH(ToolRegion, expected);
    const ToolRegion got = draggedRegion(start, grip, dx, dz);
    // The region actually returned is printed on failure.
    QVERIFY2(same(got, expected), qPrintable(QStringLiteral("%1 %2 %3 %4").arg(got.x0).arg(got.x1).arg(got.z0).arg(got.z1)));
}

// No widgets are made, so no GUI application is needed.
QTEST_GUILESS_MAIN(RegionEditTest)
#include "tst_regionedit.moc"
