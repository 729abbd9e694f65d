// Measuring in the real window: the "Measure" dock with its tools added,
// renamed and removed by the operator's gestures, tool files loaded, refused
// and saved, the last tool set kept between starts, and the set locked
// while a recording measures with it.
#include "measuredock.h"
#include "measureoverlay.h"
#include "measuretrend.h"
#include "recordingmeasurement.h"
#include "recordingwriter.h"
#include "simulatedsensor.h"
#include "testrecording.h"
#include "tavilon.h"
#include "toolfile.h"
#include "tooltablemodel.h"
#include "ui_tavilon.h"
#include "windowfixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

#include <cmath>

using namespace WindowTest;

namespace {

// The build supplies this path through the ORVANE_GROOVE_TOOLS definition; the tests below expect
// loading it to give a set of five tools, with the groove as tool 0.
const QString kGrooveTools = QStringLiteral(ORVANE_GROOVE_TOOLS);

// Names come in the tool set's own order, so comparisons against a QStringList also check the
// order the table keeps.
QStringList toolNames(const WindowFixture& t)
{
    QStringList names;
    for (const ToolDefinition& tool : t.w().toolTable->toolSet()->tools())
        names << tool.name;
    return names;
}

// The match is on the exact menu text, such as "groove" or "step"; nullptr comes back when no
// action has that text.
QAction* kindAction(const WindowFixture& t, const QString& kind)
{
    for (QAction* action : t.w().measureDock->kindMenu()->actions()) {
        if (action->text() == kind)
            return action;
    }
    return nullptr;
}

// The highest point of the ridge of writeGrooveRecording: x at 0.02 times
// the profile number (up to 199), limited to x 2 to 3.
const QByteArray kRidgeTools = R"({"version": 1, "unit": "mm", "tools": [
    {"name": "ridge", "kind": "point", "regions": [{"x": [-20, 20]}], "limits": {"x": {"min": 2, "max": 3}}}]})";

// Only files directly in the folder are listed, sorted by name, so two listings can be compared
// with QCOMPARE.
QStringList newFilesIn(const QString& folder)
{
    // A listing taken before a measurement and one taken after then differ only by files the
    // measurement left behind.
    QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name);
    // The window's own settings change as it runs.
    files.removeAll(QStringLiteral("OrvaneWindow.ini"));
    files.removeAll(QStringLiteral("3DSensor.ini"));
    return files;
}

