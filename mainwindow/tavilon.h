#pragma once

#include "connectfailure.h"
#include "filedialogrequest.h"
#include "numberrequest.h"
#include "imagedisplay.h"
#include "offlineprofilereader.h"
#include "operatormessage.h"
#include "productdisplay.h"
#include "productparameterset.h"
#include "profileplot.h"
#include "recorder.h"
#include "recordingexport.h"
#include "recordingstatus.h"
#include "roitrainer.h"
#include "sensorparameterset.h"
#include "sensorregistry.h"
#include "sensorsession.h"
#include "toolset.h"
#include "windowstate.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMainWindow>
#include <QPixmap>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class BackgroundRunner;
class MeasureDock;
class MeasureOverlay;
class RegionDrawer;
class ProfileMeasurer;
struct ProfileMeasurement;
class ToolTableModel;
class QAction;
class QComboBox;
class QLabel;
class QGraphicsScene;
class QLineEdit;
class QMenu;
class QMouseEvent;
class QPushButton;
class QSpinBox;
class QTimer;
class QToolBar;
class SurfaceGraph;
enum class ConnectionStatus;

namespace Ui {
class Tavilon;
}

// The main window: owns the form, the sensor session (the acquisition thread,
// the parameter sets, the recorder and the run's lifecycle) and the registry,
// and wires them together. Slots stay thin: the rules live in the logic
// beside this class (session, registry, panel transfers, enabling rules, file
// routines); a slot calls them and shows the outcome.
//
// The definitions are split by concern: tavilon.cpp (construction, actions,
// about boxes, teardown), tavilon_dialogs.cpp (the seams below),
// tavilon_registry.cpp, tavilon_panel.cpp, tavilon_view.cpp, tavilon_files.cpp,
// tavilon_live.cpp (connection, capture, recording, parameter exchange),
// tavilon_frames.cpp (the slots that draw the session's frames) and
// tavilon_training.cpp (the ROI training on the plot).
class Tavilon : public QMainWindow {
    Q_OBJECT
public:
    explicit Tavilon(QWidget* parent = nullptr);
    ~Tavilon() override;

    // Every message box of the window, the about boxes and questions included,
    // goes through showMessage(), which returns the answer to a question (true
    // for Yes) and true for any other box; every file dialog goes through
    // askFileName(), which returns the chosen path or an empty text for a
    // cancel. A hook replaces the modal box or dialog (tests record the box
    // and answer the question or the dialog); without one the real box or
    // dialog is shown.
    using MessageHook = std::function<bool(const OperatorMessage&)>;
    using FileDialogHook = std::function<QString(const FileDialogRequest&)>;
    bool showMessage(const OperatorMessage& message);
    QString askFileName(const FileDialogRequest& request);
    void setMessageHook(MessageHook hook) { messageHook = std::move(hook); }
    void setFileDialogHook(FileDialogHook hook) { fileDialogHook = std::move(hook); }
    // Likewise every question for a number.
    using NumberDialogHook = std::function<std::optional<double>(const NumberRequest&)>;
    std::optional<double> askNumber(const NumberRequest& request);
    void setNumberDialogHook(NumberDialogHook hook) { numberDialogHook = std::move(hook); }
    // And every question for a range of profiles.
    using ProfileRangeHook = std::function<std::optional<ProfileRange>(const ProfileRangeRequest&)>;
    std::optional<ProfileRange> askProfileRange(const ProfileRangeRequest& request);
    void setProfileRangeHook(ProfileRangeHook hook) { profileRangeHook = std::move(hook); }

    // The window's state, readable; it changes only through the slots. The
    // three flags are what the mode says.
    WindowMode mode() const { return currentMode; }
    int isConnected() const { return isConnectedMode(currentMode) ? 1 : 0; }
    int isAcquiring() const { return isAcquiringMode(currentMode) ? 1 : 0; }
    int isRecording() const { return currentMode == WindowMode::Recording ? 1 : 0; }

    int sensorCount() const { return registry.sensorCount(); }
    const QStringList& sensorNames() const { return registry.sensorNames(); }

    // The recording's count and limit (the writer keeps them).
    int savedProfileCount() const { return recordingFile.savedProfileCount(); }
    int maxProfilesToSave() const { return recordingFile.maxProfilesToSave(); }

