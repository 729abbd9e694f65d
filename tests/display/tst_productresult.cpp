// The product result: its text, the parse, the fitted lines and the verdict.
#include "productparameterset.h"
#include "productresult.h"

#include <QtTest>

#include <clocale>
#include <cmath>
#include <vector>

namespace {

// Two complete records and an angle, with a trailing space. The first record (Cx=0, Cy=1, B=5) is
// the horizontal line z = 5 and the second (Cx=1, Cy=0, B=3) is the vertical line x = 3, which the
// example test checks end to end.
const QByteArray kExample = "Phi=10 Cx=0 Cy=1 B=5 Error=0 Phi=20 Cx=1 Cy=0 B=3 Error=0 DiffAngle=90.0 ";

} // namespace

// Each stage is tested on its own and then chained in example(): copyProductText bounds the raw
// buffer, parseProductResult reads the two records and the angle, fittedLineSegment turns a record
// into two end points, and judgeAngle turns the angle into a verdict, a text and a colour.
class ProductResultTest : public QObject {
    Q_OBJECT
private slots:
    void copyText_data();
    void copyText();
    void parse_data();
    void parse();
    void lineSegment_data();
    void lineSegment();
    void verdict_data();
    void verdict();
    void example();
    void independentOfTheProcessLocale();
};

// The rows fix three rules: the copy stops at the first zero byte, it keeps at most 2000 bytes,
// and a buffer with no zero is read only up to its given size. For example, 2500 'a' followed by a
// zero gives 2000 'a'.
void ProductResultTest::copyText_data()
{
    QTest::addColumn<QByteArray>("buffer");   // exactly the bytes of the buffer
    QTest::addColumn<QByteArray>("text");

    // The explicit length of 10 keeps the embedded zero and "Cx=2" in the buffer. Without it the
    // array would end at the zero, and the row would no longer show that copying stops there.
    QTest::newRow("up to the zero") << QByteArray("Phi=1\0Cx=2", 10) << QByteArray("Phi=1");
    QTest::newRow("empty") << QByteArray(1, '\0') << QByteArray();
    QTest::newRow("longer than 2000") << QByteArray(2500, 'a').append('\0') << QByteArray(2000, 'a');
    QTest::newRow("2000 and a zero") << QByteArray(2000, 'b').append('\0') << QByteArray(2000, 'b');
    // This buffer is shorter than the cap and has no terminator, so all 50 bytes must come back
    // and nothing past them may be read.
    QTest::newRow("no zero in a small buffer") << QByteArray(50, 'c') << QByteArray(50, 'c');
    QTest::newRow("no zero in a large buffer") << QByteArray(3000, 'd') << QByteArray(2000, 'd');
}

void ProductResultTest::copyText()
{
    QFETCH(QByteArray, buffer);
    QFETCH(QByteArray, text);
    // A buffer of its own size, so that reading past it is caught.
    std::vector<unsigned char> exact(buffer.begin(), buffer.end());
    // The vector holds exactly the buffer's bytes, so a copy that reads past the size would touch
    // memory outside it.
    const QByteArray copy = copyProductText(exact.data(), exact.size());
    QCOMPARE(copy, text);
    // The result must also end in a zero right after its last byte, so it can be handed on as a C
    // string.
    QCOMPARE(copy.constData()[copy.size()], '\0');
    // A null buffer gives an empty text even when a nonzero size is passed.
    QCOMPARE(copyProductText(nullptr, 100), QByteArray());
}

