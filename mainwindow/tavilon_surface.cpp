#include "tavilon.h"

#include "surfacegraph.h"
#include "readprogressdialog.h"
#include "surfaceviewsetup.h"
#include "ui_tavilon.h"

#include <QGridLayout>
#include <QPushButton>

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
    // Under the theme and gradients: there is room, and it acts on the view.
    exportSelectionButton = new QPushButton(tr("Export selection…"), ui->groupBox_5);
    // The enabling rules find it by this name; there is a selection once a
    // recording is shown.
    exportSelectionButton->setObjectName(QStringLiteral("exportSelectionButton"));
    exportSelectionButton->setToolTip(
        tr("Export the rows and columns the range sliders select as a point cloud (PLY, PCD or CSV)"));
    ui->gridLayout_22->addWidget(exportSelectionButton, 2, 0, 1, 2);
    connect(exportSelectionButton, &QPushButton::clicked, this, &Tavilon::exportSurfaceSelection);
    // A narrowed window that could not be read; the surface shown stays.
    connect(surfaceGraph, &SurfaceGraph::buildFailed, this, [this](const QString& text) {
        showMessage({OperatorMessage::Critical, tr("Orvane"), text, {}});
    });
}

void Tavilon::display3D()
{
    const QString path = askFileName({FileDialogRequest::Open, tr("Open offline data for 3D display"),
                                      openRecordingOrDataDir(),
                                      tr("Recordings (profile_*.txt profile_*.h5);;All files (*)")});
    if (path.isEmpty())
        return;
    surfaceGraph->setDataFile(path);
    SurfaceLoadResult result;
    {
        ReadProgressDialog dialog(this, tr("Reading %1 for the 3D view...").arg(surfaceFileLabel(path)), progressDelay);
        result = surfaceGraph->loadDataFile(dialog.progress(), [&dialog] { return dialog.isShown(); });
    }
    // A file that cannot be read, that cannot get its memory, or a cancelled
    // read, leaves the surface, its sliders and the status field as they were.
    const QString failure = surfaceFailureText(result);
    if (!failure.isEmpty()) {
        OperatorMessage box{OperatorMessage::Critical, tr("Orvane"), failure, {}};
        box.withoutParent = result.status == SurfaceLoadStatus::OpenFailed;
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