// Writes the text to tools.json in the fixture's folder and queues that path as the next file
// dialog's answer. It then triggers the load and expects no message box. The file stays on disk
// afterwards, and rangeMeasuredAsTheCommandLineDoes hands the same path to the command line tool.
void loadTools(WindowFixture& t, const QByteArray& text)
{
    const QString path = t.path(QStringLiteral("tools.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    t.answers() << path;
    t.w().loadToolsAction->trigger();
    QVERIFY2(t.boxes().isEmpty(), qPrintable(t.boxTexts()));
}

} // namespace

// Each slot builds its own WindowFixture, so no tool set, message box or dialog answer carries
// from one test into the next.
class TavilonMeasureTest : public QObject {
    Q_OBJECT
private slots:
    void dockBesideTheProductDock();
    void toolsAddedRenamedRemoved();
    void toolFileRefused_data();
    void toolFileRefused();
    void toolSetSavedAndKeptBetweenStarts();
    void lockedWhileRecording();
    void liveResultsOnTheSimulatorsGroove();
    void regionsDrawnOnALiveProfile();
    void regionsMovedAndResizedOnThePlot();
    void anchoredRegionDraggedWhereItsAnchorShowsIt();
    void recordingMeasuredAndTrendLeadsToTheProfile();
    void rangeMeasuredAsTheCommandLineDoes_data();
    void rangeMeasuredAsTheCommandLineDoes();
    void cancelledMeasurementLeavesNoFile();
};

// Checks where the dock sits and how it is reached: in the left area, shown or tabbed with the
// product dock. Its two file actions must be in the File menu and its toggle in the View menu.
void TavilonMeasureTest::dockBesideTheProductDock()
{
    WindowFixture t;
    MeasureDock* dock = t.w().measureDock;
    QCOMPARE(t.window().dockWidgetArea(dock), Qt::LeftDockWidgetArea);
    QVERIFY(dock->isVisible() || t.window().tabifiedDockWidgets(t.ui()->dWProduct).contains(dock));
    QVERIFY(t.w().fileMenu->actions().contains(t.w().loadToolsAction));
    QVERIFY(t.w().fileMenu->actions().contains(t.w().saveToolsAction));
    QVERIFY(t.w().viewMenu->actions().contains(dock->toggleViewAction()));
    // Every control says what it does.
    for (QWidget* control : dock->widget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (qobject_cast<QAbstractButton*>(control) || qobject_cast<QComboBox*>(control)
            || qobject_cast<QTableView*>(control))
            QVERIFY2(!control->toolTip().isEmpty(), qPrintable(control->objectName()));
    }
    // A kind's tooltip must say more than its menu text, so a tooltip that only repeats "groove"
    // fails.
    for (QAction* kind : dock->kindMenu()->actions())
        QVERIFY2(!kind->toolTip().isEmpty() && kind->toolTip() != kind->text(), qPrintable(kind->text()));
}

// Exercises the dock's add, rename and remove path, with the set read back through toolNames after
// each gesture.
void TavilonMeasureTest::toolsAddedRenamedRemoved()
{
    WindowFixture t;
    MeasureDock* dock = t.w().measureDock;
    dock->show();
    dock->raise();
    QVERIFY(QTest::qWaitForWindowExposed(dock));
    // New tools are placed from the visible x range. With -100 to 100 the groove's one region
    // comes out at -30 to 30, so the numbers checked below hold only for this range.
    t.ui()->customPlot->xAxis->setRange(-100, 100);

    QVERIFY(kindAction(t, QStringLiteral("groove")));
    kindAction(t, QStringLiteral("groove"))->trigger();
    kindAction(t, QStringLiteral("step"))->trigger();
    // Each kind numbers its own tools, so the first groove and the first step are both "1".
    QCOMPARE(toolNames(t), (QStringList{"groove 1", "step 1"}));
    // Placed where the plot looks until drawn: one region in the middle, two apart.
    const auto& tools = t.w().toolTable->toolSet()->tools();
    QCOMPARE(tools[0].regionCount, 1);
    QCOMPARE(tools[0].regions[0].x0, -30.0);
    QCOMPARE(tools[0].regions[0].x1, 30.0);
    QCOMPARE(tools[1].regionCount, 2);
    QVERIFY(tools[1].regions[0].x1 < tools[1].regions[1].x0);
    // The tool just added becomes the selected one: index 1 after the second add.
    QCOMPARE(dock->selectedTool(), 1);

    // Rename opens the name in place; Enter takes it.
    QTest::mouseClick(dock->renameButton(), Qt::LeftButton);
    // The in-place editor is a QLineEdit child of the table view; it exists only once the rename
    // button has opened it.
    auto* editor = dock->table()->findChild<QLineEdit*>();
    QVERIFY(editor);
    type(editor, QStringLiteral("height"));
    QTest::keyClick(editor, Qt::Key_Return);
    // QTRY_COMPARE waits because the name is committed through the event loop after Return, not at
    // once.
    QTRY_COMPARE(toolNames(t), (QStringList{"groove 1", "height"}));
    QVERIFY(t.boxes().isEmpty());

    // A name taken is refused in a box, and the tool keeps its own.
    dock->selectTool(1);
    QTest::mouseClick(dock->renameButton(), Qt::LeftButton);
    editor = dock->table()->findChild<QLineEdit*>();
    QVERIFY(editor);
    type(editor, QStringLiteral("groove 1"));
    QTest::keyClick(editor, Qt::Key_Return);
    // The duplicate is refused with one Critical box whose text contains "has this name too", and
    // both names stay as they were.
    QTRY_COMPARE(t.boxes().size(), 1);
    QCOMPARE(t.boxes().first().kind, OperatorMessage::Critical);
    QVERIFY2(t.boxes().first().text.contains(QStringLiteral("has this name too")), qPrintable(t.boxTexts()));
    QCOMPARE(toolNames(t), (QStringList{"groove 1", "height"}));

    dock->selectTool(0);
    // Removing tool 0 leaves only "height", so removal acts on the selected row.
    QTest::mouseClick(dock->removeButton(), Qt::LeftButton);
    QCOMPARE(toolNames(t), QStringList{"height"});
}

// Each row gives a file's contents and a piece of text the refusal must contain besides the file
// name. The truncated row relies on the file name alone. "missing region" gives a step one region
// where added steps get two. "anchor cycle" anchors a to b and b to a.
void TavilonMeasureTest::toolFileRefused_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("message");
    QTest::newRow("not JSON") << QByteArray("{\"version\": 1, \"tools\": [") << "tools.json";
    QTest::newRow("unknown kind")
        << QByteArray(R"({"version": 1, "unit": "mm", "tools": [
             {"name": "a", "kind": "ruler", "regions": [{"x": [0, 1]}]}]})")
        << "ruler";
    QTest::newRow("missing region")
        << QByteArray(R"({"version": 1, "unit": "mm", "tools": [
             {"name": "s", "kind": "step", "regions": [{"x": [0, 1]}]}]})")
        << "regions";
    QTest::newRow("anchor cycle")
        << QByteArray(R"({"version": 1, "unit": "mm", "tools": [
             {"name": "a", "kind": "edge", "regions": [{"x": [0, 1]}], "anchor": {"tool": "b", "x": 0}},
             {"name": "b", "kind": "edge", "regions": [{"x": [2, 3]}], "anchor": {"tool": "a", "x": 0}}]})")
        << "cycle";
}

// A good set is loaded first, so a refused file has something it could wrongly replace.
void TavilonMeasureTest::toolFileRefused()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, message);

    WindowFixture t;
    t.answers() << kGrooveTools;
    t.w().loadToolsAction->trigger();
    QVERIFY(t.boxes().isEmpty());
    // The shared pointer is kept, so the comparison below checks that the model still holds the
    // very same set object, not merely an equal one.
    const std::shared_ptr<const ToolSet> loaded = t.w().toolTable->toolSet();
    QCOMPARE(loaded->size(), 5);
    const int rows = t.w().toolTable->rowCount();

    const QString bad = t.path(QStringLiteral("tools.json"));
    QFile out(bad);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(file);
    out.close();
    t.answers() << bad;
    t.w().loadToolsAction->trigger();
    // Exactly one Critical box, whose text names both the file and the row's message.
    QCOMPARE(t.boxes().size(), 1);
    QCOMPARE(t.boxes().first().kind, OperatorMessage::Critical);
    const QString text = t.boxes().first().text;
    QVERIFY2(text.contains(QStringLiteral("tools.json")) && text.contains(message), qPrintable(text));
    // Nothing changed: the same set, the same rows.
    QCOMPARE(t.w().toolTable->toolSet(), loaded);
    QCOMPARE(t.w().toolTable->rowCount(), rows);
}

