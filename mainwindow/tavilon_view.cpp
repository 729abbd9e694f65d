/*
 * Routes the view commands to the widget on the tWDisplay tab being shown: the sensor image, the
 * profile plot or the 3D surface. On any other tab fit, zoom in and zoom out do nothing. The
 * remaining slots pass plot and image events to profilePlot and imageDisplay, together with the
 * zoom actions and labels that those need.
 */
#include "tavilon.h"

#include "surfacegraph.h"
#include "ui_tavilon.h"

#include <QAction>
#include <QGraphicsScene>

void Tavilon::fitView()
{
    switch (ui->tWDisplay->currentIndex()) {
    case SensorImageTab:
        // Each tab resets its own view; the other tabs keep their zoom.
        imageDisplay->fitView();
        break;
    case ProfileTab:
        profilePlot->fitPlot();
        break;
    case SurfaceTab:
        // The rotation sliders show the camera's rotation.
        ui->hSRotationX->setValue(0);
        ui->hSRotationY->setValue(0);
        // The sliders are zeroed before the camera is reset, so both end at the starting view.
        surfaceGraph->resetCamera();
        break;
    default:
        break;
    }
}

void Tavilon::panView()
{
    // Panning only concerns the sensor image's graphics view, and it follows the action's checked
    // state.
    ui->graphicsView->setPanMode(panAction->isChecked());
}

void Tavilon::zoomIn()
{
    switch (ui->tWDisplay->currentIndex()) {
    case SensorImageTab:
        ui->graphicsView->zoomInStep();
        break;
    case ProfileTab:
        // The checked states of the X and Z zoom actions are handed to the plot, which decides
        // from them which axes to zoom.
        profilePlot->zoomIn(xZoomAction->isChecked(), zZoomAction->isChecked());
        break;
    case SurfaceTab:
        surfaceGraph->zoomIn3D();
        break;
    default:
        break;
    }
}

void Tavilon::zoomOut()
{
    switch (ui->tWDisplay->currentIndex()) {
    case SensorImageTab:
        ui->graphicsView->zoomOutStep();
        break;
    case ProfileTab:
        profilePlot->zoomOut(xZoomAction->isChecked(), zZoomAction->isChecked());
        break;
    case SurfaceTab:
        surfaceGraph->zoomOut3D();
        break;
    default:
        break;
    }
}

void Tavilon::zoomSetting()
{
    // The plot receives both zoom actions and the image view and sets them up itself.
    profilePlot->zoomSetting(xZoomAction, zZoomAction, ui->graphicsView);
}

void Tavilon::selectionChangedAxis()
{
    profilePlot->selectionChangedAxis(xZoomAction, zZoomAction);
}

void Tavilon::mouseWheel()
{
    profilePlot->mouseWheel();
}

void Tavilon::saveLastZoomXAxis(QCPRange xRange)
{
    profilePlot->saveLastZoomXAxis(xRange);
}

void Tavilon::saveLastZoomYAxis(QCPRange yRange)
{
    profilePlot->saveLastZoomYAxis(yRange);
}

void Tavilon::showGraylevel(int x, int y)
{
    imageDisplay->showGraylevel(x, y, ui->labelX, ui->labelY, ui->labelGraylevel);
}

void Tavilon::show2DProfilePoint(QMouseEvent* event)
{
    // The second argument says whether the profile tab is the one shown.
    profilePlot->show2DProfilePoint(event, ui->tWDisplay->currentIndex() == ProfileTab, ui->labelPosX,
                                    ui->labelPosZ);
}
