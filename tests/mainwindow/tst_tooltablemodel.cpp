// The "Measure" dock's table without the window: edits accepted or refused
// whole with their reason, a rename that carries its anchors, and results
// with verdict colours, reasons instead of numbers and statistics.
#include "tooltablemodel.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>

namespace {

// Each pair becomes the next region, x0 then x1, at the index regionCount holds, and regionCount
// then grows by one, so the tools below get their regions in the order given.
ToolDefinition tool(const QString& name, ToolKind kind, std::initializer_list<std::pair<double, double>> xs)
{
    ToolDefinition t;
    t.name = name;
    t.kind = kind;
    for (const auto& x : xs) {
        t.regions[size_t(t.regionCount)].x0 = x.first;
        t.regions[size_t(t.regionCount)].x1 = x.second;
        ++t.regionCount;
    }
    return t;
}

// A step of 2 at x = 0 over x -50 to 50 (a little ripple so the fits have
// residuals), no points beyond.
struct StepProfile {
    std::vector<double> x, z;
    // Builds 1001 points 0.1 apart: i = 0 gives x = -50, i = 1000 gives x = 50. z is 10 left of 0
    // and 12 from x = 0 on (i = 500), plus a ripple of at most 0.001, so a step height still reads
    // 2.000 at three decimals.
    StepProfile()
    {
        for (int i = 0; i <= 1000; ++i) {
            const double at = -50 + 0.1 * i;
            x.push_back(at);
            z.push_back((at < 0 ? 10.0 : 12.0) + 0.001 * std::sin(double(i)));
        }
    }
    // Hands over the two vectors' buffers with a count of 1001 in millimetres.
    ProfileInput input() const { return {x.data(), z.data(), int(x.size()), ProfileUnit::Millimetre}; }
};

// Three tools: a step, its left edge, a point where there is no profile.
void fill(ToolTableModel& model)
{
    // The two regions lie one on each side of the step at 0, and the limits 1.9 to 2.1 hold its
    // height of 2, so the step passes.
    ToolDefinition step = tool(QStringLiteral("step"), ToolKind::Step, {{-40, -10}, {10, 40}});
    step.limits[0] = {1.9, 2.1};
    ToolDefinition edge = tool(QStringLiteral("edge"), ToolKind::Edge, {{-5, 5}});
    edge.limits[0] = {1, 2}; // the edge is at 0: fails
    // Its region, x 60 to 70, lies beyond the profile's last x of 50, so measuring finds no valid
    // point there; rows 3 and 4 rely on that.
    ToolDefinition nowhere = tool(QStringLiteral("nowhere"), ToolKind::Point, {{60, 70}});
    QString error;
    // setTools takes the three tools together or refuses with a reason in error; QVERIFY2 returns
    // from fill alone, so a failure here is recorded while the calling test goes on.
    QVERIFY2(model.setTools(ProfileUnit::Millimetre, {step, edge, nowhere}, &error), qPrintable(error));
}

// A role with no value gives an invalid variant, whose text is empty; the tests use that to check
// cells meant to show nothing.
QString cell(const ToolTableModel& model, int row, int column, int role = Qt::DisplayRole)
{
    return model.data(model.index(row, column), role).toString();
}

} // namespace

class ToolTableModelTest : public QObject {
    Q_OBJECT
private slots:
    void rowsPerValue();
    void edits_data();
    void edits();
    void renameCarriesAnchors();
    void anchorNeedsAPositionFound();
    void resultsVerdictsAndReasons();
    void statisticsSinceTheStart();
    void lockedRefusesEverything();
};

