/*
 * Shows one product frame on the profile plot. It parses the result text, draws the points, both
 * regions and both fitted lines, and sets the angle field to the verdict's text and colour.
 */
#include "productdisplay.h"

#include "frame.h"
#include "profileplot.h"
#include "roitrainer.h"

#include <QLineEdit>

ProductDisplay::ProductDisplay(ProfilePlot& plot, RoiTrainer& trainer, QLineEdit* angleField)
    : plot(plot), trainer(trainer), angleField(angleField)
{
}

void ProductDisplay::clearVerdict()
{
    angleField->clear();
    angleField->setStyleSheet(QString());
}

ProductResult ProductDisplay::loadProduct(const Frame& frame, int dataMode, const MillimetreRoi& roi,
                                          const ProductParameterSet& params,
                                          const std::function<void()>& takeProductData)
{
    const bool productMode = dataMode == DataMode::ProductResult;
    // Outside product mode this default stays. Both lines then carry Error -1, so the lines are
    // hidden, takeProductData is skipped and the verdict reads Error in red.
    ProductResult result;
    if (productMode) {
        result = parseProductResult(frame.productText());
        if (result.complete)
            trainer.setRoiTrainState(3);
    }

    // Any mode other than 2, 4 and 9 gives zeros.
    const ProfileFrame points{nullptr, nullptr, frame.floatX.get(), frame.floatZ.get(), false, frame.points};
    plot.showPoints(points, productPointsMode(dataMode), roi);

    for (int group = 0; group < 2; ++group) {
        const RegionCorners region = productRegion(params, group);
        plot.roiRect[group]->topLeft->setCoords(region.topLeft);
        plot.roiRect[group]->bottomRight->setCoords(region.bottomRight);
        const LineSegment line = fittedLineSegment(result.line[group], trainer.roiTrainState() == 3);
        plot.fitLine[group]->point1->setCoords(line.first);
        plot.fitLine[group]->point2->setCoords(line.second);
    }

    if (result.line[0].error == 0 && result.line[1].error == 0 && takeProductData)
        takeProductData();
    const VerdictLook look = judgeAngle(result, params);
    angleField->setText(look.text);
    angleField->setStyleSheet(look.styleSheet);

    // Fitting comes after every item is placed, and the single replot then draws them all.
    plot.fitFirstFrame(productPointsMode(dataMode));
    plot.plot()->replot();
    return result;
}
