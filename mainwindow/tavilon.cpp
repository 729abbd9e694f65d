/*
 * Builds the main window and takes it down. The constructor creates the form, binds references to
 * the session's two parameter sets and its recorder, and builds the plot, ROI training and product
 * display on the plot widget. It then wires signals, creates actions, menus and tool bars, loads
 * the registry from the data folder and restores the saved layout. The order is fixed: setupUi
 * runs before any ui access, and createActions runs before the menus and tool bars that add its
 * actions. The destructor saves the layout, cuts every connection into the window and ends the
 * session before the display members go.
 */
#include "tavilon.h"

#include "datadirectory.h"
#include "groupreflow.h"
#include "measureoverlay.h"
#include "parameterfile.h"
#include "ui_tavilon.h"
#include "wheelguard.h"
#include "windowlayout.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGraphicsScene>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QToolButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>

namespace {

// Large, and the four tool bars still fit the start width with room to
// spare: at 36 the View bar hid "Save image" behind its overflow button.
constexpr int kFileAndActionIconSize = 32;
// Pixel sizes of the widgets that createToolBars() places in the action bar, the status tool bar
// and the status bar.
constexpr int kSensorComboMinimumWidth = 150;
constexpr int kStatusFieldMinimumHeight = 25;
constexpr int kStatusFieldWidth = 220;
// While recordingTimer runs, the recording line in the status bar is redrawn this often, four
// times a second.
constexpr int kRecordingStatusIntervalMs = 250;
constexpr int kProfileSpinBoxWidth = 120;
// The play rate box starts at 10 profiles per second and accepts 1 to kMaxPlayRate, so the rate is
// never zero.
constexpr int kDefaultPlayRate = 10;
constexpr int kMaxPlayRate = 100;
// The first start's settings dock: one row of every settings tab and the
// rest scrolled. Later starts take the layout the operator left.
constexpr int kSettingsDockHeight = 300;
// Below this the display is no use: the docks give way first.
constexpr QSize kDisplayMinimum(360, 200);

// A tab widget is as wide as its widest page, and the settings dock scrolls
// what does not fit: the registry on "General Settings" would sit beyond the
// right edge because "Basics" is wide. Only the shown page asks for room.
void sizeTabsByCurrentPage(QTabWidget* tabs)
{
    // Gives the page at current a Preferred horizontal policy and every other page Ignored, so the
    // tab widget's width hint comes from the shown page only; each page's vertical policy is kept
    // as it was.
    const auto fit = [tabs](int current) {
        for (int i = 0; i < tabs->count(); ++i) {
            QSizePolicy policy = tabs->widget(i)->sizePolicy();
            policy.setHorizontalPolicy(i == current ? QSizePolicy::Preferred : QSizePolicy::Ignored);
            tabs->widget(i)->setSizePolicy(policy);
        }
    };
    // Applied once for the page shown at start and again on each tab change; the connection's
    // context object is the tab widget, so the connection ends when the tab widget goes.
    fit(tabs->currentIndex());
    QObject::connect(tabs, &QTabWidget::currentChanged, tabs, fit);
}

} // namespace

