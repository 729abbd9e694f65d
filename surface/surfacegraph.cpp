#include "surfacegraph.h"

#include <QCoreApplication>
#include <QLinearGradient>
#include <QSlider>
#include <QtDataVisualization/Q3DCamera>
#include <QtDataVisualization/Q3DScene>
#include <QtDataVisualization/Q3DTheme>
#include <QtDataVisualization/QSurface3DSeries>
#include <QtDataVisualization/QValue3DAxis>

using namespace QtDataVisualization;

namespace {

// The camera's own zoom level before anyone zooms.
constexpr float kDefaultZoomLevel = 100.0f;
// The labels grow with their font's size, in proportion to the graph: at the
// themes' 12 points they were too small to read at the window's start size.
constexpr qreal kLabelPointSize = 40;
const float kZoomStep = 1.15f;
// How long the range sliders rest before their window is read.
const int kDetailDelayMs = 150;

// A file with a single row or column, or with equal values, gives an empty
// range; the axis then gets a unit around the value.
void setAxisRange(QValue3DAxis* axis, float low, float high)
{
    if (high > low)
        axis->setRange(low, high);
    else
        axis->setRange(low - 0.5f, low + 0.5f);
}

float stepOf(float minimum, float maximum, int count)
{
    return count > 1 ? (maximum - minimum) / float(count - 1) : 0.0f;
}

// The start slider never reaches the end one: it pushes it a step further.
void limitFromStart(int i, QSlider* endSlider, float step, float origin, QValue3DAxis* axis)
{
    const float low = i * step + origin;
    int e = endSlider->value();
    if (i >= e) {
        e = i + 1;
        endSlider->setValue(e);
    }
    setAxisRange(axis, low, e * step + origin);
}

void limitFromEnd(int i, QSlider* startSlider, float step, float origin, QValue3DAxis* axis)
{
    int s = startSlider->value();
    if (s >= i) {
        s = i - 1;
        startSlider->setValue(s);
    }
    setAxisRange(axis, s * step + origin, i * step + origin);
}

// X and the height carry the recording's unit; depth is the profile number.
void setAxisTitles(Q3DSurface* graph, const QString& unit)
{
    const auto titled = [&unit](const char* title) {
        const QString text = QCoreApplication::translate("Surface", title);
        return unit.isEmpty() ? text : QStringLiteral("%1 (%2)").arg(text, unit);
    };
    graph->axisX()->setTitle(titled(QT_TRANSLATE_NOOP("Surface", "X Position")));
    graph->axisY()->setTitle(titled(QT_TRANSLATE_NOOP("Surface", "Z Position")));
    graph->axisZ()->setTitle(QCoreApplication::translate("Surface", "Y Position (profile)"));
}

QString unitName(ProfileUnit unit)
{
    return unit == ProfileUnit::Millimetre ? QCoreApplication::translate("Surface", "mm")
                                           : QCoreApplication::translate("Surface", "pixel");
}

// Every theme brings its own font: the size goes on after it.
void setLabelSize(Q3DTheme* theme)
{
    QFont font = theme->font();
    font.setPointSizeF(kLabelPointSize);
    theme->setFont(font);
}

void applyGradient(Q3DSurface* graph, const QLinearGradient& gradient)
{
    const QList<QSurface3DSeries*> series = graph->seriesList();
    if (series.isEmpty())
        return;
    series.first()->setBaseGradient(gradient);
    series.first()->setColorStyle(Q3DTheme::ColorStyleRangeGradient);
}

} // namespace

