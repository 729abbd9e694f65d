/*
 * A QGraphicsView that zooms the image one fixed step per wheel notch, on the axes that zoomMode
 * selects. scaleX and scaleY track the zoom applied since the last fit, and an axis is not zoomed
 * out past minScale. In pan mode the left button drags the scroll bars and the wheel event is
 * passed on. Outside pan mode, mouse moves report the scene position under the cursor.
 */
#include "customview.h"

#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <cstdlib>

namespace {
constexpr double zoomStep = 1.15;
constexpr double zoomOutFactor = 0.8695652173913044; // 1 / zoomStep
// Dividing n products of 1.15 by 1.15 n times can land a hair above 1.0
// (from n = 10 on), which would allow one step beyond the fitted view.
constexpr double roundingSlack = 1e-9;
} // namespace

CustomView::CustomView(QWidget* parent) : QGraphicsView(parent) {}

void CustomView::zoomInStep()
{
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    switch (zoomMode) {
    case 1:
        scale(1.0, zoomStep);
        scaleY *= zoomStep;
        break;
    case 2:
        scale(zoomStep, 1.0);
        scaleX *= zoomStep;
        break;
    case 3:
        scale(zoomStep, zoomStep);
        scaleX *= zoomStep;
        scaleY *= zoomStep;
        break;
    default:
        break;
    }
}

bool CustomView::canZoomOut(double factor) const
{
    // Example with minScale 1: after one step in, the factor is 1.15 and passes. One step out
    // brings it back to about 1.0, which is not above 1.000000001, so zooming out stops at the
    // fitted view.
    return factor > minScale * (1.0 + roundingSlack);
}

void CustomView::zoomOutStep()
{
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    if (zoomMode != 1 && zoomMode != 2 && zoomMode != 3)
        return;
    // Each axis is checked on its own, so in mode 3 one axis may already sit at its limit while
    // the other still shrinks.
    if (zoomMode != 2 && canZoomOut(scaleY)) {
        scale(1.0, zoomOutFactor);
        scaleY /= zoomStep;
    }
    if (zoomMode != 1 && canZoomOut(scaleX)) {
        scale(zoomOutFactor, 1.0);
        scaleX /= zoomStep;
    }
}

void CustomView::setZoomMode(int mode)
{
    zoomMode = mode;
}

void CustomView::resetScale()
{
    scaleX = 1.0;
    scaleY = 1.0;
}

void CustomView::setPanMode(bool on)
{
    panMode = on;
    setCursor(on ? Qt::OpenHandCursor : Qt::ArrowCursor);
}

void CustomView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !panMode) {
        event->ignore();
        return;
    }
    dragging = true;
    lastDragPos = event->pos();
    setCursor(Qt::ClosedHandCursor);
    event->accept();
}

void CustomView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !panMode) {
        event->ignore();
        return;
    }
    dragging = false;
    setCursor(Qt::ArrowCursor);
    event->accept();
}

void CustomView::mouseMoveEvent(QMouseEvent* event)
{
    if (dragging) {
        const QPoint pos = event->pos();
        // Scroll values move against the mouse so the image follows the hand: with the last x at
        // 100 and the new x at 110, the horizontal value drops by 10.
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + lastDragPos.x() - pos.x());
        verticalScrollBar()->setValue(verticalScrollBar()->value() + lastDragPos.y() - pos.y());
        lastDragPos = pos;
        event->accept();
        return;
    }
    const QPointF scenePos = mapToScene(event->pos());
    // int() truncates toward zero: -0.5 reports as 0.
    emit positionMoved(int(scenePos.x()), int(scenePos.y()));
}

void CustomView::wheelEvent(QWheelEvent* event)
{
    if (panMode) {
        event->ignore();
        return;
    }
    // The dominant axis of the wheel, as the classic single delta had it.
    const QPoint angle = event->angleDelta();
    const int delta = std::abs(angle.x()) > std::abs(angle.y()) ? angle.x() : angle.y();
    if (delta > 0)
        zoomInStep();
    else
        zoomOutStep();
}

void CustomView::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    emit imageResized();
}
