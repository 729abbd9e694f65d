// The measurer's behaviour beyond accuracy: a region without valid points is
// not valid (never 0), anchors move regions with a shifted part and pass on
// their failure, verdicts, lines that do not meet, a profile in another unit
// or order, no allocation after the first profile, measurers on threads.

#include "profilemeasurer.h"
#include "syntheticprofile.h"

#include <QtTest>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

using namespace synthetic;

Q_DECLARE_METATYPE(ToolRegion)

namespace {

thread_local long t_allocations = 0;

} // namespace

// Counts what this thread allocates through new; every form that frees with
// free() allocates with malloc() (a sanitizer's own forms would not match).
void* operator new(std::size_t size)
{
    ++t_allocations;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    ++t_allocations;
    return std::malloc(size ? size : 1);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

namespace {

std::shared_ptr<const ToolSet> makeSet(std::vector<ToolDefinition> tools, ProfileUnit unit = ProfileUnit::Millimetre)
{
    ToolSetError error;
    auto set = ToolSet::make(unit, std::move(tools), &error);
    if (!set)
        qWarning("%s", qPrintable(error.text()));
    return set;
}

ProfileMeasurement measure(const std::shared_ptr<const ToolSet>& set, const Profile& p,
                           ProfileUnit unit = ProfileUnit::Millimetre)
{
    ProfileMeasurer measurer(set);
    ProfileMeasurement result;
    measurer.measure({p.x.data(), p.z.data(), int(p.x.size()), unit}, result);
    return result;
}

const MeasuredValue& valueOf(const ProfileMeasurement& m, const ToolSet& set, const char* tool, const char* value)
{
    const int t = set.indexOf(QLatin1String(tool));
    return m.tools[size_t(t)].values[size_t(valueIndex(set.tools()[size_t(t)].kind, QLatin1String(value)))];
}

QString reason(const ProfileMeasurement& m, const ToolSet& set, int t)
{
    return failureText(set, m, t, m.tools[size_t(t)].failure);
}

QString reason(const ProfileMeasurement& m, const ToolSet& set, const char* tool)
{
    const int t = set.indexOf(QLatin1String(tool));
    return t < 0 ? QStringLiteral("<no tool %1>").arg(tool) : reason(m, set, t);
}

Disturbance clean()
{
    Disturbance d;
    d.noise = 0;
    return d;
}

// The part of tenTools, moved by dx along the line and dz away from it.
Profile shiftedPart(double dx, double dz, double noise = kNoise)
{
    Disturbance d;
    d.noise = noise;
    return make([=](double x) { return partShape(x - dx) + dz; }, d);
}

} // namespace

class TestProfileMeasurer : public QObject {
    Q_OBJECT
private slots:
    void regionWithoutValidPoints_data();
    void regionWithoutValidPoints();
    void anchorsFollowAShiftedPart();
    void anchorNotValidPassesItsReason();
    void verdicts_data();
    void verdicts();
    void linesThatDoNotMeet();
    void profileInAnotherUnit();
    void profileInAnyOrder();
    void noAllocationAfterTheFirstProfile();
    void measurersOnThreadsAgree();
};

// Every kind, its region over a run of missing points (z = 0 as recorded),
// beyond the profile's ends or beside its heights: every value not valid,
// with the reason, failing its limits, never 0.
void TestProfileMeasurer::regionWithoutValidPoints_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("emptyRegion"); // from 0
    QTest::addColumn<ToolRegion>("empty");
    const ToolRegion hole = region(10, 20);
    const ToolRegion beyond = region(60, 70);
    const ToolRegion beside = region(-40, -30, 100, 200);
    for (int k = 0; k < kToolKinds; ++k) {
        const KindInfo& info = kindInfo(ToolKind(k));
        for (int r = 0; r < info.maxRegions; ++r) {
            QTest::addRow("%s, region %d over missing points", info.name, r + 1) << k << r << hole;
            QTest::addRow("%s, region %d beyond the profile", info.name, r + 1) << k << r << beyond;
        }
        QTest::addRow("%s, region 1 beside the heights", info.name) << k << 0 << beside;
    }
}