void ToolTableModelTest::rowsPerValue()
{
    ToolTableModel model;
    fill(model);
    // step: height; edge: x, z; point: z, x.
    QCOMPARE(model.rowCount(), 5);
    // Rows follow the values: step takes row 0, edge rows 1 and 2, so the third tool (index 2)
    // starts at row 3.
    QCOMPARE(model.firstRow(2), 3);
    QCOMPARE(cell(model, 1, ToolTableModel::ToolColumn), QStringLiteral("edge"));
    QCOMPARE(cell(model, 2, ToolTableModel::ToolColumn), QString()); // the tool's second value
    QCOMPARE(cell(model, 2, ToolTableModel::ValueColumn), QStringLiteral("z [mm]"));
    QCOMPARE(cell(model, 0, ToolTableModel::RegionsColumn), QStringLiteral("x -40 to -10; x 10 to 40"));
    QCOMPARE(cell(model, 0, ToolTableModel::MinColumn), QStringLiteral("1.9"));
    QCOMPARE(cell(model, 1, ToolTableModel::KindColumn), QStringLiteral("edge"));
    // Regions belong to the tool and are edited on its first row only, while limits belong to each
    // value; results are never editable.
    QVERIFY(!(model.flags(model.index(2, ToolTableModel::RegionsColumn)) & Qt::ItemIsEditable));
    QVERIFY(model.flags(model.index(2, ToolTableModel::MaxColumn)) & Qt::ItemIsEditable);
    QVERIFY(!(model.flags(model.index(0, ToolTableModel::ResultColumn)) & Qt::ItemIsEditable));
    for (int c = 0; c < ToolTableModel::ColumnCount; ++c)
        QVERIFY(!model.headerData(c, Qt::Horizontal, Qt::ToolTipRole).toString().isEmpty());
}

void ToolTableModelTest::edits_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");  // the cell afterwards
    QTest::addColumn<QString>("refusal"); // part of the reason; empty: accepted

    // Rows refer to fill's layout: row 0 is the step, rows 1 and 2 the edge, rows 3 and 4 the
    // point named nowhere.
    const int name = ToolTableModel::ToolColumn, regions = ToolTableModel::RegionsColumn,
              anchor = ToolTableModel::AnchorColumn, min = ToolTableModel::MinColumn, max = ToolTableModel::MaxColumn;
    QTest::newRow("rename") << 0 << name << "height" << "height" << "";
    QTest::newRow("rename to a name taken") << 0 << name << "edge" << "step" << "has this name too";
    QTest::newRow("rename to nothing") << 0 << name << "  " << "step" << "must not be empty";
    QTest::newRow("regions typed") << 0 << regions << "x -30 to -20; x 20 to 30, z 5 to 15"
                                   << "x -30 to -20; x 20 to 30, z 5 to 15" << "";
    QTest::newRow("regions reversed") << 1 << regions << "x 5 to -5" << "x -5 to 5" << "left < right";
    QTest::newRow("one region for a step") << 0 << regions << "x 1 to 2" << "x -40 to -10; x 10 to 40"
                                           << "two regions";
    QTest::newRow("regions not numbers") << 1 << regions << "left to right" << "x -5 to 5" << "is not";
    QTest::newRow("three numbers") << 1 << regions << "x 1 to 2, z 3" << "x -5 to 5" << "is not";
    QTest::newRow("limit set") << 2 << min << "12.5" << "12.5" << "";
    // An empty text removes the limit instead of being refused as not a number.
    QTest::newRow("limit cleared") << 0 << max << "" << "" << "";
    QTest::newRow("limit not a number") << 0 << max << "high" << "2.1" << "not a number";
    // Max 1.5 would lie below the step's min of 1.9, so the old 2.1 stays.
    QTest::newRow("limit below the other") << 0 << max << "1.5" << "2.1" << "above max";
    QTest::newRow("anchor to an edge") << 3 << anchor << "edge" << "edge" << "";
    QTest::newRow("anchor to no tool") << 3 << anchor << "left" << "" << "no tool is named";
    QTest::newRow("anchor to itself") << 1 << anchor << "edge" << "" << "cannot follow itself";
    // The step yields only a height, so nothing else can follow where it was found.
    QTest::newRow("anchor without a position") << 1 << anchor << "step" << "" << "no position to follow";
}

void ToolTableModelTest::edits()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QFETCH(QString, refusal);

    // Each row starts from a fresh model that already holds a measurement, so an accepted edit can
    // be shown to drop it and a refused one to keep it.
    ToolTableModel model;
    fill(model);
    const StepProfile profile;
    ProfileMeasurer measurer(model.toolSet());
    ProfileMeasurement measured;
    measurer.measure(profile.input(), measured);
    model.setMeasurement(measured);

    // Kept so that a refused edit can be shown to leave the tool set unchanged.
    const auto before = model.toolSet();
    QSignalSpy refused(&model, &ToolTableModel::editRefused);
    QSignalSpy changed(&model, &ToolTableModel::toolSetChanged);
    const bool accepted = model.setData(model.index(row, column), text);
    QCOMPARE(accepted, refusal.isEmpty());
    QCOMPARE(cell(model, row, column), shown);
    if (accepted) {
        QCOMPARE(changed.size(), 1);
        QVERIFY(refused.isEmpty());
        // A new set measures from scratch.
        QVERIFY(!model.measurement());
    } else {
        QVERIFY(changed.isEmpty());
        QCOMPARE(refused.size(), 1);
        // The reason is the first argument of the one emission; the row's refusal text need only
        // be part of it.
        QVERIFY2(refused.first().first().toString().contains(refusal), qPrintable(refused.first().first().toString()));
        QCOMPARE(model.toolSet(), before);
        QVERIFY(model.measurement());
    }
}

