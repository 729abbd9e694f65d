#pragma once

#include <QPixmap>
#include <QString>
#include <QStringList>

class QBoxLayout;
class QComboBox;
class QPushButton;
class QRadioButton;
class QSlider;
class SurfaceGraph;

namespace QtDataVisualization {
class Q3DSurface;
}

// The controls of the "3D Display" tab that drive the surface.
struct SurfaceControls {
    QRadioButton* modeNone = nullptr;        // rBModeNon
    QRadioButton* modeItem = nullptr;        // rBModeItem
    QRadioButton* modeRowSlice = nullptr;    // rBModeSliceRow
    QRadioButton* modeColumnSlice = nullptr; // rBModeSliceColumn
    QComboBox* themeList = nullptr;          // cBThemeList
    QPushButton* gradientBtoY = nullptr;     // pBGradientBtoYPB
    QPushButton* gradientGtoR = nullptr;     // pBGradientGtoRPB
    QSlider* columnStart = nullptr;          // hSAxisMinSliderX
    QSlider* columnEnd = nullptr;            // hSAxisMaxSliderX
    QSlider* rowStart = nullptr;             // hSAxisMinSliderZ
    QSlider* rowEnd = nullptr;               // hSAxisMaxSliderZ
    QSlider* rotationX = nullptr;            // hSRotationX
    QSlider* rotationY = nullptr;            // hSRotationY
};

// Creates the surface in a window container that fills layout (stretch 1).
// Where OpenGL draws in software it asks for no multisampling.
QtDataVisualization::Q3DSurface* addSurfaceView(QBoxLayout* layout);

// Whether OpenGL draws in software here: no graphics card (Mesa's llvmpipe
// or softpipe, a remote desktop's renderer).
bool openGlRendersInSoftware();

// Theme names in the order of the graph's theme presets.
QStringList surfaceThemeNames();

void setUpRotationSliders(QSlider* horizontal, QSlider* vertical);

// 24 × 100 icons of the two gradients, high end at the top.
QPixmap gradientBtoYIcon();
QPixmap gradientGtoRIcon();

// Connects every control to its handler.
void connectSurfaceControls(SurfaceGraph* graph, const SurfaceControls& controls);

// The whole start-up of the 3D view: surface in layout, theme list, rotation
// sliders, gradient icons, the controller (owned by owner), connections, item
// selection and the theme "Digia".
SurfaceGraph* setUpSurfaceView(QBoxLayout* layout, const SurfaceControls& controls, QObject* owner);

// What the status field shows for an open recording: the name after the last
// "/" without any ".txt".
QString surfaceFileLabel(const QString& path);