    // The plot state, the image state and the ROI training state each live in
    // their display object; these read it where the window's rules need it.
    int roiIndex() const { return roiTrainer->roiIndex(); }
    int roiTrainState() const { return roiTrainer->roiTrainState(); }
    bool fitFirstImage() const { return imageDisplay->fitFirstImage; }
    bool fitFirstProfile() const { return profilePlot->fitFirstProfile; }
    const ProfileRanges& lastProfileRanges() const { return profilePlot->lastProfileRanges; }
    int profileUnit() const { return profilePlot->profileUnit; }
    const QPixmap& currentImage() const { return imageDisplay->currentImage; }

public slots:
    void saveImage();
    void openData();
    void nextData();
    void previousData();
    void goToProfile(int profile);
    void playData(bool on);
    void display3D();
    // A recording, or the 3D view's selection of one, as a point cloud file
    // (tavilon_export.cpp).
    void exportRecordingFile();
    void exportSurfaceSelection();

public slots:
    void connectSensor();
    void disconnectSensor();
    void updateOnline();
    void recordImg();
    void stopImg();
    void captureImg();
    void addSensor();
    void displayInfo();
    void removeSensor();
    void fitView();
    void panView();
    void zoomIn();
    void zoomOut();
    void zoomSetting();
    void saveLastZoomXAxis(QCPRange xRange);
    void saveLastZoomYAxis(QCPRange yRange);
    void about();
    void aboutFirmware();
    void showGraylevel(int x, int y);
    void show2DProfilePoint(QMouseEvent* event);
    void checkGUIEnabled();
    void openSettingsFile();
    void saveSettingsFile();
    void importProductFile();
    void exportProductFile();
    void writeToSensor();
    // A frame of the run in progress, drawn; the data mode is the frame's.
    void loadImage(const FramePtr& frame, float receiveFPS);
    void loadProfile(const FramePtr& frame, float receiveFPS);
    void loadProduct(const FramePtr& frame, float receiveFPS);
    void mousePressKS(QMouseEvent* event);
    void mouseReleaseKS(QMouseEvent* event);
    void mouseMoveKS(QMouseEvent* event);
    void pushButton_ROI_KS();
    void selectionChangedAxis();
    void mouseWheel();

private:
    friend struct TavilonTestAccess;

    // Registry (the sensor list and the kept plot ranges in "3DSensor.ini").
    void loadRegistry();
    void refreshSensorLists();

    // Settings and product panels.
    void setupSettingsPanel();
    void setUpRecordingFormat();
    RecordingFormat recordingFormat() const;
    void showSensorData();
    void takeSensorData();
    void showProductData();
    void takeProductData();

    // The panels and the chosen data mode written for a run (the session's
    // writeRunParameters): 0, or the code of the first exchange that failed.
    int writeDataToSensor();

    // The plot operations other parts of the window call.
    void setProfileUnit(int unit) { profilePlot->setProfileUnit(unit); }
    void saveLastProfileRanges() { profilePlot->saveLastProfileRanges(); }
    void fitPlot() { profilePlot->fitPlot(); }

    // State, in the order the window holds it.
    Ui::Tavilon* ui = nullptr;
    // The sensor and its runs; the parameter sets and the recorder are its.
    SensorSession* session = nullptr;
    SensorParameterSet& sensorParameters;
    ProductParameterSet& productParameters;
    Recorder& recordingFile;
    // The profile plot with its items and kept ranges, the ROI training on it
    // and the product results drawn on it.
    std::unique_ptr<ProfilePlot> profilePlot;
    std::unique_ptr<RoiTrainer> roiTrainer;
    std::unique_ptr<ProductDisplay> productDisplay;
    // The one state; windowControls() makes the rest of the window follow it.
    WindowMode currentMode = WindowMode::Disconnected;
    // Offline: the recording on display, named by the status field.
    QString shownFile;
    QString dataDir;
    QString defaultProductFile;
    QString defaultSettingsFile;
    SensorRegistry registry{QString()};