void ProductResultTest::parse_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QVector<double>>("line0");   // phi, cx, cy, b, error
    QTest::addColumn<QVector<double>>("line1");
    QTest::addColumn<double>("angle");
    QTest::addColumn<bool>("complete");

    // A record that is never reached keeps its defaults: every number 0 and error -1.
    const QVector<double> unread = {0, 0, 0, 0, -1};
    QTest::newRow("two records and the angle")
        << kExample << QVector<double>{10, 0, 1, 5, 0} << QVector<double>{20, 1, 0, 3, 0} << 90.0 << true;
    QTest::newRow("text around the keys")
        << QByteArray("L0: Phi= 45.5;Cx=\t-0.70 Cy=0.71, B=-2.5e1 Error=+0\nL1: Phi=135 Cx=0.7 Cy=0.7 B=1 "
                      "Error=0 DiffAngle=  89.875 deg")
        << QVector<double>{45.5, -0.7, 0.71, -25, 0} << QVector<double>{135, 0.7, 0.7, 1, 0} << 89.875 << true;
    // A nonzero error is still read and stored. The result stays complete, because completeness
    // only says that both records were read.
    QTest::newRow("error 3 in the second record")
        << QByteArray("Phi=10 Cx=0 Cy=1 B=5 Error=0 Phi=20 Cx=1 Cy=0 B=3 Error=3 DiffAngle=90.0 ")
        << QVector<double>{10, 0, 1, 5, 0} << QVector<double>{20, 1, 0, 3, 3} << 90.0 << true;
    QTest::newRow("angle in the last character")
        << QByteArray("Phi=10 Cx=0 Cy=1 B=5 Error=0 Phi=20 Cx=1 Cy=0 B=3 Error=0 DiffAngle=7")
        << QVector<double>{10, 0, 1, 5, 0} << QVector<double>{20, 1, 0, 3, 0} << 0.0 << true;
    QTest::newRow("angle one before the last character")
        << QByteArray("Phi=10 Cx=0 Cy=1 B=5 Error=0 Phi=20 Cx=1 Cy=0 B=3 Error=0 DiffAngle=75")
        << QVector<double>{10, 0, 1, 5, 0} << QVector<double>{20, 1, 0, 3, 0} << 75.0 << true;
    // The angle is optional: without DiffAngle the angle stays 0 and the result is still complete.
    QTest::newRow("no angle") << QByteArray("Phi=10 Cx=0 Cy=1 B=5 Error=0 Phi=20 Cx=1 Cy=0 B=3 Error=0 ")
                              << QVector<double>{10, 0, 1, 5, 0} << QVector<double>{20, 1, 0, 3, 0} << 0.0 << true;
    QTest::newRow("last error in the last character")
        << QByteArray("Phi=10 Cx=0 Cy=1 B=5 Error=0 Phi=20 Cx=1 Cy=0 B=3 Error=0")
        << QVector<double>{10, 0, 1, 5, 0} << QVector<double>{20, 1, 0, 3, -1} << 0.0 << false;
    // The keys are sought in order, each after the previous one. Phi is found after Cx=3, but no
    // Cx follows it, so the remaining fields of the first record keep their defaults.
    QTest::newRow("Cx before Phi") << QByteArray("Cx=3 Phi=10 Cy=1 B=5 Error=0 DiffAngle=90 ")
                                   << QVector<double>{10, 0, 0, 0, -1} << unread << 0.0 << false;
    QTest::newRow("one record") << QByteArray("Phi=10 Cx=0.5 Cy=1 B=5 Error=0 DiffAngle=90 ")
                                << QVector<double>{10, 0.5, 1, 5, 0} << unread << 0.0 << false;
    // DiffAngle is only sought after the second record, so one that comes earlier is not read and
    // the angle stays 0.
    QTest::newRow("angle before the second record")
        << QByteArray("DiffAngle=33 Phi=10 Cx=0 Cy=1 B=5 Error=0 Phi=20 Cx=1 Cy=0 B=3 Error=0 ")
        << QVector<double>{10, 0, 1, 5, 0} << QVector<double>{20, 1, 0, 3, 0} << 0.0 << true;
    // The values follow the C conversions. "x" gives 0, ".5e" stops at 0.5, "-0x10" is read as
    // hexadecimal -16, 1e400 overflows to HUGE_VAL, "12abc" stops at 12, "inf" is infinity, "1,5"
    // stops at the comma, and a blank before -7 is skipped.
    QTest::newRow("numbers as atof and atoi read them")
        << QByteArray("Phi=x Cx=.5e Cy=-0x10 B=1e400 Error=12abc Phi=1 Cx=inf Cy=1,5 B= -7 Error=99999999999 ")
        << QVector<double>{0, 0.5, -16, HUGE_VAL, 12} << QVector<double>{1, INFINITY, 1, -7, 2147483647} << 0.0
        << true;
    QTest::newRow("empty") << QByteArray() << unread << unread << 0.0 << false;
}

void ProductResultTest::parse()
{
    QFETCH(QByteArray, text);
    QFETCH(QVector<double>, line0);
    QFETCH(QVector<double>, line1);
    QFETCH(double, angle);
    QFETCH(bool, complete);

    const ProductResult r = parseProductResult(text);
    const QVector<double> expected[2] = {line0, line1};
    for (int j = 0; j < 2; ++j) {
        const FittedLineRecord& l = r.line[j];
        // All five fields of each record are compared together. The integer error is widened to
        // double so it fits in the same vector.
        QCOMPARE((QVector<double>{l.phi, l.cx, l.cy, l.b, double(l.error)}), expected[j]);
    }
    QCOMPARE(r.angle, angle);
    QCOMPARE(r.complete, complete);
}

