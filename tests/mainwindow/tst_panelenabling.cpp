// The enabling rules of the settings and product docks and the file actions.
#include "panelcheck.h"
#include "panelenabling.h"
#include "panelfixture.h"
#include "settingspanel.h"

#include <QAction>
#include <QtTest>

using namespace panelfixture;

namespace {

// The settings controls in the exact order panelEnabling must report them; rules() compares the
// four lists joined in order against the decisions, so a missing, extra or reordered name fails.
const QStringList kSettings = {
    "sBMaxNoProfileSave", "sBGainVal", "hSGainVal", "cBExposureMode", "sBShutter", "hSShutter",
    "sBLaserValue", "hSLaserValue", "sBDoubleShutter1", "hSDoubleShutter1", "sBDoubleShutter2",
    "hSDoubleShutter2", "cBLaserMode", "cBSensorMode", "cBTriggerMode", "sBAutoTriggerPeriode",
    "hSAutoTriggerPeriode", "lEAutoTriggerError", "cBLEMethode", "cBLEFilter", "sBLEThreshold",
    "hSLEThreshold", "sBLEMinLaserWidth", "hSLEMinLaserWidth", "sBLEMaxLaserWidth", "hSLEMaxLaserWidth",
    "sBSearchAreaX", "hSSearchAreaX", "sBSearchAreaY", "hSSearchAreaY", "sBSearchAreaDX", "hSSearchAreaDX",
    "sBSearchAreaDY", "hSSearchAreaDY", "cBEthernetSendMode", "sBEthernetLinePckg", "hSEthernetLinePckg",
    "cBAlgorithmMode", "sBNBRLines", "cBSubsample", "sBAutoShutterMin", "sBAutoShutterMax", "hSAutoShMin",
    "hSAutoShMax", "cBSpeckleFilter", "cBMedianFilter"};
const QStringList kProduct = {
    "dsBNominalValue", "dsBPosTolerance", "dsBNegTolerance", "cBSensorField", "dsBPhiMin1", "dsBPhiMax1",
    "dsBPhiFilter1", "cBLineAlgo1", "sBLaserPoints1", "pBACTrainROI1", "dsBPhiMin2", "dsBPhiMax2",
    "dsBPhiFilter2", "cBLineAlgo2", "sBLaserPoints2", "pBACTrainROI2"};
// Sensor registry controls: they are enabled only while disconnected and left as they are while
// acquiring.
const QStringList kRegistry = {"pBAddSensor", "pBRemoveSensor", "rBOffline", "rBOnline"};
// Only these names come back with isAction set; applyEnabling finds them in the action hash, not
// among the widgets.
const QStringList kFileActions = {"saveSettingsAction", "writeAction", "importProductAction",
                                  "loadSettingsAction", "exportProductAction"};
// Exposure index -> the group that mode alone uses.
const QStringList kExposureGroups[3] = {
    {"sBShutter", "hSShutter"},
    {"sBLaserValue", "hSLaserValue", "sBAutoShutterMin", "sBAutoShutterMax", "hSAutoShMin", "hSAutoShMax"},
    {"sBDoubleShutter1", "hSDoubleShutter1", "sBDoubleShutter2", "hSDoubleShutter2"}};
// Controls of the automatic trigger, disabled when the trigger index is 3 or more.
const QStringList kAutoTrigger = {"sBAutoTriggerPeriode", "hSAutoTriggerPeriode", "lEAutoTriggerError"};

// An independent statement of the rules, checked in precedence order. Registry controls come
// first, then acquiring disables everything else, then writeAction follows the connection, then
// the trigger and exposure groups. Example: exposure 1, trigger 4, connected and idle gives
// sBShutter Disabled (group 0), hSAutoShMax Enabled (group 1), lEAutoTriggerError Disabled (4 ≥ 3)
// and pBAddSensor Disabled (connected).
Enabling expectedFor(const QString& name, const PanelEnablingInput& in)
{
    const auto on = [](bool b) { return b ? Enabling::Enabled : Enabling::Disabled; };
    if (kRegistry.contains(name))
        return in.acquiring ? Enabling::Unchanged : on(!in.connected);
    if (in.acquiring)
        return Enabling::Disabled;
    // Checked after acquiring, so writeAction is off during acquisition even when connected.
    if (name == "writeAction")
        return on(in.connected);
    if (kAutoTrigger.contains(name) && in.triggerIndex >= 3)
        return Enabling::Disabled;
    for (int mode = 0; mode < 3; ++mode) {
        // An exposure index of -1 (nothing selected) disables none of the three groups.
        if (kExposureGroups[mode].contains(name) && in.exposureIndex >= 0 && in.exposureIndex != mode)
            return Enabling::Disabled;
    }
    return Enabling::Enabled;
}

// As the window applies the rules: the two combo boxes read, decided, applied.
void applyPanelRules(QWidget* root, const QHash<QString, QAction*>& actions, bool acquiring, bool connected)
{
    // Both combo boxes must exist under root; only their current indices are read.
    const PanelEnablingInput input{acquiring, connected, root->findChild<QComboBox*>("cBExposureMode")->currentIndex(),
                                   root->findChild<QComboBox*>("cBTriggerMode")->currentIndex()};
    applyEnabling(root, actions, panelEnabling(input));
}

} // namespace

// Needed so the struct can be a QTest data column and be fetched with QFETCH.
Q_DECLARE_METATYPE(PanelEnablingInput)

class PanelEnablingTest : public QObject {
    Q_OBJECT
private slots:
    void rules_data();
    void rules();
    void appliedToWidgetsAndActions();
    void formCheck();
};