SurfaceGraph::SurfaceGraph(Q3DSurface* surface, QObject* parent)
    : QObject(parent), m_graph(surface)
{
    m_graph->setAxisX(new QValue3DAxis);
    m_graph->setAxisY(new QValue3DAxis);
    m_graph->setAxisZ(new QValue3DAxis);
    setAxisTitles(m_graph, QString());
    m_graph->axisX()->setTitleVisible(true);
    m_graph->axisY()->setTitleVisible(true);
    m_graph->axisZ()->setTitleVisible(true);
    // x in millimetres against profile numbers: scaled by their ranges, a
    // recording of many profiles would be a thin strip. Both get one length.
    m_graph->setHorizontalAspectRatio(1.0);
    // Without a graphics card (an industrial PC, a remote desktop) every
    // frame is drawn in software, and the shadow pass doubles its time; a
    // height map's shadow on the floor tells nothing the surface does not.
    m_graph->setShadowQuality(QAbstract3DGraph::ShadowQualityNone);
    setLabelSize(m_graph->activeTheme());
    // Looking at a point below the middle lifts the graph in the view: the
    // front view then has room for the labels and title of x under it.
    m_graph->scene()->activeCamera()->setTarget(QVector3D(0.0f, -0.3f, 0.0f));

    m_dataProxy = new QSurfaceDataProxy;
    m_series = new QSurface3DSeries(m_dataProxy, this); // the graph takes it over once added

    m_budget.memoryFor = rendererMemoryAvailable;
    m_runner = new BackgroundRunner(this);
    m_detailDelay.setSingleShot(true);
    m_detailDelay.setInterval(kDetailDelayMs);
    connect(&m_detailDelay, &QTimer::timeout, this, &SurfaceGraph::buildSliderWindow);
}

void SurfaceGraph::setDataFile(const QString& path)
{
    m_dataFile = path;
}

SurfaceLoadResult SurfaceGraph::loadDataFile(const SurfaceLoadProgress& progress,
                                          const std::function<bool()>& inputAllowed)
{
    m_detailDelay.stop();
    auto result = std::make_shared<SurfaceLoadResult>();
    auto data = std::make_shared<SurfaceData>();
    const QString path = m_dataFile;
    const SurfaceBudget budget = m_budget;
    m_runner->start([=](JobControl& control) { *result = loadSurface(path, *data, budget, control.progress()); },
                    {});
    if (!m_runner->wait(progress, inputAllowed)) {
        // The job may still be ending: its result is not looked at.
        m_dataFile = m_loadedFile;
        SurfaceLoadResult cancelled;
        cancelled.status = SurfaceLoadStatus::Cancelled;
        cancelled.path = path;
        return cancelled;
    }
    if (!result->loaded()) {
        m_dataFile = m_loadedFile;
        return *result;
    }
    m_loadedFile = m_dataFile;
    m_source = data->source;
    const SurfaceSummary& summary = m_source->summary;
    m_xMinimum = summary.xMinimum;
    m_xMaximum = summary.xMaximum;
    m_rowMinimum = summary.rowMinimum;
    m_rowMaximum = summary.rowMaximum;
    m_heightMinimum = summary.heightMinimum;
    m_heightMaximum = summary.heightMaximum;
    m_rowCount = summary.rowCount;
    m_columnCount = summary.columnCount;
    setAxisTitles(m_graph, unitName(summary.unit));
    m_shownWindow = data->window;
    m_dataProxy->resetArray(data->rows.release());
    m_zoomLevel = m_graph->scene()->activeCamera()->zoomLevel();
    return *result;
}

void SurfaceGraph::setAxisSliders(QSlider* columnStart, QSlider* columnEnd, QSlider* rowStart, QSlider* rowEnd)
{
    m_axisMinSliderX = columnStart;
    m_axisMaxSliderX = columnEnd;
    m_axisMinSliderZ = rowStart;
    m_axisMaxSliderZ = rowEnd;
}