void ProductResultTest::lineSegment_data()
{
    QTest::addColumn<double>("cx");
    QTest::addColumn<double>("cy");
    QTest::addColumn<double>("b");
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("trained");
    QTest::addColumn<QPointF>("first");
    QTest::addColumn<QPointF>("second");

    // The record describes the line Cx·x + Cy·z = B. Here 0·x + 1·z = 5 gives z = 5 at x = -10 and
    // x = 10.
    QTest::newRow("horizontal") << 0.0 << 1.0 << 5.0 << 0 << true << QPointF(-10, 5) << QPointF(10, 5);
    // When |Cx| is larger, the line is solved for x over z = -10..10: 1·x = 3 gives x = 3.
    QTest::newRow("vertical") << 1.0 << 0.0 << 3.0 << 0 << true << QPointF(3, -10) << QPointF(3, 10);
    // 0.5·x − z = 2 gives z = 0.5·x − 2, so z = −7 at x = −10 and z = 3 at x = 10.
    QTest::newRow("slanted, |Cx| < |Cy|") << 0.5 << -1.0 << 2.0 << 0 << true << QPointF(-10, -7) << QPointF(10, 3);
    // With |Cx| = |Cy| the line is solved for z: −x + z = 0 gives z = x, from (−10, −10) to (10,
    // 10).
    QTest::newRow("equal magnitudes go by z") << -1.0 << 1.0 << 0.0 << 0 << true << QPointF(-10, -10)
                                              << QPointF(10, 10);
    // When neither coefficient exceeds 0.1 in magnitude there is no segment, and both end points
    // stay at the origin.
    QTest::newRow("both at most 0.1") << 0.05 << -0.08 << 1.0 << 0 << true << QPointF() << QPointF();
    QTest::newRow("both exactly 0.1") << 0.1 << -0.1 << 1.0 << 0 << true << QPointF() << QPointF();
    // 0.125 is just above the limit, so the line is drawn: z = 1 / 0.125 = 8.
    QTest::newRow("just above 0.1") << 0.0 << 0.125 << 1.0 << 0 << true << QPointF(-10, 8) << QPointF(10, 8);
    // A fit error (3), an unread record (−1) or unfinished training each leave the segment empty,
    // whatever the coefficients are.
    QTest::newRow("fit failed") << 0.0 << 1.0 << 5.0 << 3 << true << QPointF() << QPointF();
    QTest::newRow("not read") << 0.0 << 1.0 << 5.0 << -1 << true << QPointF() << QPointF();
    QTest::newRow("training not done") << 0.0 << 1.0 << 5.0 << 0 << false << QPointF() << QPointF();
}

void ProductResultTest::lineSegment()
{
    QFETCH(double, cx);
    QFETCH(double, cy);
    QFETCH(double, b);
    QFETCH(int, error);
    QFETCH(bool, trained);
    QFETCH(QPointF, first);
    QFETCH(QPointF, second);

    FittedLineRecord line;
    line.cx = cx;
    line.cy = cy;
    line.b = b;
    line.error = error;
    const LineSegment s = fittedLineSegment(line, trained);
    QCOMPARE(s.first, first);
    QCOMPARE(s.second, second);
    // A segment counts as visible exactly when its two end points differ.
    QCOMPARE(s.visible(), first != second);
}

void ProductResultTest::verdict_data()
{
    QTest::addColumn<double>("angle");
    QTest::addColumn<int>("error0");
    QTest::addColumn<int>("error1");
    QTest::addColumn<int>("verdict");
    QTest::addColumn<QString>("text");

    // The verdicts are compared as ints so the enum can go into a data column.
    const int in = int(AngleVerdict::WithinTolerance);
    const int out = int(AngleVerdict::OutsideTolerance);
    const int failed = int(AngleVerdict::FitFailed);
    // Nominal 90, +0.5 / -0.5.
    QTest::newRow("upper end") << 90.5 << 0 << 0 << in << " 90.50";
    QTest::newRow("lower end") << 89.5 << 0 << 0 << in << " 89.50";
    QTest::newRow("above") << 90.51 << 0 << 0 << out << " 90.51";
    QTest::newRow("below") << 89.49 << 0 << 0 << out << " 89.49";
    // The comparison uses the unrounded angle: 90.504 lies outside 89.5..90.5, even though the
    // field shows 90.50.
    QTest::newRow("rounded for the field only") << 90.504 << 0 << 0 << out << " 90.50";
    QTest::newRow("negative") << -5.255 << 0 << 0 << out << " -5.25";
    // The text has two decimals and a width of six. A longer number is not cut, so 1234.50 takes
    // seven characters.
    QTest::newRow("wider than six") << 1234.5 << 0 << 0 << out << "1234.50";
    QTest::newRow("angle not a number") << std::nan("") << 0 << 0 << out << "   nan";
    // Any nonzero error in either record, including −1 for an unread record, gives FitFailed and
    // the text "Error" instead of a number.
    QTest::newRow("error in the second record") << 90.0 << 0 << 3 << failed << "Error";
    QTest::newRow("first record not read") << 90.0 << -1 << 0 << failed << "Error";
}