    QAction* saveSettingsAction = nullptr;
    QAction* loadSettingsAction = nullptr;
    QAction* importProductAction = nullptr;
    QAction* exportProductAction = nullptr;
    QAction* connectAction = nullptr;
    QAction* disconnectAction = nullptr;
    QAction* captureAction = nullptr;
    QAction* recordAction = nullptr;
    QAction* stopAction = nullptr;
    QAction* writeAction = nullptr;
    QAction* quitAction = nullptr;
    QAction* fitViewAction = nullptr;
    QAction* panAction = nullptr;
    QAction* zoomInAction = nullptr;
    QAction* zoomOutAction = nullptr;
    QAction* xZoomAction = nullptr;
    QAction* zZoomAction = nullptr;
    QAction* saveImageAction = nullptr;
    QAction* openDataAction = nullptr;
    QAction* nextDataAction = nullptr;
    QAction* previousDataAction = nullptr;
    QAction* aboutAction = nullptr;
    QAction* aboutQtAction = nullptr;
    QAction* aboutFirmwareAction = nullptr;
    QAction* display3DAction = nullptr;
    QAction* exportRecordingAction = nullptr;
    // On the tab "3D Display": the rows and columns its sliders select.
    QPushButton* exportSelectionButton = nullptr;

    QMenu* fileMenu = nullptr;
    QMenu* actionMenu = nullptr;
    QMenu* viewMenu = nullptr;
    QMenu* helpMenu = nullptr;
    QToolBar* fileToolBar = nullptr;
    QToolBar* actionToolBar = nullptr;
    QToolBar* viewToolBar = nullptr;
    QToolBar* statusToolBar = nullptr;
    QComboBox* sensorComboBox = nullptr;
    // On "General Settings": the format Record writes (Text, HDF5), remembered.
    QComboBox* recordingFormatBox = nullptr;
    QLineEdit* statusLineEdit = nullptr;

    OfflineProfileReader offlineFile;
    QGraphicsScene* imageScene = nullptr;
    // The image in imageScene: the current image and the first-image fit.
    std::unique_ptr<ImageDisplay> imageDisplay;

    // Offline work: the recording viewer, the 3D view and the image snapshot
    // (tavilon_offline.cpp, tavilon_surface.cpp, tavilon_snapshot.cpp).
    // The 3D view's controller, made with the view at construction.
    SurfaceGraph* surfaceGraph = nullptr;
    // How long a long read (a 3D load, the index of a recording for a jump)
    // runs before its progress dialog shows, in ms.
    int progressDelay = 500;
    // The viewer's jump and replay beside the status field: the profile shown
    // (typed or stepped to; up to the last one once the index knows it), and
    // play with its rate in profiles per second.
    QSpinBox* profileSpinBox = nullptr;
    // Beside it: when the profile shown was received, where the recording knows.
    QLabel* profileTimeLabel = nullptr;
    QAction* playAction = nullptr;
    QSpinBox* playRateSpinBox = nullptr;
    QTimer* playTimer = nullptr;
    // Reads the viewer's index for a jump off this thread.
    BackgroundRunner* offlineRunner = nullptr;

    // Measuring (tavilon_measure.cpp): the tool set with its results in the
    // "Measure" dock, its file actions, and the tool file last loaded or saved.
    ToolTableModel* toolTable = nullptr;
    MeasureDock* measureDock = nullptr;
    QAction* loadToolsAction = nullptr;
    QAction* saveToolsAction = nullptr;
    QAction* measureRecordingAction = nullptr;
    QString toolFilePath;
    // Measures the profile drawn with the dock's set; what it found is drawn
    // over the plot. Live profiles count from the run's start.
    std::unique_ptr<ProfileMeasurer> profileMeasurer;
    std::unique_ptr<ProfileMeasurement> shownMeasurement;
    std::unique_ptr<MeasureOverlay> measureOverlay;
    qint64 liveProfilesMeasured = 0;
    // Draws a tool's regions on the plot with the mouse.
    RegionDrawer* regionDrawer = nullptr;


