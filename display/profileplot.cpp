/*
 * Drives the profile plot. One cross-scatter graph holds the current frame's points, two red
 * rectangles mark the product regions and two green straight lines show the fitted lines, all
 * collapsed to (0, 0) when unused. lastProfileRanges keeps the last axis ranges for pixel and
 * millimetre profiles separately, so switching units restores each unit's view. zoomSetting and
 * selectionChangedAxis keep the zoom actions, the axis selection and the image view's zoom mode in
 * step.
 */
#include "profileplot.h"

#include "customview.h"
#include "frame.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>

#include <cmath>

namespace {

// Each zoomIn divides the range width by 1.1 around its centre, and each zoomOut multiplies it by
// 1.1: a width of 10 becomes about 9.09 or 11.
constexpr double kZoomStep = 1.1;
// After rescaling to the data, the range is widened by half around its centre: data from 0 to 10
// is shown from -2.5 to 12.5.
constexpr double kFitWidening = 1.5;
const QCPAxis::SelectableParts kAxisAndTicks = QCPAxis::spAxis | QCPAxis::spTickLabels;

QString tr(const char* text)
{
    return QCoreApplication::translate("Display", text);
}

// Equal bounds, such as two zeros that were never saved, mean no range is kept, and the axis is
// left as it is.
void applyKept(QCPAxis* axis, double lower, double upper)
{
    if (lower != upper)
        axis->setRange(lower, upper);
}

bool lineOrTicksSelected(const QCPAxis* axis)
{
    return axis->selectedParts() & kAxisAndTicks;
}

// Graph 0 draws up to 10,000 crosses per frame. The library draws them one
// line at a time; handing all lines to the painter at once gives the same
// pixels at a fraction of the cost.
class ProfileGraph : public QCPGraph {
public:
    using QCPGraph::QCPGraph;

protected:
    void drawScatterPlot(QCPPainter* painter, const QVector<QPointF>& scatters,
                         const QCPScatterStyle& style) const override
    {
        if (style.shape() != QCPScatterStyle::ssCross) {
            QCPGraph::drawScatterPlot(painter, scatters, style);
            return;
        }
        applyScattersAntialiasingHint(painter);
        style.applyTo(painter, mPen);
        // Half the scatter size: with size 4, each cross runs from 2 pixels up-left to 2 pixels
        // down-right, plus the other diagonal.
        const double w = style.size() / 2.0;
        lines.resize(scatters.size() * 2);
        QLineF* out = lines.data();
        for (const QPointF& p : scatters) {
            *out++ = QLineF(p.x() - w, p.y() - w, p.x() + w, p.y() + w);
            *out++ = QLineF(p.x() - w, p.y() + w, p.x() + w, p.y() - w);
        }
        // As QCPPainter::drawLine: whole pixels unless antialiased or vectorized.
        if (painter->antialiasing() || painter->modes().testFlag(QCPPainter::pmVectorized)) {
            painter->drawLines(lines);
            return;
        }
        // toLine rounds each end to the nearest whole pixel, matching the unantialiased drawing
        // this replaces.
        wholeLines.resize(lines.size());
        for (int i = 0; i < lines.size(); ++i)
            wholeLines[i] = lines[i].toLine();
        painter->drawLines(wholeLines);
    }

private:
    mutable QVector<QLineF> lines;   // kept from frame to frame
    mutable QVector<QLine> wholeLines;
};

} // namespace