// Members are built in declaration order, and session comes before the three references, so it
// exists when they bind to its parameter sets and recorder.
Tavilon::Tavilon(QWidget* parent)
    : QMainWindow(parent),
      ui(new Ui::Tavilon),
      session(new SensorSession(this)),
      sensorParameters(session->sensorParameters()),
      productParameters(session->productParameters()),
      recordingFile(session->recorder())
{
    // Must come first: every ui-> access below uses widgets that setupUi creates.
    ui->setupUi(this);
    setWindowIcon(QIcon(QStringLiteral(":/images/3D.png")));

    // The plot with its ROI frames and fitted lines; the plot object sets the
    // whole plot up at once, its own signal connections follow further down.
    profilePlot = std::make_unique<ProfilePlot>(ui->customPlot);
    // RoiTrainer and ProductDisplay hold the plot by reference, so profilePlot is made first;
    // unique_ptr members are destroyed in reverse declaration order (productDisplay, roiTrainer,
    // profilePlot), so no holder outlives the plot.
    roiTrainer = std::make_unique<RoiTrainer>(*profilePlot, productParameters);
    productDisplay = std::make_unique<ProductDisplay>(*profilePlot, *roiTrainer, ui->lineEdit);
    roiTrainer->setRoiTrainState(0);
    // Before the plot's own move handler below: a move draws the region first.
    connect(ui->customPlot, &QCustomPlot::mousePress, this, &Tavilon::mousePressKS);
    connect(ui->customPlot, &QCustomPlot::mouseRelease, this, &Tavilon::mouseReleaseKS);
    connect(ui->customPlot, &QCustomPlot::mouseMove, this, &Tavilon::mouseMoveKS);
    // Both ROI train buttons lead to the same slot.
    connect(ui->pBACTrainROI1, &QPushButton::clicked, this, &Tavilon::pushButton_ROI_KS);
    connect(ui->pBACTrainROI2, &QPushButton::clicked, this, &Tavilon::pushButton_ROI_KS);

    // Read once; the default product and settings files, the registry file and the window layout
    // file are all placed in this folder.
    dataDir = dataDirectory();
    defaultProductFile = defaultProductParameterFile(dataDir);
    defaultSettingsFile = defaultSensorSettingsFile(dataDir);

    // The session's state is the window's; its frames come drawn by the slots;
    // a run that ends on its own (the sensor went away) stops as the operator would.
    connect(session, &SensorSession::stateChanged, this, &Tavilon::sessionStateChanged);
    connect(session, &SensorSession::frameReady, this, &Tavilon::showFrame);
    connect(session, &SensorSession::runEndedBySensor, this, &Tavilon::stopImg);
    // Queued, so a write failure reported by the recorder reaches recordingFailed through this
    // window's event loop, after the emitting call has returned.
    connect(&recordingFile, &Recorder::writeFailed, this, &Tavilon::recordingFailed, Qt::QueuedConnection);
    // Beside the receive rate, which the frame slots show as messages.
    recordingStatus = new QLabel(this);
    recordingStatus->setObjectName(QStringLiteral("recordingStatus"));
    // A long path must not hold the window wide; cut short, it stays in the tool tip.
    recordingStatus->setMinimumWidth(1);
    // Permanent widgets sit at the right of the status bar and are not covered by temporary
    // messages such as the receive rate.
    ui->statusBar->addPermanentWidget(recordingStatus);
    // Not started here; once running, each timeout calls showRecordingProgress every
    // kRecordingStatusIntervalMs.
    recordingTimer = new QTimer(this);
    recordingTimer->setInterval(kRecordingStatusIntervalMs);
    connect(recordingTimer, &QTimer::timeout, this, &Tavilon::showRecordingProgress);

    // Moving either dock to another area changes how much room the plot has, so the view is fitted
    // again.
    connect(ui->dWProduct, &QDockWidget::dockLocationChanged, this, &Tavilon::fitView);
    connect(ui->dWSettings, &QDockWidget::dockLocationChanged, this, &Tavilon::fitView);

    // The four corners belong to the left and right dock areas, so side docks run the full window
    // height and top or bottom docks fit between them.
    setCorner(Qt::TopLeftCorner, Qt::LeftDockWidgetArea);
    setCorner(Qt::BottomLeftCorner, Qt::LeftDockWidgetArea);
    setCorner(Qt::BottomRightCorner, Qt::RightDockWidgetArea);
    setCorner(Qt::TopRightCorner, Qt::RightDockWidgetArea);

    // createMenus and createToolBars add the action pointers that createActions sets, so this
    // order must stay.
    createActions();
    createMenus();
    createToolBars();
    setUpMeasureDock();
    prepareSensorLists();

    // Both parameter sets start from their defaults, and the mode is set to Disconnected as the
    // window's start state.
    sensorParameters.setDefaults();
    productParameters.setDefaults();
    currentMode = WindowMode::Disconnected;
    // The member was built with an empty path; here it is replaced by a registry that reads its
    // settings file in the data folder.
    registry = SensorRegistry(SensorRegistry::settingsFileIn(dataDir));
    loadRegistry();
    // The first profile drawn is fitted to the view, and the plot starts with no unit.
    profilePlot->fitFirstProfile = true;
    profilePlot->profileUnit = ProfilePlot::NoUnit;

    setupSettingsPanel();
    setUpRecordingFormat();

    // Both radio buttons lead to updateOnline, which reads the choice itself.
    connect(ui->rBOnline, &QRadioButton::clicked, this, &Tavilon::updateOnline);
    connect(ui->rBOffline, &QRadioButton::clicked, this, &Tavilon::updateOnline);
    connect(ui->pBAddSensor, &QPushButton::clicked, this, &Tavilon::addSensor);
    connect(ui->lWSensorList, &QListWidget::currentItemChanged, this, &Tavilon::displayInfo);
    connect(ui->pBRemoveSensor, &QPushButton::clicked, this, &Tavilon::removeSensor);
    // QOverload picks the int overload of currentIndexChanged; each change in exposure, trigger or
    // data mode reruns the enabling rules.
    connect(ui->cBExposureMode, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &Tavilon::checkGUIEnabled);
    connect(ui->cBTriggerMode, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &Tavilon::checkGUIEnabled);
    // Record follows the data mode chosen.
    connect(ui->cBSensorMode, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &Tavilon::checkGUIEnabled);

    imageScene = new QGraphicsScene(this);
    ui->graphicsView->setScene(imageScene);
    // With mouse tracking, move events arrive without a pressed button, so the gray level under
    // the cursor follows the pointer.
    ui->graphicsView->setAttribute(Qt::WA_MouseTracking);
    imageDisplay = std::make_unique<ImageDisplay>(ui->graphicsView, imageScene);
    connect(ui->graphicsView, &CustomView::positionMoved, this, &Tavilon::showGraylevel);

    // The top and right axes already follow the bottom and left ones.
    connect(ui->customPlot, &QCustomPlot::mouseMove, this, &Tavilon::show2DProfilePoint);
    // Qt calls slots in the order they were connected, so on each plot move mouseMoveKS runs
    // before the profile point readout.
    connect(ui->customPlot, &QCustomPlot::mouseWheel, this, &Tavilon::mouseWheel);
    connect(ui->customPlot, &QCustomPlot::selectionChangedByUser, this, &Tavilon::selectionChangedAxis);

    // The offline viewer and the 3D view are built before the enabling rules first run at the end
    // of the constructor.
    setUpOfflineViewer();
    setUpSurfaceView();

    // What "Save image" saves depends on the tab shown.
    connect(ui->tWDisplay, &QTabWidget::currentChanged, this, &Tavilon::checkGUIEnabled);
    // Run once directly: the connections above fire only on later changes, so the start state
    // needs its own pass.
    checkGUIEnabled();
    sizeTabsByCurrentPage(ui->tabWidget);
    new GroupReflow(ui->scrollArea_3, ui->tabWidget);
    WheelGuard::guard(ui->dWSettings);
    WheelGuard::guard(ui->dWProduct);

    ui->centralWidget->setMinimumSize(kDisplayMinimum);
    // If no saved layout is read from the data folder, the settings dock gets its first-start
    // height; otherwise the layout the operator left stands.
    if (!restoreWindowLayout(this, windowLayoutFile(dataDir)))
        resizeDocks({ui->dWSettings}, {kSettingsDockHeight}, Qt::Vertical);
}

