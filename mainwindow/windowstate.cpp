#include "windowstate.h"

#include "framelayout.h"

#include <array>

namespace {

constexpr size_t kModes = 5;

struct ActionRule {
    const char* action;
    // Offline, Disconnected, Connected, Capturing, Recording
    std::array<bool, kModes> enabledIn;
};

const ActionRule kActionRules[] = {
    {"connectAction", {false, true, false, false, false}},
    {"disconnectAction", {false, false, true, false, false}},
    {"captureAction", {false, false, true, false, false}},
    {"recordAction", {false, false, true, false, false}},
    {"stopAction", {false, false, false, true, true}},
    {"openDataAction", {true, false, false, false, false}},
    {"nextDataAction", {true, false, false, false, false}},
    {"previousDataAction", {true, false, false, false, false}},
    {"display3DAction", {true, false, false, false, false}},
    {"playAction", {true, false, false, false, false}},
};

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
    const size_t mode = size_t(input.mode);
    for (const ActionRule& rule : kActionRules)
        controls.actions.push_back({rule.action, rule.enabledIn[mode]});

    // What "Save image" saves is what the tab shows: the sensor image once
    // there is one, the plot always; the 3D view is not saved.
    const bool somethingToSave = input.displayTab == ProfileTab || (input.displayTab == SensorImageTab && input.hasImage);
    controls.actions.push_back({"saveImageAction", somethingToSave && !isAcquiringMode(input.mode)});

    controls.sensorChoice = input.mode == WindowMode::Disconnected;
    controls.offlineSettingsTab = input.mode == WindowMode::Offline;
    controls.offlineViewer = input.mode == WindowMode::Offline;
    controls.status = input.mode == WindowMode::Offline && !input.shownFile.isEmpty()
                          ? statusFieldForFile(input.shownFile)
                          : statusFieldLook(statusOf(input.mode));
    controls.acquiring = isAcquiringMode(input.mode);
    controls.connected = isConnectedMode(input.mode);
    return controls;
}

int displayTabForDataMode(int dataMode)
{
    return dataMode == DataMode::SensorImage || dataMode == DataMode::BinaryImage ? SensorImageTab : ProfileTab;
}