void ToolTableModelTest::renameCarriesAnchors()
{
    ToolTableModel model;
    fill(model);
    // Added as the fourth tool (index 3), anchored by name to the edge at index 1.
    ToolDefinition follower = tool(QStringLiteral("follower"), ToolKind::Point, {{1, 3}});
    follower.anchor.tool = QStringLiteral("edge");
    QString error;
    QVERIFY2(model.addTool(follower, &error), qPrintable(error));
    QVERIFY2(model.renameTool(1, QStringLiteral("left edge"), &error), qPrintable(error));
    QCOMPARE(model.toolSet()->tools()[3].anchor.tool, QStringLiteral("left edge"));
    // The anchor still resolves by index to the renamed tool, so renaming does not break the link.
    QCOMPARE(model.toolSet()->anchorOf(3), 1);
    // Two point tools exist, named nowhere and follower; the free name expected is still point 1.
    QCOMPARE(model.freeName(ToolKind::Point), QStringLiteral("point 1"));
}

void ToolTableModelTest::anchorNeedsAPositionFound()
{
    ToolTableModel model;
    fill(model);
    QString error;
    // Nothing measured yet: the edge has no position the regions were drawn at.
    QVERIFY(!model.setAnchor(2, QStringLiteral("edge"), &error));
    QVERIFY2(error.contains(QStringLiteral("has not found its position")), qPrintable(error));

    const StepProfile profile;
    ProfileMeasurer measurer(model.toolSet());
    ProfileMeasurement measured;
    measurer.measure(profile.input(), measured);
    model.setMeasurement(measured);
    QVERIFY2(model.setAnchor(2, QStringLiteral("edge"), &error), qPrintable(error));
    const ToolAnchor& anchor = model.toolSet()->tools()[2].anchor;
    QCOMPARE(anchor.tool, QStringLiteral("edge"));
    // The anchor keeps the edge's position from the measurement; the edge lies at 0 and the points
    // are 0.1 apart, hence the tolerance.
    QVERIFY2(std::abs(anchor.x) < 0.1, qPrintable(QString::number(anchor.x)));
    QVERIFY(!anchor.followsZ());
}

void ToolTableModelTest::resultsVerdictsAndReasons()
{
    ToolTableModel model;
    fill(model);
    // The spy is attached before setMeasurement so it sees every span the results change.
    QSignalSpy changed(&model, &ToolTableModel::dataChanged);
    const StepProfile profile;
    ProfileMeasurer measurer(model.toolSet());
    ProfileMeasurement measured;
    measurer.measure(profile.input(), measured);
    model.setMeasurement(measured);
    // The limits are not among the changed cells: a view puts the model's
    // data back into an open editor inside a changed span, which would wipe a
    // limit being typed while profiles arrive.
    QVERIFY(!changed.isEmpty());
    for (const QList<QVariant>& span : changed) {
        // Each emission carries the top-left and bottom-right index; a span must lie wholly left
        // of MinColumn or wholly right of MaxColumn.
        const int left = span[0].toModelIndex().column(), right = span[1].toModelIndex().column();
        QVERIFY2(right < ToolTableModel::MinColumn || left > ToolTableModel::MaxColumn, "a limit column changed");
    }

    const int result = ToolTableModel::ResultColumn, verdict = ToolTableModel::VerdictColumn;
    // The step within its limits.
    QCOMPARE(cell(model, 0, result), QStringLiteral("2.000"));
    QCOMPARE(cell(model, 0, verdict), QStringLiteral("pass"));
    QCOMPARE(model.data(model.index(0, verdict), Qt::BackgroundRole).value<QColor>(), ToolTableModel::passedColour);
    // The edge at 0, out of 1 to 2.
    QVERIFY(std::abs(cell(model, 1, result).toDouble()) < 0.1);
    QCOMPARE(cell(model, 1, verdict), QStringLiteral("fail"));
    QCOMPARE(model.data(model.index(1, result), Qt::BackgroundRole).value<QColor>(), ToolTableModel::failedColour);
    // Its z has no limits: no verdict, no colour.
    QCOMPARE(cell(model, 2, verdict), QString());
    QVERIFY(!model.data(model.index(2, verdict), Qt::BackgroundRole).isValid());
    // No point in the region: the reason, never a number.
    for (int row : {3, 4}) {
        QCOMPARE(cell(model, row, result), QStringLiteral("no valid point in region 1"));
        QCOMPARE(cell(model, row, result, Qt::ToolTipRole), QStringLiteral("no valid point in region 1"));
        QCOMPARE(cell(model, row, verdict), QStringLiteral("not valid"));
        QCOMPARE(model.data(model.index(row, verdict), Qt::BackgroundRole).value<QColor>(),
                 ToolTableModel::notValidColour);
    }

    // A measurement of another set (the set changed meanwhile) is not shown.
    ProfileMeasurement other;
    // Holds one tool entry where the set has three; the model ignores it, so the earlier 2.000
    // stays.
    other.tools.resize(1);
    model.setMeasurement(other);
    QCOMPARE(cell(model, 0, result), QStringLiteral("2.000"));
}