// Runs in a fixed order: the layout is saved while the docks and tool bars still exist, the form
// is deleted, the children's and the session's connections into this window are cut, the session
// is deleted, and the kept plot ranges are written.
Tavilon::~Tavilon()
{
    saveWindowLayout(this, windowLayoutFile(dataDir));
    delete ui;
    // Nulled so the pointer never refers to the deleted form.
    ui = nullptr;
    // The widgets outlive this body; none of their signals may reach a slot
    // that needs the form.
    for (QObject* child : findChildren<QObject*>())
        disconnect(child, nullptr, this, nullptr);

    // The run ends before anything it hands frames to.
    disconnect(session, nullptr, this, nullptr);
    // The recorder is a reference into the session, so its connections are cut before the session
    // is deleted.
    disconnect(&recordingFile, nullptr, this, nullptr);
    // Deleted here instead of by Qt's parent cleanup, which runs in the base destructor after the
    // unique_ptr display members are already gone; this way the run ends while they still exist.
    delete session;
    session = nullptr;

    // profilePlot still exists here, since members are destroyed only after this body; its last
    // ranges go into the registry file.
    registry.writeRanges(profilePlot->lastProfileRanges);
}

// Creates every action as a child of the window, links each to its slot, sets shortcuts, adds the
// keys to tool tips and fills actionsByName for the enabling rules.
void Tavilon::createActions()
{
    // QT_TR_NOOP below only marks the literals for translation; make passes them to tr() at run
    // time. A null icon or tip is simply left unset.
    auto make = [this](const char* text, const char* icon, const char* tip) {
        auto* action = new QAction(tr(text), this);
        if (icon)
            action->setIcon(QIcon(QLatin1String(icon)));
        if (tip)
            action->setStatusTip(tr(tip));
        return action;
    };

    saveSettingsAction = make(QT_TR_NOOP("&Save sensor settings"), ":/images/save.png",
                              QT_TR_NOOP("Save the current sensor settings to PC"));
    saveSettingsAction->setShortcut(QKeySequence::Save);
    connect(saveSettingsAction, &QAction::triggered, this, &Tavilon::saveSettingsFile);

    loadSettingsAction = make(QT_TR_NOOP("&Load sensor settings"), ":/images/open.png",
                              QT_TR_NOOP("Load sensor settings from PC"));
    loadSettingsAction->setShortcut(QKeySequence::Open);
    connect(loadSettingsAction, &QAction::triggered, this, &Tavilon::openSettingsFile);

    importProductAction = make(QT_TR_NOOP("&Load product parameters"), ":/images/import.png",
                               QT_TR_NOOP("Load product parameters from PC"));
    connect(importProductAction, &QAction::triggered, this, &Tavilon::importProductFile);

    exportProductAction = make(QT_TR_NOOP("&Save product parameters"), ":/images/export.png",
                               QT_TR_NOOP("Save product parameter to PC"));
    connect(exportProductAction, &QAction::triggered, this, &Tavilon::exportProductFile);

    connectAction = make(QT_TR_NOOP("&Connect"), ":/images/connect.png", QT_TR_NOOP("Connect to sensor"));
    connectAction->setShortcut(Qt::CTRL | Qt::Key_K);
    connect(connectAction, &QAction::triggered, this, &Tavilon::connectSensor);
    disconnectAction = make(QT_TR_NOOP("&Disconnect"), ":/images/disconnect.png",
                            QT_TR_NOOP("Disconnect from sensor"));
    disconnectAction->setShortcut(Qt::CTRL | Qt::SHIFT | Qt::Key_K);
    connect(disconnectAction, &QAction::triggered, this, &Tavilon::disconnectSensor);
    captureAction = make(QT_TR_NOOP("&Capture"), ":/images/capture.png", QT_TR_NOOP("Capture image"));
    captureAction->setShortcut(Qt::Key_F5);
    connect(captureAction, &QAction::triggered, this, &Tavilon::captureImg);
    recordAction = make(QT_TR_NOOP("&Record"), ":/images/record.png", QT_TR_NOOP("Record image"));
    recordAction->setShortcut(Qt::CTRL | Qt::Key_R);
    connect(recordAction, &QAction::triggered, this, &Tavilon::recordImg);
    stopAction = make(QT_TR_NOOP("&Stop Capture/Record"), ":/images/stopImg.png",
                      QT_TR_NOOP("Stop Capture image"));
    // Stop answers to both keys; shortcut() returns the first, so the tool tip built below names
    // Shift+F5.
    stopAction->setShortcuts({QKeySequence(Qt::SHIFT | Qt::Key_F5), QKeySequence(Qt::Key_Escape)});
    connect(stopAction, &QAction::triggered, this, &Tavilon::stopImg);
    writeAction = make(QT_TR_NOOP("&Write product and sensor settings to Pelion flash"), ":/images/write.png",
                       QT_TR_NOOP("Write sensor settings to sensor"));
    connect(writeAction, &QAction::triggered, this, &Tavilon::writeToSensor);

    quitAction = make(QT_TR_NOOP("&Quit"), nullptr, QT_TR_NOOP("Quit the application"));
    quitAction->setShortcut(QKeySequence::Quit);
    // Quit goes through close(), so the window's close handling runs just as for the title bar
    // button.
    connect(quitAction, &QAction::triggered, this, &Tavilon::close);

    fitViewAction = make(QT_TR_NOOP("&Fit to view"), ":/images/fitToView.png", QT_TR_NOOP("Fit to view"));
    fitViewAction->setShortcut(Qt::CTRL | Qt::Key_0);
    connect(fitViewAction, &QAction::triggered, this, &Tavilon::fitView);

    panAction = make(QT_TR_NOOP("&Pan"), ":/images/hand.png", QT_TR_NOOP("Pan"));
    panAction->setCheckable(true);
    panAction->setChecked(false);
    connect(panAction, &QAction::triggered, this, &Tavilon::panView);

    zoomInAction = make(QT_TR_NOOP("&Zoom in"), ":/images/zoomIn.png", QT_TR_NOOP("Zoom in"));
    zoomInAction->setShortcut(QKeySequence::ZoomIn);
    connect(zoomInAction, &QAction::triggered, this, &Tavilon::zoomIn);

    zoomOutAction = make(QT_TR_NOOP("&Zoom out"), ":/images/zoomOut.png", QT_TR_NOOP("Zoom out"));
    zoomOutAction->setShortcut(QKeySequence::ZoomOut);
    connect(zoomOutAction, &QAction::triggered, this, &Tavilon::zoomOut);

    // Checked before anything listens, so the start state runs no zoom setting.
    xZoomAction = make(QT_TR_NOOP("&X-Axis zoom"), nullptr, nullptr);
    xZoomAction->setCheckable(true);
    xZoomAction->setChecked(true);
    // toggled rather than triggered: zoomSetting runs on every change of the check state,
    // including changes set from code.
    connect(xZoomAction, &QAction::toggled, this, &Tavilon::zoomSetting);
    zZoomAction = make(QT_TR_NOOP("&Z-Axis zoom"), nullptr, nullptr);
    zZoomAction->setCheckable(true);
    zZoomAction->setChecked(true);
    connect(zZoomAction, &QAction::toggled, this, &Tavilon::zoomSetting);

    // These four are connected further down, together with display3DAction.
    saveImageAction = make(QT_TR_NOOP("&Save image"), ":/images/saveImage.png", QT_TR_NOOP("Save image"));
    openDataAction = make(QT_TR_NOOP("&Open data"), ":/images/openData.png", QT_TR_NOOP("Open data"));
    nextDataAction = make(QT_TR_NOOP("&Next data"), ":/images/next.png", QT_TR_NOOP("Next data"));
    previousDataAction = make(QT_TR_NOOP("&Previous data"), ":/images/previous.png", QT_TR_NOOP("Previous data"));

    aboutAction = make(QT_TR_NOOP("&About UI"), nullptr, QT_TR_NOOP("Show the application's About box"));
    connect(aboutAction, &QAction::triggered, this, &Tavilon::about);

    aboutQtAction = make(QT_TR_NOOP("About &Qt"), nullptr, QT_TR_NOOP("Show the Qt library's About box"));
    // About Qt is handled by the application object, not by this window.
    connect(aboutQtAction, &QAction::triggered, qApp, &QApplication::aboutQt);

    aboutFirmwareAction = make(QT_TR_NOOP("About Sensor"), nullptr, QT_TR_NOOP("Show the firmware's About box"));
    connect(aboutFirmwareAction, &QAction::triggered, this, &Tavilon::aboutFirmware);

    display3DAction = make(QT_TR_NOOP("&3D Display"), ":/images/3D.png", QT_TR_NOOP("3D Display"));
    exportRecordingAction = make(QT_TR_NOOP("&Export recording…"), nullptr,
                                 QT_TR_NOOP("Export a recording as a point cloud (PLY, PCD or CSV)"));
    connect(exportRecordingAction, &QAction::triggered, this, &Tavilon::exportRecordingFile);

    loadToolsAction = make(QT_TR_NOOP("Load &tool set…"), nullptr,
                           QT_TR_NOOP("Load the measuring tools from a tool file (JSON)"));
    connect(loadToolsAction, &QAction::triggered, this, &Tavilon::loadToolsFile);
    saveToolsAction = make(QT_TR_NOOP("Save t&ool set…"), nullptr,
                           QT_TR_NOOP("Save the measuring tools to a tool file (JSON)"));
    connect(saveToolsAction, &QAction::triggered, this, &Tavilon::saveToolsFile);

    measureRecordingAction = make(QT_TR_NOOP("&Measure recording…"), nullptr,
                                  QT_TR_NOOP("Measure the profiles of the recording shown (all, or a range "
                                             "chosen) with the tool set, into a CSV file beside it"));
    connect(measureRecordingAction, &QAction::triggered, this, &Tavilon::measureRecordingFile);

    playAction = make(QT_TR_NOOP("&Play data"), nullptr, QT_TR_NOOP("Show the profiles one after the other"));
    // The icon comes from the style, because make was given a null icon path.
    playAction->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    playAction->setCheckable(true);
    // toggled carries the new check state, so playData(true) starts playing and playData(false)
    // stops it, whether the change comes from a click, the status bar button or setChecked.
    connect(playAction, &QAction::toggled, this, &Tavilon::playData);

    connect(saveImageAction, &QAction::triggered, this, &Tavilon::saveImage);
    openDataAction->setShortcut(Qt::CTRL | Qt::SHIFT | Qt::Key_O);
    nextDataAction->setShortcut(QKeySequence::Forward);
    previousDataAction->setShortcut(QKeySequence::Back);
    connect(openDataAction, &QAction::triggered, this, &Tavilon::openData);
    connect(nextDataAction, &QAction::triggered, this, &Tavilon::nextData);
    connect(previousDataAction, &QAction::triggered, this, &Tavilon::previousData);
    connect(display3DAction, &QAction::triggered, this, &Tavilon::display3D);

    // The tool bar's tips name the key as the menus do.
    for (QAction* action : findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!action->shortcut().isEmpty())
            action->setToolTip(QStringLiteral("%1 (%2)").arg(action->iconText(),
                                                             action->shortcut().toString(QKeySequence::NativeText)));
    }

    // Read after the loop, so the kept tip includes Record's key; it is the tip used when the
    // enabling rules give no reason of their own.
    recordToolTip = recordAction->toolTip();
    // Keys equal the member names. The quit, pan, zoom, fit, axis-zoom and about actions are left
    // out, so rules that work by name never switch them.
    actionsByName = {
        {QStringLiteral("saveSettingsAction"), saveSettingsAction},
        {QStringLiteral("loadSettingsAction"), loadSettingsAction},
        {QStringLiteral("importProductAction"), importProductAction},
        {QStringLiteral("exportProductAction"), exportProductAction},
        {QStringLiteral("connectAction"), connectAction},
        {QStringLiteral("disconnectAction"), disconnectAction},
        {QStringLiteral("captureAction"), captureAction},
        {QStringLiteral("recordAction"), recordAction},
        {QStringLiteral("stopAction"), stopAction},
        {QStringLiteral("writeAction"), writeAction},
        {QStringLiteral("saveImageAction"), saveImageAction},
        {QStringLiteral("openDataAction"), openDataAction},
        {QStringLiteral("nextDataAction"), nextDataAction},
        {QStringLiteral("previousDataAction"), previousDataAction},
        {QStringLiteral("display3DAction"), display3DAction},
        {QStringLiteral("playAction"), playAction},
        {QStringLiteral("exportRecordingAction"), exportRecordingAction},
        {QStringLiteral("loadToolsAction"), loadToolsAction},
        {QStringLiteral("saveToolsAction"), saveToolsAction},
        {QStringLiteral("measureRecordingAction"), measureRecordingAction},
    };
}

