/*
 * Binds the product dock's controls to the fields of a ProductParameterSet. A fixed table pairs
 * each parameter key text with a control's object name and kind, and it is resolved once, on first
 * use, into keys from productParameterKeys(). showProductData writes each field into its control,
 * and takeProductData reads the fields back. Both walk the same resolved list and look each
 * control up under root by object name on every call.
 */
#include "productpanel.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSpinBox>

namespace {

// One table row: the parameter's key text, the object name of its control, and how the value is
// set and read.
struct ControlRow {
    const char* key;
    const char* control;
    ProductControlKind kind;
};

using K = ProductControlKind;

// The row order here is the order productPanelControls() returns.
const ControlRow kRows[] = {
    {"AdjustSensorRoi", "cBSensorField", K::ComboIndex},
    {"J00_TargetAngle", "dsBNominalValue", K::DoubleSpinBox},
    {"J00_AngleTolPos", "dsBPosTolerance", K::DoubleSpinBox},
    {"J00_AngleTolNeg", "dsBNegTolerance", K::DoubleSpinBox},
    {"J00_LineAlgoMode", "cBLineAlgo1", K::ComboIndex},
    {"J00_HistoLineFilter", "dsBPhiFilter1", K::DoubleSpinBox},
    {"J00_PhiMin", "dsBPhiMin1", K::DoubleSpinBox},
    {"J00_PhiMax", "dsBPhiMax1", K::DoubleSpinBox},
    {"J00_MinNrLaserPoints", "sBLaserPoints1", K::SpinBox},
    {"J01_LineAlgoMode", "cBLineAlgo2", K::ComboIndex},
    {"J01_HistoLineFilter", "dsBPhiFilter2", K::DoubleSpinBox},
    {"J01_PhiMin", "dsBPhiMin2", K::DoubleSpinBox},
    {"J01_PhiMax", "dsBPhiMax2", K::DoubleSpinBox},
    {"J01_MinNrLaserPoints", "sBLaserPoints2", K::SpinBox},
};

// Resolves each row by a linear search over all keys. The loop does not stop on a hit, so if a key
// text occurs twice the last match wins. A key text that matches nothing ends the program through
// qFatal at the first call, so a typo shows at once rather than as a silently missing control.
std::vector<ProductPanelControl> buildControls()
{
    std::vector<ProductPanelControl> controls;
    for (const ControlRow& row : kRows) {
        const ProductParameterKey* found = nullptr;
        for (const ProductParameterKey& key : productParameterKeys()) {
            if (key.key == QLatin1String(row.key))
                found = &key;
        }
        if (!found)
            qFatal("no product parameter %s", row.key);
        controls.push_back({row.control, row.kind, found});
    }
    return controls;
}

template <typename T>
T* find(const QWidget* root, const char* name)
{
    return root->findChild<T*>(QLatin1String(name));
}

} // namespace

const std::vector<ProductPanelControl>& productPanelControls()
{
    // Built on the first call; later calls return the same vector.
    static const std::vector<ProductPanelControl> controls = buildControls();
    return controls;
}

void showProductData(QWidget* root, const ProductParameterSet& set)
{
    for (const ProductPanelControl& c : productPanelControls()) {
        // Both pointers are fetched for every control. Combo and spin boxes use intField. A double
        // spin box falls back to intField only when the key has no float field.
        const int* intField = c.key->intField(set);
        const float* floatField = c.key->floatField(set);
        switch (c.kind) {
        case ProductControlKind::ComboIndex:
            if (auto* box = find<QComboBox>(root, c.control))
                box->setCurrentIndex(*intField);
            break;
        case ProductControlKind::SpinBox:
            if (auto* box = find<QSpinBox>(root, c.control))
                box->setValue(*intField);
            break;
        case ProductControlKind::DoubleSpinBox:
            if (auto* box = find<QDoubleSpinBox>(root, c.control))
                box->setValue(floatField ? double(*floatField) : double(*intField));
            break;
        }
    }
}

void takeProductData(const QWidget* root, ProductParameterSet& set)
{
    for (const ProductPanelControl& c : productPanelControls()) {
        int* intField = c.key->intField(set);
        float* floatField = c.key->floatField(set);
        switch (c.kind) {
        case ProductControlKind::ComboIndex:
            if (auto* box = find<QComboBox>(root, c.control))
                *intField = box->currentIndex();
            break;
        case ProductControlKind::SpinBox:
            if (auto* box = find<QSpinBox>(root, c.control))
                *intField = box->value();
            break;
        case ProductControlKind::DoubleSpinBox:
            // A float field takes the value as it is. An integer field takes it through int(), so
            // 2.7 becomes 2 and -2.7 becomes -2.
            if (auto* box = find<QDoubleSpinBox>(root, c.control)) {
                if (floatField)
                    *floatField = float(box->value());
                else
                    *intField = int(box->value());
            }
            break;
        }
    }
}