void TestProfileMeasurer::regionWithoutValidPoints()
{
    QFETCH(int, kind);
    QFETCH(int, emptyRegion);
    QFETCH(ToolRegion, empty);
    Disturbance d;
    d.holes = {15};
    d.holeLength = 240; // x from about 9 to 21
    const Profile profile = make(stepShape, d);

    ToolDefinition t = tool("t", ToolKind(kind), {region(-40, -20), region(30, 45)});
    t.regionCount = kindInfo(t.kind).maxRegions;
    if (t.kind == ToolKind::Area && emptyRegion == 1)
        t.parameters.baseline = Baseline::Line;
    else if (t.kind == ToolKind::Area)
        t.regionCount = 1;
    t.regions[size_t(emptyRegion)] = empty;
    for (int v = 0; v < kindInfo(t.kind).valueCount; ++v)
        t.limits[size_t(v)].max = 1e9;
    const auto set = makeSet({t});
    QVERIFY(set);
    const ProfileMeasurement m = measure(set, profile);
    const ToolResult& result = m.tools[0];
    QCOMPARE(result.valueCount, kindInfo(t.kind).valueCount);
    for (int v = 0; v < result.valueCount; ++v) {
        const MeasuredValue& value = result.values[size_t(v)];
        QVERIFY(!value.valid());
        QVERIFY(std::isnan(value.value));
        QCOMPARE(value.verdict, Verdict::Failed);
    }
    QCOMPARE(reason(m, *set, "t"), QStringLiteral("no valid point in region %1").arg(emptyRegion + 1));
    QVERIFY(m.anyFailed());
}

void TestProfileMeasurer::anchorsFollowAShiftedPart()
{
    // The part's step edge finds the part; the other tools follow it, in x
    // and z. Their regions are where they fit the part as it lies at rest,
    // and would miss it moved by some 7.3 mm and raised by 3 mm. (Moved by
    // whole point spacings, every value must come out the same.)
    const double dx = 149 * kSpacing;
    std::vector<ToolDefinition> fixedTools = tenTools();
    ToolDefinition& edge = fixedTools[3];
    edge.regions[0] = region(-5, 15);
    edge.parameters.edge[0].method = EdgeMethod::Derivative; // the step, not the groove's flanks
    edge.parameters.edge[0].pick = EdgePick::Last;
    // The plate's top between 52 and 53 at rest: it finds it raised only by
    // following z.
    fixedTools[0].regions[0] = region(5, 15, 52, 53);
    fixedTools[0].parameters.pointMode = PointMode::Mean;
    const auto fixed = makeSet(fixedTools);
    QVERIFY(fixed);
    const ProfileMeasurement atRest = measure(fixed, shiftedPart(0, 0, 0));
    QCOMPARE(atRest.tools[3].failure.code, FailureCode::None);
    const GeometryPoint restEdge = atRest.tools[3].position;

    // The regions were drawn with the edge where it is at rest.
    std::vector<ToolDefinition> tools = fixedTools;
    for (ToolDefinition& t : tools) {
        if (t.name != "edge")
            t.anchor = {QStringLiteral("edge"), restEdge.x, restEdge.z};
    }
    const auto set = makeSet(tools);
    QVERIFY(set);
    const ProfileMeasurement moved = measure(set, shiftedPart(dx, 3, 0));
    const ProfileMeasurement unfollowed = measure(fixed, shiftedPart(dx, 3, 0));
    QVERIFY(std::fabs(valueOf(moved, *set, "edge", "x").value - restEdge.x - dx) < 1e-9);
    for (int t = 0; t < set->size(); ++t) {
        const ToolDefinition& def = set->tools()[size_t(t)];
        const KindInfo& info = kindInfo(def.kind);
        QVERIFY2(moved.tools[size_t(t)].failure.code == FailureCode::None,
                 qPrintable(def.name + QStringLiteral(": ") + reason(moved, *set, t)));
        for (int v = 0; v < info.valueCount; ++v) {
            const char* value = info.values[size_t(v)].name;
            double expected = atRest.tools[size_t(t)].values[size_t(v)].value;
            if (!strcmp(value, "x"))
                expected += dx;
            if (!strcmp(value, "z") || (def.kind == ToolKind::Point && v == 0))
                expected += 3;
            if (def.kind == ToolKind::Line && !strcmp(value, "offset"))
                continue; // z at x = 0 moves along the line
            QVERIFY2(std::fabs(moved.tools[size_t(t)].values[size_t(v)].value - expected) < 1e-6,
                     qPrintable(QStringLiteral("%1.%2: %3, expected %4")
                                    .arg(def.name, QLatin1String(value))
                                    .arg(moved.tools[size_t(t)].values[size_t(v)].value, 0, 'f', 6)
                                    .arg(expected, 0, 'f', 6)));
        }
        // The regions drawn where they were measured.
        if (def.anchor.isSet()) {
            const ToolRegion& drawn = moved.tools[size_t(t)].geometry.regions[0];
            QVERIFY(std::fabs(drawn.x0 - def.regions[0].x0 - dx) < 1e-9);
        }
    }
    // Without anchors the same regions miss what they were set on.
    QVERIFY(!valueOf(unfollowed, *fixed, "top", "z").valid());
    const MeasuredValue& depth = valueOf(unfollowed, *fixed, "groove", "depth");
    QVERIFY(!depth.valid() || std::fabs(depth.value - valueOf(atRest, *fixed, "groove", "depth").value) > 0.1);
}

