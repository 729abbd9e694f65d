#pragma once

// What the tools found, drawn over the profile plot: each tool's regions as
// placed on the profile (translucent boxes with its name), its fitted lines,
// edges and points, the groove's bottom and corners, the circle's arc. The
// items live on a layer of their own above the points and are made once per
// tool set; a measurement only moves them.

#include "profilemeasurer.h"
#include "regionedit.h"

#include <QColor>

#include <memory>
#include <vector>

class QCPCurve;
class QCPItemLine;
class QCPItemRect;
class QCPItemText;
class QCPItemTracer;
class QCPLayer;
class QCustomPlot;

class MeasureOverlay {
public:
    explicit MeasureOverlay(QCustomPlot* plot);
    ~MeasureOverlay();
    MeasureOverlay(const MeasureOverlay&) = delete;
    MeasureOverlay& operator=(const MeasureOverlay&) = delete;

    // Items for every tool of the set, its regions shown where they were drawn.
    void setToolSet(const std::shared_ptr<const ToolSet>& tools);
    // The items to what the tools found on a profile (no replot).
    void show(const ProfileMeasurement& measurement);
    // Only the regions as drawn, nothing found (a new set, no profile yet).
    void showRegionsOnly();

    static QColor toolColour(int tool);

    // What is drawn, for tests: per tool its boxes, lines, points shown.
    struct Drawn {
        int regions = 0;
        int lines = 0;
        int points = 0;
        bool arc = false;
    };
    Drawn drawn(int tool) const;
    QCPItemRect* regionItem(int tool, int region) const;

    // The boxes as shown now, in the order drawn (later ones lie over
    // earlier ones), their pixel boxes left empty.
    std::vector<ShownRegion> shownRegions() const;
    // One box to a region, while it is dragged (no replot).
    void placeRegion(int tool, int region, const ToolRegion& placed);

private:
    struct ToolItems {
        std::array<QCPItemRect*, kMaxToolRegions> regions{};
        QCPItemText* name = nullptr;
        std::array<QCPItemLine*, 3> lines{};
        std::array<QCPItemTracer*, 4> points{};
        QCPCurve* arc = nullptr;
        std::array<ToolRegion, kMaxToolRegions> placed{};
        int placedCount = 0;
    };
    void clear();
    void place(int tool, const ToolRegion* regions, int regionCount);

    QCustomPlot* m_plot;
    QCPLayer* m_layer = nullptr;
    std::shared_ptr<const ToolSet> m_tools;
    std::vector<ToolItems> m_items;
};
