// The window's rules as one function of its state: what each mode enables,
// what "Save image" needs on each tab, and what the status field says.
#include "windowstate.h"

#include <QtTest>

namespace {

// Only Enabling::Enabled counts as true here, so a control the state function marks Disabled or
// Unchanged both read as not enabled.
bool enabled(const WindowControls& controls, const char* action)
{
    return controls.stateOf(action) == Enabling::Enabled;
}

} // namespace

// Each _data slot declares typed columns and adds named rows, and its partner slot runs once per
// row, reading them with QFETCH. The names and types in QFETCH must match addColumn exactly, or
// the fetch fails at run time.
class WindowStateTest : public QObject {
    Q_OBJECT
private slots:
    void saveImageNeedsSomethingToSave_data();
    void saveImageNeedsSomethingToSave();
    void statusField_data();
    void statusField();
    void displayTabOfEachDataMode();
    void oneFunctionDecidesEveryControl_data();
    void oneFunctionDecidesEveryControl();
    void recordOnlyWhereItRecords_data();
    void recordOnlyWhereItRecords();
};

void WindowStateTest::saveImageNeedsSomethingToSave_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("tab");
    QTest::addColumn<bool>("hasImage");
    QTest::addColumn<bool>("enabled");
    // Tab 0 needs an image, so it is off without one even when nothing else forbids it. Row 39
    // shows that tab 1 in Offline mode is on with hasImage false, and row 40 that tab 2 stays off
    // even with an image.
    QTest::newRow("image tab, no image yet") << int(WindowMode::Disconnected) << 0 << false << false;
    QTest::newRow("image tab, an image") << int(WindowMode::Connected) << 0 << true << true;
    QTest::newRow("plot tab, offline") << int(WindowMode::Offline) << 1 << false << true;
    QTest::newRow("3D tab") << int(WindowMode::Offline) << 2 << true << false;
    // Both rows set hasImage true, so the off result comes from the mode alone: capturing and
    // recording disable saving on any tab.
    QTest::newRow("while capturing") << int(WindowMode::Capturing) << 1 << true << false;
    QTest::newRow("while recording") << int(WindowMode::Recording) << 0 << true << false;
}

void WindowStateTest::saveImageNeedsSomethingToSave()
{
    QFETCH(int, mode);
    QFETCH(int, tab);
    QFETCH(bool, hasImage);
    QFETCH(bool, enabled);
    WindowStateInput input;
    input.mode = WindowMode(mode);
    input.displayTab = tab;
    input.hasImage = hasImage;
    // The leading :: is needed because the local bool enabled fetched above hides the helper of
    // the same name.
    QCOMPARE(::enabled(windowControls(input), "saveImageAction"), enabled);
}

void WindowStateTest::statusField_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("style");
    // Each mode gets its own colour: Offline blue, Disconnected red, Recording green. With a file
    // shown offline, the text is its base name, without folder or suffix: "/d/profile_mm_1.txt"
    // becomes "profile_mm_1".
    QTest::newRow("offline") << int(WindowMode::Offline) << "" << "Offline" << "background-color: blue";
    QTest::newRow("offline with a file") << int(WindowMode::Offline) << "/d/profile_mm_1.txt" << "profile_mm_1"
                                         << "background-color: blue";
    // A file name left over never shows over another mode.
    QTest::newRow("online, file left") << int(WindowMode::Disconnected) << "/d/profile_mm_1.txt" << "Disconnected"
                                       << "background-color: red";
    QTest::newRow("recording") << int(WindowMode::Recording) << "" << "Recording..." << "background-color: green";
}

void WindowStateTest::statusField()
{
    QFETCH(int, mode);
    QFETCH(QString, file);
    QFETCH(QString, text);
    QFETCH(QString, style);
    WindowStateInput input;
    input.mode = WindowMode(mode);
    input.shownFile = file;
    // The state is computed once, and both its text and its style sheet are checked against the
    // same result.
    const WindowControls controls = windowControls(input);
    QCOMPARE(controls.status.text, text);
    QCOMPARE(controls.status.styleSheet, style);
}

void WindowStateTest::displayTabOfEachDataMode()
{
    // Data modes 1 and 6 go to the sensor image tab; 2, 4 and 9 go to the profile tab.
    QCOMPARE(displayTabForDataMode(1), int(SensorImageTab));
    QCOMPARE(displayTabForDataMode(6), int(SensorImageTab));
    QCOMPARE(displayTabForDataMode(2), int(ProfileTab));
    QCOMPARE(displayTabForDataMode(4), int(ProfileTab));
    QCOMPARE(displayTabForDataMode(9), int(ProfileTab));
}

