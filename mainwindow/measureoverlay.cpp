/*
 * Draws a tool set's regions and measured geometry as QCustomPlot items on a "measure" layer above
 * "main". setToolSet deletes the old items and creates one group per tool: region boxes, a name
 * label, lines, point tracers and an arc curve, all in the tool's palette colour. It then shows
 * only the regions. show moves and reveals these items from a measurement's geometry, and
 * showRegionsOnly hides all but the boxes again; only setToolSet creates items. placeRegion
 * records every box it places, and shownRegions reports them back.
 */
#include "measureoverlay.h"

#include <qcustomplot.h>

#include <cmath>

namespace {

// A box with no z bounds reaches this far beyond the plot's range: QCustomPlot
// clips it, and it stays a band over the whole height while zooming.
constexpr double kBandReach = 1e6;
// Fill alpha out of 255, so the profile stays visible under a box.
constexpr int kBoxAlpha = 40;
// Points sampled along each drawn arc.
constexpr int kArcPoints = 64;

// Eight colours, reused in turn: tool 9 takes tool 1's colour.
const QColor kPalette[] = {
    QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28), QColor(0x2c, 0xa0, 0x2c), QColor(0x94, 0x67, 0xbd),
    QColor(0xff, 0x7f, 0x0e), QColor(0x17, 0xbe, 0xcf), QColor(0x8c, 0x56, 0x4b), QColor(0xe3, 0x77, 0xc2),
};

double bounded(double v)
{
    // Infinite bounds become plus or minus kBandReach by sign; NaN fails the < 0 test and becomes
    // +kBandReach.
    return std::isfinite(v) ? v : (v < 0 ? -kBandReach : kBandReach);
}

} // namespace

MeasureOverlay::MeasureOverlay(QCustomPlot* plot) : m_plot(plot)
{
    // An existing layer of this name is reused, so a second overlay on the same plot adds none.
    if (!m_plot->layer(QStringLiteral("measure")))
        m_plot->addLayer(QStringLiteral("measure"), m_plot->layer(QStringLiteral("main")), QCustomPlot::limAbove);
    m_layer = m_plot->layer(QStringLiteral("measure"));
}

MeasureOverlay::~MeasureOverlay() = default;

QColor MeasureOverlay::toolColour(int tool)
{
    // The index wraps over the palette, so tool 10 gets colour 2.
    return kPalette[size_t(tool) % (sizeof kPalette / sizeof kPalette[0])];
}

void MeasureOverlay::clear()
{
    // removeItem and removePlottable delete the items, so the pointers in m_items are dropped
    // right after.
    for (ToolItems& items : m_items) {
        for (QCPItemRect* r : items.regions)
            m_plot->removeItem(r);
        m_plot->removeItem(items.name);
        for (QCPItemLine* l : items.lines)
            m_plot->removeItem(l);
        for (QCPItemTracer* p : items.points)
            m_plot->removeItem(p);
        m_plot->removePlottable(items.arc);
    }
    m_items.clear();
}

void MeasureOverlay::setToolSet(const std::shared_ptr<const ToolSet>& tools)
{
    clear();
    m_tools = tools;
    if (!m_tools)
        return;
    // One ToolItems per tool, at the tool's index.
    m_items.resize(size_t(m_tools->size()));
    for (int t = 0; t < m_tools->size(); ++t) {
        ToolItems& items = m_items[size_t(t)];
        const QColor colour = toolColour(t);
        QColor fill = colour;
        fill.setAlpha(kBoxAlpha);
        // Every slot of regions, lines and points gets its own item; ToolItems sets how many slots
        // there are.
        for (QCPItemRect*& r : items.regions) {
            r = new QCPItemRect(m_plot);
            r->setLayer(m_layer);
            r->setPen(QPen(colour, 1, Qt::DashLine));
            r->setBrush(fill);
            // Overlay items stay out of the plot's selection.
            r->setSelectable(false);
        }
        items.name = new QCPItemText(m_plot);
        items.name->setLayer(m_layer);
        items.name->setText(m_tools->tools()[size_t(t)].name);
        items.name->setColor(colour);
        items.name->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
        items.name->setClipToAxisRect(true);
        items.name->setSelectable(false);
        for (QCPItemLine*& l : items.lines) {
            l = new QCPItemLine(m_plot);
            l->setLayer(m_layer);
            l->setPen(QPen(colour, 2));
            l->setSelectable(false);
        }
        for (QCPItemTracer*& p : items.points) {
            p = new QCPItemTracer(m_plot);
            p->setLayer(m_layer);
            p->setStyle(QCPItemTracer::tsCircle);
            p->setSize(9);
            p->setPen(QPen(colour, 2));
            p->setBrush(Qt::white);
            p->setSelectable(false);
        }
        items.arc = new QCPCurve(m_plot->xAxis, m_plot->yAxis);
        items.arc->setLayer(m_layer);
        items.arc->setPen(QPen(colour, 2));
        items.arc->setSelectable(QCP::stNone);
        // Removed from the legend, where a plottable can otherwise appear.
        items.arc->removeFromLegend();
    }
    showRegionsOnly();
}

void MeasureOverlay::place(int tool, const ToolRegion* regions, int regionCount)
{
    ToolItems& items = m_items[size_t(tool)];
    for (int r = 0; r < kMaxToolRegions; ++r) {
        QCPItemRect* rect = items.regions[size_t(r)];
        // Boxes past regionCount are hidden, not deleted, and keep their old coordinates.
        rect->setVisible(r < regionCount);
        if (r >= regionCount)
            continue;
        placeRegion(tool, r, regions[r]);
    }
    items.placedCount = regionCount;
    // The name sits at the first box, so a tool without boxes shows no name.
    items.name->setVisible(regionCount > 0);
}

