#pragma once

#include "profilevalues.h"

#include <qcustomplot.h>

#include <array>

class CustomView;
struct Frame;
class QAction;
class QLabel;
class QMouseEvent;

// The window's 2D profile plot: graph 0 for the points, two region
// rectangles and two fitted lines as overlay items, the kept axis ranges per
// unit, the fit, the per-axis zoom and the axis selection that steers it.
//
// Works on the plot the form made; the window connects the plot's signals
// to its own slots and forwards them here.
class ProfilePlot {
public:
    // The kept ranges, in the order of the keys of the group "Range" (the
    // same order as the registry's ranges, so the window can assign them).
    enum RangeIndex {
        PixelLowerX, PixelUpperX, PixelLowerZ, PixelUpperZ,
        MillimetreLowerX, MillimetreUpperX, MillimetreLowerZ, MillimetreUpperZ,
        RangeCount
    };
    using Ranges = std::array<double, RangeCount>;

    enum Unit { NoUnit = 0, PixelUnit = 1, MillimetreUnit = 2 };

    // Creates the items and sets the plot up: graph 0, grids, the boxed axes
    // with the top and right axis following the bottom and left one, the
    // interactions, the legend.
    explicit ProfilePlot(QCustomPlot* plot);

    QCustomPlot* plot() const { return customPlot; }
    QCPGraph* graph() const { return customPlot->graph(0); }

    QCPItemRect* roiRect[2] = {};
    QCPItemStraightLine* fitLine[2] = {};

    int profileUnit = NoUnit;
    Ranges lastProfileRanges{};
    bool fitFirstProfile = true;

    // Labels for the unit and its kept ranges; a kept range whose bounds are
    // equal (nothing kept yet) leaves the axis as it is. Other units: nothing.
    void setProfileUnit(int unit);
    // The ranges on screen become the kept ranges of the current unit.
    void saveLastProfileRanges();
    void saveLastZoomXAxis(const QCPRange& xRange);
    void saveLastZoomYAxis(const QCPRange& yRange);

    // Both axes to the data, then widened by 1.5 about their centres.
    void fitPlot(bool replot = true);

    // What the plot shows, written by the plotting library at its size on
    // screen, in the format the name ends in: ".png", ".pdf" or ".bmp" (any
    // letter case). false with the reason for another ending or a file that
    // cannot be written.
    bool exportTo(const QString& path, QString* error) const;
    // Steps of 1/1.1 (in) and 1.1 (out) about the centre, on the axes whose
    // zoom action is checked; replots in every case.
    void zoomIn(bool xZoom, bool zZoom);
    void zoomOut(bool xZoom, bool zZoom);

    // Image view zoom mode for the two zoom actions: 3 both, 2 x, 1 z, 0 none.
    static int imageZoomMode(bool xZoom, bool zZoom);
    // On every toggle of either action. Both unchecked checks both again,
    // which runs this once more per action through toggled(); the image view
    // ends in mode 3 with no axis selected. imageView may be null.
    void zoomSetting(QAction* xZoomAction, QAction* zZoomAction, CustomView* imageView);
    // After the user clicked a selection: a selected x axis restricts the
    // zoom to x, a z axis to z, nothing selected restores both. Every check
    // change runs zoomSetting through the actions' toggled().
    void selectionChangedAxis(QAction* xZoomAction, QAction* zZoomAction);
    // Before the plot applies a wheel zoom: only along a selected axis.
    void mouseWheel();

    // Plot coordinates under the mouse into the two labels, when the plot's
    // tab is shown; otherwise the event is ignored.
    void show2DProfilePoint(QMouseEvent* event, bool plotTabShown, QLabel* labelPosX, QLabel* labelPosZ) const;
    static QString coordinateText(double value);   // 'g', 6 significant digits

    // Both rectangles and both lines to (0, 0).
    void collapseItems();
    // Graph 0 shows the frame's values for the data mode; points() keeps them,
    // as the recording writes them for the same frame.
    void showPoints(const ProfileFrame& frame, int dataMode, const MillimetreRoi& roi);
    const ProfilePoints& points() const { return shown; }
    // The first frame after a start is fitted (without replot) when nothing
    // is kept for its unit (pixel for data mode 2, millimetre for 4 and 9),
    // and also when none of its points lies inside the kept ranges: an empty
    // plot would tell the operator nothing.
    void fitFirstFrame(int dataMode);
    // A live profile: items collapsed, points, first-frame fit, replot.
    void loadProfile(const ProfileFrame& frame, int dataMode, const MillimetreRoi& roi);
    // A received profile frame, in the data mode it says it is.
    void loadProfile(const Frame& frame, const MillimetreRoi& roi);

private:
    bool nothingKept(int firstIndex) const;
    bool anyPointInView() const;
    void zoom(double factor, bool xZoom, bool zZoom);

    QCustomPlot* customPlot;
    ProfilePoints shown;
    // The graph's name as made; a recording's "Line: N" is not left on live profiles.
    QString liveName;
};
