// Measuring in the real window: the "Measure" dock with its tools added,
// renamed and removed by the operator's gestures, tool files loaded, refused
// and saved, the last tool set kept between starts, and the set locked
// while a recording measures with it.
#include "measuredock.h"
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
#include <QTableView>
#include <QToolButton>
#include <QtTest>

using namespace WindowTest;

namespace {

const QString kGrooveTools = QStringLiteral(ORVANE_GROOVE_TOOLS);

QStringList toolNames(const WindowFixture& t)
{
    QStringList names;
    for (const ToolDefinition& tool : t.w().toolTable->toolSet()->tools())
        names << tool.name;
    return names;
}

QAction* kindAction(const WindowFixture& t, const QString& kind)
{
    for (QAction* action : t.w().measureDock->kindMenu()->actions()) {
        if (action->text() == kind)
            return action;
    }
    return nullptr;
}

} // namespace

class TavilonMeasureTest : public QObject {
    Q_OBJECT
private slots:
    void dockBesideTheProductDock();
    void toolsAddedRenamedRemoved();
    void toolFileRefused_data();
    void toolFileRefused();
    void toolSetSavedAndKeptBetweenStarts();
    void lockedWhileRecording();
};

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
    for (QAction* kind : dock->kindMenu()->actions())
        QVERIFY2(!kind->toolTip().isEmpty() && kind->toolTip() != kind->text(), qPrintable(kind->text()));
}

void TavilonMeasureTest::toolsAddedRenamedRemoved()
{
    WindowFixture t;
    MeasureDock* dock = t.w().measureDock;
    dock->show();
    dock->raise();
    QVERIFY(QTest::qWaitForWindowExposed(dock));
    t.ui()->customPlot->xAxis->setRange(-100, 100);

    QVERIFY(kindAction(t, QStringLiteral("groove")));
    kindAction(t, QStringLiteral("groove"))->trigger();
    kindAction(t, QStringLiteral("step"))->trigger();
    QCOMPARE(toolNames(t), (QStringList{"groove 1", "step 1"}));
    // Placed where the plot looks until drawn: one region in the middle, two apart.
    const auto& tools = t.w().toolTable->toolSet()->tools();
    QCOMPARE(tools[0].regionCount, 1);
    QCOMPARE(tools[0].regions[0].x0, -30.0);
    QCOMPARE(tools[0].regions[0].x1, 30.0);
    QCOMPARE(tools[1].regionCount, 2);
    QVERIFY(tools[1].regions[0].x1 < tools[1].regions[1].x0);
    QCOMPARE(dock->selectedTool(), 1);

    // Rename opens the name in place; Enter takes it.
    QTest::mouseClick(dock->renameButton(), Qt::LeftButton);
    auto* editor = dock->table()->findChild<QLineEdit*>();
    QVERIFY(editor);
    type(editor, QStringLiteral("height"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(toolNames(t), (QStringList{"groove 1", "height"}));
    QVERIFY(t.boxes().isEmpty());

    // A name taken is refused in a box, and the tool keeps its own.
    dock->selectTool(1);
    QTest::mouseClick(dock->renameButton(), Qt::LeftButton);
    editor = dock->table()->findChild<QLineEdit*>();
    QVERIFY(editor);
    type(editor, QStringLiteral("groove 1"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(t.boxes().size(), 1);
    QCOMPARE(t.boxes().first().kind, OperatorMessage::Critical);
    QVERIFY2(t.boxes().first().text.contains(QStringLiteral("has this name too")), qPrintable(t.boxTexts()));
    QCOMPARE(toolNames(t), (QStringList{"groove 1", "height"}));

    dock->selectTool(0);
    QTest::mouseClick(dock->removeButton(), Qt::LeftButton);
    QCOMPARE(toolNames(t), QStringList{"height"});
}

void TavilonMeasureTest::toolFileRefused_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("message");
    QTest::newRow("not JSON") << QByteArray("{\"version\": 1, \"tools\": [") << "tools.json";
    QTest::newRow("unknown kind")
        << QByteArray(R"({"version": 1, "unit": "mm", "tools": [{"name": "a", "kind": "ruler", "regions": [{"x": [0, 1]}]}]})")
        << "ruler";
    QTest::newRow("missing region")
        << QByteArray(R"({"version": 1, "unit": "mm", "tools": [{"name": "s", "kind": "step", "regions": [{"x": [0, 1]}]}]})")
        << "regions";
    QTest::newRow("anchor cycle")
        << QByteArray(R"({"version": 1, "unit": "mm", "tools": [
             {"name": "a", "kind": "edge", "regions": [{"x": [0, 1]}], "anchor": {"tool": "b", "x": 0}},
             {"name": "b", "kind": "edge", "regions": [{"x": [2, 3]}], "anchor": {"tool": "a", "x": 0}}]})")
        << "cycle";
}

void TavilonMeasureTest::toolFileRefused()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, message);

    WindowFixture t;
    t.answers() << kGrooveTools;
    t.w().loadToolsAction->trigger();
    QVERIFY(t.boxes().isEmpty());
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
    QCOMPARE(t.boxes().size(), 1);
    QCOMPARE(t.boxes().first().kind, OperatorMessage::Critical);
    const QString text = t.boxes().first().text;
    QVERIFY2(text.contains(QStringLiteral("tools.json")) && text.contains(message), qPrintable(text));
    // Nothing changed: the same set, the same rows.
    QCOMPARE(t.w().toolTable->toolSet(), loaded);
    QCOMPARE(t.w().toolTable->rowCount(), rows);
}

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
    const auto back = loadToolFile(saved, &error);
    QVERIFY2(back, qPrintable(error));
    QCOMPARE(toolFileText(*back), toolFileText(*t.w().toolTable->toolSet()));
    QCOMPARE(back->tools()[0].limits[0].max, 125.0);

    t.close();
    t.open();
    QCOMPARE(toolNames(t), names);
    QCOMPARE(toolFileText(*t.w().toolTable->toolSet()), toolFileText(*back));
    // The dialogs start at the file last used.
    t.w().loadToolsAction->trigger();
    QCOMPARE(t.dialogs().last().startPath, saved);
}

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

QTEST_MAIN(TavilonMeasureTest)
#include "tst_tavilonmeasure.moc"
