#pragma once

// Taking hold of a tool's region box on the profile plot: which box and
// which part of it a press at a pixel would take (an edge to resize it, the
// inside to move it), the region a drag makes of it, and the cursor that
// tells the operator beforehand. Plain functions over the boxes as shown,
// so the rules are tested without a plot.

#include "toolset.h"

#include <QRectF>

#include <vector>

enum class RegionGrip { None, Inside, Left, Right, Top, Bottom };

// A region as shown: where it lies on this profile (an anchored tool's
// boxes follow its anchor) and its box in pixels, y down. A region without
// z bounds is a band over the plot's whole height, with no top or bottom
// edge to take.
struct ShownRegion {
    int tool = -1;
    int region = -1;
    ToolRegion placed;
    QRectF box;
};

struct RegionHold {
    int tool = -1;
    int region = -1;
    RegionGrip grip = RegionGrip::None;
    ToolRegion placed; // the region held, as shown
};

// What a press at pixel takes. An edge within margin pixels (less in a box
// too narrow to leave an inside) wins over the inside of any box, so two
// boxes side by side can each be resized; among edges, or among insides,
// the box drawn last (over the others) wins; left and right before top and
// bottom at a corner.
RegionHold regionAt(const std::vector<ShownRegion>& shown, const QPointF& pixel, double margin);

// The region start becomes when the part held is dragged by dx, dz in plot
// units: moved whole (unbounded z stays unbounded), or one edge moved; an
// edge dragged over the opposite one takes its place. A drag that would
// leave no width or height gives start back.
ToolRegion draggedRegion(const ToolRegion& start, RegionGrip grip, double dx, double dz);

Qt::CursorShape cursorFor(RegionGrip grip);
