// A product frame drawn on a real plot: the points, the two regions, the
// fitted lines, the angle field, the first-frame fit, and the training state.
#include "productdisplay.h"
#include "productparameterset.h"
#include "profileplot.h"
#include "roitrainer.h"
#include "testframes.h"

#include <QLineEdit>
#include <QtTest>

namespace {

// The style sheets the angle field is expected to carry for a pass and for a fail.
const QString kGreen = "background-color: rgb(90, 255, 90);";
const QString kRed = "background-color: rgb(255, 90, 90);";

// Two records, marked Phi=10 and Phi=20, then the difference angle. Every field ends in a space.
QByteArray resultText(const QByteArray& record0, const QByteArray& record1, const QByteArray& angle)
{
    return "Phi=10 " + record0 + " Phi=20 " + record1 + " DiffAngle=" + angle + " ";
}

// In declaration order each member is built after the ones it is handed: the plot after the
// widget, the trainer after the plot and the parameters, and the display last.
struct Product {
    QCustomPlot widget;
    ProfilePlot plot{&widget};
    ProductParameterSet params;
    RoiTrainer trainer{plot, params};
    QLineEdit angleField;
    ProductDisplay display{plot, trainer, &angleField};
    QVector<float> x{-1, 0, 1};
    QVector<float> z{5, 6, 7};
    // x from -100 to 100 and z from -100 to 100, so by default all three points lie inside.
    MillimetreRoi roi{-100, -100, 200, 200};

    Product()
    {
        params.setDefaults();
        // The first target becomes 90 with 0.5 either side, so the band runs from 89.5 to 90.5.
        params.TargetAngle[0] = 90;
        params.AngleTolPos[0] = 0.5f;
        params.AngleTolNeg[0] = 0.5f;
        widget.resize(400, 300);
    }
    ProductResult draw(const QByteArray& text, int dataMode = 9, const std::function<void()>& take = {})
    {
        // Data mode 9 is the default. The take callback is passed through to loadProduct.
        return display.loadProduct(*productFrame(x, z, text), dataMode, roi, params, take);
    }
    QPair<QPointF, QPointF> line(int j) const
    {
        // The two end points of fit line j. A hidden line reads as two null points.
        return {plot.fitLine[j]->point1->coords(), plot.fitLine[j]->point2->coords()};
    }
};

using Segment = QPair<QPointF, QPointF>;

} // namespace

Q_DECLARE_METATYPE(ProfilePlot::Ranges)

class ProductDisplayTest : public QObject {
    Q_OBJECT
private slots:
    void linesAndVerdict_data();
    void linesAndVerdict();
    void pointsAndRegions();
    void dockEditsCountAtOnce();
    void firstFrameFit_data();
    void firstFrameFit();
};

