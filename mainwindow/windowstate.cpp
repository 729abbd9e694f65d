#include "windowstate.h"

#include "framelayout.h"

#include <QCoreApplication>

#include <array>
#include <cstring>

namespace {

constexpr size_t kModes = 5;

// What the mode alone decides.
struct ModeRule {
    const char* name;
    bool isAction;
    // Offline, Disconnected, Connected, Capturing, Recording
    std::array<bool, kModes> enabledIn;
};

const ModeRule kModeRules[] = {
    {"connectAction", true, {false, true, false, false, false}},
    {"disconnectAction", true, {false, false, true, false, false}},
    {"captureAction", true, {false, false, true, false, false}},
    {"recordAction", true, {false, false, true, false, false}},
    {"stopAction", true, {false, false, false, true, true}},
    {"openDataAction", true, {true, false, false, false, false}},
    {"nextDataAction", true, {true, false, false, false, false}},
    {"previousDataAction", true, {true, false, false, false, false}},
    {"display3DAction", true, {true, false, false, false, false}},
    {"playAction", true, {true, false, false, false, false}},
    // An export reads a recording and writes a file beside anything else.
    {"exportRecordingAction", true, {true, true, true, true, true}},
    // The sensor Connect uses is chosen while there is no connection.
    {"sensorComboBox", false, {false, true, false, false, false}},
    {"sBGoToProfile", false, {true, false, false, false, false}},
    {"sBPlayRate", false, {true, false, false, false, false}},
    // A recording measures with the tools it started with: they stay as they
    // are until it stops. Saving them changes nothing.
    {"loadToolsAction", true, {true, true, true, true, false}},
    {"saveToolsAction", true, {true, true, true, true, true}},
    {"measureAddButton", false, {true, true, true, true, false}},
    {"measureRemoveButton", false, {true, true, true, true, false}},
    {"measureRenameButton", false, {true, true, true, true, false}},
    {"measureRegionButton", false, {true, true, true, true, false}},
    {"measureUnitBox", false, {true, true, true, true, false}},
    // A run records in the format it started with.
    {"cBRecordingFormat", false, {true, true, true, false, false}},
};

Enabling enabledIf(bool on)
{
    return on ? Enabling::Enabled : Enabling::Disabled;
}

ConnectionStatus statusOf(WindowMode mode)
{
    switch (mode) {
    case WindowMode::Offline:
        return ConnectionStatus::Offline;
    case WindowMode::Disconnected:
        return ConnectionStatus::Disconnected;
    case WindowMode::Connected:
        return ConnectionStatus::Connected;
    case WindowMode::Capturing:
        return ConnectionStatus::Capturing;
    case WindowMode::Recording:
        return ConnectionStatus::Recording;
    }
    return ConnectionStatus::Disconnected;
}

} // namespace

bool isConnectedMode(WindowMode mode)
{
    return mode == WindowMode::Connected || isAcquiringMode(mode);
}

bool isAcquiringMode(WindowMode mode)
{
    return mode == WindowMode::Capturing || mode == WindowMode::Recording;
}

WindowControls windowControls(const WindowStateInput& input)
{
    WindowControls controls;
    std::vector<EnablingDecision>& enabling = controls.enabling;
    const size_t mode = size_t(input.mode);
    for (const ModeRule& rule : kModeRules)
        enabling.push_back({rule.name, rule.isAction, enabledIf(rule.enabledIn[mode])});

    // A recording of images would be an empty file that looks like a result.
    if (!dataModeRecords(input.dataMode)) {
        for (EnablingDecision& d : enabling) {
            if (std::strcmp(d.name, "recordAction") != 0 || d.state != Enabling::Enabled)
                continue;
            d.state = Enabling::Disabled;
            controls.recordToolTip = imageModeRecordTip();
        }
    }

    // What "Save image" saves is what the tab shows: the sensor image once
    // there is one, the plot always; the 3D view is not saved.
    const bool somethingToSave = input.displayTab == ProfileTab || (input.displayTab == SensorImageTab && input.hasImage);
    enabling.push_back({"saveImageAction", true, enabledIf(somethingToSave && !isAcquiringMode(input.mode))});
    enabling.push_back({"exportSelectionButton", false, enabledIf(input.surfaceShown)});
    // The recording the viewer shows, measured whole.
    enabling.push_back({"measureRecordingAction", true,
                        enabledIf(input.mode == WindowMode::Offline && !input.shownFile.isEmpty())});

    PanelEnablingInput panels;
    panels.acquiring = isAcquiringMode(input.mode);
    panels.connected = isConnectedMode(input.mode);
    panels.exposureIndex = input.exposureIndex;
    panels.triggerIndex = input.triggerIndex;
    for (const EnablingDecision& d : panelEnabling(panels))
        enabling.push_back(d);

    controls.offlineSettingsTab = input.mode == WindowMode::Offline;
    controls.toolsEditable = input.mode != WindowMode::Recording;
    controls.status = input.mode == WindowMode::Offline && !input.shownFile.isEmpty()
                          ? statusFieldForFile(input.shownFile)
                          : statusFieldLook(statusOf(input.mode));
    return controls;
}

Enabling WindowControls::stateOf(const char* name) const
{
    for (const EnablingDecision& d : enabling) {
        if (std::strcmp(d.name, name) == 0)
            return d.state;
    }
    return Enabling::Unchanged;
}

bool dataModeRecords(int dataMode)
{
    return dataMode == DataMode::PixelProfile || dataMode == DataMode::MillimetreProfile
           || dataMode == DataMode::ProductResult;
}

QString imageModeRecordTip()
{
    return QCoreApplication::translate("Tavilon", "Images are not recorded: choose \"Profile (mm)\", "
                                                  "\"Uncalibrated Profile (Pix)\" or \"Product Angle\" as the "
                                                  "display mode to record");
}

int displayTabForDataMode(int dataMode)
{
    return dataMode == DataMode::SensorImage || dataMode == DataMode::BinaryImage ? SensorImageTab : ProfileTab;
}
