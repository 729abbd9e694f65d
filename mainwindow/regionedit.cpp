/*
 * Hit testing and drag arithmetic for region boxes. regionAt asks edgeAt of every shown box for an
 * edge grip, then falls back to the insides. draggedRegion applies a plot-unit offset to the part
 * held and keeps the result ordered and non-empty. cursorFor maps a grip to the cursor that
 * announces it.
 */
#include "regionedit.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

RegionGrip edgeAt(const ShownRegion& shown, const QPointF& pixel, double margin)
{
    const QRectF& box = shown.box;
    // A third of a small box each side, so its middle still moves it.
    const double across = std::min(margin, box.width() / 3);
    const double upDown = std::min(margin, box.height() / 3);
    // The edge bands reach margin past the box's ends, so a pixel just outside a corner still
    // finds an edge.
    const bool inHeight = pixel.y() >= box.top() - margin && pixel.y() <= box.bottom() + margin;
    const bool inWidth = pixel.x() >= box.left() - margin && pixel.x() <= box.right() + margin;
    const double left = std::abs(pixel.x() - box.left());
    const double right = std::abs(pixel.x() - box.right());
    if (inHeight && (left <= margin || right <= margin)) {
        // Outside the box the full margin counts, inside only what leaves an inside.
        const bool nearLeft = pixel.x() < box.left() ? left <= margin : left <= across;
        const bool nearRight = pixel.x() > box.right() ? right <= margin : right <= across;
        if (nearLeft || nearRight)
            return nearLeft && (!nearRight || left <= right) ? RegionGrip::Left : RegionGrip::Right;
    }
    // Pixels grow downwards: the top is the high z.
    const double top = std::abs(pixel.y() - box.top());
    const double bottom = std::abs(pixel.y() - box.bottom());
    // Tested on the region's z, not the pixel: an unbounded side lies far off the plot and offers
    // no edge.
    const bool hasTop = std::isfinite(shown.placed.z1);
    const bool hasBottom = std::isfinite(shown.placed.z0);
    if (inWidth) {
        const bool nearTop = hasTop && (pixel.y() < box.top() ? top <= margin : top <= upDown);
        const bool nearBottom = hasBottom && (pixel.y() > box.bottom() ? bottom <= margin : bottom <= upDown);
        if (nearTop || nearBottom)
            return nearTop && (!nearBottom || top <= bottom) ? RegionGrip::Top : RegionGrip::Bottom;
    }
    return RegionGrip::None;
}

} // namespace

RegionHold regionAt(const std::vector<ShownRegion>& shown, const QPointF& pixel, double margin)
{
    // Two passes, so every box's edges are tried before any inside: the edge of a lower box beats
    // the inside of one drawn over it.
    for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
        const RegionGrip grip = edgeAt(*it, pixel, margin);
        if (grip != RegionGrip::None)
            return {it->tool, it->region, grip, it->placed};
    }
    for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
        if (it->box.contains(pixel))
            return {it->tool, it->region, RegionGrip::Inside, it->placed};
    }
    return {};
}

ToolRegion draggedRegion(const ToolRegion& start, RegionGrip grip, double dx, double dz)
{
    ToolRegion region = start;
    switch (grip) {
    case RegionGrip::None:
        return start;
    case RegionGrip::Inside:
        return start.moved(dx, dz);
    case RegionGrip::Left:
        region.x0 += dx;
        break;
    case RegionGrip::Right:
        region.x1 += dx;
        break;
    case RegionGrip::Top:
        region.z1 += dz;
        break;
    case RegionGrip::Bottom:
        region.z0 += dz;
        break;
    }
    // Dragging a left edge from x0 = 2 past x1 = 5 to 7 gives 5 to 7.
    if (region.x0 > region.x1)
        std::swap(region.x0, region.x1);
    if (region.z0 > region.z1)
        std::swap(region.z0, region.z1);
    // Also returns start for an edge dropped exactly on the opposite one, or for a NaN coordinate,
    // since comparisons with NaN are false.
    if (!(region.x0 < region.x1) || !(region.z0 < region.z1))
        return start;
    return region;
}

Qt::CursorShape cursorFor(RegionGrip grip)
{
    switch (grip) {
    case RegionGrip::Inside:
        return Qt::SizeAllCursor;
    case RegionGrip::Left:
    case RegionGrip::Right:
        return Qt::SizeHorCursor;
    case RegionGrip::Top:
    case RegionGrip::Bottom:
        return Qt::SizeVerCursor;
    case RegionGrip::None:
        break;
    }
    return Qt::ArrowCursor;
}
