#pragma once

#include <vector>

class QWidget;

// What a control of the settings or product panel sets, and in what unit;
// the tip adds the range the control takes now, which follows the sensor.
struct PanelTip {
    const char* control;   // spin box, combo box or line edit
    const char* slider;    // the spin box's slider, or nullptr
    const char* meaning;   // untranslated; shown through the context "Tavilon"
    const char* unit;      // untranslated, or nullptr
};

const std::vector<PanelTip>& panelTips();

// Sets the tips of every control of the table under root, ranges as they
// stand; run again whenever the ranges change.
void updatePanelTips(QWidget* root);