ProfilePlot::ProfilePlot(QCustomPlot* plot) : customPlot(plot)
{
    for (QCPItemRect*& rect : roiRect) {
        // Both regions and both lines start as zero-size items at (0, 0), which show nothing until
        // a product frame places them.
        rect = new QCPItemRect(plot);
        rect->setPen(QPen(Qt::red));
        rect->setBrush(QBrush(QColor(255, 0, 0, 20)));
        rect->topLeft->setCoords(0, 0);
        rect->bottomRight->setCoords(0, 0);
    }
    for (QCPItemStraightLine*& line : fitLine) {
        line = new QCPItemStraightLine(plot);
        line->setPen(QPen(Qt::green));
        line->point1->setCoords(0, 0);
        line->point2->setCoords(0, 0);
    }

    // As addGraph() would make it, name included.
    QCPGraph* points = new ProfileGraph(plot->xAxis, plot->yAxis);
    liveName = QLatin1String("Graph ") + QString::number(plot->graphCount());
    points->setName(liveName);
    points->setPen(QPen(Qt::blue));
    points->setLineStyle(QCPGraph::lsNone);
    points->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCross, 4));

    plot->xAxis->grid()->setSubGridVisible(true);
    plot->yAxis->grid()->setSubGridVisible(true);
    plot->xAxis2->setVisible(true);
    plot->xAxis2->setTickLabels(false);
    plot->yAxis2->setVisible(true);
    plot->yAxis2->setTickLabels(false);
    plot->axisRect()->setupFullAxesBox(false);
    const auto rangeChanged = QOverload<const QCPRange&>::of(&QCPAxis::rangeChanged);
    const auto setRange = QOverload<const QCPRange&>::of(&QCPAxis::setRange);
    // The top and right axes follow every range change of the bottom and left ones, so the full
    // axes box stays in step while showing no tick labels.
    QObject::connect(plot->xAxis, rangeChanged, plot->xAxis2, setRange);
    QObject::connect(plot->yAxis, rangeChanged, plot->yAxis2, setRange);

    // Axis selection is what zoomSetting, selectionChangedAxis and mouseWheel use to pick the zoom
    // direction.
    plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom | QCP::iSelectPlottables | QCP::iSelectAxes);
    // Nothing is drawn on the overlay layer here; without a buffer of its
    // own every replot and paint has one full-size buffer less to fill.
    plot->layer(QStringLiteral("overlay"))->setMode(QCPLayer::lmLogical);

    plot->legend->setFont(QFont(plot->font().family(), 12));
    plot->legend->setIconSize(50, 20);
    plot->legend->setVisible(true);
    // In a row of its own above the axes, at the right: inside them it
    // covered the right end of every profile.
    auto* legendRow = new QCPLayoutGrid;
    plot->plotLayout()->insertRow(0);
    plot->plotLayout()->addElement(0, 0, legendRow);
    plot->plotLayout()->setRowStretchFactor(0, 0.001);
    // An empty element in column 0 takes up the free width, which pushes the legend in column 1 to
    // the right edge.
    legendRow->addElement(0, 0, new QCPLayoutElement(plot));
    legendRow->addElement(0, 1, plot->legend);
    legendRow->setColumnStretchFactor(1, 0.001);
    legendRow->setMargins(QMargins(0, 4, 8, 0));
}

// Relabels the axes for the unit and restores the ranges kept for it. A unit's four slots are read
// as lower x, upper x, lower z, upper z, starting at first. Any other unit changes nothing, not
// even profileUnit.
void ProfilePlot::setProfileUnit(int unit)
{
    int first = 0;
    if (unit == MillimetreUnit) {
        customPlot->xAxis->setLabel(tr("x position in mm"));
        customPlot->yAxis->setLabel(tr("z position in mm"));
        first = MillimetreLowerX;
    } else if (unit == PixelUnit) {
        customPlot->xAxis->setLabel(tr("x position in pixel"));
        customPlot->yAxis->setLabel(tr("z position in pixel"));
        first = PixelLowerX;
    } else {
        return;
    }
    const Ranges& r = lastProfileRanges;
    applyKept(customPlot->xAxis, r[first], r[first + 1]);
    applyKept(customPlot->yAxis, r[first + 2], r[first + 3]);
    profileUnit = unit;
}

void ProfilePlot::saveLastZoomXAxis(const QCPRange& xRange)
{
    if (profileUnit != PixelUnit && profileUnit != MillimetreUnit)
        return;
    const int first = profileUnit == PixelUnit ? PixelLowerX : MillimetreLowerX;
    lastProfileRanges[first] = xRange.lower;
    lastProfileRanges[first + 1] = xRange.upper;
}

void ProfilePlot::saveLastZoomYAxis(const QCPRange& yRange)
{
    if (profileUnit != PixelUnit && profileUnit != MillimetreUnit)
        return;
    const int first = profileUnit == PixelUnit ? PixelLowerZ : MillimetreLowerZ;
    lastProfileRanges[first] = yRange.lower;
    lastProfileRanges[first + 1] = yRange.upper;
}

void ProfilePlot::saveLastProfileRanges()
{
    saveLastZoomXAxis(customPlot->xAxis->range());
    saveLastZoomYAxis(customPlot->yAxis->range());
}

// The format is chosen from the extension without regard to case, so a name ending in .PNG is
// written as PNG.
bool ProfilePlot::exportTo(const QString& path, QString* error) const
{
    const auto failed = [&](const QString& reason) {
        if (error)
            *error = QCoreApplication::translate("Display", "The plot could not be saved to %1:\n%2").arg(path, reason);
        return false;
    };
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != QLatin1String("png") && suffix != QLatin1String("pdf") && suffix != QLatin1String("bmp"))
        return failed(QCoreApplication::translate("Display", "Choose a name ending in .png, .pdf or .bmp."));
    {
        // The library says only that it failed; the file says why.
        QFile file(path);
        // Opening here creates or truncates the file only to learn whether it can be written. The
        // file is closed at the end of the block, before the library writes it.
        if (!file.open(QIODevice::WriteOnly))
            return failed(file.errorString());
    }
    bool written = false;
    if (suffix == QLatin1String("png"))
        written = customPlot->savePng(path);
    else if (suffix == QLatin1String("bmp"))
        written = customPlot->saveBmp(path);
    else
        written = customPlot->savePdf(path);
    if (!written)
        return failed(QCoreApplication::translate("Display", "The plotting library could not write the file."));
    return true;
}

