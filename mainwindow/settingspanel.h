#pragma once

#include "sensorparameterset.h"

#include <QString>

#include <vector>

class QObject;
class QSlider;
class QSpinBox;
class QWidget;

// How a control of the settings dock stands for a sensor parameter.
enum class SensorControlKind {
    SliderPair,     // spin box and slider, ranges from the parameter; the spin box's value counts
    FormRangePair,  // the same with the form's ranges (the automatic shutter limits)
    ComboIndex,     // value = index + valueOffset
    DataModeCombo,  // cBSensorMode, through dataModeItems()
    ReadOut,        // line edit showing the value in decimal; never taken
    RangeOnlySpin,  // the parameter's range is shown, not its value; the value is taken
};

struct SensorPanelControl {
    SensorControlKind kind;
    const char* control;         // spin box, combo box or line edit
    const char* slider;          // pairs only
    const char* parameter;       // key of the sensor parameter table
    int valueOffset;             // combo boxes
    int sliderMaximum;           // pairs: 0 takes the parameter's maximum
    bool coupledByForm;          // pairs the form couples at its set-up
    int SensorParameterSet::*value;
    int SensorParameterSet::*minimum;   // nullptr without a range
    int SensorParameterSet::*maximum;
};

// Every control tied to a sensor parameter, in the order showSensorData() sets them.
const std::vector<SensorPanelControl>& sensorPanelControls();

// The display-mode list: index, the data mode it asks for, item text.
struct DataModeItem {
    int index;
    int dataMode;
    const char* text;
};
const std::vector<DataModeItem>& dataModeItems();
int sensorModeIndexForDataMode(int dataMode);     // unknown modes show index 0
int dataModeForSensorModeIndex(int index);        // unknown indexes give 1

// Items the window adds to the combo boxes the form leaves empty.
struct ComboItems {
    const char* control;
    std::vector<const char*> items;   // untranslated; shown through the context "Tavilon"
};
const std::vector<ComboItems>& settingsComboItems();

// Sliders follow their spin boxes and the other way round. A slider whose
// range ends below the spin box's (the shutter sliders stop at 5000) only
// clamps a larger spin-box value: that clamp is never written back, so the
// spin box keeps 10000 while its slider rests at its end. Moving the slider
// still sets the spin box.
void coupleSliderWithSpinBox(QSlider* slider, QSpinBox* spinBox);

// Start-up preparation of the registry inputs: port range and value, address
// and name validators (owned by validatorOwner), the default address, and the
// recording limit's range and value.
void prepareRegistryInputs(QWidget* root, QObject* validatorOwner);
// The address the four address fields of a new registry entry start with.
extern const char* const kDefaultRegistryAddress;

// Start-up preparation of the panel's own controls: combo items (cBLEMethode
// on "Filtered Barycenter"), the slider couplings, and the ranges of the three
// angle boxes of the product dock. The form's own coupling of the automatic
// shutter limits is replaced by coupleSliderWithSpinBox(), since its sliders
// also end at 5000 below their spin boxes.
void prepareSettingsPanel(QWidget* root);

// Panel <-> parameters. Controls are found under root by object name; a
// missing control is skipped.
void showSensorData(QWidget* root, const SensorParameterSet& set);
void takeSensorData(const QWidget* root, SensorParameterSet& set);