void TestProfileMeasurer::anchorNotValidPassesItsReason()
{
    ToolDefinition edge = tool("left", ToolKind::Edge, {region(-40, -20)}); // on the flat: no edge
    ToolDefinition top = tool("top", ToolKind::Point, {region(-10, 10)});
    top.anchor = {QStringLiteral("left"), -30, kNotSet};
    ToolDefinition groove = tool("groove", ToolKind::Groove, {region(-20, 20)});
    groove.anchor = {QStringLiteral("top"), 0, kNotSet};
    groove.limits[0].min = 1;
    const auto set = makeSet({groove, top, edge});
    QVERIFY(set);
    const ProfileMeasurement m = measure(set, make(grooveShape, Disturbance()));
    QCOMPARE(reason(m, *set, "left"), QStringLiteral("no edge found"));
    QCOMPARE(reason(m, *set, "top"), QStringLiteral("anchor \"left\" not valid: no edge found"));
    QCOMPARE(reason(m, *set, "groove"),
             QStringLiteral("anchor \"top\" not valid: anchor \"left\" not valid: no edge found"));
    QVERIFY(!valueOf(m, *set, "groove", "depth").valid());
    QCOMPARE(valueOf(m, *set, "groove", "depth").verdict, Verdict::Failed);
}

void TestProfileMeasurer::verdicts_data()
{
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<int>("verdict");
    // The step is 2.000 exactly on a profile without noise.
    QTest::newRow("no limits") << kNotSet << kNotSet << int(Verdict::None);
    QTest::newRow("inside") << 1.9 << 2.1 << int(Verdict::Passed);
    QTest::newRow("below") << 2.001 << kNotSet << int(Verdict::Failed);
    QTest::newRow("above") << kNotSet << 1.999 << int(Verdict::Failed);
}

void TestProfileMeasurer::verdicts()
{
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(int, verdict);
    ToolDefinition step = tool("step", ToolKind::Step, {region(-45, -5), region(10, 45)});
    step.limits[0] = {min, max};
    const auto set = makeSet({step});
    const ProfileMeasurement m = measure(set, make(stepShape, clean()));
    QVERIFY(std::fabs(m.tools[0].values[0].value - 2.0) < 1e-9);
    QCOMPARE(int(m.tools[0].values[0].verdict), verdict);
    QCOMPARE(m.anyFailed(), verdict == int(Verdict::Failed));
}

