#pragma once

#include <QPointF>

class ProfilePlot;
class QMouseEvent;
struct ProductParameterSet;

// Draws a product region on the profile plot with the mouse: a training
// button arms it (range dragging off), a left press sets the first corner, a
// move the second, the left release stores both as the group's polygon.
//
// States: 0 idle, 1 armed, 2 drawing, 3 done. The window reads the state and
// sets it to 3 when a product frame parses completely or a product file is
// loaded; ending an armed training that way turns range dragging back on.
class RoiTrainer {
public:
    RoiTrainer(ProfilePlot& plot, ProductParameterSet& params);

    int roiTrainState() const { return state; }
    void setRoiTrainState(int newState);
    int roiIndex() const { return index; }
    void setRoiIndex(int group) { index = group == 0 ? 0 : 1; }

    // roiIndex 0 for "Train ROI 1", 1 for "Train ROI 2".
    void pushButton_ROI_KS(int group);
    void mousePressKS(const QMouseEvent* event);
    void mouseMoveKS(const QMouseEvent* event);
    void mouseReleaseKS(const QMouseEvent* event);

private:
    QPointF plotCoordinates(const QMouseEvent* event) const;
    void showRegion(const QPointF& second);

    ProfilePlot& plot;
    ProductParameterSet& params;
    int state = 0;
    int index = 0;
    // Kept from the press: a frame that arrives while drawing collapses the
    // rectangle on the plot, and the stored region must still be the drawn one.
    QPointF firstCorner;
};