// The menus share the action objects with the tool bars, so enabling or checking an action changes
// it in both places.
void Tavilon::createMenus()
{
    fileMenu = menuBar()->addMenu(tr("&File"));
    fileMenu->addAction(saveSettingsAction);
    fileMenu->addAction(exportProductAction);
    fileMenu->addSeparator();
    fileMenu->addAction(loadSettingsAction);
    fileMenu->addAction(importProductAction);
    fileMenu->addSeparator();
    fileMenu->addAction(writeAction);
    fileMenu->addSeparator();
    fileMenu->addAction(exportRecordingAction);
    fileMenu->addSeparator();
    fileMenu->addAction(loadToolsAction);
    fileMenu->addAction(saveToolsAction);
    fileMenu->addAction(measureRecordingAction);
    fileMenu->addSeparator();
    fileMenu->addAction(quitAction);

    actionMenu = menuBar()->addMenu(tr("&Action"));
    actionMenu->addAction(connectAction);
    actionMenu->addAction(disconnectAction);
    actionMenu->addSeparator();
    actionMenu->addAction(captureAction);
    actionMenu->addAction(recordAction);
    actionMenu->addAction(stopAction);
    actionMenu->addSeparator();
    actionMenu->addAction(openDataAction);
    actionMenu->addAction(previousDataAction);
    actionMenu->addAction(nextDataAction);
    actionMenu->addSeparator();
    actionMenu->addAction(display3DAction);

    viewMenu = menuBar()->addMenu(tr("&View"));
    viewMenu->addAction(panAction);
    viewMenu->addAction(zoomInAction);
    viewMenu->addAction(zoomOutAction);
    viewMenu->addAction(fitViewAction);
    viewMenu->addAction(saveImageAction);
    viewMenu->addSeparator();
    viewMenu->addAction(xZoomAction);
    viewMenu->addAction(zZoomAction);
    viewMenu->addSeparator();
    // The docks' own toggle actions show or hide them and stay checked to match their visibility.
    viewMenu->addAction(ui->dWProduct->toggleViewAction());
    viewMenu->addAction(ui->dWSettings->toggleViewAction());

    helpMenu = menuBar()->addMenu(tr("&Help"));
    helpMenu->addAction(aboutAction);
    helpMenu->addAction(aboutFirmwareAction);
    helpMenu->addAction(aboutQtAction);
}

