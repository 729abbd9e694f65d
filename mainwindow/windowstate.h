#pragma once

#include "statusfield.h"

#include <QString>

#include <vector>

// The one state of the window. Everything the operator can use follows from
// it (windowControls()); nothing else decides enabling.
//   Offline       no connection; recordings can be opened
//   Disconnected  online, no connection
//   Connected     a sensor is connected and idle
//   Capturing     a run is on
//   Recording     a run is on and writes a recording
enum class WindowMode { Offline, Disconnected, Connected, Capturing, Recording };

// The tabs of the display (tWDisplay).
enum DisplayTab { SensorImageTab = 0, ProfileTab = 1, SurfaceTab = 2 };

struct WindowStateInput {
    WindowMode mode = WindowMode::Disconnected;
    int displayTab = SensorImageTab;
    bool hasImage = false;   // a sensor image has been drawn
    QString shownFile;       // offline: the recording on display, if any
};

struct WindowControls {
    struct Action {
        const char* name;    // member name of the action
        bool enabled;
    };
    // The control actions, the offline actions and "Save image"; the file
    // actions and the flash follow the panel's rules (panelenabling.h).
    std::vector<Action> actions;
    bool sensorChoice = false;        // the tool bar's sensor list
    bool offlineSettingsTab = false;  // the settings tab "3D Display"
    bool offlineViewer = false;       // the viewer's jump and play rate boxes
    StatusFieldLook status;
    // What the panel's rules take.
    bool acquiring = false;
    bool connected = false;
};

WindowControls windowControls(const WindowStateInput& input);

bool isConnectedMode(WindowMode mode);
bool isAcquiringMode(WindowMode mode);

// The display tab whose data a capture in this data mode shows.
int displayTabForDataMode(int dataMode);