void PanelEnablingTest::rules_data()
{
    QTest::addColumn<PanelEnablingInput>("input");
    // 4 × 5 × 2 × 2 = 80 rows. Trigger 2 and 3 sit on either side of the 3 bound, and -1 covers an
    // empty combo box.
    for (int exposure : {-1, 0, 1, 2}) {
        for (int trigger : {-1, 0, 2, 3, 5}) {
            for (bool connected : {false, true}) {
                for (bool acquiring : {false, true}) {
                    QTest::addRow("exposure %d, trigger %d%s%s", exposure, trigger,
                                  connected ? ", connected" : "", acquiring ? ", acquiring" : "")
                        << PanelEnablingInput{acquiring, connected, exposure, trigger};
                }
            }
        }
    }
}

void PanelEnablingTest::rules()
{
    QFETCH(PanelEnablingInput, input);
    const std::vector<EnablingDecision> decisions = panelEnabling(input);

    QStringList names;
    for (const EnablingDecision& d : decisions) {
        const QString name = QLatin1String(d.name);
        names << name;
        QCOMPARE(d.isAction, kFileActions.contains(name));
        // The control's name is printed when a decision differs.
        QVERIFY2(d.state == expectedFor(name, input), qPrintable(name));
    }
    QCOMPARE(names, kSettings + kProduct + kRegistry + kFileActions);
}

void PanelEnablingTest::appliedToWidgetsAndActions()
{
    auto root = buildPanels();
    prepareSettingsPanel(root.get());
    QHash<QString, QAction*> actions;
    // The actions are parented to root, so they are deleted with it.
    for (const QString& name : kFileActions)
        actions.insert(name, new QAction(name, root.get()));
    auto* exposure = get<QComboBox>(root.get(), "cBExposureMode");
    auto* trigger = get<QComboBox>(root.get(), "cBTriggerMode");
    auto* add = get<QPushButton>(root.get(), "pBAddSensor");
    // This readout is in none of the lists, so the rules must never change it.
    auto* readout = get<QLineEdit>(root.get(), "lineEdit_AutoShError");

    // Connected and idle, automatic exposure, a manual trigger.
    exposure->setCurrentIndex(1);
    // Trigger index 4 is 3 or more, so the auto-trigger group goes off; exposure 1 leaves only the
    // automatic shutter group on.
    trigger->setCurrentIndex(4);
    applyPanelRules(root.get(), actions, false, true);
    QVERIFY(!get<QSpinBox>(root.get(), "sBShutter")->isEnabled());
    QVERIFY(get<QSlider>(root.get(), "hSAutoShMax")->isEnabled());
    QVERIFY(!get<QSlider>(root.get(), "hSDoubleShutter1")->isEnabled());
    QVERIFY(!get<QLineEdit>(root.get(), "lEAutoTriggerError")->isEnabled());
    QVERIFY(!add->isEnabled());
    QVERIFY(actions["writeAction"]->isEnabled());
    QVERIFY(actions["loadSettingsAction"]->isEnabled());

    // Acquiring: everything of the docks off, the registry buttons left as they were.
    readout->setEnabled(false);
    // Set to the opposite of the last result, so that the Unchanged decision while acquiring can
    // be seen to leave it alone.
    add->setEnabled(true);
    applyPanelRules(root.get(), actions, true, true);
    QVERIFY(!get<QComboBox>(root.get(), "cBMedianFilter")->isEnabled());
    QVERIFY(!get<QPushButton>(root.get(), "pBACTrainROI2")->isEnabled());
    QVERIFY(add->isEnabled());
    QVERIFY(!readout->isEnabled());   // never touched by the rules
    for (QAction* action : actions)
        QVERIFY(!action->isEnabled());

    // Stopped and disconnected, fixed exposure, automatic trigger.
    exposure->setCurrentIndex(0);
    // Trigger 2 is below 3, so the auto-trigger controls come back; exposure 0 enables only the
    // shutter pair.
    trigger->setCurrentIndex(2);
    applyPanelRules(root.get(), actions, false, false);
    QVERIFY(get<QSlider>(root.get(), "hSShutter")->isEnabled());
    QVERIFY(!get<QSpinBox>(root.get(), "sBLaserValue")->isEnabled());
    QVERIFY(get<QSpinBox>(root.get(), "sBAutoTriggerPeriode")->isEnabled());
    // Disconnected, so the registry controls are enabled and writeAction is not, while the other
    // file actions are.
    QVERIFY(get<QRadioButton>(root.get(), "rBOffline")->isEnabled());
    QVERIFY(!actions["writeAction"]->isEnabled());
    QVERIFY(actions["exportProductAction"]->isEnabled());
}

void PanelEnablingTest::formCheck()
{
    auto root = buildPanels();
    // A complete form reports nothing missing.
    QCOMPARE(missingPanelControls(root.get()), QStringList());

    delete get<QSlider>(root.get(), "hSAutoShMax");
    delete get<QPushButton>(root.get(), "pBACTrainROI1");
    // Right name, wrong type.
    delete get<QSpinBox>(root.get(), "sBShutter");
    // A control of another type under the same name is still reported, so the check covers type as
    // well as name.
    add<QDoubleSpinBox>(root.get(), "sBShutter");
    QStringList missing = missingPanelControls(root.get());
    // Sorted because the report's order is not part of the contract checked here.
    missing.sort();
    QCOMPARE(missing, QStringList({"hSAutoShMax", "pBACTrainROI1", "sBShutter"}));
}

QTEST_MAIN(PanelEnablingTest)
#include "tst_panelenabling.moc"