// Follows a set from a load, through an edit and a save, to a restart of the window.
void TavilonMeasureTest::toolSetSavedAndKeptBetweenStarts()
{
    WindowFixture t;
    t.answers() << kGrooveTools;
    t.w().loadToolsAction->trigger();
    const QStringList names = toolNames(t);
    QCOMPARE(names.size(), 5);
    // An edit after the load is part of the set kept.
    QVERIFY(t.w().toolTable->setData(t.w().toolTable->index(0, ToolTableModel::MaxColumn), QStringLiteral("125")));

    const QString saved = t.path(QStringLiteral("saved.json"));
    t.answers() << saved;
    t.w().saveToolsAction->trigger();
    QVERIFY2(t.boxes().isEmpty(), qPrintable(t.boxTexts()));
    QString error;
    // The saved file is read back with the same loader the window uses, and toolFileText gives
    // both sets one text form to compare.
    const auto back = loadToolFile(saved, &error);
    QVERIFY2(back, qPrintable(error));
    QCOMPARE(toolFileText(*back), toolFileText(*t.w().toolTable->toolSet()));
    QCOMPARE(back->tools()[0].limits[0].max, 125.0);

    t.close();
    // close and open restart the window on the same folder, so the names and the text must come
    // back from what the window kept, not from a new load.
    t.open();
    QCOMPARE(toolNames(t), names);
    QCOMPARE(toolFileText(*t.w().toolTable->toolSet()), toolFileText(*back));
    // The dialogs start at the file last used.
    t.w().loadToolsAction->trigger();
    // The load dialog's start path is the file last saved, not the one last loaded.
    QCOMPARE(t.dialogs().last().startPath, saved);
}

// In Recording mode adding, removing, the unit and loading are disabled and the min column is not
// editable, while saving stays enabled; going to Capturing enables adding and editing again.
void TavilonMeasureTest::lockedWhileRecording()
{
    WindowFixture t;
    t.answers() << kGrooveTools;
    t.w().loadToolsAction->trigger();
    MeasureDock* dock = t.w().measureDock;
    t.w().setMode(WindowMode::Recording);
    QVERIFY(!dock->addButton()->isEnabled());
    QVERIFY(!dock->removeButton()->isEnabled());
    QVERIFY(!dock->unitBox()->isEnabled());
    QVERIFY(!t.w().loadToolsAction->isEnabled());
    QVERIFY(t.w().saveToolsAction->isEnabled());
    QVERIFY(!(t.w().toolTable->flags(t.w().toolTable->index(0, ToolTableModel::MinColumn)) & Qt::ItemIsEditable));
    t.w().setMode(WindowMode::Capturing);
    QVERIFY(dock->addButton()->isEnabled());
    QVERIFY(t.w().toolTable->flags(t.w().toolTable->index(0, ToolTableModel::MinColumn)) & Qt::ItemIsEditable);
}

