/*
 * Turns the panel's state into one decision per named control and file action (enable, disable or
 * leave alone), then applies the decisions by name. panelEnabling reads only its input and four
 * fixed name lists, walked in order, so it can be checked without any widgets. applyEnabling looks
 * each name up under the root widget, or in the action table, and skips names it cannot find.
 * Acquisition disables the settings, product controls and file actions; while idle, the exposure
 * and trigger modes disable some settings further.
 */
#include "panelenabling.h"

#include <QAction>
#include <QWidget>

#include <cstring>

namespace {

// Settings controls switched as a whole, in order.
const char* const kSettingsControls[] = {
    "sBMaxNoProfileSave", "sBGainVal", "hSGainVal", "cBExposureMode", "sBShutter", "hSShutter",
    "sBLaserValue", "hSLaserValue", "sBDoubleShutter1", "hSDoubleShutter1", "sBDoubleShutter2",
    "hSDoubleShutter2", "cBLaserMode", "cBSensorMode", "cBTriggerMode", "sBAutoTriggerPeriode",
    "hSAutoTriggerPeriode", "lEAutoTriggerError", "cBLEMethode", "cBLEFilter", "sBLEThreshold",
    "hSLEThreshold", "sBLEMinLaserWidth", "hSLEMinLaserWidth", "sBLEMaxLaserWidth", "hSLEMaxLaserWidth",
    "sBSearchAreaX", "hSSearchAreaX", "sBSearchAreaY", "hSSearchAreaY", "sBSearchAreaDX", "hSSearchAreaDX",
    "sBSearchAreaDY", "hSSearchAreaDY", "cBEthernetSendMode", "sBEthernetLinePckg", "hSEthernetLinePckg",
    "cBAlgorithmMode", "sBNBRLines", "cBSubsample", "sBAutoShutterMin", "sBAutoShutterMax", "hSAutoShMin",
    "hSAutoShMax", "cBSpeckleFilter", "cBMedianFilter",
};

// These follow acquisition alone: disabled while acquiring, enabled otherwise.
const char* const kProductControls[] = {
    "dsBNominalValue", "dsBPosTolerance", "dsBNegTolerance", "cBSensorField", "dsBPhiMin1", "dsBPhiMax1",
    "dsBPhiFilter1", "cBLineAlgo1", "sBLaserPoints1", "pBACTrainROI1", "dsBPhiMin2", "dsBPhiMax2",
    "dsBPhiFilter2", "cBLineAlgo2", "sBLaserPoints2", "pBACTrainROI2",
};

// Enabled only while not connected; left alone during acquisition.
const char* const kRegistryControls[] = {"pBAddSensor", "pBRemoveSensor", "rBOffline", "rBOnline"};

// Member names looked up in the actions hash, not object names.
const char* const kFileActions[] = {"saveSettingsAction", "writeAction", "importProductAction",
                                    "loadSettingsAction", "exportProductAction"};

// Exposure rule: the groups that only one exposure mode uses.
const char* const kFixedExposureControls[] = {"sBShutter", "hSShutter"};
const char* const kAutoExposureControls[] = {"sBLaserValue", "hSLaserValue", "sBAutoShutterMin",
                                             "sBAutoShutterMax", "hSAutoShMin", "hSAutoShMax"};
const char* const kDoubleExposureControls[] = {"sBDoubleShutter1", "hSDoubleShutter1", "sBDoubleShutter2",
                                               "hSDoubleShutter2"};
// Enabled only while the trigger index is below kFirstManualTriggerIndex.
const char* const kAutoTriggerControls[] = {"sBAutoTriggerPeriode", "hSAutoTriggerPeriode", "lEAutoTriggerError"};

// Trigger indices below this count as automatic, so -1 (nothing selected) keeps the automatic
// trigger controls enabled.
constexpr int kFirstManualTriggerIndex = 3;

Enabling enabledIf(bool on)
{
    return on ? Enabling::Enabled : Enabling::Disabled;
}

// strcmp compares the text, not the pointers, so a name from any table or literal still matches.
template <size_t N>
bool contains(const char* const (&names)[N], const char* name)
{
    for (const char* n : names) {
        if (std::strcmp(n, name) == 0)
            return true;
    }
    return false;
}

// The exposure mode that uses a control alone, or -1 for controls of every mode.
int exposureModeOf(const char* name)
{
    // The numbers returned are the cBExposureMode indices the groups are compared with.
    if (contains(kFixedExposureControls, name))
        return 0;
    if (contains(kAutoExposureControls, name))
        return 1;
    if (contains(kDoubleExposureControls, name))
        return 2;
    return -1;
}

} // namespace

std::vector<EnablingDecision> panelEnabling(const PanelEnablingInput& input)
{
    std::vector<EnablingDecision> decisions;
    // An index outside 0 to 2, such as -1, disables no exposure group.
    const bool exposureKnown = input.exposureIndex >= 0 && input.exposureIndex <= 2;
    const bool autoTrigger = input.triggerIndex < kFirstManualTriggerIndex;

    for (const char* name : kSettingsControls) {
        Enabling state = enabledIf(!input.acquiring);
        // Narrowing applies only while idle, since acquiring already disables every settings
        // control.
        if (!input.acquiring) {
            const int mode = exposureModeOf(name);
            // With exposureIndex 1, sBShutter (mode 0) and the double shutters (mode 2) are
            // disabled, while sBLaserValue (mode 1) and sBGainVal (-1) stay enabled.
            if (exposureKnown && mode >= 0 && mode != input.exposureIndex)
                state = Enabling::Disabled;
            if (contains(kAutoTriggerControls, name) && !autoTrigger)
                state = Enabling::Disabled;
        }
        decisions.push_back({name, false, state});
    }
    for (const char* name : kProductControls)
        decisions.push_back({name, false, enabledIf(!input.acquiring)});
    for (const char* name : kRegistryControls)
        decisions.push_back({name, false, input.acquiring ? Enabling::Unchanged : enabledIf(!input.connected)});
    for (const char* name : kFileActions) {
        Enabling state = enabledIf(!input.acquiring);
        // While idle, writeAction needs a connection; the other file actions need only that
        // acquisition is stopped.
        if (!input.acquiring && std::strcmp(name, "writeAction") == 0)
            state = enabledIf(input.connected);
        decisions.push_back({name, true, state});
    }
    return decisions;
}

void applyEnabling(QWidget* root, const QHash<QString, QAction*>& actions,
                   const std::vector<EnablingDecision>& decisions)
{
    for (const EnablingDecision& d : decisions) {
        // Unchanged means the control keeps whatever state it has.
        if (d.state == Enabling::Unchanged)
            continue;
        const bool on = d.state == Enabling::Enabled;
        if (d.isAction) {
            // value() gives null for a name missing from the hash, and such a name is skipped.
            if (QAction* action = actions.value(QLatin1String(d.name)))
                action->setEnabled(on);
        } else if (QWidget* widget = root->findChild<QWidget*>(QLatin1String(d.name))) {
            widget->setEnabled(on);
        }
    }
}
