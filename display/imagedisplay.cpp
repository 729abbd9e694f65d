/*
 * Puts sensor frames into the shared scene as a single pixmap item and fits the view to them. The
 * fit happens once for the first frame, or on request through fitView, which also restarts the
 * view's zoom count. grayLevel reads back one pixel of the stored pixmap, and showGraylevel writes
 * the position and that level to three labels.
 */
#include "imagedisplay.h"

#include "customview.h"
#include "frame.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QImage>
#include <QLabel>

ImageDisplay::ImageDisplay(CustomView* view, QGraphicsScene* scene) : view(view), scene(scene) {}

void ImageDisplay::loadImage(const unsigned char* ImgBuf, int Width, int Height)
{
    if (!ImgBuf || Width <= 0 || Height <= 0)
        return;
    // Wraps the buffer without copying; the explicit stride keeps any width
    // unsheared (QImage would otherwise assume 32-bit aligned rows).
    const QImage frame(ImgBuf, Width, Height, Width, QImage::Format_Grayscale8);
    // Clearing deletes the previous pixmap item, so after this call the scene holds only the
    // newest frame.
    scene->clear();
    currentImage = QPixmap::fromImage(frame, Qt::AvoidDither);
    scene->addPixmap(currentImage)->setTransformationMode(Qt::SmoothTransformation);
    if (fitFirstImage) {
        view->fitInView(scene->itemsBoundingRect(), Qt::IgnoreAspectRatio);
        fitFirstImage = false;
    }
}

void ImageDisplay::loadImage(const Frame& frame)
{
    loadImage(frame.pixels.get(), frame.width, frame.height);
}

void ImageDisplay::fitView()
{
    const QRectF rect = scene->sceneRect();
    view->ensureVisible(rect, 50, 50);
    view->fitInView(rect, Qt::IgnoreAspectRatio);
    view->resetScale();
}

std::optional<int> ImageDisplay::grayLevel(int x, int y) const
{
    if (currentImage.isNull() || !currentImage.rect().contains(x, y))
        return std::nullopt;
    // One pixel only: a whole-image toImage() may copy on some platforms.
    const QRgb c = currentImage.copy(x, y, 1, 1).toImage().pixel(0, 0);
    // The weights add up to 32, so a gray pixel keeps its value (R = G = B = 200 gives 200). Pure
    // red 255 gives 2805 / 32 = 87.
    return (11 * qRed(c) + 16 * qGreen(c) + 5 * qBlue(c)) / 32;
}

void ImageDisplay::showGraylevel(int x, int y, QLabel* labelX, QLabel* labelY, QLabel* labelGraylevel) const
{
    labelX->setText(QString::number(x));
    labelY->setText(QString::number(y));
    const std::optional<int> level = grayLevel(x, y);
    labelGraylevel->setText(level ? QString::number(*level) : QString());
}
