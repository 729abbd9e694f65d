// The values a profile frame is drawn and recorded with, per data mode.
#include "profilevalues.h"
#include "sensorparameterset.h"

#include <QtTest>

#include <climits>
#include <cmath>

namespace {

// kNaN serves both as frame input and as an expected value, so the comparisons below must treat
// NaN as equal to NaN.
const double kNaN = std::nan("");

// One frame's input: isInteger picks whether the int or the float pair is read, points is the
// count convertProfile is told, and roi bounds the millimetre rows.
struct Case {
    int mode = 0;
    bool isInteger = false;
    QVector<int> intX;
    QVector<short> intZ;
    QVector<float> floatX;
    QVector<float> floatZ;
    int points = 0;
    MillimetreRoi roi;
};

// Compares element by element, with two NaNs counting as equal because NaN == NaN is false; the
// "pixels, float" row expects a NaN x to come through.
bool sameValues(const QVector<double>& a, const QVector<double>& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (!(a[i] == b[i] || (std::isnan(a[i]) && std::isnan(b[i]))))
            return false;
    }
    return true;
}

// Ten significant digits, so a failing row prints values such as 2047.9375 in full.
QString show(const QVector<double>& v)
{
    QStringList parts;
    for (double d : v)
        parts << QString::number(d, 'g', 10);
    return parts.join(", ");
}

MillimetreRoi defaultRoi()
{
    SensorParameterSet set;
    set.setDefaults();   // x from -250, width 500; z from 58, height 500
    return MillimetreRoi::of(set);
}

} // namespace

Q_DECLARE_METATYPE(Case)

class ProfileValuesTest : public QObject {
    Q_OBJECT
private slots:
    void convert_data();
    void convert();
    void arraysFollowTheFrameSize();
};

void ProfileValuesTest::convert_data()
{
    QTest::addColumn<Case>("frame");
    QTest::addColumn<QVector<double>>("x");
    QTest::addColumn<QVector<double>>("z");

    // Integer pixel frame: x passes unchanged, and z is expected divided by 16 (160 gives 10.0,
    // 32767 gives 2047.9375), while the negative -1 is expected as 0.
    Case c;
    c.mode = 2;
    c.isInteger = true;
    c.intX = {0, 1, -7, 2047};
    c.intZ = {-1, 160, 0, 32767};
    c.points = 4;
    QTest::newRow("pixels, integer") << c << QVector<double>{0, 1, -7, 2047} << QVector<double>{0, 10.0, 0, 2047.9375};

    // Float pixel frame: x passes through with its NaN kept, while z's NaN and negative -0.5 are
    // expected as 0.
    c = Case();
    c.mode = 2;
    c.floatX = {1.5f, float(kNaN), -2.0f, 4.0f};
    c.floatZ = {-0.5f, float(kNaN), 3.25f, 0.0f};
    c.points = 4;
    QTest::newRow("pixels, float") << c << QVector<double>{1.5, kNaN, -2.0, 4.0} << QVector<double>{0, 0, 3.25, 0};

    // The region's ends are kept exactly (-250, 250, 58, 558), while values just past them and NaN
    // are expected as 0. x and z are judged apart: at index 5, x 12.5 stays and z 600 becomes 0.
    c = Case();
    c.mode = 4;
    c.roi = defaultRoi();
    c.floatX = {-250.0f, 250.0f, 250.0001f, -250.0001f, float(kNaN), 12.5f};
    c.floatZ = {58.0f, 558.0f, 558.01f, 57.99f, float(kNaN), 600.0f};
    c.points = 6;
    QTest::newRow("millimetres, both ends kept") << c << QVector<double>{-250, 250, 0, 0, 0, 12.5}
                                                 << QVector<double>{58, 558, 0, 0, 0, 0};
    // Same case with only the mode changed, so mode 9 must give the same values as mode 4.
    c.mode = 9;
    QTest::newRow("product points, same rule") << c << QVector<double>{-250, 250, 0, 0, 0, 12.5}
                                               << QVector<double>{58, 558, 0, 0, 0, 0};

    // The region's fields are set to int limits; the expected values keep x 3.0e9 and z -1.0e9 and
    // zero x 1.0e9 and z 1.0, so the bounds must not wrap.
    c = Case();
    c.mode = 4;
    c.roi = {INT_MAX, INT_MIN, INT_MAX, INT_MAX};
    c.floatX = {3.0e9f, 1.0e9f};
    c.floatZ = {-1.0e9f, 1.0f};
    c.points = 2;
    QTest::newRow("region beyond int") << c << QVector<double>{3.0e9, 0} << QVector<double>{-1.0e9, 0};

    // isInteger is set, yet the expected values come from the float arrays, not from the 99s.
    c = Case();
    c.mode = 4;
    c.isInteger = true;   // millimetre frames are always read as float
    c.floatX = {1.0f};
    c.floatZ = {60.0f};
    c.intX = {99};
    c.intZ = {99};
    c.points = 1;
    c.roi = defaultRoi();
    QTest::newRow("millimetres ignore isInteger") << c << QVector<double>{1.0} << QVector<double>{60.0};

    // In mode 1 the output takes the point count but holds only zeros.
    c = Case();
    c.mode = 1;
    c.floatX = {5.0f, 6.0f};
    c.floatZ = {5.0f, 6.0f};
    c.points = 2;
    QTest::newRow("image mode: zeros") << c << QVector<double>{0, 0} << QVector<double>{0, 0};

    // Zero and negative counts both give empty arrays.
    c = Case();
    c.mode = 2;
    c.points = 0;
    QTest::newRow("no points") << c << QVector<double>() << QVector<double>();
    c.points = -3;
    QTest::newRow("negative count") << c << QVector<double>() << QVector<double>();
}