void ProfilePlot::fitPlot(bool replot)
{
    // Passing false fits to all graphs, visible or not, before both axes get the kFitWidening
    // margin.
    customPlot->rescaleAxes(false);
    customPlot->yAxis->scaleRange(kFitWidening, customPlot->yAxis->range().center());
    customPlot->xAxis->scaleRange(kFitWidening, customPlot->xAxis->range().center());
    if (replot)
        customPlot->replot();
}

// A factor below 1 narrows the range around its centre (zoom in), and a factor above 1 widens it.
void ProfilePlot::zoom(double factor, bool xZoom, bool zZoom)
{
    if (zZoom)
        customPlot->yAxis->scaleRange(factor, customPlot->yAxis->range().center());
    if (xZoom)
        customPlot->xAxis->scaleRange(factor, customPlot->xAxis->range().center());
    customPlot->replot();
}

void ProfilePlot::zoomIn(bool xZoom, bool zZoom)
{
    zoom(1.0 / kZoomStep, xZoom, zZoom);
}

void ProfilePlot::zoomOut(bool xZoom, bool zZoom)
{
    zoom(kZoomStep, xZoom, zZoom);
}

int ProfilePlot::imageZoomMode(bool xZoom, bool zZoom)
{
    // Matches CustomView's zoomMode: x only gives 2 (horizontal), z only gives 1 (vertical), both
    // give 3, and neither gives 0, which the view treats as no zoom.
    return (xZoom ? 2 : 0) | (zZoom ? 1 : 0);
}

void ProfilePlot::zoomSetting(QAction* xZoomAction, QAction* zZoomAction, CustomView* imageView)
{
    if (imageView)
        imageView->setZoomMode(imageZoomMode(xZoomAction->isChecked(), zZoomAction->isChecked()));
    QCPAxis* const xAxes[] = {customPlot->xAxis2, customPlot->xAxis};
    QCPAxis* const zAxes[] = {customPlot->yAxis2, customPlot->yAxis};
    // Both checked or both unchecked means zooming in both directions. Both actions end checked
    // and no axis stays selected, so the wheel zooms both ways.
    if (xZoomAction->isChecked() == zZoomAction->isChecked()) {
        // Re-enters through toggled() for each action that was unchecked.
        xZoomAction->setChecked(true);
        zZoomAction->setChecked(true);
        for (QCPAxis* axis : {xAxes[0], xAxes[1], zAxes[0], zAxes[1]})
            axis->setSelectedParts(QCPAxis::spNone);
    } else {
        // Exactly one action is checked. Its axis pair is marked selected, which mouseWheel reads
        // in order to zoom along that direction only.
        if (xZoomAction->isChecked()) {
            for (QCPAxis* axis : xAxes)
                axis->setSelectedParts(kAxisAndTicks);
        }
        if (zZoomAction->isChecked()) {
            for (QCPAxis* axis : zAxes)
                axis->setSelectedParts(kAxisAndTicks);
        }
    }
    customPlot->replot();
}

void ProfilePlot::selectionChangedAxis(QAction* xZoomAction, QAction* zZoomAction)
{
    // Both actions start checked. Selecting an x axis unchecks z, selecting a z axis unchecks x,
    // and with both selected both end unchecked.
    xZoomAction->setChecked(true);
    zZoomAction->setChecked(true);
    QCustomPlot* p = customPlot;
    if (lineOrTicksSelected(p->xAxis) || lineOrTicksSelected(p->xAxis2)) {
        p->xAxis2->setSelectedParts(kAxisAndTicks);
        p->xAxis->setSelectedParts(kAxisAndTicks);
        zZoomAction->setChecked(false);
    }
    if (lineOrTicksSelected(p->yAxis) || lineOrTicksSelected(p->yAxis2)) {
        p->yAxis2->setSelectedParts(kAxisAndTicks);
        p->yAxis->setSelectedParts(kAxisAndTicks);
        xZoomAction->setChecked(false);
    }
}