void ProductDisplayTest::linesAndVerdict_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("stateBefore");
    QTest::addColumn<int>("stateAfter");
    QTest::addColumn<Segment>("line0");
    QTest::addColumn<Segment>("line1");
    QTest::addColumn<QString>("angle");
    QTest::addColumn<bool>("green");

    const QByteArray horizontal = "Cx=0 Cy=1 B=5 Error=0";
    const QByteArray vertical = "Cx=1 Cy=0 B=3 Error=0";
    // With a record read as Cx x + Cy z = B: horizontal is z = 5, drawn from x -10 to 10, and
    // vertical is x = 3, drawn from z -10 to 10.
    const Segment h{{-10, 5}, {10, 5}}, v{{3, -10}, {3, 10}}, hidden;

    QTest::newRow("horizontal and vertical") << resultText(horizontal, vertical, "90.0") << 3 << 3 << h << v
                                             << " 90.00" << true;
    // The band is inclusive: 90.5 still passes.
    QTest::newRow("upper end of the band") << resultText(horizontal, vertical, "90.5") << 3 << 3 << h << v
                                           << " 90.50" << true;
    QTest::newRow("just above") << resultText(horizontal, vertical, "90.51") << 3 << 3 << h << v << " 90.51"
                                << false;
    QTest::newRow("just below") << resultText(horizontal, vertical, "89.49") << 3 << 3 << h << v << " 89.49"
                                << false;
    // When both coefficients are at most 0.1 the line is not drawn, but the angle is still judged.
    QTest::newRow("coefficients at most 0.1: no line, still judged")
        << resultText("Cx=0.05 Cy=-0.08 B=1 Error=0", vertical, "90.2") << 3 << 3 << hidden << v << " 90.20"
        << true;
    // A nonzero error hides that record's line and replaces the angle with "Error" in red.
    QTest::newRow("error 3 in the second record")
        << resultText(horizontal, "Cx=1 Cy=0 B=3 Error=3", "90.0") << 3 << 3 << h << hidden << "Error" << false;
    // The angle is printed six wide with two decimals, as in " 90.00". nan prints as "   nan" and
    // fails.
    QTest::newRow("angle not a number") << resultText(horizontal, vertical, "nan") << 3 << 3 << h << v << "   nan"
                                        << false;
    QTest::newRow("complete parse ends an armed training") << resultText(horizontal, vertical, "90.0") << 1 << 3
                                                           << h << v << " 90.00" << true;
    // Without a second record the parse is incomplete: no lines, "Error", and state 1 stays.
    QTest::newRow("one record: armed training stays, no lines")
        << QByteArray("Phi=10 Cx=0 Cy=1 B=5 Error=0 DiffAngle=90 ") << 1 << 1 << hidden << hidden << "Error"
        << false;
}

void ProductDisplayTest::linesAndVerdict()
{
    QFETCH(QByteArray, text);
    QFETCH(int, stateBefore);
    QFETCH(int, stateAfter);
    QFETCH(Segment, line0);
    QFETCH(Segment, line1);
    QFETCH(QString, angle);
    QFETCH(bool, green);

    Product p;
    p.trainer.setRoiTrainState(stateBefore);
    p.angleField.setText("old");
    p.draw(text);
    QCOMPARE(p.trainer.roiTrainState(), stateAfter);
    QCOMPARE(p.line(0), line0);
    QCOMPARE(p.line(1), line1);
    QCOMPARE(p.angleField.text(), angle);
    QCOMPARE(p.angleField.styleSheet(), green ? kGreen : kRed);
}

void ProductDisplayTest::pointsAndRegions()
{
    Product p;
    p.params.PolygonPointX[0][0] = -4;
    p.params.PolygonPointZ[0][0] = 9;
    p.params.PolygonPointX[0][1] = 2;
    p.params.PolygonPointZ[0][1] = 1;
    p.params.PolygonPointX[1][0] = 3;
    p.params.PolygonPointZ[1][0] = 8;
    p.params.PolygonPointX[1][1] = 7.5f;
    p.params.PolygonPointZ[1][1] = 0.5f;
    p.roi = {-1, 0, 1, 6};   // x in [-1, 0], z in [0, 6]
    const QByteArray text = resultText("Cx=0 Cy=1 B=5 Error=0", "Cx=1 Cy=0 B=3 Error=0", "90");

    p.draw(text);
    const QCPGraphDataContainer& data = *p.plot.graph()->data();
    // Of the points (-1, 5), (0, 6) and (1, 7), the last lies outside x -1 to 0. It becomes (0,
    // 0), and the count stays 3.
    QCOMPARE(p.plot.points().x, (QVector<double>{-1, 0, 0}));
    QCOMPARE(p.plot.points().z, (QVector<double>{5, 6, 0}));
    QCOMPARE(data.size(), 3);
    // Each region is drawn from its first two polygon points, as the top-left and bottom-right
    // corners.
    QCOMPARE(p.plot.roiRect[0]->topLeft->coords(), QPointF(-4, 9));
    QCOMPARE(p.plot.roiRect[0]->bottomRight->coords(), QPointF(2, 1));
    QCOMPARE(p.plot.roiRect[1]->topLeft->coords(), QPointF(3, 8));
    QCOMPARE(p.plot.roiRect[1]->bottomRight->coords(), QPointF(7.5, 0.5));

    // Outside data mode 9 the points are zeros and the text is not read.
    p.trainer.setRoiTrainState(1);
    // The frame is incomplete, and the training state stays at 1.
    const ProductResult r = p.draw(text, 4);
    QVERIFY(!r.complete);
    QCOMPARE(p.plot.points().x, (QVector<double>{0, 0, 0}));
    QCOMPARE(p.trainer.roiTrainState(), 1);
    QCOMPARE(p.angleField.text(), QStringLiteral("Error"));
    QCOMPARE(p.line(0), Segment());
}

