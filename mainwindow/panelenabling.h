#pragma once

#include <QHash>
#include <QString>

#include <vector>

class QAction;
class QWidget;

// What the enabling rules look at.
struct PanelEnablingInput {
    bool acquiring = false;
    bool connected = false;
    int exposureIndex = -1;    // cBExposureMode; -1: none selected
    int triggerIndex = -1;     // cBTriggerMode
};

enum class Enabling { Unchanged, Enabled, Disabled };

struct EnablingDecision {
    const char* name;   // object name of a control, or the member name of an action
    bool isAction;
    Enabling state;
};

// The rules for every control and file action they touch, in a fixed order:
// the settings controls, the product controls, the registry buttons and mode
// radio buttons, then saveSettingsAction, writeAction, importProductAction,
// loadSettingsAction and exportProductAction. While acquiring, the registry
// buttons and radio buttons are left as they are (Unchanged).
std::vector<EnablingDecision> panelEnabling(const PanelEnablingInput& input);

// Applies decisions to the controls under root (found by object name) and to
// the actions, which have no object name and come by member name.
void applyEnabling(QWidget* root, const QHash<QString, QAction*>& actions,
                   const std::vector<EnablingDecision>& decisions);
