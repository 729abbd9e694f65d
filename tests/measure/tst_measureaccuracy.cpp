// Every tool against profiles with known answers: 2,048 points over 100 mm
// with Gaussian noise of 0.01 mm, and the same with 5 % outliers of +-2 mm
// and runs of missing points. Tolerances follow from the noise: a level from
// hundreds of points is good to far better than 0.005 mm, an edge to a point
// spacing, an angle to 0.05 degrees, a radius to 0.5 %, an area to five times
// the noise of its integral. The robust tools must hold them with the
// outliers; the same tools on plain least squares (and without the guards an
// engineer sets against spikes) must not. Each row prints what the line fits
// give (least squares, Huber alone, Huber then biweight, RANSAC): the table
// behind the tools' choice of Huber then biweight.

#include "profilemeasurer.h"
#include "syntheticprofile.h"

#include <QtTest>

#include <cmath>

using namespace synthetic;

namespace {

struct Expected {
    const char* value;
    double expected;
    double tolerance;
    bool plainFails; // with the outliers
};

struct Case {
    std::function<double(double)> shape;
    std::vector<double> holes; // on the surfaces the tool fits
    ToolDefinition robust;     // as set up against outliers
    ToolDefinition plain;      // without the guards
    std::vector<Expected> values;
};

constexpr double kHeight = 0.005;
constexpr double kAngle = 0.05;

Case caseNamed(const QString& name)
{
    Case c;
    if (name == "step") {
        c.shape = stepShape;
        c.holes = {-30, -15, 25, 38};
        c.robust = tool("step", ToolKind::Step, {region(-45, -5), region(10, 45)});
        c.values = {{"height", 2.0, kHeight, true}};
    } else if (name == "edge") {
        c.shape = stepShape;
        c.holes = {-30, 25};
        c.robust = tool("edge", ToolKind::Edge, {region(-5, 10)});
        c.robust.parameters.edge[0].direction = EdgeDirection::Rising;
        c.plain = c.robust;
        c.plain.parameters.edge[0].confirm = 1;
        c.values = {{"x", 3.21, kSpacing, true}};
    } else if (name == "edge by derivative") {
        c.shape = stepShape;
        c.holes = {-30, 25};
        c.robust = tool("edge", ToolKind::Edge, {region(-5, 10)});
        c.robust.parameters.edge[0].method = EdgeMethod::Derivative;
        c.robust.parameters.edge[0].median = 5;
        c.plain = c.robust;
        c.plain.parameters.edge[0].median = 1;
        c.values = {{"x", 3.21, kSpacing, true}};
    } else if (name == "gap and flush") {
        c.shape = gapShape;
        c.holes = {-20, -10, 12, 22};
        c.robust = tool("gap", ToolKind::Gap, {region(-30, -3), region(4, 30)});
        c.plain = c.robust;
        c.plain.parameters.confirm = 1;
        c.values = {{"gap", 1.5, kSpacing, false}, {"flush", 0.3, kHeight, true}};
    } else if (name == "V groove") {
        c.shape = grooveShape;
        c.holes = {-21, -6, 5, 20};
        c.robust = tool("groove", ToolKind::Groove, {region(-25, 25)});
        c.values = {{"depth", kGrooveDepth, kHeight, true},
                    {"width", kGrooveDepth / tand(35) + kGrooveDepth / tand(45), kSpacing, false},
                    {"x", kGrooveX, kSpacing, false},
                    {"angle", 100, kAngle, true}};
    } else if (name == "lines at 120 degrees") {
        c.shape = ridgeShape;
        c.holes = {-30, -15, 15, 30};
        c.robust = tool("ridge", ToolKind::Intersect, {region(-40, -3), region(8, 40)});
        c.values = {{"angle", 120, kAngle, false}, {"x", 2.5, kSpacing, false}, {"z", 60, kSpacing, false}};
    } else if (name == "arc") {
        c.shape = arcShape;
        c.holes = {-3, 5};
        c.robust = tool("arc", ToolKind::Circle, {region(-6.7, 9.3)});
        c.values = {{"radius", 10, 0.005 * 10, true}, {"x", 1.3, kSpacing, false}, {"z", 45, kSpacing, false}};
    } else if (name == "trapezoid area") {
        c.shape = trapezoidShape;
        c.holes = {-7.5, 0, 20, 35};
        c.robust = tool("area", ToolKind::Area, {region(-12, 12), region(-45, 45)});
        c.robust.parameters.baseline = Baseline::Line;
        c.robust.parameters.median = 5;
        c.plain = c.robust;
        c.plain.parameters.median = 1;
        // Five times the noise of the integral, sigma x spacing x sqrt(points).
        const double tolerance = 5 * kNoise * kSpacing * std::sqrt(24 / kSpacing);
        c.values = {{"net", 45, tolerance, true}, {"above", 45, tolerance, false}};
    }
    if (c.plain.name.isEmpty())
        c.plain = c.robust;
    return c;
}

const char* const kCases[] = {"step", "edge", "edge by derivative", "gap and flush", "V groove",
                              "lines at 120 degrees", "arc", "trapezoid area"};

// The values of one tool on the profile; NaN for a value not valid.
std::vector<double> measureWith(const ToolDefinition& tool, LineFitMethod method, const Profile& profile,
                                const std::vector<Expected>& values)
{
    ToolSetError error;
    const auto set = ToolSet::make(ProfileUnit::Millimetre, {tool}, &error);
    if (!set) {
        qWarning("%s", qPrintable(error.text()));
        return {};
    }
    ProfileMeasurer measurer(set, method);
    ProfileMeasurement result;
    measurer.measure({profile.x.data(), profile.z.data(), int(profile.x.size()), ProfileUnit::Millimetre}, result);
    std::vector<double> out;
    for (const Expected& e : values) {
        const MeasuredValue& v = result.tools[0].values[size_t(valueIndex(tool.kind, QLatin1String(e.value)))];
        out.push_back(v.valid() ? v.value : std::nan(""));
    }
    return out;
}

bool within(double value, const Expected& e)
{
    return std::fabs(value - e.expected) <= e.tolerance;
}

} // namespace