void ProductDisplayTest::dockEditsCountAtOnce()
{
    Product p;
    p.trainer.setRoiTrainState(3);
    int takes = 0;
    // take runs before the judging. With the target changed to 80, the band is 79.5 to 80.5 and
    // 80.3 passes, which the green result shows.
    const auto take = [&] {
        ++takes;
        p.params.TargetAngle[0] = 80;   // the operator changed the nominal value
    };
    p.draw(resultText("Cx=0 Cy=1 B=5 Error=0", "Cx=1 Cy=0 B=3 Error=0", "80.3"), 9, take);
    QCOMPARE(takes, 1);
    QCOMPARE(p.angleField.styleSheet(), kGreen);

    // A failed fit judges nothing, so nothing is taken.
    p.draw(resultText("Cx=0 Cy=1 B=5 Error=1", "Cx=1 Cy=0 B=3 Error=0", "80.3"), 9, take);
    // The error in the first record stops the judging, so take is not called again.
    QCOMPARE(takes, 1);
    QCOMPARE(p.angleField.text(), QStringLiteral("Error"));
}

void ProductDisplayTest::firstFrameFit_data()
{
    QTest::addColumn<ProfilePlot::Ranges>("kept");
    QTest::addColumn<double>("shown");   // lower end of both axes, 10 wide
    QTest::addColumn<bool>("fitted");
    QTest::newRow("nothing kept") << ProfilePlot::Ranges{} << 0.0 << true;
    QTest::newRow("only pixel ranges kept") << ProfilePlot::Ranges{1, 2, 3, 4, 0, 0, 0, 0} << 0.0 << true;
    // The shown range, -2 to 8 on both axes, overlaps the data, so it is kept rather than fitted.
    QTest::newRow("millimetre range kept") << ProfilePlot::Ranges{0, 0, 0, 0, 0, 0, 1, 2} << -2.0 << false;
    // Shown as kept, the plot would be empty.
    QTest::newRow("kept range away from the data") << ProfilePlot::Ranges{0, 0, 0, 0, 0, 0, 1, 2} << 50.0 << true;
}

void ProductDisplayTest::firstFrameFit()
{
    QFETCH(ProfilePlot::Ranges, kept);
    QFETCH(double, shown);
    QFETCH(bool, fitted);
    Product p;
    p.plot.lastProfileRanges = kept;
    p.widget.xAxis->setRange(shown, shown + 10);
    p.widget.yAxis->setRange(shown, shown + 10);
    // The text holds no result, yet the points are drawn and the first-frame fit still applies.
    p.draw("no result");
    // Data x -1..1, z 5..7, widened by 1.5.
    QCOMPARE(p.widget.xAxis->range() == QCPRange(-1.5, 1.5), fitted);
    // z runs 5 to 7, a span of 2. Times 1.5 that is 3 around the centre 6, giving 4.5 to 7.5.
    QCOMPARE(p.widget.yAxis->range() == QCPRange(4.5, 7.5), fitted);
    // The flag is cleared whether or not the fit was applied.
    QVERIFY(!p.plot.fitFirstProfile);
}

QTEST_MAIN(ProductDisplayTest)
#include "tst_productdisplay.moc"