void SurfaceGraph::showSurface(bool on)
{
    if (!on)
        return;
    m_series->setDrawMode(QSurface3DSeries::DrawSurface);
    m_graph->axisX()->setLabelFormat(QStringLiteral("%.2f"));
    m_graph->axisZ()->setLabelFormat(QStringLiteral("%.2f"));
    setAxisRange(m_graph->axisX(), m_xMinimum, m_xMaximum);
    setAxisRange(m_graph->axisZ(), m_rowMinimum, m_rowMaximum);
    setAxisRange(m_graph->axisY(), m_heightMinimum, m_heightMaximum);
    m_graph->axisX()->setLabelAutoRotation(30);
    m_graph->axisY()->setLabelAutoRotation(90);
    m_graph->axisZ()->setLabelAutoRotation(30);
    m_graph->addSeries(m_series);

    m_columnOrigin = m_xMinimum;
    m_rowOrigin = m_rowMinimum;
    m_columnStep = stepOf(m_xMinimum, m_xMaximum, m_columnCount);
    m_rowStep = stepOf(m_rowMinimum, m_rowMaximum, m_rowCount);

    if (!m_axisMinSliderX)
        return;
    // With fewer than two rows or columns the sliders stay at 0.
    m_axisMinSliderX->setMaximum(qMax(0, m_columnCount - 2));
    m_axisMinSliderX->setValue(0);
    m_axisMaxSliderX->setMaximum(qMax(0, m_columnCount - 1));
    m_axisMaxSliderX->setValue(qMax(0, m_columnCount - 1));
    m_axisMinSliderZ->setMaximum(qMax(0, m_rowCount - 2));
    m_axisMinSliderZ->setValue(0);
    m_axisMaxSliderZ->setMaximum(qMax(0, m_rowCount - 1));
    m_axisMaxSliderZ->setValue(qMax(0, m_rowCount - 1));
}

void SurfaceGraph::setColumnStart(int i)
{
    if (!hasSliders())
        return;
    limitFromStart(i, m_axisMaxSliderX, m_columnStep, m_columnOrigin, m_graph->axisX());
    m_detailDelay.start();
}

void SurfaceGraph::setColumnEnd(int i)
{
    if (!hasSliders())
        return;
    limitFromEnd(i, m_axisMinSliderX, m_columnStep, m_columnOrigin, m_graph->axisX());
    m_detailDelay.start();
}

void SurfaceGraph::setRowStart(int i)
{
    if (!hasSliders())
        return;
    limitFromStart(i, m_axisMaxSliderZ, m_rowStep, m_rowOrigin, m_graph->axisZ());
    m_detailDelay.start();
}

void SurfaceGraph::setRowEnd(int i)
{
    if (!hasSliders())
        return;
    limitFromEnd(i, m_axisMinSliderZ, m_rowStep, m_rowOrigin, m_graph->axisZ());
    m_detailDelay.start();
}

// A slider at its end takes in the rest of the file: the longest row may be
// longer than the last one, which the column sliders count.
SurfaceWindow SurfaceGraph::sliderWindow() const
{
    const SurfaceSummary& summary = m_source->summary;
    SurfaceWindow window;
    window.firstRow = m_axisMinSliderZ->value();
    window.lastRow = m_axisMaxSliderZ->value() >= m_axisMaxSliderZ->maximum() ? summary.rowCount - 1
                                                                              : m_axisMaxSliderZ->value();
    window.firstColumn = m_axisMinSliderX->value();
    window.lastColumn = m_axisMaxSliderX->value() >= m_axisMaxSliderX->maximum() ? summary.rowLength - 1
                                                                                 : m_axisMaxSliderX->value();
    return window;
}

SurfaceGraph::Selection SurfaceGraph::selection() const
{
    if (!hasSliders() || !m_source || m_source->summary.rowCount == 0)
        return {};
    return {m_loadedFile, sliderWindow(), m_source};
}

void SurfaceGraph::buildSliderWindow()
{
    if (!hasSliders() || !m_source)
        return;
    const SurfaceWindow window = sliderWindow();
    if (window == m_shownWindow) {
        m_runner->cancel(); // back where it was: a build under way is of no use
        return;
    }
    auto result = std::make_shared<SurfaceLoadResult>();
    auto data = std::make_shared<SurfaceData>();
    const std::shared_ptr<const SurfaceSource> source = m_source;
    const SurfaceBudget budget = m_budget;
    m_runner->start(
        [=](JobControl& control) { *result = buildSurface(source, window, *data, budget, control.progress()); },
        [=] {
            // A load since has another source: this build is of no use.
            if (source != m_source)
                return;
            if (!result->loaded()) {
                const QString text = surfaceFailureText(*result);
                if (!text.isEmpty())
                    emit buildFailed(text);
                return;
            }
            m_shownWindow = data->window;
            m_dataProxy->resetArray(data->rows.release());
        });
}