class TestMeasureAccuracy : public QObject {
    Q_OBJECT
private slots:
    void knownAnswers_data();
    void knownAnswers();
    void runningMedianAgainstSorting();
};

void TestMeasureAccuracy::knownAnswers_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("outliers");
    for (const char* name : kCases) {
        QTest::addRow("%s, noise", name) << QString(name) << false;
        QTest::addRow("%s, outliers and holes", name) << QString(name) << true;
    }
}

void TestMeasureAccuracy::knownAnswers()
{
    QFETCH(QString, name);
    QFETCH(bool, outliers);
    const Case c = caseNamed(name);
    QVERIFY(c.shape);
    Disturbance disturbance;
    if (outliers) {
        disturbance.outlierFraction = 0.05;
        disturbance.holes = c.holes;
    }
    const Profile profile = make(c.shape, disturbance);

    const std::vector<double> plain = measureWith(c.plain, LineFitMethod::LeastSquares, profile, c.values);
    const std::vector<double> huber = measureWith(c.robust, LineFitMethod::Huber, profile, c.values);
    const std::vector<double> robust = measureWith(c.robust, LineFitMethod::HuberBiweight, profile, c.values);
    const std::vector<double> ransac = measureWith(c.robust, LineFitMethod::Ransac, profile, c.values);
    QCOMPARE(robust.size(), c.values.size());
    for (size_t i = 0; i < c.values.size(); ++i) {
        const Expected& e = c.values[i];
        qInfo("%-20s %-7s %-8s expected %8.4f  tolerance %.4f  errors: least squares %+.4f  Huber %+.4f  "
              "Huber+biweight %+.4f  RANSAC %+.4f",
              qPrintable(name), e.value, outliers ? "outliers" : "noise", e.expected, e.tolerance,
              plain[i] - e.expected, huber[i] - e.expected, robust[i] - e.expected, ransac[i] - e.expected);
        QVERIFY2(within(robust[i], e), qPrintable(QStringLiteral("%1: %2").arg(e.value).arg(robust[i], 0, 'f', 5)));
        if (!outliers)
            QVERIFY2(within(plain[i], e), qPrintable(QStringLiteral("plain %1: %2").arg(e.value).arg(plain[i], 0, 'f', 5)));
        else if (e.plainFails)
            QVERIFY2(!within(plain[i], e),
                     qPrintable(QStringLiteral("plain %1 holds: %2").arg(e.value).arg(plain[i], 0, 'f', 5)));
    }
}

// The filter against guards: every window, at the ends too, against the
// median of the sorted neighbours.
void TestMeasureAccuracy::runningMedianAgainstSorting()
{
    std::mt19937 random(5);
    std::uniform_int_distribution<int> value(0, 4); // ties
    std::vector<double> out;
    for (int window : {1, 3, 5, 7, 11, 51}) {
        for (int n = 0; n < 40; ++n) {
            std::vector<double> z(static_cast<size_t>(n));
            for (double& v : z)
                v = value(random);
            runningMedian(z.data(), n, window, out);
            QCOMPARE(int(out.size()), n);
            for (int i = 0; i < n; ++i) {
                std::vector<double> piece(z.begin() + std::max(0, i - window / 2),
                                          z.begin() + std::min(n, i + window / 2 + 1));
                std::sort(piece.begin(), piece.end());
                const size_t m = piece.size();
                const double expected = m % 2 ? piece[m / 2] : 0.5 * (piece[m / 2 - 1] + piece[m / 2]);
                QVERIFY2(out[size_t(i)] == expected, qPrintable(QStringLiteral("window %1, n %2, i %3").arg(window).arg(n).arg(i)));
            }
        }
    }
}

QTEST_GUILESS_MAIN(TestMeasureAccuracy)
#include "tst_measureaccuracy.moc"