// A simulated sensor is connected, put in millimetre profile mode and captured until at least five
// profiles are drawn before the results are read.
void TavilonMeasureTest::liveResultsOnTheSimulatorsGroove()
{
    WindowFixture t(simulatedSensor(20));
    t.answers() << kGrooveTools;
    t.w().loadToolsAction->trigger();
    ToolTableModel* table = t.w().toolTable;
    QCOMPARE(table->toolSet()->size(), 5);
    t.click(t.w().connectAction);
    QCOMPARE(t.status(), QStringLiteral("Connected"));
    t.chooseMode(MillimetreProfile);
    t.click(t.w().captureAction);
    QVERIFY(t.waitDrawn(5));
    t.click(t.w().stopAction);
    QVERIFY2(t.boxes().isEmpty(), qPrintable(t.boxTexts()));

    // A tool's values sit in consecutive rows from firstRow(tool), so `value` is an offset within
    // that tool. For example cell(1, 2, ResultColumn) is the result of tool 1's third value.
    const auto cell = [&](int tool, int value, int column, int role = Qt::DisplayRole) {
        return table->data(table->index(table->firstRow(tool) + value, column), role);
    };
    // The groove: depth and angle within the file's limits, in their colours.
    bool number = false;
    const double depth = cell(0, 0, ToolTableModel::ResultColumn).toString().toDouble(&number);
    QVERIFY2(number && depth > 100 && depth < 140, qPrintable(cell(0, 0, ToolTableModel::ResultColumn).toString()));
    QCOMPARE(cell(0, 0, ToolTableModel::VerdictColumn).toString(), QStringLiteral("pass"));
    QCOMPARE(cell(0, 0, ToolTableModel::VerdictColumn, Qt::BackgroundRole).value<QColor>(),
             ToolTableModel::passedColour);
    const double angle = cell(1, 2, ToolTableModel::ResultColumn).toString().toDouble(&number);
    QVERIFY2(number && angle > 99 && angle < 101, qPrintable(QString::number(angle)));
    // The groove's width has no limits: a value, no verdict.
    QCOMPARE(cell(0, 1, ToolTableModel::VerdictColumn).toString(), QString());
    // With no limits the background role returns an invalid QVariant rather than a colour.
    QVERIFY(!cell(0, 1, ToolTableModel::VerdictColumn, Qt::BackgroundRole).isValid());
    // Every drawn profile counted since the run's start.
    const qint64 drawn = table->statistics().value(0, 0).count;
    QVERIFY2(drawn >= 5, qPrintable(QString::number(drawn)));
    QCOMPARE(table->statistics().value(0, 0).passed, drawn);
    QCOMPARE(cell(0, 0, ToolTableModel::CountColumn).toString(), QString::number(drawn));

    // A limit the groove misses: the next profiles fail, in red.
    QVERIFY(table->setData(table->index(table->firstRow(0), ToolTableModel::MinColumn), QStringLiteral("139.9")));
    t.click(t.w().captureAction);
    QVERIFY(t.waitDrawn(3));
    t.click(t.w().stopAction);
    QCOMPARE(cell(0, 0, ToolTableModel::VerdictColumn).toString(), QStringLiteral("fail"));
    QCOMPARE(cell(0, 0, ToolTableModel::ResultColumn, Qt::BackgroundRole).value<QColor>(),
             ToolTableModel::failedColour);
    QCOMPARE(table->statistics().value(0, 0).passed, 0);

    // What the tools found, over the profile: the groove's box, its shoulder
    // and flank lines and its bottom and corners; the two fitted faces and
    // where they cross; the edge; the point.
    MeasureOverlay* overlay = t.w().measureOverlay();
    // drawn(i) counts the overlay items for tool i: regions, lines and points.
    const MeasureOverlay::Drawn groove = overlay->drawn(0);
    QCOMPARE(groove.regions, 1);
    QVERIFY(groove.lines >= 2 && groove.points >= 1);
    QCOMPARE(overlay->drawn(1).regions, 2);
    QCOMPARE(overlay->drawn(1).lines, 2);
    QCOMPARE(overlay->drawn(1).points, 1);
    QCOMPARE(overlay->drawn(3).points, 1);
    QCOMPARE(overlay->drawn(4).points, 1);
    // The anchored line's box moved with the groove's bottom.
    const double bottom = cell(0, 2, ToolTableModel::ResultColumn).toString().toDouble();
    QVERIFY(std::abs(overlay->regionItem(2, 0)->topLeft->coords().x() - (-100 + bottom)) < 0.001);

    // The trend of the chosen value over the profiles of the last run.
    MeasureTrend* trend = t.w().measureDock->trend();
    // The trend is chosen as (tool, value). Its keys start at 0.0, so in a live run they count
    // profiles from the run's start.
    trend->choose(0, 0);
    QVERIFY(trend->keys().size() >= 3);
    QCOMPARE(trend->keys().first(), 0.0);
    for (double v : trend->values())
        QVERIFY2(v > 100 && v < 140, qPrintable(QString::number(v)));
}

// Drawing with the mouse while frames keep arriving, first for one region and then for a step's
// two.
void TavilonMeasureTest::regionsDrawnOnALiveProfile()
{
    WindowFixture t(simulatedSensor(20));
    t.click(t.w().connectAction);
    t.chooseMode(MillimetreProfile);
    t.click(t.w().captureAction);
    QVERIFY(t.waitDrawn(2));
    QCustomPlot* plot = t.ui()->customPlot;
    plot->xAxis->setRange(-300, 300);
    plot->yAxis->setRange(-100, 500);
    plot->replot();
    // rangeDrag is empty while drawing is armed, so a drag draws a region instead of panning; both
    // orientations return once drawing ends.
    const auto dragOn = [&] { return plot->axisRect()->rangeDrag(); };
    // Two pixels in plot units: what the mouse can hit.
    const double reach = 2 * 600.0 / plot->axisRect()->width() + 2 * 600.0 / plot->axisRect()->height();

    // Adding a tool arms drawing; Esc cancels it and only it, the capture goes on.
    QAction* groove = kindAction(t, QStringLiteral("groove"));
    groove->trigger();
    QCOMPARE(dragOn(), Qt::Orientations());
    // The placed region is kept so the check after Esc can show that Esc left it untouched.
    const ToolRegion placed = t.w().toolTable->toolSet()->tools()[0].regions[0];
    QTest::keyClick(plot, Qt::Key_Escape);
    QCOMPARE(dragOn(), Qt::Horizontal | Qt::Vertical);
    QCOMPARE(t.status(), QStringLiteral("Capturing..."));
    QCOMPARE(t.w().toolTable->toolSet()->tools()[0].regions[0].x0, placed.x0);

    // Drawn with the mouse while frames arrive.
    t.w().measureDock->selectTool(0);
    // The region button arms drawing again, for the selected tool.
    QTest::mouseClick(t.w().measureDock->regionButton(), Qt::LeftButton);
    QCOMPARE(dragOn(), Qt::Orientations());
    // The drag goes down from z 450 to 250, yet the region is stored with z0 at 250 and z1 at 450:
    // corners are ordered whatever the drag's direction.
    t.plotDrag({-240, 450}, {240, 250}, 6, 30);
    QCOMPARE(dragOn(), Qt::Horizontal | Qt::Vertical);
    const ToolDefinition drawn = t.w().toolTable->toolSet()->tools()[0];
    QCOMPARE(drawn.regionCount, 1);
    QVERIFY2(std::abs(drawn.regions[0].x0 + 240) < reach && std::abs(drawn.regions[0].x1 - 240) < reach,
             qPrintable(ToolTableModel::regionsText(drawn)));
    QVERIFY2(std::abs(drawn.regions[0].z0 - 250) < reach && std::abs(drawn.regions[0].z1 - 450) < reach,
             qPrintable(ToolTableModel::regionsText(drawn)));
    // The table shows what was drawn, and the groove is found in it.
    ToolTableModel* table = t.w().toolTable;
    QCOMPARE(table->data(table->index(0, ToolTableModel::RegionsColumn)).toString(),
             ToolTableModel::regionsText(drawn));
    // Two more frames are waited for, so the result shown comes from a profile measured with the
    // drawn region.
    QVERIFY(t.waitDrawn(2));
    bool number = false;
    const double depth = table->data(table->index(0, ToolTableModel::ResultColumn)).toString().toDouble(&number);
    QVERIFY2(number && depth > 100 && depth < 140, qPrintable(QString::number(depth)));
    QCOMPARE(t.w().measureOverlay()->regionItem(0, 0)->topLeft->coords().x(), drawn.regions[0].x0);

    // A step takes its two regions in turn, right to left too.
    kindAction(t, QStringLiteral("step"))->trigger();
    t.plotDrag({-240, 420}, {-180, 380}, 3, 20);
    // After the step's first region drawing stays armed; only the second region releases it.
    QCOMPARE(dragOn(), Qt::Orientations());
    // Drawn right to left, from 220 to 140, the second region still gets x0 at 140.
    t.plotDrag({220, 380}, {140, 420}, 3, 20);
    QCOMPARE(dragOn(), Qt::Horizontal | Qt::Vertical);
    const ToolDefinition step = t.w().toolTable->toolSet()->tools()[1];
    QCOMPARE(step.regionCount, 2);
    QVERIFY(std::abs(step.regions[0].x0 + 240) < reach && std::abs(step.regions[1].x0 - 140) < reach);
    QVERIFY(t.waitDrawn(2));
    const double height =
        table->data(table->index(table->firstRow(1), ToolTableModel::ResultColumn)).toString().toDouble(&number);
    // The expected height is near zero: within 2 either way.
    QVERIFY2(number && std::abs(height) < 2, qPrintable(QString::number(height)));
    t.click(t.w().stopAction);
    QVERIFY2(t.boxes().isEmpty(), qPrintable(t.boxTexts()));
}

