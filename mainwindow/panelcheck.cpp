/*
 * Collects every control name that the sensor, settings and product tables, the enabling rules and
 * a short list of further names refer to, and returns those not found under root as a child of the
 * type the code expects. Each table entry's kind decides that type: slider pairs need both a
 * QSlider and a QSpinBox, read-outs a QLineEdit. Names come back in the order they are first found
 * missing, each only once.
 */
#include "panelcheck.h"

#include "panelenabling.h"
#include "productpanel.h"
#include "settingspanel.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>

namespace {

// findChild searches all descendants by object name and type; a name already listed is not added
// again, so a name used by several tables appears once.
template <typename T>
void require(const QWidget* root, const char* name, QStringList& missing)
{
    if (!root->findChild<T*>(QLatin1String(name)) && !missing.contains(QLatin1String(name)))
        missing << QLatin1String(name);
}

} // namespace

QStringList missingPanelControls(const QWidget* root)
{
    QStringList missing;
    for (const SensorPanelControl& c : sensorPanelControls()) {
        switch (c.kind) {
        case SensorControlKind::SliderPair:
        case SensorControlKind::FormRangePair:
            require<QSlider>(root, c.slider, missing);
            require<QSpinBox>(root, c.control, missing);
            break;
        case SensorControlKind::RangeOnlySpin:
            require<QSpinBox>(root, c.control, missing);
            break;
        case SensorControlKind::ComboIndex:
        case SensorControlKind::DataModeCombo:
            require<QComboBox>(root, c.control, missing);
            break;
        case SensorControlKind::ReadOut:
            require<QLineEdit>(root, c.control, missing);
            break;
        }
    }
    for (const ComboItems& combo : settingsComboItems())
        require<QComboBox>(root, combo.control, missing);
    for (const ProductPanelControl& c : productPanelControls()) {
        switch (c.kind) {
        case ProductControlKind::ComboIndex:
            require<QComboBox>(root, c.control, missing);
            break;
        case ProductControlKind::SpinBox:
            require<QSpinBox>(root, c.control, missing);
            break;
        case ProductControlKind::DoubleSpinBox:
            require<QDoubleSpinBox>(root, c.control, missing);
            break;
        }
    }
    // A default input is enough, since panelEnabling lists every name whatever the input; actions
    // are skipped because they are found by member name, not by object name.
    for (const EnablingDecision& d : panelEnabling(PanelEnablingInput())) {
        if (!d.isAction)
            require<QWidget>(root, d.name, missing);
    }
    // These names belong to none of the tables, so their types are given here.
    for (const char* name : {"lEIPAddress1", "lEIPAddress2", "lEIPAddress3", "lEIPAddress4", "lESensorName"})
        require<QLineEdit>(root, name, missing);
    for (const char* name : {"sBPort", "sBMaxNoProfileSave"})
        require<QSpinBox>(root, name, missing);
    for (const char* name : {"dsBNominalValue", "dsBPosTolerance", "dsBNegTolerance"})
        require<QDoubleSpinBox>(root, name, missing);
    return missing;
}
