#pragma once

#include "backgroundjob.h"
#include "surfacerecording.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QtDataVisualization/Q3DSurface>

#include <functional>
#include <memory>

class QSlider;

// The data side of the 3D view: reads a recording into the surface and reacts
// to the controls of the "3D Display" tab. The range, rotation, zoom and
// gradient handlers do nothing until a file has been loaded; the theme and
// selection handlers act at once.
//
// The surface holds at most a budget of items (surfacerecording.h). The four
// range sliders count full-resolution rows and columns; once they rest on a
// narrower window, its surface is read from the file off this thread and
// replaces the one shown, so a narrow window shows every profile and point.
//
// Opening a file, as the window does it:
//   setDataFile(path); loadDataFile(progress) -> stop unless loaded();
//   setAxisSliders(...); showSurface(true);
class SurfaceGraph : public QObject {
    Q_OBJECT
public:
    // The graph stays owned by its window container.
    explicit SurfaceGraph(QtDataVisualization::Q3DSurface* surface, QObject* parent = nullptr);

    void setDataFile(const QString& path);
    // Replaces the surface data with the data file's, read off this thread
    // while this thread's events go on (user input only while inputAllowed(),
    // when given). When the file cannot be opened, its surface cannot get its
    // memory or the read is cancelled, nothing changes, the data file
    // included.
    SurfaceLoadResult loadDataFile(const SurfaceLoadProgress& progress = {},
                                   const std::function<bool()>& inputAllowed = {});
    void setAxisSliders(QSlider* columnStart, QSlider* columnEnd, QSlider* rowStart, QSlider* rowEnd);
    // Sets up axes, series and the four range sliders for the data loaded.
    void showSurface(bool on);

    void setColumnStart(int i);
    void setColumnEnd(int i);
    void setRowStart(int i);
    void setRowEnd(int i);
    void setRotationX(int degrees);
    void setRotationY(int degrees);
    void zoomIn3D();
    void zoomOut3D();
    // The camera back where a first look has it: no rotation, the default
    // zoom. The rotation sliders are the caller's to set back.
    void resetCamera();
    void applyGradientBtoY();
    void applyGradientGtoR();
    void setSelectionNone();
    void setSelectionItem();
    void setSelectionRowSlice();
    void setSelectionColumnSlice();

    QtDataVisualization::Q3DSurface* graph() const { return m_graph; }
    QString dataFile() const { return m_dataFile; }
    int rowCount() const { return m_rowCount; }
    int columnCount() const { return m_columnCount; }
    float zoomLevel() const { return m_zoomLevel; }
    QtDataVisualization::QSurfaceDataProxy* dataProxy() const { return m_dataProxy; }
    QtDataVisualization::QSurface3DSeries* series() const { return m_series; }
    // The whole file's longest row; columnCount() is its last row's points.
    int rowLength() const { return m_source ? m_source->summary.rowLength : 0; }
    // What the surface shows, and whether a build of another window is on.
    SurfaceWindow shownWindow() const { return m_shownWindow; }
    bool isBuilding() const { return m_runner->isBusy(); }
    // The file shown and the rows and columns its sliders select, for an
    // export of them; an empty file before one is shown. The source keeps the
    // file's index alive for a reader on another thread.
    struct Selection {
        QString file;
        SurfaceWindow window;
        std::shared_ptr<const SurfaceSource> source;
    };
    Selection selection() const;

    // The largest surface, in items, and the question whether its memory can
    // be had (tests ask it differently).
    void setBudget(const SurfaceBudget& budget) { m_budget = budget; }
    const SurfaceBudget& budget() const { return m_budget; }

public slots:
    void changeTheme(int theme);

signals:
    // A window's surface could not be read; the surface shown stays.
    void buildFailed(const QString& message);

private:
    bool hasData() const { return !m_dataFile.isEmpty(); }
    bool hasSliders() const { return hasData() && m_axisMinSliderX; }
    // The window the four sliders select, in the file's rows and columns.
    SurfaceWindow sliderWindow() const;
    void buildSliderWindow();

    QtDataVisualization::Q3DSurface* m_graph;
    QtDataVisualization::QSurfaceDataProxy* m_dataProxy;
    QtDataVisualization::QSurface3DSeries* m_series;
    QSlider* m_axisMinSliderX = nullptr;
    QSlider* m_axisMaxSliderX = nullptr;
    QSlider* m_axisMinSliderZ = nullptr;
    QSlider* m_axisMaxSliderZ = nullptr;
    float m_columnOrigin = 0;
    float m_rowOrigin = 0;
    float m_columnStep = 0;
    float m_rowStep = 0;
    float m_xMinimum = 0;
    float m_xMaximum = 0;
    float m_rowMinimum = 0;
    float m_rowMaximum = 0;
    float m_heightMinimum = 0;
    float m_heightMaximum = 0;
    int m_columnCount = 0;
    int m_rowCount = 0;
    float m_horizontalRotation = 0;
    float m_verticalRotation = 0;
    float m_zoomLevel = 0;
    QString m_dataFile;
    QString m_loadedFile; // what m_dataFile returns to when a load fails

    std::shared_ptr<const SurfaceSource> m_source; // of the file shown
    SurfaceWindow m_shownWindow;
    SurfaceBudget m_budget;
    BackgroundRunner* m_runner;
    // Slider moves come in runs: the window is read once they rest.
    QTimer m_detailDelay;
};

// The operator's text for a load or build that did not succeed; empty for a
// cancel.
QString surfaceFailureText(const SurfaceLoadResult& result);