void Tavilon::createToolBars()
{
    // Only the File and Action bars get large icons; View and Status keep the style's size.
    const QSize largeIcons(kFileAndActionIconSize, kFileAndActionIconSize);

    fileToolBar = addToolBar(tr("File"));
    fileToolBar->setObjectName(QStringLiteral("fileToolBar"));
    fileToolBar->setIconSize(largeIcons);
    fileToolBar->addAction(saveSettingsAction);
    fileToolBar->addAction(loadSettingsAction);
    fileToolBar->addAction(writeAction);
    fileToolBar->addAction(exportProductAction);
    fileToolBar->addAction(importProductAction);

    actionToolBar = addToolBar(tr("Action"));
    actionToolBar->setObjectName(QStringLiteral("actionToolBar"));
    actionToolBar->setIconSize(largeIcons);
    // Parented to the Action bar and added before the connect action, so it sits left of Connect.
    sensorComboBox = new QComboBox(actionToolBar);
    // The enabling rules find it by this name.
    sensorComboBox->setObjectName(QStringLiteral("sensorComboBox"));
    sensorComboBox->setMinimumWidth(kSensorComboMinimumWidth);
    actionToolBar->addWidget(sensorComboBox);
    actionToolBar->addAction(connectAction);
    actionToolBar->addAction(disconnectAction);
    actionToolBar->addSeparator();
    actionToolBar->addAction(captureAction);
    actionToolBar->addAction(recordAction);
    actionToolBar->addAction(stopAction);
    actionToolBar->addSeparator();
    actionToolBar->addAction(previousDataAction);
    actionToolBar->addAction(openDataAction);
    actionToolBar->addAction(nextDataAction);
    actionToolBar->addSeparator();
    actionToolBar->addAction(display3DAction);

    viewToolBar = addToolBar(tr("View"));
    viewToolBar->setObjectName(QStringLiteral("viewToolBar"));
    viewToolBar->addAction(panAction);
    viewToolBar->addAction(zoomInAction);
    viewToolBar->addAction(zoomOutAction);
    viewToolBar->addAction(fitViewAction);
    viewToolBar->addAction(saveImageAction);

    statusToolBar = addToolBar(tr("Status"));
    statusToolBar->setObjectName(QStringLiteral("statusToolBar"));
    statusLineEdit = new QLineEdit(statusToolBar);
    statusLineEdit->setMinimumHeight(kStatusFieldMinimumHeight);
    statusLineEdit->setFixedWidth(kStatusFieldWidth);
    statusLineEdit->setFont(QFont(QStringLiteral("Time"), 10, QFont::Bold));
    // A display of the state, not an input.
    statusLineEdit->setReadOnly(true);
    statusLineEdit->setFocusPolicy(Qt::NoFocus);
    statusToolBar->addWidget(statusLineEdit);
    // Without its handle the status field ends the row, and the four bars fit
    // the window's start width.
    statusToolBar->setMovable(false);

    // The form's tool bar stays empty; shown, its handle would take room and
    // the tool bar menu would offer an empty bar.
    ui->toolBar->hide();
    ui->toolBar->toggleViewAction()->setVisible(false);

    // The viewer's jump and replay sit at the right of the status bar, seen
    // whatever tab is shown; the tool bars fill the window's start width. The
    // jump box holds the profile on display, typed (taken on Enter) or
    // stepped with its arrows.
    profileSpinBox = new QSpinBox(statusBar());
    profileSpinBox->setObjectName(QStringLiteral("sBGoToProfile"));
    profileSpinBox->setPrefix(tr("Line: "));
    // With keyboard tracking off, valueChanged fires only on Enter or loss of focus. Typing 123
    // then jumps once instead of to 1, then 12, then 123.
    profileSpinBox->setKeyboardTracking(false);
    // A single value until a recording is indexed, so the arrows do nothing yet.
    profileSpinBox->setRange(0, 0);
    profileSpinBox->setMinimumWidth(kProfileSpinBoxWidth);
    profileSpinBox->setToolTip(tr("Go to profile"));
    profileSpinBox->setStatusTip(tr("Go to the profile with this number"));
    connect(profileSpinBox, QOverload<int>::of(&QSpinBox::valueChanged), this, &Tavilon::goToProfile);
    // The button takes playAction's icon and check state and toggles the action when clicked.
    auto* playButton = new QToolButton(statusBar());
    playButton->setDefaultAction(playAction);
    playButton->setAutoRaise(true);
    playRateSpinBox = new QSpinBox(statusBar());
    playRateSpinBox->setObjectName(QStringLiteral("sBPlayRate"));
    playRateSpinBox->setRange(1, kMaxPlayRate);
    playRateSpinBox->setValue(kDefaultPlayRate);
    playRateSpinBox->setSuffix(tr(" /s"));
    playRateSpinBox->setToolTip(tr("Profiles per second"));
    playRateSpinBox->setStatusTip(tr("Profiles shown per second while playing"));
    profileTimeLabel = new QLabel(statusBar());
    profileTimeLabel->setObjectName(QStringLiteral("profileTime"));
    profileTimeLabel->setToolTip(tr("When the computer received the profile shown (local time)"));
    // Hidden at start; it is shown only where a recording carries receive times.
    profileTimeLabel->hide();
    // Permanent widgets line up left to right in the order added: time, line box, play button,
    // rate, after the recording status added in the constructor.
    statusBar()->addPermanentWidget(profileTimeLabel);
    statusBar()->addPermanentWidget(profileSpinBox);
    statusBar()->addPermanentWidget(playButton);
    statusBar()->addPermanentWidget(playRateSpinBox);
}