// Beside the mode's actions, the function decides the export of recordings,
// the sensor list, the viewer's boxes, the 3D view's export button and,
// through the panels' rules, the docks and the file actions.
void WindowStateTest::oneFunctionDecidesEveryControl_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("surfaceShown");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("state");
    // The states are stored as ints because the column is an int, and the test casts stateOf's
    // result the same way before comparing. Unchanged is a third outcome, distinct from off.
    const int on = int(Enabling::Enabled), off = int(Enabling::Disabled), kept = int(Enabling::Unchanged);
    QTest::newRow("export recording, recording") << int(WindowMode::Recording) << false << "exportRecordingAction" << on;
    QTest::newRow("export recording, offline") << int(WindowMode::Offline) << false << "exportRecordingAction" << on;
    QTest::newRow("sensor list, disconnected") << int(WindowMode::Disconnected) << false << "sensorComboBox" << on;
    QTest::newRow("sensor list, connected") << int(WindowMode::Connected) << false << "sensorComboBox" << off;
    QTest::newRow("jump box, offline") << int(WindowMode::Offline) << false << "sBGoToProfile" << on;
    QTest::newRow("play rate, online") << int(WindowMode::Disconnected) << false << "sBPlayRate" << off;
    QTest::newRow("3D export, nothing shown") << int(WindowMode::Offline) << false << "exportSelectionButton" << off;
    QTest::newRow("3D export, a recording shown") << int(WindowMode::Offline) << true << "exportSelectionButton" << on;
    QTest::newRow("flash, connected") << int(WindowMode::Connected) << false << "writeAction" << on;
    QTest::newRow("flash, capturing") << int(WindowMode::Capturing) << false << "writeAction" << off;
    // In Recording the function leaves this button as it is, rather than forcing it on or off.
    QTest::newRow("registry, recording") << int(WindowMode::Recording) << false << "pBAddSensor" << kept;
    QTest::newRow("a dock control, capturing") << int(WindowMode::Capturing) << false << "sBGainVal" << off;
}

void WindowStateTest::oneFunctionDecidesEveryControl()
{
    QFETCH(int, mode);
    QFETCH(bool, surfaceShown);
    QFETCH(QString, name);
    QFETCH(int, state);
    WindowStateInput input;
    input.mode = WindowMode(mode);
    input.surfaceShown = surfaceShown;
    // Every row runs with these two indexes fixed at 0 and 3, so the expected states hold for
    // these inputs only.
    input.exposureIndex = 0;
    input.triggerIndex = 3;
    // The QByteArray from toLatin1 is a temporary that lives until the end of this full
    // expression, so constData stays valid for the whole stateOf call.
    QCOMPARE(int(windowControls(input).stateOf(name.toLatin1().constData())), state);
}

void WindowStateTest::recordOnlyWhereItRecords_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("dataMode");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("reasonGiven");
    // When connected, data modes 4, 2 and 9 allow recording with no tooltip. The image modes 1 and
    // 6 disable it and set imageModeRecordTip as the reason.
    QTest::newRow("connected, mm") << int(WindowMode::Connected) << 4 << true << false;
    QTest::newRow("connected, pixel") << int(WindowMode::Connected) << 2 << true << false;
    QTest::newRow("connected, product") << int(WindowMode::Connected) << 9 << true << false;
    QTest::newRow("connected, sensor image") << int(WindowMode::Connected) << 1 << false << true;
    QTest::newRow("connected, binary image") << int(WindowMode::Connected) << 6 << false << true;
    // Off for the mode's own reason: no tip about images.
    QTest::newRow("disconnected, sensor image") << int(WindowMode::Disconnected) << 1 << false << false;
    // This row follows the rule above: capturing disables recording by itself, so no image tip is
    // given.
    QTest::newRow("capturing, binary image") << int(WindowMode::Capturing) << 6 << false << false;
}

void WindowStateTest::recordOnlyWhereItRecords()
{
    QFETCH(int, mode);
    QFETCH(int, dataMode);
    QFETCH(bool, enabled);
    QFETCH(bool, reasonGiven);
    WindowStateInput input;
    input.mode = WindowMode(mode);
    input.dataMode = dataMode;
    const WindowControls controls = windowControls(input);
    QCOMPARE(::enabled(controls, "recordAction"), enabled);
    // An empty QString is expected whenever no reason is given, including rows where recording is
    // enabled.
    QCOMPARE(controls.recordToolTip, reasonGiven ? imageModeRecordTip() : QString());
    // Capture shows images too.
    QCOMPARE(::enabled(controls, "captureAction"), mode == int(WindowMode::Connected));
}

// This runs the slots under a non-GUI application, so no widgets are created and only the computed
// states are checked.
QTEST_GUILESS_MAIN(WindowStateTest)
#include "tst_windowstate.moc"
