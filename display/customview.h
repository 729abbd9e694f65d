#pragma once

#include <QGraphicsView>
#include <QPoint>

// The sensor image view: zooms in steps of 1.15 per axis, never further out
// than the last fit, pans by dragging with the left button in pan mode, and
// reports the scene position under the mouse.
//
// The window owns the scene and the fit: after fitting it calls resetScale(),
// so scaleX/scaleY count the zoom applied since then.
class CustomView : public QGraphicsView {
    Q_OBJECT
public:
    explicit CustomView(QWidget* parent = nullptr);

    double scaleX = 1.0;
    double scaleY = 1.0;
    double minScale = 1.0; // an axis zooms out only while its factor is above this
    bool dragging = false;
    QPoint lastDragPos; // viewport coordinates of the last drag step
    bool panMode = false;
    int zoomMode = 3; // 1 vertical only, 2 horizontal only, 3 both, other: no zoom

    void zoomInStep();
    void zoomOutStep();
    void setZoomMode(int mode);
    void resetScale();
    void setPanMode(bool on);

signals:
    void imageResized();
    void positionMoved(int x, int y);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool canZoomOut(double factor) const;
};