void ProductResultTest::verdict()
{
    QFETCH(double, angle);
    QFETCH(int, error0);
    QFETCH(int, error1);
    QFETCH(int, verdict);
    QFETCH(QString, text);

    ProductResult r;
    r.angle = angle;
    r.line[0].error = error0;
    r.line[1].error = error1;
    ProductParameterSet set;
    set.setDefaults();
    // Index 0 gives the window 90 − 0.5 .. 90 + 0.5, and the rows show that both ends belong to
    // it.
    set.TargetAngle[0] = 90.0f;
    set.AngleTolPos[0] = 0.5f;
    set.AngleTolNeg[0] = 0.5f;
    set.TargetAngle[1] = 0.0f;   // group J01 does not count
    const VerdictLook look = judgeAngle(r, set);
    QCOMPARE(int(look.verdict), verdict);
    QCOMPARE(look.text, text);
    // Only WithinTolerance is green. OutsideTolerance and FitFailed share the red background.
    QCOMPARE(look.styleSheet, verdict == int(AngleVerdict::WithinTolerance) ? QStringLiteral("background-color: rgb(90, 255, 90);")
                                            : QStringLiteral("background-color: rgb(255, 90, 90);"));
}

void ProductResultTest::example()
{
    std::vector<unsigned char> frame(kExample.begin(), kExample.end());
    // The trailing zero ends the text, as in a real receive buffer.
    frame.push_back(0);
    const ProductResult r = parseProductResult(copyProductText(frame.data(), frame.size()));
    QVERIFY(r.complete);
    const LineSegment horizontal = fittedLineSegment(r.line[0], true);
    const LineSegment vertical = fittedLineSegment(r.line[1], true);
    QCOMPARE(horizontal.first, QPointF(-10, 5));
    QCOMPARE(horizontal.second, QPointF(10, 5));
    QCOMPARE(vertical.first, QPointF(3, -10));
    QCOMPARE(vertical.second, QPointF(3, 10));
    // Even with zero tolerances, exactly 90.0 is within, because the bounds are inclusive.
    const VerdictLook look = judgeAngle(r, 90.0, 0.0, 0.0);
    QCOMPARE(look.text, QStringLiteral(" 90.00"));
    QCOMPARE(look.verdict, AngleVerdict::WithinTolerance);

    ProductParameterSet set;
    set.setDefaults();
    set.PolygonPointX[1][0] = -1.5f;
    set.PolygonPointZ[1][0] = 2.5f;
    set.PolygonPointX[1][1] = 3.5f;
    set.PolygonPointZ[1][1] = -4.5f;
    // The corners are taken from polygon points 0 and 1 of group 1, unchanged, so the top-left
    // corner may lie below the bottom-right one.
    const RegionCorners region = productRegion(set, 1);
    QCOMPARE(region.topLeft, QPointF(-1.5, 2.5));
    QCOMPARE(region.bottomRight, QPointF(3.5, -4.5));
}

// An operator's locale with a decimal comma must not change how the sensor's
// text is read or the angle is written.
void ProductResultTest::independentOfTheProcessLocale()
{
    const char* found = nullptr;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
        // setlocale returns null for a locale that is not installed, so the first one that exists
        // is kept.
        if ((found = std::setlocale(LC_NUMERIC, name)))
            break;
    }
    if (!found)
        QSKIP("no locale with a decimal comma installed");
    const ProductResult r = parseProductResult(
        "Phi=1.5 Cx=0.25 Cy=1 B=5 Error=0 Phi=2 Cx=1 Cy=0 B=3 Error=0 DiffAngle=90.25 ");
    // The angle is formatted while the comma locale is still active, so the test checks that
    // formatting is independent of it.
    const QString text = formatAngle(r.angle);
    // The C locale is restored before the comparisons, because a failing QCOMPARE returns at once
    // and would otherwise leave the comma locale set for the tests that follow.
    std::setlocale(LC_NUMERIC, "C");
    QCOMPARE(r.line[0].cx, 0.25);
    QCOMPARE(r.angle, 90.25);
    QCOMPARE(text, QStringLiteral(" 90.25"));
}

// None of the functions tested here needs a widget, so no GUI application is created.
QTEST_GUILESS_MAIN(ProductResultTest)
#include "tst_productresult.moc"