void TestProfileMeasurer::linesThatDoNotMeet()
{
    const auto set = makeSet({tool("flat", ToolKind::Intersect, {region(-40, -20), region(20, 40)})});
    const ProfileMeasurement m = measure(set, make([](double) { return 50.0; }, clean()));
    QVERIFY(valueOf(m, *set, "flat", "angle").valid());
    QCOMPARE(valueOf(m, *set, "flat", "angle").value, 0.0);
    QVERIFY(!valueOf(m, *set, "flat", "x").valid());
    QVERIFY(!valueOf(m, *set, "flat", "z").valid());
    QCOMPARE(reason(m, *set, "flat"), QStringLiteral("lines parallel"));
    QVERIFY(!m.tools[0].hasPosition);
}

void TestProfileMeasurer::profileInAnotherUnit()
{
    const auto set = makeSet({tool("step", ToolKind::Step, {region(-45, -5), region(10, 45)})});
    const ProfileMeasurement m = measure(set, make(stepShape, clean()), ProfileUnit::Pixel);
    QVERIFY(!m.tools[0].values[0].valid());
    QCOMPARE(reason(m, *set, "step"), QStringLiteral("the profile is in px, the tools measure in mm"));
}

// A sensor mounted the other way round delivers x falling.
void TestProfileMeasurer::profileInAnyOrder()
{
    const auto set = makeSet(tenTools());
    const Profile forward = shiftedPart(0, 0);
    Profile backward = forward;
    std::reverse(backward.x.begin(), backward.x.end());
    std::reverse(backward.z.begin(), backward.z.end());
    const ProfileMeasurement a = measure(set, forward);
    const ProfileMeasurement b = measure(set, backward);
    for (int t = 0; t < set->size(); ++t) {
        QCOMPARE(a.tools[size_t(t)].failure.code, FailureCode::None);
        for (int v = 0; v < a.tools[size_t(t)].valueCount; ++v)
            QCOMPARE(b.tools[size_t(t)].values[size_t(v)].value, a.tools[size_t(t)].values[size_t(v)].value);
    }
}

// After one profile of a size, the next allocate nothing, whether the tools
// find what they look for or not.
void TestProfileMeasurer::noAllocationAfterTheFirstProfile()
{
    const auto set = makeSet(tenTools());
    ProfileMeasurer measurer(set);
    ProfileMeasurement result;
    const Profile part = shiftedPart(0, 0);
    const Profile moved = shiftedPart(4, 1);
    Disturbance d;
    d.outlierFraction = 0.05;
    d.holes = {-30, -12, 25};
    const Profile spoilt = make(partShape, d, 7);
    const Profile flat = make([](double) { return 50.0; }, Disturbance());
    const long first = t_allocations;
    measurer.measure({part.x.data(), part.z.data(), kPoints, ProfileUnit::Millimetre}, result);
    QVERIFY(t_allocations > first); // the count counts
    for (const Profile* p : {&moved, &spoilt, &flat, &part}) {
        const long before = t_allocations;
        measurer.measure({p->x.data(), p->z.data(), kPoints, ProfileUnit::Millimetre}, result);
        QCOMPARE(t_allocations - before, 0L);
    }
}

void TestProfileMeasurer::measurersOnThreadsAgree()
{
    const auto set = makeSet(tenTools());
    const Profile part = shiftedPart(0, 0);
    const ProfileMeasurement expected = measure(set, part);
    std::atomic<int> differing{0};
    const auto run = [&] {
        ProfileMeasurer measurer(set);
        ProfileMeasurement result;
        for (int i = 0; i < 50; ++i) {
            measurer.measure({part.x.data(), part.z.data(), kPoints, ProfileUnit::Millimetre}, result);
            for (size_t t = 0; t < result.tools.size(); ++t) {
                for (int v = 0; v < result.tools[t].valueCount; ++v)
                    differing += result.tools[t].values[size_t(v)].value != expected.tools[t].values[size_t(v)].value;
            }
        }
    };
    std::thread a(run), b(run);
    a.join();
    b.join();
    QCOMPARE(differing.load(), 0);
}

QTEST_GUILESS_MAIN(TestProfileMeasurer)
#include "tst_profilemeasurer.moc"
