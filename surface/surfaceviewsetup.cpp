/*
 * Builds the 3D view's start-up: it puts a Q3DSurface into a layout inside a window container,
 * fills the theme list, sets the rotation slider ranges, draws the gradient button icons, creates
 * the SurfaceGraph controller and connects each control to its slot. setUpSurfaceView runs these
 * steps in order. The connections come before the item mode and the theme index are set, so those
 * first choices reach the graph through its slots. openGlRendersInSoftware opens a short-lived
 * offscreen context to read the renderer's name before the surface's format is chosen.
 */
#include "surfaceviewsetup.h"

#include "surfacegraph.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QCoreApplication>
#include <QLinearGradient>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QWidget>
#include <QtDataVisualization/Q3DSurface>
#include <QtDataVisualization/qutils.h>

using namespace QtDataVisualization;

namespace {

const QSize kGradientIconSize(24, 100);

QPixmap gradientIcon(const QGradientStops& stops)
{
    // The gradient runs down the icon's 100 pixels, so stop 0.0 is the colour at the top and 1.0
    // the colour at the bottom.
    QLinearGradient gradient(0, 0, 1, 100);
    gradient.setStops(stops);
    QPixmap pixmap(kGradientIconSize);
    QPainter painter(&pixmap);
    painter.setBrush(QBrush(gradient));
    // With no pen, the rectangle covers exactly the pixmap, which leaves no outline and no
    // unpainted pixels in the new pixmap.
    painter.setPen(Qt::NoPen);
    painter.drawRect(0, 0, kGradientIconSize.width(), kGradientIconSize.height());
    return pixmap;
}

void setGradientButton(QPushButton* button, const QPixmap& icon)
{
    button->setIcon(QIcon(icon));
    // The icon size equals the pixmap's size, so the button shows it unscaled.
    button->setIconSize(kGradientIconSize);
}

} // namespace

bool openGlRendersInSoftware()
{
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    // When no context can be made current, the result is false, so the caller keeps multisampling
    // on.
    if (!context.create() || !context.makeCurrent(&surface))
        return false;
    // A null renderer string becomes an empty name, which matches none of the names below, so the
    // result is false.
    const auto* renderer = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    const QByteArray name = QByteArray(renderer ? renderer : "").toLower();
    // Releases the context before it and the surface are destroyed at the end of the scope.
    context.doneCurrent();
    return name.contains("llvmpipe") || name.contains("softpipe") || name.contains("software")
           || name.contains("gdi generic");
}

Q3DSurface* addSurfaceView(QBoxLayout* layout)
{
    // Drawn by the processor, every frame took three times as long with the
    // toolkit's 8 samples (any number of them alike): a camera move about
    // 0.5 s of processor time instead of 0.17 s, a click that selects an
    // item 1.1 s instead of 0.7 s (bench/surfacebench.cpp). Edges are a
    // little rougher without it.
    QSurfaceFormat format = qDefaultSurfaceFormat(true);
    if (openGlRendersInSoftware())
        format.setSamples(0);
    // The container takes ownership of the graph's window, and the layout then takes the
    // container.
    auto* graph = new Q3DSurface(&format);
    QWidget* container = QWidget::createWindowContainer(graph);
    container->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout->addWidget(container, 1);
    return graph;
}

QStringList surfaceThemeNames()
{
    // The array's position is the theme index passed to changeTheme. QT_TRANSLATE_NOOP only marks
    // the strings; the loop below translates them at run time.
    static const char* const names[] = {
        QT_TRANSLATE_NOOP("Surface", "Qt"),        QT_TRANSLATE_NOOP("Surface", "Primary Colors"),
        QT_TRANSLATE_NOOP("Surface", "Digia"),     QT_TRANSLATE_NOOP("Surface", "Stone Moss"),
        QT_TRANSLATE_NOOP("Surface", "Army Blue"), QT_TRANSLATE_NOOP("Surface", "Retro"),
        QT_TRANSLATE_NOOP("Surface", "Ebony"),     QT_TRANSLATE_NOOP("Surface", "Isabelle"),
    };
    QStringList list;
    for (const char* name : names)
        list << QCoreApplication::translate("Surface", name);
    return list;
}