// Moving and resizing one region with the mouse, in pixel steps converted through the fixture's
// plot helpers.
void TavilonMeasureTest::regionsMovedAndResizedOnThePlot()
{
    WindowFixture t;
    loadTools(t, R"({"version": 1, "unit": "mm", "tools": [
        {"name": "spot", "kind": "point", "regions": [{"x": [-20, 20], "z": [30, 60]}]}]})");
    t.clickTab(t.ui()->tWDisplay, 1);
    QCustomPlot* plot = t.ui()->customPlot;
    plot->xAxis->setRange(-50, 50);
    plot->yAxis->setRange(0, 100);
    plot->replot();
    QVERIFY(plot->axisRect()->width() > 200 && plot->axisRect()->height() > 100);
    const auto region = [&] { return t.w().toolTable->toolSet()->tools()[0].regions[0]; };
    const auto dragOn = [&] { return plot->axisRect()->rangeDrag(); };
    // Two pixels in plot units: what the mouse can hit.
    const double reachX = 2 * 100.0 / plot->axisRect()->width();
    const double reachZ = 2 * 100.0 / plot->axisRect()->height();
    const auto near = [](double a, double b, double reach) { return std::abs(a - b) < reach; };
    const auto regionText = [&] { return qPrintable(ToolTableModel::regionsText(t.w().toolTable->toolSet()->tools()[0])); };

    // The cursor tells what a press would take.
    const auto cursorAt = [&](const QPointF& at) {
        mouseMove(plot, t.plotPixel(at));
        return plot->cursor().shape();
    };
    QCOMPARE(cursorAt({0, 45}), Qt::SizeAllCursor);
    QCOMPARE(cursorAt({20, 45}), Qt::SizeHorCursor);
    QCOMPARE(cursorAt({0, 60}), Qt::SizeVerCursor);
    QCOMPARE(cursorAt({35, 45}), Qt::ArrowCursor);

    // Its left edge dragged out; the plot's range stays put meanwhile.
    t.plotPress({-20, 45});
    QCOMPARE(dragOn(), Qt::Orientations());
    t.plotMove({-27, 50});
    t.plotMove({-30, 50});
    t.plotRelease({-30, 50});
    QCOMPARE(dragOn(), Qt::Horizontal | Qt::Vertical);
    QCOMPARE(plot->xAxis->range().lower, -50.0);
    QVERIFY2(near(region().x0, -30, reachX) && region().x1 == 20 && region().z0 == 30 && region().z1 == 60,
             regionText());
    ToolTableModel* table = t.w().toolTable;
    QCOMPARE(table->data(table->index(0, ToolTableModel::RegionsColumn)).toString(),
             ToolTableModel::regionsText(t.w().toolTable->toolSet()->tools()[0]));

    // Its top lowered.
    t.plotDrag({0, 60}, {0, 70}, 3);
    QVERIFY2(near(region().z1, 70, reachZ) && region().z0 == 30, regionText());

    // Pressed inside: moved whole, by the drag.
    const ToolRegion before = region();
    // The drag moves the region by +10 in x and -5 in z, and its width is kept exactly.
    t.plotDrag({0, 45}, {10, 40}, 4);
    QVERIFY2(near(region().x0, before.x0 + 10, reachX) && near(region().x1, before.x1 + 10, reachX)
                 && near(region().z0, before.z0 - 5, reachZ) && near(region().z1, before.z1 - 5, reachZ),
             regionText());
    QCOMPARE(region().x1 - region().x0, before.x1 - before.x0);
    QCOMPARE(t.w().measureOverlay()->regionItem(0, 0)->topLeft->coords().x(), region().x0);

    // Esc during a drag puts it back, the box too.
    const ToolRegion kept = region();
    t.plotPress({kept.x1, 45});
    t.plotMove({kept.x1 + 8, 45});
    QVERIFY(t.w().measureOverlay()->regionItem(0, 0)->bottomRight->coords().x() > kept.x1 + 4);
    QTest::keyClick(plot, Qt::Key_Escape);
    QCOMPARE(dragOn(), Qt::Horizontal | Qt::Vertical);
    t.plotRelease({kept.x1 + 8, 45});
    QCOMPARE(region().x1, kept.x1);
    QCOMPARE(t.w().measureOverlay()->regionItem(0, 0)->bottomRight->coords().x(), kept.x1);
    // The plot drags its range again where no box is.
    t.plotDrag({40, 90}, {30, 90}, 2);
    QVERIFY(plot->xAxis->range().lower > -45);
    QCOMPARE(region().x1, kept.x1);
    QVERIFY2(t.boxes().isEmpty(), qPrintable(t.boxTexts()));
}

