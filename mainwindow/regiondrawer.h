#pragma once

// Draws a tool's regions on the profile plot with the mouse, as the ROI
// training draws its regions: armed for a tool, range dragging is off; a
// left press sets a corner, a drag the other, the release takes the box. A
// tool of two regions takes two boxes in turn. Esc cancels and leaves the
// tool as it was. Range dragging comes back on when the drawing ends either
// way.
//
// Unarmed, it moves and resizes the boxes shown: a press on a box's edge
// (within a few pixels) drags that edge, a press inside it drags the box;
// the cursor tells which while the mouse hovers. Range dragging is off
// during the drag; the release hands the region over, Esc puts it back.

#include "regionedit.h"
#include "toolset.h"

#include <QObject>
#include <QPen>
#include <QPointF>

#include <array>
#include <functional>
#include <vector>

class MeasureOverlay;
class QCPItemRect;
class QCustomPlot;
class QMouseEvent;

class RegionDrawer : public QObject {
    Q_OBJECT
public:
    explicit RegionDrawer(QCustomPlot* plot, QObject* parent = nullptr);

    // The box that shows a region while it is drawn (the overlay's item).
    using PreviewItem = std::function<QCPItemRect*(int tool, int region)>;
    void setPreview(PreviewItem preview) { m_preview = std::move(preview); }

    // Armed to draw regionCount boxes for tool.
    void arm(int tool, int regionCount);
    void cancel();
    bool isArmed() const { return m_tool >= 0; }
    int tool() const { return m_tool; }
    // The region drawn next, from 0.
    int region() const { return m_region; }

    // The boxes that can be taken hold of, and whether they can now (not
    // while the tools are locked or the plot is busy with another drawing).
    void setEditing(MeasureOverlay* overlay, std::function<bool()> allowed);
    bool isDragging() const { return m_hold.grip != RegionGrip::None; }
    // The boxes as shown, with their pixel boxes on the plot as it stands.
    std::vector<ShownRegion> shownRegions() const;
    // How far from an edge a press still takes it, in pixels.
    static constexpr double kGrabMargin = 4;

    void mousePress(const QMouseEvent* event);
    void mouseMove(const QMouseEvent* event);
    void mouseRelease(const QMouseEvent* event);

signals:
    // Every box drawn, in the plot's coordinates.
    void drawn(int tool, int regionCount, const std::array<ToolRegion, kMaxToolRegions>& regions);
    void cancelled(int tool);
    // A box moved or resized: one region of tool, where it lies on the
    // profile shown (an anchored tool's as placed by its anchor).
    void regionDragged(int tool, int region, const ToolRegion& placed);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointF coordinates(const QMouseEvent* event) const;
    void showBox(const QPointF& second);
    void finish();
    void endDrag();
    void cancelDrag();
    void hover(const QPointF& pixel);

    QCustomPlot* m_plot;
    PreviewItem m_preview;
    int m_tool = -1;
    int m_regionCount = 0;
    int m_region = 0;
    bool m_pressed = false;
    QPointF m_first;
    std::array<ToolRegion, kMaxToolRegions> m_regions;

    MeasureOverlay* m_overlay = nullptr;
    std::function<bool()> m_editingAllowed;
    RegionHold m_hold;
    ToolRegion m_held;   // the region as it was at the press
    QPointF m_heldFrom;  // the press, in plot coordinates
    ToolRegion m_dragged;
    QPen m_heldPen;
};
