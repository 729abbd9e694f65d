#pragma once

#include "panelenabling.h"
#include "statusfield.h"

#include <QString>

#include <vector>

// The one state of the window. Everything the operator can use follows from
// it (windowControls(), which calls the panels' rules); nothing else decides
// enabling, and the window applies the decisions in one place.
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
    bool hasImage = false;      // a sensor image has been drawn
    QString shownFile;          // offline: the recording on display, if any
    bool surfaceShown = false;  // the 3D view holds a recording, whose selection can be exported
    int exposureIndex = -1;     // cBExposureMode; -1: none selected
    int triggerIndex = -1;      // cBTriggerMode
    int dataMode = 0;           // of the next run, as chosen in cBSensorMode
};

struct WindowControls {
    // Every action and control the window switches, by name (member names of
    // actions, object names of widgets): the control and offline actions,
    // "Save image", the export of recordings, the tool bar's sensor list
    // (sensorComboBox), the viewer's jump and play rate boxes, the 3D view's
    // export button (exportSelectionButton), the tool set's file actions and
    // the "Measure" dock's buttons and unit box, then the panels' rules.
    std::vector<EnablingDecision> enabling;
    bool offlineSettingsTab = false;  // the settings tab "3D Display", a tab and no widget
    bool toolsEditable = true;        // the tool table's cells (locked while recording)
    StatusFieldLook status;
    // Why Record is off when the mode would allow it; empty: the action's own tip.
    QString recordToolTip;

    // The decision on name; Unchanged for a name not decided.
    Enabling stateOf(const char* name) const;
};

WindowControls windowControls(const WindowStateInput& input);

bool isConnectedMode(WindowMode mode);
bool isAcquiringMode(WindowMode mode);

// Whether a recording in this data mode has anything to write: profiles and
// product results are recorded, images are not.
bool dataModeRecords(int dataMode);
// Why Record is off in an image mode, and what to do instead.
QString imageModeRecordTip();

// The display tab whose data a capture in this data mode shows.
int displayTabForDataMode(int dataMode);
