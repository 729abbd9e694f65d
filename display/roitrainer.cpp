/*
 * Turns mouse events on the profile plot into a two-corner region for one of two groups.
 * pushButton_ROI_KS arms training in state 1 and turns range dragging off. A left press keeps the
 * first corner and enters state 2, and each move redraws the group's rectangle. The left release
 * writes both corners into the group's polygon and enters state 3 with dragging on again.
 * setRoiTrainState lets the window end training from outside.
 */
#include "roitrainer.h"

#include "productparameterset.h"
#include "profileplot.h"

#include <QMouseEvent>

namespace {
bool armed(int state)
{
    // States 1 and 2 are the ones in which range dragging is switched off, so only leaving them
    // must turn it back on.
    return state == 1 || state == 2;
}
} // namespace

RoiTrainer::RoiTrainer(ProfilePlot& plot, ProductParameterSet& params) : plot(plot), params(params) {}

void RoiTrainer::setRoiTrainState(int newState)
{
    // Setting a state while idle or done leaves the drag setting alone; only a change out of state
    // 1 or 2 into any other restores both orientations.
    if (armed(state) && !armed(newState))
        plot.plot()->axisRect()->setRangeDrag(Qt::Horizontal | Qt::Vertical);
    state = newState;
}

void RoiTrainer::pushButton_ROI_KS(int group)
{
    plot.plot()->axisRect()->setRangeDrag(Qt::Orientations());
    state = 1;
    // Any group other than 0 maps to 1, so roiRect and the polygon arrays are only ever indexed 0
    // or 1.
    index = group == 0 ? 0 : 1;
}

QPointF RoiTrainer::plotCoordinates(const QMouseEvent* event) const
{
    const QPointF at = event->localPos();
    return {plot.plot()->xAxis->pixelToCoord(at.x()), plot.plot()->yAxis->pixelToCoord(at.y())};
}

void RoiTrainer::showRegion(const QPointF& second)
{
    QCPItemRect* rect = plot.roiRect[index];
    rect->topLeft->setCoords(firstCorner);
    rect->bottomRight->setCoords(second);
    plot.plot()->replot();
}

void RoiTrainer::mousePressKS(const QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || state != 1)
        return;
    firstCorner = plotCoordinates(event);
    plot.roiRect[index]->topLeft->setCoords(firstCorner);
    state = 2;
}

void RoiTrainer::mouseMoveKS(const QMouseEvent* event)
{
    if (state != 2)
        return;
    showRegion(plotCoordinates(event));
}

void RoiTrainer::mouseReleaseKS(const QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || state != 2)
        return;
    const QPointF second = plotCoordinates(event);
    showRegion(second);
    plot.plot()->axisRect()->setRangeDrag(Qt::Horizontal | Qt::Vertical);
    state = 3;
    params.ProductType[index] = 1;
    params.PolygonNr[index] = 2;
    params.PolygonPointX[index][0] = float(firstCorner.x());
    params.PolygonPointZ[index][0] = float(firstCorner.y());
    params.PolygonPointX[index][1] = float(second.x());
    params.PolygonPointZ[index][1] = float(second.y());
}
