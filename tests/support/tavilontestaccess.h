#pragma once

#include "tavilon.h"

// What tests, screenshot tools and benchmarks reach inside the main window,
// beyond its public face: the form, the actions and bars, the parameter sets,
// the state and the parts the window owns. The window's one friend: bound once
// to a window in the constructor, the one place that knows where each lives.
struct TavilonTestAccess {
    explicit TavilonTestAccess(Tavilon& window);

    // The state, read as the window's rules read it; set only as a slot would
    // have set it, so everything follows.
    WindowMode mode() const { return window.mode(); }
    int isConnected() const { return window.isConnected(); }
    int isRecording() const { return window.isRecording(); }
    int isAcquiring() const { return window.isAcquiring(); }
    void setMode(WindowMode mode) { window.setMode(mode); }

    // Operations of the window the slots use.
    void showSensorData() { window.showSensorData(); }
    void takeSensorData() { window.takeSensorData(); }
    int writeDataToSensor() { return window.writeDataToSensor(); }
    void setProfileUnit(int unit) { window.setProfileUnit(unit); }

    Tavilon& window;

    Ui::Tavilon* const ui;

    QAction* const saveSettingsAction;
    QAction* const loadSettingsAction;
    QAction* const importProductAction;
    QAction* const exportProductAction;
    QAction* const connectAction;
    QAction* const disconnectAction;
    QAction* const captureAction;
    QAction* const recordAction;
    QAction* const stopAction;
    QAction* const writeAction;
    QAction* const quitAction;
    QAction* const fitViewAction;
    QAction* const panAction;
    QAction* const zoomInAction;
    QAction* const zoomOutAction;
    QAction* const xZoomAction;
    QAction* const zZoomAction;
    QAction* const saveImageAction;
    QAction* const openDataAction;
    QAction* const nextDataAction;
    QAction* const previousDataAction;
    QAction* const aboutAction;
    QAction* const aboutQtAction;
    QAction* const aboutFirmwareAction;
    QAction* const display3DAction;
    QAction* const exportRecordingAction;
    QPushButton* const exportSelectionButton;
    QAction* const playAction;

    QMenu* const fileMenu;
    QMenu* const actionMenu;
    QMenu* const viewMenu;
    QMenu* const helpMenu;
    QToolBar* const fileToolBar;
    QToolBar* const actionToolBar;
    QToolBar* const viewToolBar;
    QToolBar* const statusToolBar;
    QComboBox* const sensorComboBox;
    QComboBox* const recordingFormatBox;
    QLineEdit* const statusLineEdit;
    QSpinBox* const profileSpinBox;
    QSpinBox* const playRateSpinBox;

    SensorParameterSet& sensorParameters;
    ProductParameterSet& productParameters;
    const QString& dataDir;
    const QString& defaultProductFile;
    const QString& defaultSettingsFile;

    SensorSession* const session;
    Recorder& recordingFile;
    OfflineProfileReader& offlineFile;
    QGraphicsScene* const imageScene;
    ImageDisplay* const imageDisplay;
    ProfilePlot* const profilePlot;
    SurfaceGraph* const surfaceGraph;
    int& progressDelay;

    // The "Measure" dock, its table and the tool file actions.
    MeasureDock* const measureDock;
    ToolTableModel* const toolTable;
    QAction* const loadToolsAction;
    QAction* const saveToolsAction;
    QAction* const measureRecordingAction;
    MeasureOverlay* measureOverlay() const;
};
