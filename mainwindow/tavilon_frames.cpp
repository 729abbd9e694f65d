#include "tavilon.h"

#include "fpstext.h"
#include "ui_tavilon.h"

#include <QStatusBar>

// The session hands over only frames of the run in progress, and takes each
// back when this returns; while recording, the recorder writes every frame on
// its own thread, and these slots only draw.
void Tavilon::showFrame(const FramePtr& frame, float receiveFPS)
{
    switch (frame->kind) {
    case Frame::Kind::Image:
        loadImage(frame, receiveFPS);
        break;
    case Frame::Kind::Profile:
        loadProfile(frame, receiveFPS);
        break;
    case Frame::Kind::Product:
        loadProduct(frame, receiveFPS);
        break;
    }
}

void Tavilon::loadImage(const FramePtr& frame, float receiveFPS)
{
    const bool first = imageDisplay->currentImage.isNull();
    imageDisplay->loadImage(*frame);
    ui->statusBar->showMessage(fpsText(receiveFPS));
    // Now there is an image to save.
    if (first)
        checkGUIEnabled();
}

void Tavilon::loadProfile(const FramePtr& frame, float receiveFPS)
{
    // As ProfilePlot::loadProfile, with the measurement drawn in the same replot.
    profilePlot->collapseItems();
    profilePlot->showPoints(frame->profile(), frame->pointsMode(), MillimetreRoi::of(sensorParameters));
    profilePlot->fitFirstFrame(frame->pointsMode());
    measureShownProfile(profilePlot->points().x, profilePlot->points().z, true);
    ui->customPlot->replot();
    ui->statusBar->showMessage(fpsText(receiveFPS));
}

void Tavilon::loadProduct(const FramePtr& frame, float receiveFPS)
{
    productDisplay->loadProduct(*frame, frame->pointsMode(), MillimetreRoi::of(sensorParameters), productParameters,
                                [this] { takeProductData(); });
    ui->statusBar->showMessage(fpsText(receiveFPS));
}
