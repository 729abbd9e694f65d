#pragma once

#include "productresult.h"
#include "profilevalues.h"

#include <functional>

class ProfilePlot;
class QLineEdit;
class RoiTrainer;
struct Frame;

// Draws a product frame on the profile plot: the points, both regions from
// the product parameters, the fitted lines (only once training is done) and
// the angle verdict in the angle field.
class ProductDisplay {
public:
    ProductDisplay(ProfilePlot& plot, RoiTrainer& trainer, QLineEdit* angleField);

    // A product frame's points and result text, shown in dataMode: points
    // and the parse only in data mode 9 (otherwise all points 0 and nothing
    // parsed). A complete parse ends any training (state 3). takeProductData
    // runs just before a verdict is judged, so that edits in the product dock
    // count at once; params is read after it. Replots, and returns the parse.
    ProductResult loadProduct(const Frame& frame, int dataMode, const MillimetreRoi& roi,
                              const ProductParameterSet& params,
                              const std::function<void()>& takeProductData = {});
    // No verdict: the angle field empty and uncoloured, as between runs.
    void clearVerdict();

private:
    ProfilePlot& plot;
    RoiTrainer& trainer;
    QLineEdit* angleField;
};