void SurfaceGraph::setRotationX(int degrees)
{
    if (!hasData())
        return;
    m_horizontalRotation = degrees;
    Q3DCamera* camera = m_graph->scene()->activeCamera();
    camera->setCameraPosition(m_horizontalRotation, m_verticalRotation, camera->zoomLevel());
}

void SurfaceGraph::setRotationY(int degrees)
{
    if (!hasData())
        return;
    m_verticalRotation = degrees;
    Q3DCamera* camera = m_graph->scene()->activeCamera();
    camera->setCameraPosition(m_horizontalRotation, m_verticalRotation, camera->zoomLevel());
}

void SurfaceGraph::zoomIn3D()
{
    if (!hasData())
        return;
    m_graph->scene()->activeCamera()->setZoomLevel(m_zoomLevel * kZoomStep);
    m_zoomLevel *= kZoomStep;
}

void SurfaceGraph::zoomOut3D()
{
    if (!hasData() || m_zoomLevel <= 1)
        return;
    m_graph->scene()->activeCamera()->setZoomLevel(m_zoomLevel / kZoomStep);
    m_zoomLevel /= kZoomStep;
}

void SurfaceGraph::resetCamera()
{
    if (!hasData())
        return;
    m_horizontalRotation = 0;
    m_verticalRotation = 0;
    m_zoomLevel = kDefaultZoomLevel;
    m_graph->scene()->activeCamera()->setCameraPosition(0, 0, kDefaultZoomLevel);
}

void SurfaceGraph::changeTheme(int theme)
{
    // A cleared theme list reports -1.
    if (theme < Q3DTheme::ThemeQt || theme > Q3DTheme::ThemeIsabelle)
        return;
    m_graph->activeTheme()->setType(Q3DTheme::Theme(theme));
    setLabelSize(m_graph->activeTheme());
}

void SurfaceGraph::applyGradientBtoY()
{
    if (!hasData())
        return;
    QLinearGradient gradient;
    gradient.setColorAt(0.0, Qt::black);
    gradient.setColorAt(0.33, Qt::blue);
    gradient.setColorAt(0.67, Qt::red);
    gradient.setColorAt(1.0, Qt::yellow);
    applyGradient(m_graph, gradient);
}

void SurfaceGraph::applyGradientGtoR()
{
    if (!hasData())
        return;
    QLinearGradient gradient;
    gradient.setColorAt(0.0, Qt::darkGreen);
    gradient.setColorAt(0.5, Qt::yellow);
    gradient.setColorAt(0.8, Qt::red);
    gradient.setColorAt(1.0, Qt::darkRed);
    applyGradient(m_graph, gradient);
}

void SurfaceGraph::setSelectionNone()
{
    m_graph->setSelectionMode(QAbstract3DGraph::SelectionNone);
}

void SurfaceGraph::setSelectionItem()
{
    m_graph->setSelectionMode(QAbstract3DGraph::SelectionItem);
}

void SurfaceGraph::setSelectionRowSlice()
{
    m_graph->setSelectionMode(QAbstract3DGraph::SelectionItemAndRow | QAbstract3DGraph::SelectionSlice);
}

void SurfaceGraph::setSelectionColumnSlice()
{
    m_graph->setSelectionMode(QAbstract3DGraph::SelectionItemAndColumn | QAbstract3DGraph::SelectionSlice);
}

QString surfaceFailureText(const SurfaceLoadResult& result)
{
    const QString name = result.path.mid(result.path.lastIndexOf(QLatin1Char('/')) + 1);
    switch (result.status) {
    case SurfaceLoadStatus::OpenFailed:
        return result.error;
    case SurfaceLoadStatus::OutOfMemory:
        return QCoreApplication::translate("Surface", "There is not enough memory to show %1 in 3D.").arg(name);
    case SurfaceLoadStatus::ReadFailed:
        return QCoreApplication::translate("Surface", "%1 could not be read.").arg(name);
    case SurfaceLoadStatus::Loaded:
    case SurfaceLoadStatus::Cancelled:
        break;
    }
    return QString();
}