void ProfilePlot::mouseWheel()
{
    QCPAxisRect* rect = customPlot->axisRect();
    if (customPlot->xAxis->selectedParts().testFlag(QCPAxis::spAxis))
        rect->setRangeZoom(customPlot->xAxis->orientation());
    else if (customPlot->yAxis->selectedParts().testFlag(QCPAxis::spAxis))
        rect->setRangeZoom(customPlot->yAxis->orientation());
    else
        rect->setRangeZoom(Qt::Horizontal | Qt::Vertical);
}

QString ProfilePlot::coordinateText(double value)
{
    // Six significant digits: 12.3456789 shows as 12.3457, and 0.0000123 as 1.23e-05.
    return QString::number(value, 'g', 6);
}

void ProfilePlot::show2DProfilePoint(QMouseEvent* event, bool plotTabShown, QLabel* labelPosX,
                                     QLabel* labelPosZ) const
{
    if (!plotTabShown) {
        event->ignore();
        return;
    }
    const QPointF at = event->localPos();
    labelPosX->setText(coordinateText(customPlot->xAxis->pixelToCoord(at.x())));
    labelPosZ->setText(coordinateText(customPlot->yAxis->pixelToCoord(at.y())));
}

void ProfilePlot::collapseItems()
{
    for (QCPItemRect* rect : roiRect) {
        rect->topLeft->setCoords(0, 0);
        rect->bottomRight->setCoords(0, 0);
    }
    for (QCPItemStraightLine* line : fitLine) {
        line->point1->setCoords(0, 0);
        line->point2->setCoords(0, 0);
    }
}

void ProfilePlot::showPoints(const ProfileFrame& frame, int dataMode, const MillimetreRoi& roi)
{
    convertProfile(frame, dataMode, roi, shown);
    const int n = shown.x.size();
    const double* x = shown.x.constData();
    const double* z = shown.z.constData();

    // Built in place and handed over sorted when it already is, so the usual
    // left-to-right profile costs no sort. A key that is not a number cannot
    // be drawn and would break the sort's ordering, so it is left out.
    QVector<QCPGraphData> data(n);
    QCPGraphData* out = data.data();
    int kept = 0;
    bool sorted = true;
    for (int i = 0; i < n; ++i) {
        if (std::isnan(x[i]))
            continue;
        // Example: with keys 1, 3, 2, sorted is cleared at the 2, and set() then sorts the data
        // itself.
        if (kept > 0 && x[i] < out[kept - 1].key)
            sorted = false;
        out[kept].key = x[i];
        out[kept].value = z[i];
        ++kept;
    }
    data.resize(kept);
    graph()->data()->set(data, sorted);
}

// All four slots of a unit still at 0.0 is read as nothing kept for that unit yet.
bool ProfilePlot::nothingKept(int firstIndex) const
{
    for (int i = firstIndex; i < firstIndex + 4; ++i) {
        if (lastProfileRanges[i] != 0.0)
            return false;
    }
    return true;
}

bool ProfilePlot::anyPointInView() const
{
    // An empty frame counts as visible, so it never causes a fit.
    if (shown.x.isEmpty())
        return true;   // nothing to fit to
    const QCPRange x = customPlot->xAxis->range();
    const QCPRange z = customPlot->yAxis->range();
    for (int i = 0; i < shown.x.size(); ++i) {
        // A NaN coordinate lies in no range, so a point with one never counts as visible.
        if (x.contains(shown.x[i]) && z.contains(shown.z[i]))
            return true;
    }
    return false;
}

void ProfilePlot::fitFirstFrame(int dataMode)
{
    if (!fitFirstProfile)
        return;
    // Product frames carry millimetre points, so they share the millimetre slots.
    const bool millimetres = dataMode == DataMode::MillimetreProfile || dataMode == DataMode::ProductResult;
    // Fits when the unit has no kept ranges, or when the current ranges show none of the new
    // points. fitPlot gets false because the caller replots.
    const bool fit = (dataMode == DataMode::PixelProfile && nothingKept(PixelLowerX))
                     || (millimetres && nothingKept(MillimetreLowerX))
                     || !anyPointInView();
    if (fit)
        fitPlot(false);
    fitFirstProfile = false;
}

void ProfilePlot::loadProfile(const ProfileFrame& frame, int dataMode, const MillimetreRoi& roi)
{
    // A profile frame has no regions or fitted lines, so any left from an earlier product frame
    // are hidden.
    collapseItems();
    if (graph()->name() != liveName)
        graph()->setName(liveName);
    showPoints(frame, dataMode, roi);
    fitFirstFrame(dataMode);
    customPlot->replot();
}

void ProfilePlot::loadProfile(const Frame& frame, const MillimetreRoi& roi)
{
    loadProfile(frame.profile(), frame.pointsMode(), roi);
}
