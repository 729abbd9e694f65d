/*
 * Turns mouse events on a QCustomPlot into tool regions, in two modes that share the press, move
 * and release handlers. Armed (m_tool >= 0), it collects m_regionCount boxes in turn and emits
 * drawn. Unarmed, it lets the operator drag an edge or the inside of a box the MeasureOverlay
 * shows, and emits regionDragged. Both modes switch the plot's range drag off and install an
 * application-wide event filter for Esc; finish and endDrag undo both. Hit tests work on pixel
 * boxes from shownRegions, while positions are kept in plot coordinates.
 */
#include "regiondrawer.h"

#include "measureoverlay.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <qcustomplot.h>

#include <algorithm>
#include <cmath>

namespace {

// Where an unbounded side of a band lies, in pixels: far beyond any plot.
constexpr double kBeyond = 1e9;

// Exact comparison: any change of a coordinate, however small, counts as a change.
bool sameRegion(const ToolRegion& a, const ToolRegion& b)
{
    return a.x0 == b.x0 && a.x1 == b.x1 && a.z0 == b.z0 && a.z1 == b.z1;
}

} // namespace

RegionDrawer::RegionDrawer(QCustomPlot* plot, QObject* parent) : QObject(parent), m_plot(plot) {}

void RegionDrawer::setEditing(MeasureOverlay* overlay, std::function<bool()> allowed)
{
    m_overlay = overlay;
    m_editingAllowed = std::move(allowed);
    // The cursor shows what a press would take before the press.
    m_plot->setMouseTracking(true);
}

void RegionDrawer::arm(int tool, int regionCount)
{
    // Re-arming while armed or dragging cancels first, so the previous tool gets its cancelled
    // signal before the new one starts.
    if (isArmed() || isDragging())
        cancel();
    m_tool = tool;
    // A count of 0 or less becomes 1 and one above kMaxToolRegions becomes kMaxToolRegions, so
    // m_region always indexes m_regions.
    m_regionCount = std::clamp(regionCount, 1, kMaxToolRegions);
    m_region = 0;
    m_pressed = false;
    m_plot->unsetCursor();
    m_plot->axisRect()->setRangeDrag(Qt::Orientations());
    // Esc is the window's stop key too: while drawing it cancels the drawing
    // only, wherever the focus is.
    qApp->installEventFilter(this);
}