void ProfileValuesTest::convert()
{
    QFETCH(Case, frame);
    QFETCH(QVector<double>, x);
    QFETCH(QVector<double>, z);

    // The pointers borrow frame's vectors, which outlive the call; fields left empty give the
    // pointers of empty vectors.
    ProfileFrame f;
    f.intX = frame.intX.constData();
    f.intZ = frame.intZ.constData();
    f.floatX = frame.floatX.constData();
    f.floatZ = frame.floatZ.constData();
    f.isInteger = frame.isInteger;
    f.points = frame.points;
    ProfilePoints out;
    // Ten stale sevens, so each row shows the arrays are resized and overwritten, not appended to
    // or left with a tail.
    out.x = {7, 7, 7, 7, 7, 7, 7, 7, 7, 7};   // a larger previous frame
    out.z = out.x;
    convertProfile(f, frame.mode, frame.roi, out);
    QVERIFY2(sameValues(out.x, x), qPrintable(show(out.x)));
    QVERIFY2(sameValues(out.z, z), qPrintable(show(out.z)));
}

// The same ProfilePoints is reused: it must grow to 10000 and then shrink to 3.
void ProfileValuesTest::arraysFollowTheFrameSize()
{
    QVector<float> x(10000, 1.0f);
    QVector<float> z(10000, 100.0f);
    ProfileFrame f;
    f.floatX = x.constData();
    f.floatZ = z.constData();
    f.points = 10000;
    ProfilePoints out;
    convertProfile(f, 4, defaultRoi(), out);
    QCOMPARE(out.x.size(), 10000);
    QCOMPARE(out.z.size(), 10000);
    // z 100 lies inside the default z range, so the last point is kept unchanged.
    QCOMPARE(out.z.last(), 100.0);
    f.points = 3;
    convertProfile(f, 4, defaultRoi(), out);
    QCOMPARE(out.x.size(), 3);
    QCOMPARE(out.z.size(), 3);
}

QTEST_GUILESS_MAIN(ProfileValuesTest)
#include "tst_profilevalues.moc"
