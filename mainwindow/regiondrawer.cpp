#include "regiondrawer.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <qcustomplot.h>

#include <algorithm>

RegionDrawer::RegionDrawer(QCustomPlot* plot, QObject* parent) : QObject(parent), m_plot(plot) {}

void RegionDrawer::arm(int tool, int regionCount)
{
    if (isArmed())
        cancel();
    m_tool = tool;
    m_regionCount = std::clamp(regionCount, 1, kMaxToolRegions);
    m_region = 0;
    m_pressed = false;
    m_plot->axisRect()->setRangeDrag(Qt::Orientations());
    // Esc is the window's stop key too: while drawing it cancels the drawing
    // only, wherever the focus is.
    qApp->installEventFilter(this);
}

void RegionDrawer::cancel()
{
    if (!isArmed())
        return;
    const int tool = m_tool;
    finish();
    emit cancelled(tool);
}

void RegionDrawer::finish()
{
    qApp->removeEventFilter(this);
    m_plot->axisRect()->setRangeDrag(Qt::Horizontal | Qt::Vertical);
    m_tool = -1;
    m_pressed = false;
}

bool RegionDrawer::eventFilter(QObject* watched, QEvent* event)
{
    if (isArmed() && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        event->accept();
        cancel();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

QPointF RegionDrawer::coordinates(const QMouseEvent* event) const
{
    const QPointF at = event->localPos();
    return {m_plot->xAxis->pixelToCoord(at.x()), m_plot->yAxis->pixelToCoord(at.y())};
}

void RegionDrawer::showBox(const QPointF& second)
{
    QCPItemRect* box = m_preview ? m_preview(m_tool, m_region) : nullptr;
    if (!box)
        return;
    box->setVisible(true);
    box->topLeft->setCoords(m_first);
    box->bottomRight->setCoords(second);
    m_plot->replot(QCustomPlot::rpQueuedReplot);
}

void RegionDrawer::mousePress(const QMouseEvent* event)
{
    if (!isArmed() || event->button() != Qt::LeftButton)
        return;
    m_first = coordinates(event);
    m_pressed = true;
    showBox(m_first);
}

void RegionDrawer::mouseMove(const QMouseEvent* event)
{
    if (isArmed() && m_pressed)
        showBox(coordinates(event));
}

void RegionDrawer::mouseRelease(const QMouseEvent* event)
{
    if (!isArmed() || !m_pressed || event->button() != Qt::LeftButton)
        return;
    m_pressed = false;
    const QPointF second = coordinates(event);
    showBox(second);
    ToolRegion& region = m_regions[size_t(m_region)];
    region.x0 = std::min(m_first.x(), second.x());
    region.x1 = std::max(m_first.x(), second.x());
    region.z0 = std::min(m_first.y(), second.y());
    region.z1 = std::max(m_first.y(), second.y());
    // A click without a drag draws nothing; the region is drawn again.
    if (!(region.x0 < region.x1) || !(region.z0 < region.z1))
        return;
    if (++m_region < m_regionCount)
        return;
    const int tool = m_tool;
    const int count = m_regionCount;
    const auto regions = m_regions;
    finish();
    emit drawn(tool, count, regions);
}
