#include "tavilon.h"

#include "surfacegraph.h"
#include "surfaceloadprogress.h"
#include "surfaceviewsetup.h"
#include "ui_tavilon.h"

void Tavilon::setUpSurfaceView()
{
    SurfaceControls controls;
    controls.modeNone = ui->rBModeNon;
    controls.modeItem = ui->rBModeItem;
    controls.modeRowSlice = ui->rBModeSliceRow;
    controls.modeColumnSlice = ui->rBModeSliceColumn;
    controls.themeList = ui->cBThemeList;
    controls.gradientBtoY = ui->pBGradientBtoYPB;
    controls.gradientGtoR = ui->pBGradientGtoRPB;
    controls.columnStart = ui->hSAxisMinSliderX;
    controls.columnEnd = ui->hSAxisMaxSliderX;
    controls.rowStart = ui->hSAxisMinSliderZ;
    controls.rowEnd = ui->hSAxisMaxSliderZ;
    controls.rotationX = ui->hSRotationX;
    controls.rotationY = ui->hSRotationY;
    surfaceGraph = ::setUpSurfaceView(ui->hzLayout3D, controls, this);
}

void Tavilon::display3D()
{
    const QString path = askFileName({FileDialogRequest::Open, tr("Open offline data for 3D display"), dataDir,
                                      tr("Parameter files (*.txt)")});
    if (path.isEmpty())
        return;
    surfaceGraph->setDataFile(path);
    SurfaceLoadResult result;
    {
        SurfaceLoadProgressDialog dialog(this, surfaceFileLabel(path), surfaceProgressDelay);
        result = surfaceGraph->loadDataFile(dialog.progress());
    }
    // A file that cannot be read, or a cancelled read, leaves the surface,
    // its sliders and the status field as they were.
    if (result.status == SurfaceLoadStatus::OpenFailed) {
        OperatorMessage box{OperatorMessage::Critical, tr("Orvane"), result.error, {}};
        box.withoutParent = true;
        showMessage(box);
    }
    if (!result.loaded())
        return;
    surfaceGraph->setAxisSliders(ui->hSAxisMinSliderX, ui->hSAxisMaxSliderX, ui->hSAxisMinSliderZ,
                                 ui->hSAxisMaxSliderZ);
    surfaceGraph->showSurface(true);
    shownFile = path;
    checkGUIEnabled();
    // What was asked for is what the operator sees.
    ui->tWDisplay->setCurrentIndex(SurfaceTab);
}