void RegionDrawer::cancel()
{
    // Arm cancels a drag and a press while armed starts no drag, so at most one of the two modes
    // is active here.
    if (isDragging()) {
        cancelDrag();
        return;
    }
    if (!isArmed())
        return;
    // Saved before finish sets m_tool to -1, so the signal names the tool that was armed.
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
    // Esc is caught both as ShortcutOverride and as KeyPress. Accepting the override keeps a
    // shortcut on Esc from firing, and returning true keeps the key from the focused widget.
    if ((isArmed() || isDragging())
        && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)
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

std::vector<ShownRegion> RegionDrawer::shownRegions() const
{
    std::vector<ShownRegion> shown;
    if (!m_overlay)
        return shown;
    shown = m_overlay->shownRegions();
    const auto pixelOfZ = [this](double z) {
        // An infinite z (a band without that bound) maps to a pixel far off the plot; the side
        // depends on its sign and on the axis direction. For example, -inf on a normal axis gives
        // +kBeyond, the bottom, since pixels grow downwards.
        return std::isfinite(z) ? m_plot->yAxis->coordToPixel(z) : (z < 0) == m_plot->yAxis->rangeReversed()
                                                                       ? -kBeyond
                                                                       : kBeyond;
    };
    for (ShownRegion& s : shown) {
        // z1 is the high z and lies at the top in pixels, so it pairs with x0. normalized() orders
        // the corners whatever the axis directions.
        const QPointF a(m_plot->xAxis->coordToPixel(s.placed.x0), pixelOfZ(s.placed.z1));
        const QPointF b(m_plot->xAxis->coordToPixel(s.placed.x1), pixelOfZ(s.placed.z0));
        s.box = QRectF(a, b).normalized();
    }
    return shown;
}

void RegionDrawer::hover(const QPointF& pixel)
{
    RegionHold hold;
    // No grip, and so the plain cursor, whenever editing is off or the mouse is outside the axis
    // rect.
    if (m_overlay && (!m_editingAllowed || m_editingAllowed()) && m_plot->axisRect()->rect().contains(pixel.toPoint()))
        hold = regionAt(shownRegions(), pixel, kGrabMargin);
    if (hold.grip == RegionGrip::None)
        m_plot->unsetCursor();
    else
        m_plot->setCursor(cursorFor(hold.grip));
}

void RegionDrawer::showBox(const QPointF& second)
{
    // Without a preview provider, or without an item for this region, nothing is shown, but the
    // drawing itself goes on.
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
    if (event->button() != Qt::LeftButton)
        return;
    // Armed, a left press anywhere starts a box. Only unarmed presses are checked against the axis
    // rect and the editing permission.
    if (isArmed()) {
        m_first = coordinates(event);
        m_pressed = true;
        showBox(m_first);
        return;
    }
    if (!m_overlay || (m_editingAllowed && !m_editingAllowed()) || isDragging()
        || !m_plot->axisRect()->rect().contains(event->pos()))
        return;
    const RegionHold hold = regionAt(shownRegions(), event->localPos(), kGrabMargin);
    if (hold.grip == RegionGrip::None)
        return;
    // Before the plot sees the press: it must not drag its range as well.
    m_plot->axisRect()->setRangeDrag(Qt::Orientations());
    // m_held and m_heldFrom stay fixed for the whole drag. Each move recomputes from them, so
    // offsets never add up step by step.
    m_hold = hold;
    m_held = hold.placed;
    m_dragged = hold.placed;
    m_heldFrom = coordinates(event);
    m_plot->setCursor(cursorFor(hold.grip));
    // The box held drawn solid: among overlapping boxes the operator sees which one moves.
    if (QCPItemRect* box = m_preview ? m_preview(hold.tool, hold.region) : nullptr) {
        // The pen is kept so endDrag can restore the overlay's own style.
        m_heldPen = box->pen();
        QPen solid = m_heldPen;
        solid.setStyle(Qt::SolidLine);
        solid.setWidthF(2);
        box->setPen(solid);
        m_plot->replot(QCustomPlot::rpQueuedReplot);
    }
    qApp->installEventFilter(this);
}

void RegionDrawer::mouseMove(const QMouseEvent* event)
{
    if (isArmed()) {
        if (m_pressed)
            showBox(coordinates(event));
        return;
    }
    if (isDragging()) {
        const QPointF at = coordinates(event);
        // Offsets are taken from the press, not from the last move. The overlay moves live, but
        // regionDragged waits for the release.
        m_dragged = draggedRegion(m_held, m_hold.grip, at.x() - m_heldFrom.x(), at.y() - m_heldFrom.y());
        m_overlay->placeRegion(m_hold.tool, m_hold.region, m_dragged);
        m_plot->replot(QCustomPlot::rpQueuedReplot);
        return;
    }
    // Hover only with no button down, so a range drag of the plot leaves the cursor alone.
    if (event->buttons() == Qt::NoButton)
        hover(event->localPos());
}

void RegionDrawer::endDrag()
{
    qApp->removeEventFilter(this);
    m_plot->axisRect()->setRangeDrag(Qt::Horizontal | Qt::Vertical);
    // Runs before m_hold is cleared, so the pen goes back onto the box that was held.
    if (QCPItemRect* box = m_preview ? m_preview(m_hold.tool, m_hold.region) : nullptr)
        box->setPen(m_heldPen);
    m_hold = {};
}

void RegionDrawer::cancelDrag()
{
    const int tool = m_hold.tool;
    endDrag();
    m_plot->unsetCursor();
    emit cancelled(tool);
}

void RegionDrawer::mouseRelease(const QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (isDragging()) {
        const QPointF at = coordinates(event);
        // Copied because endDrag clears m_hold before the signal is emitted.
        const RegionHold hold = m_hold;
        const ToolRegion dragged =
            draggedRegion(m_held, hold.grip, at.x() - m_heldFrom.x(), at.y() - m_heldFrom.y());
        endDrag();
        // A click on a box changes nothing.
        if (!sameRegion(dragged, m_held))
            emit regionDragged(hold.tool, hold.region, dragged);
        // Sets the cursor again for where the mouse now is, since the drag cursor is still on.
        hover(event->localPos());
        return;
    }
    if (!isArmed() || !m_pressed)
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
    // With two regions, the first box makes m_region 1 and waits for the second. The second makes
    // it 2 and ends the drawing.
    if (++m_region < m_regionCount)
        return;
    const int tool = m_tool;
    const int count = m_regionCount;
    // Copied before finish, and the signal comes last, so a slot that re-arms starts from a
    // finished state.
    const auto regions = m_regions;
    finish();
    emit drawn(tool, count, regions);
}