void setUpRotationSliders(QSlider* horizontal, QSlider* vertical)
{
    // Gives 13 ticks over ±180 horizontally, and 7 ticks over 0 to 90 vertically.
    horizontal->setTickInterval(30);
    horizontal->setTickPosition(QSlider::TicksBelow);
    horizontal->setMinimum(-180);
    horizontal->setMaximum(180);
    horizontal->setValue(0);
    vertical->setTickInterval(15);
    vertical->setTickPosition(QSlider::TicksAbove);
    vertical->setMinimum(0);
    vertical->setMaximum(90);
    vertical->setValue(0);
}

QPixmap gradientBtoYIcon()
{
    return gradientIcon({{0.0, Qt::yellow}, {0.33, Qt::red}, {0.67, Qt::blue}, {1.0, Qt::black}});
}

QPixmap gradientGtoRIcon()
{
    return gradientIcon({{0.0, Qt::darkRed}, {0.2, Qt::red}, {0.5, Qt::yellow}, {1.0, Qt::darkGreen}});
}

void connectSurfaceControls(SurfaceGraph* graph, const SurfaceControls& c)
{
    QObject::connect(c.modeNone, &QRadioButton::toggled, graph, &SurfaceGraph::setSelectionNone);
    QObject::connect(c.modeItem, &QRadioButton::toggled, graph, &SurfaceGraph::setSelectionItem);
    QObject::connect(c.modeRowSlice, &QRadioButton::toggled, graph, &SurfaceGraph::setSelectionRowSlice);
    QObject::connect(c.modeColumnSlice, &QRadioButton::toggled, graph, &SurfaceGraph::setSelectionColumnSlice);
    QObject::connect(c.columnStart, &QSlider::valueChanged, graph, &SurfaceGraph::setColumnStart);
    QObject::connect(c.columnEnd, &QSlider::valueChanged, graph, &SurfaceGraph::setColumnEnd);
    QObject::connect(c.rowStart, &QSlider::valueChanged, graph, &SurfaceGraph::setRowStart);
    QObject::connect(c.rowEnd, &QSlider::valueChanged, graph, &SurfaceGraph::setRowEnd);
    // Uses the string form to pick the int overload of currentIndexChanged; a wrong signature is
    // reported only at run time.
    QObject::connect(c.themeList, SIGNAL(currentIndexChanged(int)), graph, SLOT(changeTheme(int)));
    // Reacts to pressed rather than clicked, so the gradient applies as soon as the button goes
    // down.
    QObject::connect(c.gradientBtoY, &QPushButton::pressed, graph, &SurfaceGraph::applyGradientBtoY);
    QObject::connect(c.gradientGtoR, &QPushButton::pressed, graph, &SurfaceGraph::applyGradientGtoR);
    QObject::connect(c.rotationX, &QSlider::valueChanged, graph, &SurfaceGraph::setRotationX);
    QObject::connect(c.rotationY, &QSlider::valueChanged, graph, &SurfaceGraph::setRotationY);
}

SurfaceGraph* setUpSurfaceView(QBoxLayout* layout, const SurfaceControls& controls, QObject* owner)
{
    Q3DSurface* surface = addSurfaceView(layout);
    controls.themeList->addItems(surfaceThemeNames());
    setUpRotationSliders(controls.rotationX, controls.rotationY);
    setGradientButton(controls.gradientBtoY, gradientBtoYIcon());
    setGradientButton(controls.gradientGtoR, gradientGtoRIcon());
    auto* graph = new SurfaceGraph(surface, owner);
    connectSurfaceControls(graph, controls);
    controls.modeItem->setChecked(true);
    // addItems has already made index 0 current, so index 2 ("Digia") changes the index and
    // reaches changeTheme.
    controls.themeList->setCurrentIndex(2);
    return graph;
}

QString surfaceFileLabel(const QString& path)
{
    // With no "/" in the path, lastIndexOf gives -1, so mid(0) keeps the whole string. remove
    // drops every ".txt", so "/data/run.txt" becomes "run".
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1).remove(QStringLiteral(".txt"));
}