// An anchored region is shown shifted by its anchor's result but stored relative to the tool's own
// position.
void TavilonMeasureTest::anchoredRegionDraggedWhereItsAnchorShowsIt()
{
    WindowFixture t;
    const QString recording = t.path(QStringLiteral("profile_mm_20240601-101500.txt"));
    QVERIFY(writeGrooveRecording(recording, 300, 201));
    // "side" follows the ridge's top in x: at 0 on profile 0, at 2 on profile 100.
    loadTools(t, R"({"version": 1, "unit": "mm", "tools": [
        {"name": "ridge", "kind": "point", "regions": [{"x": [-20, 20]}]},
        {"name": "side", "kind": "point", "regions": [{"x": [5, 10], "z": [35, 55]}],
         "anchor": {"tool": "ridge", "x": 0}}]})");
    t.goOffline();
    t.openData(recording);
    QSpinBox* jump = t.w().profileSpinBox;
    jump->setFocus();
    // The spin box takes the number typed and Enter jumps the viewer to profile 100.
    type(jump, QStringLiteral("100"));
    QTest::keyClick(jump, Qt::Key_Enter);
    QCOMPARE(t.w().offlineFile.currentProfile(), 100);
    t.clickTab(t.ui()->tWDisplay, 1);
    QCustomPlot* plot = t.ui()->customPlot;
    plot->xAxis->setRange(-30, 30);
    plot->yAxis->setRange(20, 70);
    plot->replot();
    // Wide enough that a pixel is far less than the anchor's shift.
    QVERIFY(plot->axisRect()->width() > 200);
    // On profile 100 the anchor stands at 2, so the region stored at 5 is shown at 7.
    QCOMPARE(t.w().measureOverlay()->regionItem(1, 0)->topLeft->coords().x(), 7.0);

    // Dragged 3 to the right where it is shown; kept 3 to the right of where the tool has it.
    t.plotDrag({9, 45}, {12, 45}, 3);
    const ToolRegion kept = t.w().toolTable->toolSet()->tools()[1].regions[0];
    const double reach = 2 * 60.0 / plot->axisRect()->width();
    QVERIFY2(std::abs(kept.x0 - 8) < reach && std::abs(kept.x1 - 13) < reach,
             qPrintable(ToolTableModel::regionsText(t.w().toolTable->toolSet()->tools()[1])));
    QCOMPARE(kept.z0, 35.0);
    QCOMPARE(kept.z1, 55.0);
    QCOMPARE(t.w().toolTable->toolSet()->tools()[0].regions[0].x0, -20.0);
    QVERIFY2(t.boxes().isEmpty(), qPrintable(t.boxTexts()));
}

