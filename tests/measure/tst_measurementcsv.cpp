// The CSV rows of results and the running statistics, which orvane-measure
// and the window share.

#include "measurementcsv.h"
#include "measurementstatistics.h"
#include "syntheticprofile.h"

#include <QtTest>

using namespace synthetic;

namespace {

MeasuredValue valid(double v, Verdict verdict = Verdict::None)
{
    MeasuredValue m;
    m.value = v;
    m.verdict = verdict;
    return m;
}

MeasuredValue notValid(Verdict verdict = Verdict::None)
{
    MeasuredValue m;
    m.value = std::nan("");
    m.failure = {FailureCode::NoValidPoint, 1};
    m.verdict = verdict;
    return m;
}

} // namespace

class TestMeasurementCsv : public QObject {
    Q_OBJECT
private slots:
    void headerAndRows();
    void statistics();
};

// Units in the header, a verdict column only behind values with limits, a
// status per tool; a value not valid leaves its cell empty (never 0) and its
// tool's status says why; names with commas or quotes are quoted.
void TestMeasurementCsv::headerAndRows()
{
    ToolDefinition step = tool("step", ToolKind::Step, {region(-45, -5), region(10, 45)});
    step.limits[0] = {1.9, 2.1};
    ToolDefinition edge = tool("left, \"A\"", ToolKind::Edge, {region(-40, -20)});
    ToolDefinition line = tool("line", ToolKind::Line, {region(10, 45)});
    line.anchor = {QStringLiteral("left, \"A\""), -30, kNotSet};
    line.limits[4] = {100, kNotSet};
    ToolSetError error;
    const auto set = ToolSet::make(ProfileUnit::Millimetre, {step, edge, line}, &error);
    QVERIFY2(set, qPrintable(error.text()));
    const MeasurementCsv csv(set);
    QCOMPARE(csv.header(),
             QByteArray("profile,step.height [mm],step.height verdict,step.status,"
                        "\"left, \"\"A\"\".x [mm]\",\"left, \"\"A\"\".z [mm]\",\"left, \"\"A\"\".status\","
                        "line.angle [deg],line.offset [mm],line.rms [mm],line.maxResidual [mm],line.points,"
                        "line.points verdict,line.status\n"));

    Disturbance d;
    d.noise = 0;
    const Profile p = make([](double x) { return x < 3.21 ? 50.0 : 52.0; }, d);
    ProfileMeasurer measurer(set);
    ProfileMeasurement m;
    measurer.measure({p.x.data(), p.z.data(), kPoints, ProfileUnit::Millimetre}, m);
    QByteArray rows;
    csv.appendRow(0, m, rows);
    csv.appendRow(12345678901LL, m, rows);
    // The edge finds nothing on the flat; the line follows it and fails its
    // limit on the count of points.
    const QByteArray row = "2.0000,pass,,,,no edge found,,,,,,fail,"
                           "\"anchor \"\"left, \"\"A\"\"\"\" not valid: no edge found\"\n";
    QCOMPARE(rows, "0," + row + "12345678901," + row);
}

void TestMeasurementCsv::statistics()
{
    ValueStatistics s;
    for (double v : {4.0, 1.0, 3.0, 2.0})
        s.add(valid(v, v > 3 ? Verdict::Failed : Verdict::Passed));
    s.add(notValid(Verdict::Failed));
    QCOMPARE(s.count, 5);
    QCOMPARE(s.valid, 4);
    QCOMPARE(s.passed, 3);
    QCOMPARE(s.failed, 2);
    QCOMPARE(s.minimum, 1.0);
    QCOMPARE(s.maximum, 4.0);
    QCOMPARE(s.mean, 2.5);
    QCOMPARE(s.standardDeviation(), std::sqrt(5.0 / 3.0));

    // Far from 0 the spread stays exact (no sum of squares to cancel).
    ValueStatistics far;
    for (double v : {1e9 + 1, 1e9 + 2, 1e9 + 3})
        far.add(valid(v));
    QCOMPARE(far.standardDeviation(), 1.0);
    QCOMPARE(far.passed + far.failed, 0);
    QCOMPARE(ValueStatistics().standardDeviation(), 0.0);

    // Per profile: a failed verdict anywhere fails the profile.
    ToolDefinition step = tool("step", ToolKind::Step, {region(-45, -5), region(10, 45)});
    step.limits[0] = {1.9, 2.1};
    ToolSetError error;
    const auto set = ToolSet::make(ProfileUnit::Millimetre, {step}, &error);
    MeasurementStatistics all(*set);
    ProfileMeasurement m;
    m.tools.resize(1);
    m.tools[0].valueCount = 1;
    m.tools[0].values[0] = valid(2.0, Verdict::Passed);
    all.add(m);
    m.tools[0].values[0] = valid(2.5, Verdict::Failed);
    all.add(m);
    QCOMPARE(all.profiles(), 2);
    QCOMPARE(all.failedProfiles(), 1);
    QCOMPARE(all.value(0, 0).maximum, 2.5);
    all.clear();
    QCOMPARE(all.profiles(), 0);
    QCOMPARE(all.value(0, 0).count, 0);
}

QTEST_GUILESS_MAIN(TestMeasurementCsv)
#include "tst_measurementcsv.moc"