// The box goes through showMessage, so a message hook can take it instead of a modal box.
void Tavilon::about()
{
    OperatorMessage box;
    box.kind = OperatorMessage::About;
    box.title = tr("About Orvane");
    // The version number comes from the ORVANE_VERSION macro, inserted as a literal.
    box.text = tr("<h3>Orvane %1</h3>"
                  "<p>Client for networked 3D laser line-profile sensors: the sensor registry, "
                  "live images, profiles and angle results, recordings, parameter files and "
                  "the offline and 3D views of recorded profiles.</p>")
                   .arg(QStringLiteral(ORVANE_VERSION));
    showMessage(box);
}

void Tavilon::aboutFirmware()
{
    OperatorMessage box;
    box.kind = OperatorMessage::About;
    box.title = tr("About Firmaware");
    // A LibVersion of zero or below means no camera is connected; otherwise the version, the
    // maximum ROI size in pixels and the SNR are listed on separate lines.
    if (sensorParameters.LibVersion <= 0) {
        box.text = tr("No camera is connected");
    } else {
        box.text = tr("This firmware is version ") + QString::number(sensorParameters.LibVersion)
                 + tr("\nThe sensor resolution is ") + QString::number(sensorParameters.ROI_DX_PIXMax) + tr(" x ")
                 + QString::number(sensorParameters.ROI_DY_PIXMax) + tr("\n SNR ")
                 + QString::number(sensorParameters.CameraSNR);
    }
    showMessage(box);
}
