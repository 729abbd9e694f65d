#include "tavilon.h"

#include "ui_tavilon.h"

#include <QAction>
#include <QGraphicsScene>

namespace {

enum DisplayTab { SensorImageTab = 0, ProfileTab = 1, SurfaceTab = 2 };

constexpr int kFitMargin = 50;

} // namespace

void Tavilon::fitView()
{
    // The profile plot and the 3D view add their branches here.
    if (ui->tWDisplay->currentIndex() == SensorImageTab)
        fitImage();
}

void Tavilon::fitImage()
{
    const QRectF scene = imageScene->sceneRect();
    ui->graphicsView->ensureVisible(scene, kFitMargin, kFitMargin);
    ui->graphicsView->fitInView(scene, Qt::IgnoreAspectRatio);
    ui->graphicsView->resetScale();
}

void Tavilon::panView()
{
    ui->graphicsView->setPanMode(panAction->isChecked());
}

void Tavilon::zoomIn()
{
    if (ui->tWDisplay->currentIndex() == SensorImageTab)
        ui->graphicsView->zoomInStep();
}

void Tavilon::zoomOut()
{
    if (ui->tWDisplay->currentIndex() == SensorImageTab)
        ui->graphicsView->zoomOutStep();
}

void Tavilon::showGraylevel(int x, int y)
{
    ui->labelX->setNum(x);
    ui->labelY->setNum(y);
    // Outside the image, or before the first one, there is no gray level.
    if (currentImage.isNull() || !currentImage.rect().contains(x, y)) {
        ui->labelGraylevel->clear();
        return;
    }
    const QRgb pixel = currentImage.copy(x, y, 1, 1).toImage().pixel(0, 0);
    ui->labelGraylevel->setNum((11 * qRed(pixel) + 16 * qGreen(pixel) + 5 * qBlue(pixel)) / 32);
}