void ToolTableModelTest::statisticsSinceTheStart()
{
    ToolTableModel model;
    fill(model);
    ProfileMeasurer measurer(model.toolSet());
    ProfileMeasurement measured;
    // Steps of 2.0, 2.2 and 1.8: two fail the limits 1.9 to 2.1.
    for (double height : {2.0, 2.2, 1.8}) {
        // A fresh profile each time; only points at x = 0 and beyond are set to 10 + height,
        // without ripple, so the step reads 2.0, then 2.2, then 1.8.
        StepProfile profile;
        for (size_t i = 0; i < profile.x.size(); ++i) {
            if (profile.x[i] >= 0)
                profile.z[i] = 10 + height;
        }
        measurer.measure(profile.input(), measured);
        model.setMeasurement(measured);
    }
    const auto stat = [&](int row, int column) { return cell(model, row, column); };
    QCOMPARE(stat(0, ToolTableModel::CountColumn), QStringLiteral("3"));
    // Only 2.0 lies within 1.9 to 2.1; 2.2 and 1.8 fail.
    QCOMPARE(stat(0, ToolTableModel::PassedColumn), QStringLiteral("1"));
    QCOMPARE(stat(0, ToolTableModel::FailedColumn), QStringLiteral("2"));
    QCOMPARE(stat(0, ToolTableModel::MinimumColumn), QStringLiteral("1.800"));
    QCOMPARE(stat(0, ToolTableModel::MaximumColumn), QStringLiteral("2.200"));
    QCOMPARE(stat(0, ToolTableModel::MeanColumn), QStringLiteral("2.000"));
    // Mean 2.0, squared deviations 0, 0.04 and 0.04 add to 0.08; divided by n - 1 = 2 that gives
    // 0.04, whose root is 0.200, whereas dividing by 3 would give about 0.163.
    QCOMPARE(stat(0, ToolTableModel::DeviationColumn), QStringLiteral("0.200"));
    // Nothing valid: counted, but no minimum or mean.
    QCOMPARE(stat(3, ToolTableModel::CountColumn), QStringLiteral("3"));
    QCOMPARE(stat(3, ToolTableModel::MeanColumn), QString());

    // Counts restart at 0 and the last result goes too, not only the statistics.
    model.clearResults();
    QCOMPARE(stat(0, ToolTableModel::CountColumn), QStringLiteral("0"));
    QCOMPARE(stat(0, ToolTableModel::ResultColumn), QString());
}

void ToolTableModelTest::lockedRefusesEverything()
{
    ToolTableModel model;
    fill(model);
    // A lock refuses every change, flags and direct calls alike.
    model.setLocked(true);
    QVERIFY(!(model.flags(model.index(0, ToolTableModel::ToolColumn)) & Qt::ItemIsEditable));
    QString error;
    QVERIFY(!model.removeTool(0, &error));
    QVERIFY(error.contains(QStringLiteral("recording")));
    QVERIFY(!model.setData(model.index(0, ToolTableModel::MinColumn), QStringLiteral("1")));
    // The refused removal and edit leave all three tools in place.
    QCOMPARE(model.toolSet()->size(), 3);
}

// Runs with a core application and no windows, since the model needs no view.
QTEST_GUILESS_MAIN(ToolTableModelTest)
#include "tst_tooltablemodel.moc"