    void createActions();
    void createMenus();
    void createToolBars();
    void prepareSensorLists();
    void applyRegistryChange(const RegistryChange& change);
    void setUpSurfaceView();
    // The dock beside the product dock, its actions, the last tool set.
    void setUpMeasureDock();
    void loadToolsFile();
    void saveToolsFile();
    void addMeasureTool(ToolKind kind);
    void removeMeasureTool(int tool);
    void setMeasureUnit(ProfileUnit unit);
    // A tool set change refused, in a box.
    void refuseToolChange(const QString& reason);
    void rememberToolSet();
    void measureWith(const std::shared_ptr<const ToolSet>& tools);
    // The profile on the plot measured, shown in the table, the overlay and
    // (live) the trend; before the plot's replot.
    void measureShownProfile(const QVector<double>& x, const QVector<double>& z, bool live);
    void startLiveMeasuring();
    // Arms drawing the tool's regions on the plot; takes them when drawn.
    void drawToolRegions(int tool);
    void takeDrawnRegions(int tool, int regionCount, const std::array<ToolRegion, kMaxToolRegions>& regions);
    void takeDraggedRegion(int tool, int region, const ToolRegion& placed);
    // What was drawn over an anchored tool's boxes, back where the tool keeps
    // it: by the distance its anchor lies from the anchor's reference on the
    // profile shown.
    ToolRegion unanchored(int tool, const ToolRegion& placed) const;
    // The recording on display measured whole into its CSV, under a progress
    // dialog; its trends over the profile numbers in the dock.
    void measureRecordingFile();
    void setUpOfflineViewer();
    // The two kinds of parameter file (tavilon_files.cpp): one save and one
    // open over a table of what differs.
    struct ParameterFileKind;
    static const ParameterFileKind sensorSettingsFile;
    static const ParameterFileKind productParameterFile;
    void saveParameterFile(const ParameterFileKind& kind);
    void openParameterFile(const ParameterFileKind& kind);
    void showOfflineProfile();
    void savePlot();
    void offlineStep(OfflineProfileReader::Step step);
    bool indexOfflineFile(int profile);
    // Runs read on the open offline file off this thread, with the progress
    // dialog once it takes long: true when it read what it wanted, false when
    // cancelled or failed (said in a box).
    bool readOfflineFile(const QString& label, const std::function<ScanEnd(const ScanProgress&)>& read);
    // Where the file dialogs of the 3D view and the export start: the
    // recording on display, else the data folder.
    QString openRecordingOrDataDir() const;
    void showOfflinePosition();
    void playStep();
    // Asks for the target and the pitch, then writes it under a progress
    // dialog; keepAlive holds what request.index lives in.
    void exportPointCloud(RecordingExport request, std::shared_ptr<const void> keepAlive = {});

    // The one way the state changes: the mode set, and every action, tab,
    // the status field and the panels made to follow (checkGUIEnabled()).
    void setMode(WindowMode mode);
    // The session's state is the window's while online.
    static WindowMode windowModeFor(SensorSession::State state);
    void sessionStateChanged(SensorSession::State state);
    // The session's frames to the view that shows their kind.
    void showFrame(const FramePtr& frame, float receiveFPS);

    // The connection and capture flows.
    // "Sensor "name" at address, port n", for the boxes of a connect.
    QString chosenSensorText(const SensorEntryAddress& entry) const;
    // The same for the sensor connected to, as it was at the connect.
    QString connectedSensorText;
    // What a run showed and that is no longer so once it has ended: the
    // angle verdict and the receive rate.
    void clearRunReadouts();
    void refuseConnection(const SensorEntryAddress& entry, const ConnectFailure& failure);
    bool writeForAcquisition();
    // The plot unit, the tab and the rate of a run just started.
    void showAcquisition();
    // The recording's line in the status bar: progress while it runs, the
    // summary after the stop.
    RecordingProgress recordingProgress() const;
    void showRecordingStatus(const QString& text);
    void showRecordingProgress();
    // Queued from the recorder when writing has stopped for good.
    void recordingFailed(const QString& message);
    // Both panels to the sensor, for the flash.
    int writePanelsToSensor();
    // The ROI frames and fitted lines of a live product measurement.
    void clearProductOverlays();

    QLabel* recordingStatus = nullptr;
    QTimer* recordingTimer = nullptr;
    QElapsedTimer recordingClock;

    // The actions the enabling rules switch, by member name.
    QHash<QString, QAction*> actionsByName;
    // Record's tip when the rules give no reason of their own.
    QString recordToolTip;
    MessageHook messageHook;
    FileDialogHook fileDialogHook;
    NumberDialogHook numberDialogHook;
    ProfileRangeHook profileRangeHook;
};