// Measures a whole recording to CSV, then uses the trend to jump the viewer to one profile.
void TavilonMeasureTest::recordingMeasuredAndTrendLeadsToTheProfile()
{
    WindowFixture t;
    const QString recording = t.path(QStringLiteral("profile_mm_20240601-101500.txt"));
    QVERIFY(writeGrooveRecording(recording, 300, 201));
    loadTools(t, kRidgeTools);
    // Measuring a recording is disabled until a recording is open in the viewer.
    QVERIFY(!t.w().measureRecordingAction->isEnabled());
    t.goOffline();
    t.openData(recording);
    QVERIFY(t.w().measureRecordingAction->isEnabled());
    // The viewer's profile is measured as it is shown: the ridge's top at 52
    // on profile 0, a point spacing (0.2) off its peak on profile 1.
    ToolTableModel* table = t.w().toolTable;
    QCOMPARE(table->data(table->index(0, ToolTableModel::ResultColumn)).toString(), QStringLiteral("52.000"));
    t.click(t.w().nextDataAction);
    QCOMPARE(table->data(table->index(0, ToolTableModel::ResultColumn)).toString(), QStringLiteral("51.983"));

    // The file is asked for, the recording's own CSV offered.
    const QString csv = measurementFileFor(recording);
    t.answers() << csv;
    // The save dialog starts at measurementFileFor(recording), and the answer queued is that same
    // path.
    t.w().measureRecordingAction->trigger();
    QCOMPARE(t.dialogs().last().kind, FileDialogRequest::Save);
    QCOMPARE(t.dialogs().last().startPath, csv);
    QCOMPARE(t.boxes().size(), 1);
    QCOMPARE(t.boxes()[0].kind, OperatorMessage::Information);
    QVERIFY2(t.boxes()[0].text.contains(QStringLiteral("300 profiles measured")), qPrintable(t.boxTexts()));
    // With limits of 2 to 3 on x = 0.02 times the profile number, only profiles 100 to 150 pass,
    // so the summary reports failed verdicts.
    QVERIFY2(t.boxes()[0].informativeText.contains(QStringLiteral("with a failed verdict")), qPrintable(t.boxTexts()));
    QFile results(csv);
    QVERIFY(results.open(QIODevice::ReadOnly));
    QCOMPARE(results.readAll().count('\n'), 301); // the header and a row per profile

    // The trend of x over the profile numbers; a click on profile 150 shows it.
    MeasureTrend* trend = t.w().measureDock->trend();
    // Value 1 is the ridge's x. Keys run 0 to 299, and profile 150 gives 0.02 × 150 = 3.0.
    trend->choose(0, 1);
    QCOMPARE(trend->keys().size(), 300);
    QCOMPARE(trend->keys().last(), 299.0);
    QVERIFY(std::abs(trend->values()[150] - 3.0) < 0.01);
    t.w().measureDock->show();
    t.w().measureDock->raise();
    QVERIFY(QTest::qWaitForWindowExposed(trend->plot()));
    trend->plot()->replot();
    // The click lands on the pixel of profile 150's point, after a replot so the axes map
    // coordinates to pixels on the shown plot.
    const QPoint at(int(std::lround(trend->plot()->xAxis->coordToPixel(150))),
                    int(std::lround(trend->plot()->yAxis->coordToPixel(trend->values()[150]))));
    QTest::mouseClick(trend->plot(), Qt::LeftButton, Qt::NoModifier, at);
    QTRY_COMPARE(t.w().offlineFile.currentProfile(), 150);
    QCOMPARE(t.w().profileSpinBox->value(), 150);
    // Row 1 is the ridge's x value, now measured on the profile the click chose.
    QCOMPARE(table->data(table->index(1, ToolTableModel::ResultColumn)).toString(), QStringLiteral("3.000"));
}

// Each row gives the range asked for, with -1 as last meaning up to the recording's end. It also
// gives the --profiles text the command line takes for that range, "first:last" or "first:" when
// last is -1.
void TavilonMeasureTest::rangeMeasuredAsTheCommandLineDoes_data()
{
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("last");
    QTest::addColumn<QString>("profiles"); // orvane-measure's --profiles; empty: refused

    QTest::newRow("whole") << qint64(0) << qint64(-1) << QStringLiteral("0:");
    QTest::newRow("middle") << qint64(100) << qint64(149) << QStringLiteral("100:149");
    QTest::newRow("one") << qint64(299) << qint64(299) << QStringLiteral("299:299");
    QTest::newRow("to the end") << qint64(250) << qint64(-1) << QStringLiteral("250:");
    // With 300 profiles numbered 0 to 299, a last of 300, a first of 300 and a first above last
    // are all refused.
    QTest::newRow("last past the end") << qint64(250) << qint64(300) << QString();
    QTest::newRow("first past the end") << qint64(300) << qint64(-1) << QString();
    QTest::newRow("backwards") << qint64(20) << qint64(10) << QString();
}

