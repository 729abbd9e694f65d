#pragma once

#include "productparameterset.h"

#include <vector>

class QWidget;

enum class ProductControlKind { ComboIndex, SpinBox, DoubleSpinBox };

// A control of the product dock and the product parameter behind it (the
// key gives the field and its group). Group J01's angle fields have no
// control, so the panel never changes them.
struct ProductPanelControl {
    const char* control;
    ProductControlKind kind;
    const ProductParameterKey* key;
};

// In the text order of the product parameters.
const std::vector<ProductPanelControl>& productPanelControls();

// Panel <-> parameters; controls are found under root by object name, a
// missing control is skipped. Taking truncates a double spin box's value
// toward zero for an integer field (HistoLineFilter).
void showProductData(QWidget* root, const ProductParameterSet& set);
void takeProductData(const QWidget* root, ProductParameterSet& set);