void MeasureOverlay::showRegionsOnly()
{
    if (!m_tools)
        return;
    for (int t = 0; t < m_tools->size(); ++t) {
        const ToolDefinition& def = m_tools->tools()[size_t(t)];
        place(t, def.regions.data(), def.regionCount);
        ToolItems& items = m_items[size_t(t)];
        for (QCPItemLine* l : items.lines)
            l->setVisible(false);
        for (QCPItemTracer* p : items.points)
            p->setVisible(false);
        items.arc->setVisible(false);
        // The plot's fit takes hidden curves too.
        items.arc->data()->clear();
    }
}

void MeasureOverlay::show(const ProfileMeasurement& measurement)
{
    // A measurement with a different tool count is ignored rather than indexed.
    if (!m_tools || int(measurement.tools.size()) != m_tools->size())
        return;
    for (int t = 0; t < m_tools->size(); ++t) {
        const ToolGeometry& g = measurement.tools[size_t(t)].geometry;
        ToolItems& items = m_items[size_t(t)];
        // Uses the measurement's own regions when it placed any, otherwise the definition's.
        if (g.regionCount > 0)
            place(t, g.regions.data(), g.regionCount);
        else
            place(t, m_tools->tools()[size_t(t)].regions.data(), m_tools->tools()[size_t(t)].regionCount);
        for (int i = 0; i < int(items.lines.size()); ++i) {
            items.lines[size_t(i)]->setVisible(i < g.lineCount);
            if (i < g.lineCount) {
                const GeometrySegment& s = g.lines[size_t(i)];
                items.lines[size_t(i)]->start->setCoords(s.from.x, s.from.z);
                items.lines[size_t(i)]->end->setCoords(s.to.x, s.to.z);
            }
        }
        for (int i = 0; i < int(items.points.size()); ++i) {
            items.points[size_t(i)]->setVisible(i < g.pointCount);
            if (i < g.pointCount)
                items.points[size_t(i)]->position->setCoords(g.points[size_t(i)].x, g.points[size_t(i)].z);
        }
        items.arc->setVisible(g.hasCircle);
        if (!g.hasCircle)
            items.arc->data()->clear();
        if (g.hasCircle) {
            QVector<double> x(kArcPoints), z(kArcPoints);
            for (int i = 0; i < kArcPoints; ++i) {
                // The angle runs in degrees from arcFrom at i = 0 to arcTo at i = 63 in equal
                // steps, then is converted to radians; 0 to 90 steps by about 1.43 degrees.
                const double a = (g.arcFrom + (g.arcTo - g.arcFrom) * i / (kArcPoints - 1)) * M_PI / 180.0;
                x[i] = g.circleX + g.radius * std::cos(a);
                z[i] = g.circleZ + g.radius * std::sin(a);
            }
            items.arc->setData(x, z);
        }
    }
}

MeasureOverlay::Drawn MeasureOverlay::drawn(int tool) const
{
    // Counts the visible items of each kind and whether the arc is shown.
    Drawn d;
    const ToolItems& items = m_items[size_t(tool)];
    for (QCPItemRect* r : items.regions)
        d.regions += r->visible();
    for (QCPItemLine* l : items.lines)
        d.lines += l->visible();
    for (QCPItemTracer* p : items.points)
        d.points += p->visible();
    d.arc = items.arc->visible();
    return d;
}

QCPItemRect* MeasureOverlay::regionItem(int tool, int region) const
{
    // No range check is made: tool and region must be valid indices.
    return m_items[size_t(tool)].regions[size_t(region)];
}

std::vector<ShownRegion> MeasureOverlay::shownRegions() const
{
    std::vector<ShownRegion> shown;
    for (int t = 0; t < int(m_items.size()); ++t) {
        const ToolItems& items = m_items[size_t(t)];
        for (int r = 0; r < items.placedCount; ++r)
            shown.push_back({t, r, items.placed[size_t(r)], {}});
    }
    return shown;
}

void MeasureOverlay::placeRegion(int tool, int region, const ToolRegion& placed)
{
    ToolItems& items = m_items[size_t(tool)];
    items.placed[size_t(region)] = placed;
    QCPItemRect* rect = items.regions[size_t(region)];
    // The top corner takes z1 and the bottom corner z0; an unbounded side reaches kBandReach, so
    // the box spans the whole height.
    rect->topLeft->setCoords(placed.x0, bounded(placed.z1));
    rect->bottomRight->setCoords(placed.x1, bounded(placed.z0));
    // Only the first box carries the name.
    if (region != 0)
        return;
    // The name at the first box's top left, inside the plot when the box has no top.
    if (std::isfinite(placed.z1)) {
        items.name->position->setTypeY(QCPItemPosition::ptPlotCoords);
        items.name->position->setCoords(placed.x0, placed.z1);
    } else {
        items.name->position->setTypeX(QCPItemPosition::ptPlotCoords);
        items.name->position->setTypeY(QCPItemPosition::ptAxisRectRatio);
        // The y is a fraction of the axis rect from its top, stepped by tool so that up to eight
        // names stack; tool 3 sits at 0.155.
        items.name->position->setCoords(placed.x0, 0.02 + 0.045 * (tool % 8));
    }
}