// Compares the window's range measurement with the separate measure program, found through the
// ORVANE_MEASURE environment variable.
void TavilonMeasureTest::rangeMeasuredAsTheCommandLineDoes()
{
    QFETCH(qint64, first);
    QFETCH(qint64, last);
    QFETCH(QString, profiles);
    const QString measure = qEnvironmentVariable("ORVANE_MEASURE");
    QVERIFY2(QFile::exists(measure), "ORVANE_MEASURE: run the test through CTest");
    WindowFixture t;
    const QString recording = t.path(QStringLiteral("profile_mm_20240601-101500.txt"));
    QVERIFY(writeGrooveRecording(recording, 300, 201));
    loadTools(t, kRidgeTools);
    t.goOffline();
    t.openData(recording);
    const QString csv = measurementFileFor(recording);

    // Cancelling the question measures nothing.
    t.rangeAnswers() << std::nullopt;
    t.w().measureRecordingAction->trigger();
    QVERIFY2(t.boxes().isEmpty(), qPrintable(t.boxTexts()));
    QVERIFY(!QFile::exists(csv));
    // The whole recording is offered.
    QCOMPARE(t.rangeRequests().size(), 1);
    // The question is offered the whole recording, as first 0 and last -1.
    QCOMPARE(t.rangeRequests()[0].range.first, 0);
    QCOMPARE(t.rangeRequests()[0].range.last, -1);

    t.rangeAnswers() << ProfileRange{first, last};
    t.answers() << csv;
    t.w().measureRecordingAction->trigger();
    QCOMPARE(t.boxes().size(), 1);
    if (profiles.isEmpty()) {
        // Refused in a box as the export refuses a range, and no file left.
        QCOMPARE(t.boxes()[0].kind, OperatorMessage::Critical);
        // The text depends on the case. Backwards with a real last, as 20 to 10, says "no range".
        // Past the end, as 250 to 300, or 300 to -1 where last is negative, says "has 300
        // profiles".
        QVERIFY2(t.boxes()[0].text.contains(first > last && last >= 0 ? QStringLiteral("no range")
                                                                       : QStringLiteral("has 300 profiles")),
                 qPrintable(t.boxTexts()));
        QVERIFY(!QFile::exists(csv));
        return;
    }
    QCOMPARE(t.boxes()[0].kind, OperatorMessage::Information);
    // A last of -1 resolves to 299, so "250 to the end" is reported as "Profiles 250 to 299;".
    const qint64 end = last < 0 ? 299 : last;
    QVERIFY2(t.boxes()[0].informativeText.startsWith(QStringLiteral("Profiles %1 to %2;").arg(first).arg(end)),
             qPrintable(t.boxTexts()));

    // Byte for byte what the command line writes for the same range.
    const QString expected = t.path(QStringLiteral("expected.csv"));
    QProcess process;
    // The program reads the tools.json that loadTools left in the folder, so both sides measure
    // with the same tool file.
    process.start(measure, {recording, QStringLiteral("--tools"), t.path(QStringLiteral("tools.json")),
                            QStringLiteral("--out"), expected, QStringLiteral("--profiles"), profiles});
    // A run that has not finished within 60 seconds fails the test.
    QVERIFY(process.waitForFinished(60000));
    QVERIFY2(QFile::exists(expected), process.readAllStandardError().constData());
    QFile mine(csv), theirs(expected);
    QVERIFY(mine.open(QIODevice::ReadOnly) && theirs.open(QIODevice::ReadOnly));
    const QByteArray rows = mine.readAll();
    QCOMPARE(rows, theirs.readAll());
    // A header and one row per profile: for 100 to 149 that is 149 − 100 + 2 = 51 lines.
    QCOMPARE(rows.count('\n'), int(end - first + 2)); // the header and a row per profile

    // The trend covers the range by the recording's numbers.
    MeasureTrend* trend = t.w().measureDock->trend();
    trend->choose(0, 1);
    // Trend keys are the recording's profile numbers, from first to end, not offsets from 0.
    QCOMPARE(trend->keys().size(), int(end - first + 1));
    QCOMPARE(trend->keys().first(), double(first));
    QCOMPARE(trend->keys().last(), double(end));
}

// A measurement cancelled from its progress dialog leaves no file behind, including no partial
// one.
void TavilonMeasureTest::cancelledMeasurementLeavesNoFile()
{
    WindowFixture t;
    // Some 30 MB: long enough to be cancelled.
    const QString recording = t.path(QStringLiteral("profile_mm_20240601-101500.txt"));
    {
        // 1300 profiles of 2048 points each. x runs from -20 in steps of 0.02 and z rises by 0.001
        // a point; writer.stop() ends the file before it is opened.
        RecordingWriter writer;
        QVERIFY(writer.start(recording, 1300));
        QVector<double> x(2048), z(2048);
        for (int c = 0; c < 2048; ++c) {
            x[c] = -20 + c * 0.02;
            z[c] = 40 + c * 0.001;
        }
        for (int p = 0; p < 1300; ++p)
            QVERIFY(writer.writeProfile(x, z));
        writer.stop();
    }
    loadTools(t, kRidgeTools);
    t.goOffline();
    t.openData(recording);
    // The snapshot is taken after opening the recording, so only files the measurement creates can
    // differ afterwards.
    const QStringList before = newFilesIn(t.folder());
    // progressDelay is zeroed before measuring, so the progress dialog can come up during this
    // run.
    t.w().progressDelay = 0;
    bool clicked = false;
    // A zero-interval timer runs whenever the event loop turns during the measurement. It finds
    // the visible progress dialog and clicks its push button; `clicked` makes that happen only
    // once.
    QTimer watch;
    watch.setInterval(0);
    connect(&watch, &QTimer::timeout, [&] {
        auto* dialog = t.window().findChild<QProgressDialog*>();
        if (!dialog || !dialog->isVisible() || clicked)
            return;
        clicked = true;
        QTest::mouseClick(dialog->findChild<QPushButton*>(), Qt::LeftButton);
    });
    // The file question cancelled: nothing measured, nothing said.
    t.w().measureRecordingAction->trigger();
    QVERIFY2(t.boxes().isEmpty(), qPrintable(t.boxTexts()));
    watch.start();
    t.answers() << measurementFileFor(recording);
    // Now a file is given, and the timer cancels the run once the dialog appears.
    t.w().measureRecordingAction->trigger();
    watch.stop();
    QVERIFY(clicked);
    QCOMPARE(t.boxes().size(), 1);
    // Exactly one box, with this exact text.
    QCOMPARE(t.boxes()[0].text, QStringLiteral("The measurement was cancelled; no file was written."));
    // The folder holds the same files as before, and the CSV offered does not exist.
    QCOMPARE(newFilesIn(t.folder()), before);
    QVERIFY(!QFile::exists(measurementFileFor(recording)));
}

QTEST_MAIN(TavilonMeasureTest)
#include "tst_tavilonmeasure.moc"
