// The real main window under a display: its shell, the registry, the settings
// panel, the image view and profile plot commands and the parameter files,
// driven by the operator's clicks and keys. Each window runs in a folder of
// its own, where it keeps "3DSensor.ini"; boxes and file dialogs go through
// the window's hooks, so nothing waits on a modal window.
#include "parametercodec.h"
#include "paneltips.h"
#include "sensorparametertable.h"
#include "tavilon.h"
#include "ui_tavilon.h"
#include "windowfixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QAbstractItemView>
#include <QDockWidget>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include <cstring>
#include <memory>

using namespace WindowTest;

namespace {

// Registry contents for three sensors on ports 1001 to 1003. Several tests compare the registry
// file with these exact bytes afterwards, so an unchanged registry must read back byte for byte.
const QByteArray kThreeSensors = "[Sensors]\nNumberOfSensors=3\n"
                                 "SensorName1=Left\nSensorIP1=10.0.0.1\nSensorPort1=1001\n"
                                 "SensorName2=Middle\nSensorIP2=10.0.0.2\nSensorPort2=1002\n"
                                 "SensorName3=Right\nSensorIP3=10.0.0.3\nSensorPort3=1003\n";

// Maps each action's member name to the pointer the test access exposes, so the rows of actions()
// can name an action by string. A name missing here yields a null pointer, which actions() refuses
// at once.
QHash<QString, QAction*> actionsByName(const TavilonTestAccess& w)
{
    return {{"saveSettingsAction", w.saveSettingsAction},   {"loadSettingsAction", w.loadSettingsAction},
            {"importProductAction", w.importProductAction}, {"exportProductAction", w.exportProductAction},
            {"connectAction", w.connectAction},             {"disconnectAction", w.disconnectAction},
            {"captureAction", w.captureAction},             {"recordAction", w.recordAction},
            {"stopAction", w.stopAction},                   {"writeAction", w.writeAction},
            {"quitAction", w.quitAction},                   {"fitViewAction", w.fitViewAction},
            {"panAction", w.panAction},                     {"zoomInAction", w.zoomInAction},
            {"zoomOutAction", w.zoomOutAction},             {"xZoomAction", w.xZoomAction},
            {"zZoomAction", w.zZoomAction},                 {"saveImageAction", w.saveImageAction},
            {"openDataAction", w.openDataAction},           {"nextDataAction", w.nextDataAction},
            {"previousDataAction", w.previousDataAction},   {"aboutAction", w.aboutAction},
            {"aboutQtAction", w.aboutQtAction},             {"aboutFirmwareAction", w.aboutFirmwareAction},
            {"display3DAction", w.display3DAction}};
}

// Entries of a menu or tool bar: action texts, "-" for a separator, the
// object's class for an embedded widget.
QStringList entries(const QWidget* holder)
{
    QStringList list;
    // In a tool bar, an action whose widget is not a tool button was added as an embedded widget,
    // so its class name stands in for the text. In a menu, every entry that is not a separator
    // gives its text.
    for (QAction* action : holder->actions()) {
        if (action->isSeparator())
            list << "-";
        else if (auto* bar = qobject_cast<const QToolBar*>(holder); bar && !qobject_cast<QToolButton*>(bar->widgetForAction(action)))
            list << bar->widgetForAction(action)->metaObject()->className();
        else
            list << action->text();
    }
    return list;
}

bool sameIcon(const QIcon& icon, const QString& resource)
{
    // Both icons are rendered at 36 pixels and compared pixel by pixel, so two icons match when
    // they draw the same picture. A null icon never matches, not even a resource that fails to
    // load.
    return !icon.isNull() && icon.pixmap(36).toImage() == QIcon(resource).pixmap(36).toImage();
}

// Returns a reference to the field of a parameter set whose key name is given, so tests can write
// and read fields by name. The definition follows, just before the tests that use it.
int& sensorParameter(SensorParameterSet& set, const char* key);

// What an operator reads or works: not the boxes and frames that hold them.
bool isControl(const QWidget* widget)
{
    // A line edit counts only on its own. One whose parent is a spin box or combo box is that
    // control's editor, and the parent is already counted.
    return qobject_cast<const QLabel*>(widget) || qobject_cast<const QAbstractButton*>(widget)
        || qobject_cast<const QAbstractSpinBox*>(widget) || qobject_cast<const QAbstractSlider*>(widget)
        || qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractItemView*>(widget)
        || (qobject_cast<const QLineEdit*>(widget) && !qobject_cast<const QAbstractSpinBox*>(widget->parentWidget())
            && !qobject_cast<const QComboBox*>(widget->parentWidget()));
}

QRect inWindow(const QWidget* widget)
{
    // Maps the widget's top-left corner into its window. Rectangles from any depth of nesting can
    // then be compared directly.
    return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
}

// Scrolls the area down or up until the whole widget shows, if it can. (The
// area's own ensureWidgetVisible() shows only the current item of a list.)
void scrollIntoView(QScrollArea* area, QWidget* widget)
{
    // For example, with top 500, height 40, a viewport 300 high and the bar at 0, the bottom 540
    // exceeds 300, so the bar goes to 240 and the widget's bottom meets the view's. The second
    // check then scrolls a widget taller than the view so that at least its top shows.
    const int top = widget->mapTo(area->widget(), QPoint(0, 0)).y();
    const int bottom = top + widget->height();
    QScrollBar* bar = area->verticalScrollBar();
    if (bottom > bar->value() + area->viewport()->height())
        bar->setValue(bottom - area->viewport()->height());
    if (top < bar->value())
        bar->setValue(top);
}

// Every control shown on page lies between the left and right edges of the
// area's view, with no sideways scrolling, and scrolling down (in the area
// and in any scrolled part inside it) brings each wholly into view.
void checkReachable(QScrollArea* area, QWidget* page)
{
    // A visible horizontal bar would mean the page is wider than its view. QTRY waits until the
    // layout has settled.
    QTRY_VERIFY2(!area->horizontalScrollBar()->isVisible(), qPrintable(page->objectName()));
    QTest::qWait(50);   // the arrangement's own layout pass
    int checked = 0;
    // Every descendant is tried; hidden widgets and scroll bars are skipped, the bars because they
    // belong to the areas themselves.
    for (QWidget* control : page->findChildren<QWidget*>()) {
        if (!isControl(control) || !control->isVisibleTo(page) || qobject_cast<QScrollBar*>(control))
            continue;
        QVector<QScrollArea*> scrolled;
        // Collects the scroll areas from the control outward. The outer area is itself a scroll
        // area, so it is added before the loop stops on it.
        for (QWidget* up = control->parentWidget(); up; up = up->parentWidget()) {
            if (auto* inner = qobject_cast<QScrollArea*>(up))
                scrolled << inner;
            if (up == area)
                break;
        }
        // The list runs innermost first, so each outer area scrolls to where the inner one has
        // already put the control.
        for (QScrollArea* each : scrolled) {
            QVERIFY(!each->horizontalScrollBar()->isVisible());
            scrollIntoView(each, control);
        }
        // The rectangle is taken after all the scrolling, so every viewport is checked against the
        // control's final place.
        const QRect r = inWindow(control);
        for (QScrollArea* each : scrolled) {
            const QRect view = inWindow(each->viewport());
            QVERIFY2(view.contains(r), qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 outside %6,%7 %8x%9")
                                                       .arg(control->objectName())
                                                       .arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())
                                                       .arg(view.x()).arg(view.y()).arg(view.width()).arg(view.height())));
        }
        ++checked;
    }
    // Keeps a page whose controls were all skipped from passing with nothing checked.
    QVERIFY(checked > 0);
}

} // namespace

// Each slot builds its own window through WindowFixture, so no state carries from one test to the
// next. A slot with a _data twin runs once per row of that table.
class TavilonTest : public QObject {
    Q_OBJECT
private slots:
    void actions_data();
    void actions();
    void menusAndToolBars();
    void startState();
    void everyControlFitsTheStartSize();
    void toolBarsFitWithRoomToSpare();
    void wheelScrollsTheDocks_data();
    void wheelScrollsTheDocks();
    void layoutKeptAcrossStarts();
    void sensorListsFollowEachOther();
    void panelTipsTellUnitAndRange();
    void hoveredListEntryIsReadable();
    void aboutBoxes();
    void addSensorThroughPanel();
    void addRefusals_data();
    void addRefusals();
    void removeSensorRenumbers();
    void removeWithEmptyList();
    void refusedRegistryWriteKeepsLists();
    void exposureAndTriggerRules_data();
    void exposureAndTriggerRules();
    void connectionAndAcquisitionReachRules();
    void panelRoundTripOnTheForm();
    void shutterKeepsValuesAboveSlider();
    void comboEnds_data();
    void comboEnds();
    void teardownWritesRanges();
    void imageViewCommands();
    void profilePlotCommands();
    void graylevelReadout();
    void loadSensorSettings();
    void loadProductParameters();
    void dockTitles_data();
    void dockTitles();
    void saveOverLongerFile();
    void cancelChangesNothing();
    void unreadableFile_data();
    void unreadableFile();
    void unwritableFile();
    void fileOfAnotherKindRefused_data();
    void fileOfAnotherKindRefused();
    void dataDirectory_data();
    void dataDirectory();
};

// One row per action: member name, text with its mnemonic, icon resource, status tip, shortcut,
// whether it can be checked and whether it is enabled at start.
void TavilonTest::actions_data()
{
    QTest::addColumn<QString>("member");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("tip");
    QTest::addColumn<QKeySequence>("shortcut");
    QTest::addColumn<bool>("checkable");
    QTest::addColumn<bool>("enabled");

    const auto row = [](const char* member, const char* text, const char* icon, const char* tip,
                        QKeySequence shortcut, bool checkable, bool enabled) {
        // A null icon name becomes an empty string, which actions() reads as "no icon". Otherwise
        // the file name gets the resource folder in front.
        QTest::newRow(member) << member << text << (icon ? QString(":/images/") + icon : QString()) << tip
                              << shortcut << checkable << enabled;
    };
    // An empty key sequence, for the actions that have no shortcut.
    const QKeySequence none;
    row("saveSettingsAction", "&Save sensor settings", "save.png", "Save the current sensor settings to PC",
        QKeySequence::Save, false, true);
    row("loadSettingsAction", "&Load sensor settings", "open.png", "Load sensor settings from PC",
        QKeySequence::Open, false, true);
    row("importProductAction", "&Load product parameters", "import.png", "Load product parameters from PC", none,
        false, true);
    row("exportProductAction", "&Save product parameters", "export.png", "Save product parameter to PC", none,
        false, true);
    row("connectAction", "&Connect", "connect.png", "Connect to sensor", Qt::CTRL | Qt::Key_K, false, true);
    row("disconnectAction", "&Disconnect", "disconnect.png", "Disconnect from sensor", Qt::CTRL | Qt::SHIFT | Qt::Key_K,
        false, false);
    row("captureAction", "&Capture", "capture.png", "Capture image", Qt::Key_F5, false, false);
    row("recordAction", "&Record", "record.png", "Record image", Qt::CTRL | Qt::Key_R, false, false);
    row("stopAction", "&Stop Capture/Record", "stopImg.png", "Stop Capture image", Qt::SHIFT | Qt::Key_F5, false,
        false);
    row("writeAction", "&Write product and sensor settings to Pelion flash", "write.png",
        "Write sensor settings to sensor", none, false, false);
    row("quitAction", "&Quit", nullptr, "Quit the application", QKeySequence::Quit, false, true);
    row("fitViewAction", "&Fit to view", "fitToView.png", "Fit to view", Qt::CTRL | Qt::Key_0, false, true);
    row("panAction", "&Pan", "hand.png", "Pan", none, true, true);
    row("zoomInAction", "&Zoom in", "zoomIn.png", "Zoom in", QKeySequence::ZoomIn, false, true);
    row("zoomOutAction", "&Zoom out", "zoomOut.png", "Zoom out", QKeySequence::ZoomOut, false, true);
    row("xZoomAction", "&X-Axis zoom", nullptr, "", none, true, true);
    row("zZoomAction", "&Z-Axis zoom", nullptr, "", none, true, true);
    row("saveImageAction", "&Save image", "saveImage.png", "Save image", none, false, false);
    row("openDataAction", "&Open data", "openData.png", "Open data", Qt::CTRL | Qt::SHIFT | Qt::Key_O, false, false);
    row("nextDataAction", "&Next data", "next.png", "Next data", QKeySequence::Forward, false, false);
    row("previousDataAction", "&Previous data", "previous.png", "Previous data", QKeySequence::Back, false,
        false);
    row("aboutAction", "&About UI", nullptr, "Show the application's About box", none, false, true);
    row("aboutQtAction", "About &Qt", nullptr, "Show the Qt library's About box", none, false, true);
    row("aboutFirmwareAction", "About Sensor", nullptr, "Show the firmware's About box", none, false, true);
    row("display3DAction", "&3D Display", "3D.png", "3D Display", none, false, false);
}

void TavilonTest::actions()
{
    QFETCH(QString, member);
    QFETCH(QString, text);
    QFETCH(QString, icon);
    QFETCH(QString, tip);
    QFETCH(QKeySequence, shortcut);
    QFETCH(bool, checkable);
    QFETCH(bool, enabled);

    WindowFixture t;
    // value() gives null for a name not in the map, so a row naming an unknown member fails at the
    // QVERIFY instead of dereferencing null.
    QAction* action = actionsByName(t.w()).value(member);
    QVERIFY(action);
    // Each action is owned by the window itself and has no object name, so the test can reach it
    // only through the access members.
    QCOMPARE(action->parent(), &t.window());
    QCOMPARE(action->objectName(), QString());
    QCOMPARE(action->text(), text);
    // An empty icon column demands a null icon. Any other icon must render the same as the named
    // resource.
    if (icon.isEmpty())
        QVERIFY(action->icon().isNull());
    else
        QVERIFY2(sameIcon(action->icon(), icon), qPrintable(icon));
    QCOMPARE(action->statusTip(), tip);
    QCOMPARE(action->shortcut(), shortcut);
    QCOMPARE(action->isCheckable(), checkable);
    // Pan starts off; the two axis zooms start on.
    QCOMPARE(action->isChecked(), member == "xZoomAction" || member == "zZoomAction");
    QCOMPARE(action->isEnabled(), enabled);
}

void TavilonTest::menusAndToolBars()
{
    WindowFixture t;
    TavilonTestAccess& w = t.w();
    // Title and start size are fixed. The layout tests below measure against exactly this 1253 by
    // 761 size.
    QCOMPARE(t.window().windowTitle(), QStringLiteral("Orvane"));
    QCOMPARE(t.window().size(), QSize(1253, 761));

    QStringList menuTitles;
    for (QAction* menu : t.window().menuBar()->actions())
        menuTitles << menu->text();
    QCOMPARE(menuTitles, QStringList({"&File", "&Action", "&View", "&Help"}));
    // Separators appear as "-" through entries(), so the grouping of each menu is checked along
    // with its order.
    QCOMPARE(entries(w.fileMenu), QStringList({"&Save sensor settings", "&Save product parameters", "-",
                                               "&Load sensor settings", "&Load product parameters", "-",
                                               "&Write product and sensor settings to Pelion flash", "-",
                                               "&Export recording…", "-", "Load &tool set…", "Save t&ool set…",
                                               "&Measure recording…", "-", "&Quit"}));
    QCOMPARE(entries(w.actionMenu),
             QStringList({"&Connect", "&Disconnect", "-", "&Capture", "&Record", "&Stop Capture/Record", "-",
                          "&Open data", "&Previous data", "&Next data", "-", "&3D Display"}));
    QCOMPARE(entries(w.viewMenu), QStringList({"&Pan", "&Zoom in", "&Zoom out", "&Fit to view", "&Save image", "-",
                                               "&X-Axis zoom", "&Z-Axis zoom", "-", "Product Parameters",
                                               "Sensor Settings", "Measure"}));
    QCOMPARE(entries(w.helpMenu), QStringList({"&About UI", "About Sensor", "About &Qt"}));

    // The form's empty tool bar first, then the four of the window.
    QStringList barTitles;
    // Direct children only, in creation order. The form's own empty bar comes first, then the
    // window's four.
    for (QToolBar* bar : t.window().findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly))
        barTitles << bar->windowTitle();
    QCOMPARE(barTitles, QStringList({"toolBar", "File", "Action", "View", "Status"}));
    QCOMPARE(entries(w.fileToolBar),
             QStringList({"&Save sensor settings", "&Load sensor settings",
                          "&Write product and sensor settings to Pelion flash", "&Save product parameters",
                          "&Load product parameters"}));
    QCOMPARE(entries(w.actionToolBar),
             QStringList({"QComboBox", "&Connect", "&Disconnect", "-", "&Capture", "&Record", "&Stop Capture/Record",
                          "-", "&Previous data", "&Open data", "&Next data", "-", "&3D Display"}));
    QCOMPARE(entries(w.viewToolBar),
             QStringList({"&Pan", "&Zoom in", "&Zoom out", "&Fit to view", "&Save image"}));
    QCOMPARE(entries(w.statusToolBar), QStringList({"QLineEdit"}));
    QCOMPARE(w.fileToolBar->iconSize(), QSize(32, 32));
    QCOMPARE(w.actionToolBar->iconSize(), QSize(32, 32));
    // The first widget of the action bar is the sensor combo box, the same one the registry's
    // sensor list fills.
    QCOMPARE(w.actionToolBar->widgetForAction(w.actionToolBar->actions().first()), w.sensorComboBox);
    QCOMPARE(w.sensorComboBox->minimumWidth(), 150);
    QCOMPARE(w.statusLineEdit->minimumHeight(), 25);
    QCOMPARE(w.statusLineEdit->minimumWidth(), 220);
    QCOMPARE(w.statusLineEdit->maximumWidth(), 220);
    QCOMPARE(w.statusLineEdit->font().family(), QStringLiteral("Time"));
    QCOMPARE(w.statusLineEdit->font().pointSize(), 10);
    QCOMPARE(w.statusLineEdit->font().weight(), 75);

    // All four corners go to the side dock areas, so the left and right docks run the full height
    // of the window.
    QCOMPARE(t.window().corner(Qt::TopLeftCorner), Qt::LeftDockWidgetArea);
    QCOMPARE(t.window().corner(Qt::BottomLeftCorner), Qt::LeftDockWidgetArea);
    QCOMPARE(t.window().corner(Qt::TopRightCorner), Qt::RightDockWidgetArea);
    QCOMPARE(t.window().corner(Qt::BottomRightCorner), Qt::RightDockWidgetArea);

    // The dock toggles of the View menu hide and show the docks.
    QAction* settingsToggle = t.ui()->dWSettings->toggleViewAction();
    // The settings dock's own toggle action sits in the View menu, and triggering it twice hides
    // the dock and shows it again.
    QVERIFY(w.viewMenu->actions().contains(settingsToggle));
    settingsToggle->trigger();
    QVERIFY(!t.ui()->dWSettings->isVisible());
    settingsToggle->trigger();
    QVERIFY(t.ui()->dWSettings->isVisible());
}

void TavilonTest::everyControlFitsTheStartSize()
{
    // A long sensor name must not push the tool bars out either.
    WindowFixture t("[Sensors]\nNumberOfSensors=2\nSensorName1=Left\nSensorIP1=10.0.0.1\nSensorPort1=1001\n"
                    "SensorName2=Station_42_upper_conveyor_left_edge\nSensorIP2=10.0.0.2\nSensorPort2=1002\n");
    // The second sensor's long name is there to widen the sensor list and the combo box in the
    // tool bar.
    Ui::Tavilon* ui = t.ui();
    QCOMPARE(t.window().size(), QSize(1253, 761));
    // Each tab inside scrollArea_3 is made current in turn, since only the current page is laid
    // out and can be measured.
    for (int tab = 0; tab < ui->tabWidget->count(); ++tab) {
        // The 3D tab is disabled online; its layout counts all the same.
        ui->tabWidget->setCurrentIndex(tab);
        checkReachable(ui->scrollArea_3, ui->tabWidget->widget(tab));
    }
    // Only the first page of the tool box is checked here.
    ui->toolBox->setCurrentIndex(0);
    checkReachable(ui->scrollArea, ui->toolBox->widget(0));

    const QFontMetrics metrics(ui->lWSensorList->font());
    // The list's viewport must be wide enough to show the whole long name without clipping it.
    QVERIFY(ui->lWSensorList->viewport()->width()
            >= metrics.horizontalAdvance("Station_42_upper_conveyor_left_edge"));
    // Every action of a visible bar must show its widget. One that was pushed behind the bar's
    // overflow button fails with its text.
    for (QToolBar* bar : t.window().findChildren<QToolBar*>()) {
        if (!bar->isVisible())
            continue;
        for (QAction* action : bar->actions()) {
            if (!action->isSeparator())
                QVERIFY2(bar->widgetForAction(action)->isVisible(), qPrintable(action->text()));
        }
    }
    // The display keeps a useful size in a small window; the docks give way.
    t.window().resize(800, 500);
    // QTRY waits until the resize has been laid out. The central widget must keep at least 360 by
    // 200 pixels while the docks shrink.
    QTRY_VERIFY(ui->centralWidget->height() >= 200);
    QVERIFY(ui->centralWidget->width() >= 360);
}

// At the start size the four bars share one row with room to spare (another
// font or style takes a few pixels more), so no entry, "Save image" included,
// waits behind a bar's overflow button.
void TavilonTest::toolBarsFitWithRoomToSpare()
{
    WindowFixture t(kThreeSensors);
    TavilonTestAccess& w = t.w();
    QCOMPARE(t.window().size(), QSize(1253, 761));
    // Sums the preferred widths of the four bars. With 40 pixels of room, the sum may be at most
    // 1213 for the 1253-pixel window.
    int needed = 0;
    for (QToolBar* bar : {w.fileToolBar, w.actionToolBar, w.viewToolBar, w.statusToolBar}) {
        // All four bars must sit on the first bar's row. A bar wrapped onto a second row would be
        // lower.
        QCOMPARE(bar->y(), w.fileToolBar->y());
        needed += bar->sizeHint().width();
    }
    const int room = 40; // a tool button's width
    QVERIFY2(needed + room <= t.window().width(), qPrintable(QString::number(needed)));
    // The last entry of the view bar is checked on its own, since it is the first to drop behind
    // an overflow button.
    QVERIFY(w.viewToolBar->widgetForAction(w.saveImageAction)->isVisible());
}

// A turn over a control passed while scrolling scrolls the dock and changes
// no setting; a control the operator clicked takes the turns.
void TavilonTest::wheelScrollsTheDocks_data()
{
    QTest::addColumn<QString>("control");
    // Each row gives a control's object name and the settings tab that holds it. The product dock
    // needs no tab.
    QTest::addColumn<int>("settingsTab"); // -1: the product dock
    QTest::newRow("combo box") << "cBSensorMode" << 1;
    QTest::newRow("spin box") << "sBGainVal" << 1;
    QTest::newRow("slider") << "hSGainVal" << 1;
    QTest::newRow("filter combo box") << "cBLEFilter" << 2;
    QTest::newRow("product double spin box") << "dsBPhiMax1" << -1;
}

void TavilonTest::wheelScrollsTheDocks()
{
    QFETCH(QString, control);
    QFETCH(int, settingsTab);
    WindowFixture t;
    // A settings control is laid out only once its tab is current, so that tab is clicked first.
    if (settingsTab >= 0)
        t.clickTab(t.ui()->tabWidget, settingsTab);
    auto* widget = t.window().findChild<QWidget*>(control);
    QVERIFY(widget);
    // The nearest area that scrolls: the dock's, or a page's inside it.
    QScrollArea* area = nullptr;
    // Walks up from the control and keeps the first scroll area whose bar can move. An area whose
    // maximum is 0 cannot scroll and is passed over.
    for (QWidget* up = widget->parentWidget(); up && !area; up = up->parentWidget()) {
        area = qobject_cast<QScrollArea*>(up);
        if (area && area->verticalScrollBar()->maximum() == 0)
            area = nullptr;
    }
    QVERIFY2(area, "the dock must scroll at the start size");
    // Focus needs the window active; a display without a window manager
    // leaves that to the program.
    QApplication::setActiveWindow(&t.window());
    // Brings the control into view first, so that the wheel event lands over it.
    area->ensureWidgetVisible(widget);
    QScrollBar* bar = area->verticalScrollBar();
    // Holds the bar at most halfway down so that a downward turn has room to raise it. The second
    // ensureWidgetVisible puts the control back under the pointer after that move.
    bar->setValue(qMin(bar->value(), bar->maximum() / 2));
    area->ensureWidgetVisible(widget);
    // Reads the control's value as a number, whatever kind of control it is. A spin box is read
    // from its text, which is what it shows.
    const auto value = [widget] {
        if (auto* combo = qobject_cast<QComboBox*>(widget))
            return double(combo->currentIndex());
        if (auto* spin = qobject_cast<QAbstractSpinBox*>(widget))
            return spin->text().toDouble();
        return double(qobject_cast<QAbstractSlider*>(widget)->value());
    };
    // Mid-range, so that a turn either way would show.
    if (auto* combo = qobject_cast<QComboBox*>(widget))
        combo->setCurrentIndex(1);
    else if (auto* slider = qobject_cast<QAbstractSlider*>(widget))
        slider->setValue((slider->minimum() + slider->maximum()) / 2);
    else if (auto* spin = qobject_cast<QDoubleSpinBox*>(widget))
        spin->setValue((spin->minimum() + spin->maximum()) / 2);
    else if (auto* spin = qobject_cast<QSpinBox*>(widget))
        spin->setValue((spin->minimum() + spin->maximum()) / 2);
    // The value and the bar position are taken after the mid-range setting, so any change below
    // comes from the turn alone.
    const double before = value();
    const int scrolled = bar->value();
    const QPoint centre = widget->rect().center();

    // A notch of -120 is a turn toward the operator, which scrolls the content down and raises the
    // bar's value.
    turnWheel(widget, centre, -120);
    QCOMPARE(value(), before);
    QVERIFY(bar->value() > scrolled);
    // The turn must not give focus to the control under the pointer either.
    QVERIFY(!widget->hasFocus());

    area->ensureWidgetVisible(widget);
    // Focus is given as a click would give it. From here on, the control takes the turns.
    widget->setFocus(Qt::MouseFocusReason);
    QVERIFY(widget->hasFocus());
    const int still = bar->value();
    turnWheel(widget, widget->rect().center(), -120);
    QVERIFY(value() != before);
    // The control consumed the turn, so the area did not scroll.
    QCOMPARE(bar->value(), still);
}

void TavilonTest::layoutKeptAcrossStarts()
{
    WindowFixture t(kThreeSensors);
    // Size, dock side and the settings dock's visibility are all moved away from their start
    // values, so the next start shows whether each of them was kept.
    t.window().resize(1400, 900);
    t.window().addDockWidget(Qt::RightDockWidgetArea, t.ui()->dWProduct);
    t.ui()->dWSettings->toggleViewAction()->trigger();
    // QTRY is used because the resize arrives through events.
    QTRY_COMPARE(t.window().size(), QSize(1400, 900));
    QVERIFY(!t.ui()->dWSettings->isVisible());
    // Closing stores the layout. The registry must still begin with its own range section and hold
    // nothing of the window.
    t.close();
    // The registry a line shares is not the place of one operator's layout.
    QVERIFY(t.ini().startsWith("[Range]"));
    QVERIFY(!t.ini().contains("Window"));

    // The second start brings back the size, the product dock on the right and the hidden settings
    // dock from the window's own layout file.
    t.open();
    QCOMPARE(t.window().size(), QSize(1400, 900));
    QCOMPARE(t.window().dockWidgetArea(t.ui()->dWProduct), Qt::RightDockWidgetArea);
    QVERIFY(!t.ui()->dWSettings->isVisible());
    QVERIFY(t.w().actionToolBar->isVisible());
    t.close();

    // A layout file that says nothing usable gives the start layout.
    QVERIFY(putFile(t.path("OrvaneWindow.ini"), "[Window]\nGeometry=garbage\nDocksAndToolBars=@ByteArray(x)\n"));
    // Geometry and dock state that cannot be parsed are ignored as a whole, so the window comes up
    // as at a first start.
    t.open();
    QCOMPARE(t.window().size(), QSize(1253, 761));
    QVERIFY(t.ui()->dWSettings->isVisible());
    QCOMPARE(t.window().dockWidgetArea(t.ui()->dWProduct), Qt::LeftDockWidgetArea);
}

void TavilonTest::sensorListsFollowEachOther()
{
    WindowFixture t(kThreeSensors);
    Ui::Tavilon* ui = t.ui();
    t.clickTab(ui->tabWidget, 0);
    // A click on list row 2 moves the combo to entry 2. Choosing entry 1 in the combo moves the
    // list back and shows that sensor's address and port, so each list drives the other and the
    // address fields.
    t.clickRow(ui->lWSensorList, 2);
    QCOMPARE(t.w().sensorComboBox->currentIndex(), 2);
    chooseIndex(t.w().sensorComboBox, 1);
    QCOMPARE(ui->lWSensorList->currentRow(), 1);
    QCOMPARE(ui->lEIP->text(), QStringLiteral("10.0.0.2"));
    QCOMPARE(ui->lEPort->text(), QStringLiteral("1002"));
}

void TavilonTest::panelTipsTellUnitAndRange()
{
    WindowFixture t;
    // panelTips() lists the controls that carry a tip. Each must exist under that object name with
    // a tip that is not empty, and a paired slider must carry the same tip as its control.
    for (const PanelTip& tip : panelTips()) {
        auto* control = t.window().findChild<QWidget*>(tip.control);
        QVERIFY2(control, tip.control);
        QVERIFY2(!control->toolTip().isEmpty(), tip.control);
        if (tip.slider)
            QCOMPARE(t.window().findChild<QWidget*>(tip.slider)->toolTip(), control->toolTip());
    }
    Ui::Tavilon* ui = t.ui();
    // The shutter tip names the slider's end apart from the spin box's range, since the two stop
    // at different values.
    QCOMPARE(ui->sBShutter->toolTip(), QString::fromUtf8("Shutter time (the slider stops at 5000): 5 to 500000 µs"));
    QCOMPARE(ui->dsBNominalValue->toolTip(), QStringLiteral("Angle the product should have: 0.00 to 180.00 degrees"));
    QCOMPARE(ui->cBTriggerMode->toolTip(), QStringLiteral("What starts each frame"));
    // A range the sensor gives is what the tip says.
    t.w().sensorParameters.GainValMax = 255;
    // showSensorData rebuilds the tips from the parameter set, so a changed maximum changes the
    // text.
    t.w().showSensorData();
    QCOMPARE(ui->hSGainVal->toolTip(), QStringLiteral("Gain of the sensor: 0 to 255"));
}

void TavilonTest::hoveredListEntryIsReadable()
{
    WindowFixture t;
    for (QComboBox* combo : {t.ui()->cBLaserMode, t.ui()->cBSensorField}) {
        // Opens each list, hovers over entry 1 until it is current, and grabs that entry's
        // rectangle.
        combo->showPopup();
        QAbstractItemView* list = combo->view();
        QTRY_VERIFY(list->isVisible());
        const QRect entry = list->visualRect(list->model()->index(1, 0));
        mouseMove(list->viewport(), entry.center());
        QTRY_COMPARE(list->currentIndex().row(), 1);
        // The entry's text stands out from its highlight.
        const QImage image = list->viewport()->grab(entry).toImage();
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                colours.insert(image.pixel(x, y));
        }
        // A highlight drawn as a plain fill, with at most one other colour, gives no more than two
        // colours. Text drawn in a colour apart from the fill adds more.
        QVERIFY2(colours.size() > 2, qPrintable(combo->objectName()));
        // Each list is closed before the next opens, so only one popup is up at a time.
        combo->hidePopup();
    }
}

void TavilonTest::startState()
{
    WindowFixture t(kThreeSensors);
    TavilonTestAccess& w = t.w();
    Ui::Tavilon* ui = t.ui();

    // The status field starts red with "Disconnected".
    QCOMPARE(w.statusLineEdit->text(), QStringLiteral("Disconnected"));
    QCOMPARE(w.statusLineEdit->styleSheet(), QStringLiteral("background-color: red"));
    // Names come from the registry in number order. Row 0 is selected, its address and port are
    // shown, and the combo is on the same sensor.
    QCOMPARE(t.window().sensorNames(), QStringList({"Left", "Middle", "Right"}));
    QCOMPARE(t.window().sensorCount(), 3);
    QCOMPARE(ui->lWSensorList->count(), 3);
    QCOMPARE(ui->lWSensorList->currentRow(), 0);
    QCOMPARE(ui->lEIP->text(), QStringLiteral("10.0.0.1"));
    QCOMPARE(ui->lEPort->text(), QStringLiteral("1001"));
    QCOMPARE(w.sensorComboBox->count(), 3);
    QCOMPARE(w.sensorComboBox->currentText(), QStringLiteral("Left"));

    // The start values of three panel spin boxes, set by the form.
    QCOMPARE(ui->sBNBRLines->value(), -1);
    QCOMPARE(ui->sBMaxNoProfileSave->value(), 1000);
    QCOMPARE(ui->sBPort->value(), 1096);
    QCOMPARE(ui->cBLEMethode->currentText(), QStringLiteral("Filtered Barycenter"));
    QCOMPARE(ui->cBSensorMode->count(), 5);
    // The defaults are on the panel, Fixed Exposure and its rule with them.
    QCOMPARE(ui->sBShutter->value(), w.sensorParameters.ShutterTime);
    QVERIFY(ui->sBShutter->isEnabled());
    QVERIFY(!ui->sBDoubleShutter1->isEnabled());
    QVERIFY(ui->pBAddSensor->isEnabled());
    // The 3D tab of the settings starts disabled.
    QVERIFY(!ui->tabWidget->isTabEnabled(3));
    QCOMPARE(ui->graphicsView->scene(), w.imageScene);
    QVERIFY(ui->graphicsView->testAttribute(Qt::WA_MouseTracking));
    QVERIFY(t.window().currentImage().isNull());

    // The connection, acquisition and recording flags all start at 0. Both fit-first flags are
    // set, so the first image and the first profile are fitted.
    QCOMPARE(w.isConnected(), 0);
    QCOMPARE(w.isAcquiring(), 0);
    QCOMPARE(w.isRecording(), 0);
    QCOMPARE(t.window().roiTrainState(), 0);
    QCOMPARE(t.window().profileUnit(), 0);
    QVERIFY(t.window().fitFirstImage() && t.window().fitFirstProfile());
    // The session is owned by the window and is not running at start.
    QVERIFY(!w.session->isRunning());
    QCOMPARE(w.session->parent(), &t.window());
    // The data folder is the fixture's own folder, and both default parameter files are named
    // inside it.
    QCOMPARE(w.dataDir, t.folder());
    QCOMPARE(w.defaultSettingsFile, t.path("OrvanePar.txt"));
    QCOMPARE(w.defaultProductFile, t.path("ProdPar.txt"));
    // Nothing but the registry is read or written at start.
    QVERIFY(!QFile::exists(t.path("OrvanePar.txt")));
    QCOMPARE(t.ini(), kThreeSensors);
    QVERIFY(t.boxes().isEmpty());
}

void TavilonTest::aboutBoxes()
{
    WindowFixture t;
    // Without a connection, the firmware box says only that no camera is connected.
    t.w().aboutFirmwareAction->trigger();
    QCOMPARE(t.boxes().size(), 1);
    QCOMPARE(t.boxes()[0].kind, OperatorMessage::About);
    QCOMPARE(t.boxes()[0].title, QStringLiteral("About Firmaware"));
    QCOMPARE(t.boxes()[0].text, QStringLiteral("No camera is connected"));

    t.w().sensorParameters.LibVersion = 1042;
    t.w().sensorParameters.CameraSNR = 38;
    t.w().aboutFirmwareAction->trigger();
    // Once the set holds a version and an SNR, the box is built from them: 1042 and 38 appear in
    // place.
    QCOMPARE(t.boxes()[1].text,
             QStringLiteral("This firmware is version 1042\nThe sensor resolution is 2048 x 1024\n SNR 38"));

    t.w().aboutAction->trigger();
    QCOMPARE(t.boxes()[2].kind, OperatorMessage::About);
    // The application's About box is titled with the program name and mentions it in its text.
    QCOMPARE(t.boxes()[2].title, QStringLiteral("About Orvane"));
    QVERIFY(t.boxes()[2].text.contains("Orvane"));
}

void TavilonTest::addSensorThroughPanel()
{
    WindowFixture t;   // no registry file yet
    Ui::Tavilon* ui = t.ui();
    QCOMPARE(ui->lWSensorList->count(), 0);
    QCOMPARE(ui->lEIP->text(), QString());
    t.clickTab(ui->tabWidget, 0);

    // Types each address part into its own field and the port as text, then clicks the add button
    // as the operator would.
    const auto add = [&](const QString& name, const QStringList& address, const QString& port) {
        type(ui->lESensorName, name);
        const QList<QLineEdit*> fields = {ui->lEIPAddress1, ui->lEIPAddress2, ui->lEIPAddress3, ui->lEIPAddress4};
        for (int i = 0; i < 4; ++i)
            type(fields[i], address[i]);
        type(ui->sBPort, port);
        QTest::mouseClick(ui->pBAddSensor, Qt::LeftButton);
    };

    // The parts are joined with dots exactly as typed, "007" included, so leading zeros are kept.
    // QSettings writes the keys sorted, so IP comes before Name and Port.
    add("line_2", {"127", "0", "0", "007"}, "1096");
    QCOMPARE(t.boxes().size(), 1);
    QCOMPARE(t.boxes()[0].kind, OperatorMessage::Information);
    QCOMPARE(t.boxes()[0].title, QStringLiteral("Orvane"));
    QCOMPARE(t.boxes()[0].text, QStringLiteral("The sensor is successfully added."));
    QCOMPARE(t.ini(), QByteArray("[Sensors]\nNumberOfSensors=1\nSensorIP1=127.0.0.007\nSensorName1=line_2\n"
                                 "SensorPort1=1096\n"));

    // Names differ in case; the new entry is selected in both lists.
    t.w().sensorComboBox->setCurrentIndex(0);
    // "Line_2" is accepted beside "line_2", so the name check tells names apart by case.
    add("Line_2", {"127", "0", "0", "2"}, "2000");
    QCOMPARE(t.boxes().size(), 2);
    QCOMPARE(t.boxes()[1].kind, OperatorMessage::Information);
    QCOMPARE(ui->lWSensorList->count(), 2);
    QCOMPARE(ui->lWSensorList->currentRow(), 1);
    QCOMPARE(ui->lEIP->text(), QStringLiteral("127.0.0.2"));
    QCOMPARE(ui->lEPort->text(), QStringLiteral("2000"));
    QCOMPARE(t.w().sensorComboBox->currentIndex(), 1);
    QCOMPARE(t.w().sensorComboBox->itemText(1), QStringLiteral("Line_2"));
    // The inputs keep what was typed.
    QCOMPARE(ui->lESensorName->text(), QStringLiteral("Line_2"));
    // The count and the new name reach the registry under number 2.
    QVERIFY(t.ini().contains("NumberOfSensors=2\n"));
    QVERIFY(t.ini().contains("SensorName2=Line_2\n"));

    // Clicking an entry shows its own address.
    t.clickRow(ui->lWSensorList, 0);
    QCOMPARE(ui->lEIP->text(), QStringLiteral("127.0.0.007"));
    QCOMPARE(ui->lEPort->text(), QStringLiteral("1096"));
}

void TavilonTest::addRefusals_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("firstAddressPart");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("text");

    // An empty name or an empty first address part is incomplete, "Middle" already exists in
    // kThreeSensors, and 65536 is one above the largest port.
    QTest::newRow("no name") << "" << "10" << "1096"
                             << "The data you give is incomplete.\nPlease fill in all the data.";
    QTest::newRow("empty address part") << "Fresh" << "" << "1096"
                                        << "The data you give is incomplete.\nPlease fill in all the data.";
    QTest::newRow("existing name") << "Middle" << "10" << "1096"
                                   << "The name you give is already existing.\nPlease enter another name.";
    QTest::newRow("port above 65535") << "Fresh" << "10" << "65536"
                                      << "The port you give is out of range.\nPlease enter a port from 1 to 65535.";
}

void TavilonTest::addRefusals()
{
    QFETCH(QString, name);
    QFETCH(QString, firstAddressPart);
    QFETCH(QString, port);
    QFETCH(QString, text);

    WindowFixture t(kThreeSensors);
    Ui::Tavilon* ui = t.ui();
    t.clickTab(ui->tabWidget, 0);
    type(ui->lESensorName, name);
    type(ui->lEIPAddress1, firstAddressPart);
    type(ui->sBPort, port);
    // The spin box shows 65536, so its range lets the value through, and the refusal comes from
    // the add check rather than from the spin box clamping the value.
    QCOMPARE(ui->sBPort->text(), port);
    QTest::mouseClick(ui->pBAddSensor, Qt::LeftButton);

    // Each refusal gives exactly one critical box, and the registry bytes and both lists stay as
    // they were.
    QCOMPARE(t.boxes().size(), 1);
    QCOMPARE(t.boxes()[0].kind, OperatorMessage::Critical);
    QCOMPARE(t.boxes()[0].title, QStringLiteral("Orvane"));
    QCOMPARE(t.boxes()[0].text, text);
    QCOMPARE(t.ini(), kThreeSensors);
    QCOMPARE(ui->lWSensorList->count(), 3);
    QCOMPARE(t.w().sensorComboBox->count(), 3);
}

void TavilonTest::removeSensorRenumbers()
{
    WindowFixture t(kThreeSensors);
    Ui::Tavilon* ui = t.ui();
    t.clickTab(ui->tabWidget, 0);
    // The combo is put on "Right" beforehand, to show where it lands after the removal.
    t.w().sensorComboBox->setCurrentIndex(2);

    // Row 1 is "Middle". Clicking it shows its address before the removal.
    t.clickRow(ui->lWSensorList, 1);
    QCOMPARE(ui->lEIP->text(), QStringLiteral("10.0.0.2"));
    QTest::mouseClick(ui->pBRemoveSensor, Qt::LeftButton);

    QCOMPARE(t.boxes().size(), 1);
    QCOMPARE(t.boxes()[0].kind, OperatorMessage::Information);
    QCOMPARE(t.boxes()[0].title, QStringLiteral("Orvane"));
    QCOMPARE(t.boxes()[0].text, QStringLiteral("The sensor is successfully removed."));
    // The registry is read through QSettings, so the order of keys in the file does not matter
    // here.
    QSettings ini(t.path("3DSensor.ini"), QSettings::IniFormat);
    // After "Middle" is removed, "Right" moves down from number 3 to 2, and every key under 3 is
    // gone. The numbers stay 1 to the count, with no gap.
    QCOMPARE(ini.value("Sensors/NumberOfSensors").toString(), QStringLiteral("2"));
    QCOMPARE(ini.value("Sensors/SensorName2").toString(), QStringLiteral("Right"));
    QCOMPARE(ini.value("Sensors/SensorIP2").toString(), QStringLiteral("10.0.0.3"));
    QCOMPARE(ini.value("Sensors/SensorPort2").toString(), QStringLiteral("1003"));
    QVERIFY(!ini.contains("Sensors/SensorName3"));
    QVERIFY(!ini.contains("Sensors/SensorIP3"));
    QVERIFY(!ini.contains("Sensors/SensorPort3"));

    // The row above the removed one; the combo back on its first entry.
    QCOMPARE(ui->lWSensorList->currentRow(), 0);
    QCOMPARE(ui->lEIP->text(), QStringLiteral("10.0.0.1"));
    QCOMPARE(t.window().sensorNames(), QStringList({"Left", "Right"}));
    QCOMPARE(t.w().sensorComboBox->currentText(), QStringLiteral("Left"));

    // Removing the first entry selects the new first one.
    QTest::mouseClick(ui->pBRemoveSensor, Qt::LeftButton);
    // The second removal takes the selected row 0, "Left", so the new row 0, "Right", is selected
    // and its address shown.
    QCOMPARE(ui->lWSensorList->currentRow(), 0);
    QCOMPARE(ui->lWSensorList->currentItem()->text(), QStringLiteral("Right"));
    QCOMPARE(ui->lEIP->text(), QStringLiteral("10.0.0.3"));
}

void TavilonTest::removeWithEmptyList()
{
    WindowFixture t("[Sensors]\nNumberOfSensors=0\n");
    t.clickTab(t.ui()->tabWidget, 0);
    // With no sensors, a click on remove shows no box and leaves the file byte for byte as it was.
    QTest::mouseClick(t.ui()->pBRemoveSensor, Qt::LeftButton);
    QVERIFY(t.boxes().isEmpty());
    QCOMPARE(t.window().sensorCount(), 0);
    QCOMPARE(t.ini(), QByteArray("[Sensors]\nNumberOfSensors=0\n"));
}

// A folder where the registry file should be: every write fails.
void TavilonTest::refusedRegistryWriteKeepsLists()
{
    WindowFixture t(kThreeSensors);
    Ui::Tavilon* ui = t.ui();
    t.clickTab(ui->tabWidget, 0);
    // The registry file is replaced by a folder of the same name, so every attempt to write the
    // registry fails.
    QVERIFY(QFile::remove(t.path("3DSensor.ini")));
    QVERIFY(QDir().mkdir(t.path("3DSensor.ini")));

    // Only the name is typed. The add passes its checks and reaches the write, as the box below
    // shows.
    type(ui->lESensorName, "Fresh");
    QTest::mouseClick(ui->pBAddSensor, Qt::LeftButton);
    t.clickRow(ui->lWSensorList, 2);
    QTest::mouseClick(ui->pBRemoveSensor, Qt::LeftButton);

    // One box for the add and one for the remove. Each names the file with native separators and
    // carries a reason after its first line.
    QCOMPARE(t.boxes().size(), 2);
    for (const OperatorMessage& box : t.boxes()) {
        QCOMPARE(box.kind, OperatorMessage::Critical);
        QCOMPARE(box.title, QStringLiteral("Orvane"));
        QVERIFY2(box.text.startsWith("The registry file " + QDir::toNativeSeparators(t.path("3DSensor.ini"))
                                     + " could not be written:\n"),
                 qPrintable(box.text));
    }
    // A failed write leaves the names, both lists and the selected row as before, so the panel
    // shows only what the registry holds.
    QCOMPARE(t.window().sensorNames(), QStringList({"Left", "Middle", "Right"}));
    QCOMPARE(ui->lWSensorList->count(), 3);
    QCOMPARE(ui->lWSensorList->currentRow(), 2);
    QCOMPARE(t.w().sensorComboBox->count(), 3);
}

void TavilonTest::exposureAndTriggerRules_data()
{
    QTest::addColumn<int>("exposure");
    QTest::addColumn<int>("trigger");
    QTest::addColumn<bool>("fixedOn");
    QTest::addColumn<bool>("autoOn");
    QTest::addColumn<bool>("doubleOn");
    QTest::addColumn<bool>("autoTriggerOn");

    const char* const exposures[] = {"Fixed Exposure", "Auto Exposure", "Double Exposure"};
    const char* const triggers[] = {"Auto Trigger after falling edge", "Auto Trigger after rising edge",
                                    "Auto Trigger", "Trigger Off", "Rising Edge", "Falling Edge"};
    // For example, "Double Exposure, Rising Edge" is e = 2 and g = 4: only the double shutter
    // controls are on, and the auto trigger ones are off because g is not below 3.
    for (int e = 0; e < 3; ++e) {
        for (int g = 0; g < 6; ++g) {
            QTest::addRow("%s, %s", exposures[e], triggers[g]) << e << g << (e == 0) << (e == 1) << (e == 2) << (g < 3);
        }
    }
}

void TavilonTest::exposureAndTriggerRules()
{
    QFETCH(int, exposure);
    QFETCH(int, trigger);
    QFETCH(bool, fixedOn);
    QFETCH(bool, autoOn);
    QFETCH(bool, doubleOn);
    QFETCH(bool, autoTriggerOn);

    WindowFixture t;
    Ui::Tavilon* ui = t.ui();
    // From a start that differs from the row in both combos.
    chooseIndex(ui->cBExposureMode, (exposure + 1) % 3);
    chooseIndex(ui->cBTriggerMode, (trigger + 3) % 6);
    // Starting from (exposure + 1) % 3 and (trigger + 3) % 6 makes each final choice a real
    // change, so the change handlers run for every row. For example, row 2, 1 starts from 0 and 4.
    chooseIndex(ui->cBExposureMode, exposure);
    chooseIndex(ui->cBTriggerMode, trigger);

    // The fixed shutter controls are on only with Fixed Exposure.
    for (QWidget* w : std::initializer_list<QWidget*>{ui->sBShutter, ui->hSShutter})
        QCOMPARE(w->isEnabled(), fixedOn);
    for (QWidget* w : std::initializer_list<QWidget*>{ui->sBLaserValue, ui->hSLaserValue, ui->sBAutoShutterMin,
                                                      ui->sBAutoShutterMax, ui->hSAutoShMin, ui->hSAutoShMax})
        QCOMPARE(w->isEnabled(), autoOn);
    for (QWidget* w : std::initializer_list<QWidget*>{ui->sBDoubleShutter1, ui->hSDoubleShutter1,
                                                      ui->sBDoubleShutter2, ui->hSDoubleShutter2})
        QCOMPARE(w->isEnabled(), doubleOn);
    for (QWidget* w :
         std::initializer_list<QWidget*>{ui->sBAutoTriggerPeriode, ui->hSAutoTriggerPeriode, ui->lEAutoTriggerError})
        QCOMPARE(w->isEnabled(), autoTriggerOn);
    // Gain and the auto shutter error field stay enabled in every row.
    QVERIFY(ui->sBGainVal->isEnabled());
    QVERIFY(ui->lineEdit_AutoShError->isEnabled());
}

// The connection and acquisition flags and the window's actions reach the rules.
void TavilonTest::connectionAndAcquisitionReachRules()
{
    WindowFixture t;
    TavilonTestAccess& w = t.w();
    Ui::Tavilon* ui = t.ui();
    const QList<QAction*> fileActions = {w.saveSettingsAction, w.loadSettingsAction, w.importProductAction,
                                         w.exportProductAction};

    // setMode moves the flags and the rules follow. When connected, writing is on, and the sensor
    // list edits and the online/offline choice are off.
    w.setMode(WindowMode::Connected);
    QVERIFY(w.writeAction->isEnabled());
    for (QWidget* c : std::initializer_list<QWidget*>{ui->pBAddSensor, ui->pBRemoveSensor, ui->rBOnline, ui->rBOffline})
        QVERIFY(!c->isEnabled());

    // During capture, writing, all four file actions and the panel controls, the ROI training
    // button included, are off.
    w.setMode(WindowMode::Capturing);
    QVERIFY(!w.writeAction->isEnabled());
    for (QAction* a : fileActions)
        QVERIFY(!a->isEnabled());
    QVERIFY(!ui->sBGainVal->isEnabled());
    QVERIFY(!ui->pBACTrainROI2->isEnabled());

    // Disconnected again, the file actions and list edits return, and writing is off again.
    w.setMode(WindowMode::Disconnected);
    QVERIFY(!w.writeAction->isEnabled());
    for (QAction* a : fileActions)
        QVERIFY(a->isEnabled());
    QVERIFY(ui->pBAddSensor->isEnabled());
    QVERIFY(ui->pBACTrainROI2->isEnabled());
}

namespace {

int& sensorParameter(SensorParameterSet& set, const char* key)
{
    // Linear search of the key table with strcmp. An unknown key ends the whole run through
    // qFatal, so a mistyped key in a test table cannot pass unnoticed.
    for (const SensorParameterKey& k : sensorParameterKeys()) {
        if (std::strcmp(k.key, key) == 0)
            return set.*k.value;
    }
    qFatal("no key %s", key);
}

} // namespace

// Every parameter the panel shows comes back unchanged from the real form,
// the form's own ranges included (the automatic shutter limits, the lists
// the form fills).
void TavilonTest::panelRoundTripOnTheForm()
{
    WindowFixture t;
    SensorParameterSet& set = t.w().sensorParameters;
    // Values that differ from the start values and reach the form's ranges, negative codes for
    // trigger and reflexion filter included.
    const QVector<QPair<const char*, int>> values = {
        {"GainVal", 700},          {"ExposureMode", 2},     {"ShutterTime", 4000},    {"AutoShutterVal", 200},
        {"DoubleShutter1", 4321},  {"DoubleShutter2", 2222}, {"LaserMode", 2},         {"TriggerMode", -2},
        {"AutoTriggerFPS", 1234},  {"Methode", 1},          {"ReflexionFilter", -5},  {"RlcThresh", 100},
        {"MinWidth", 3},           {"MaxWidth", 90},        {"ROI_X_PIX", 17},        {"ROI_Y_PIX", 19},
        {"ROI_DX_PIX", 1000},      {"ROI_DY_PIX", 500},     {"EthernetSendNoWait", 1}, {"EthernetPackNr", 42},
        {"Algorithm", 1},          {"DataMode", 6},         {"SubSample", 2},         {"AutoShutterMin", 30},
        {"AutoShutterMax", 90000}, {"SpeckleFilter", 4},    {"MedianFilter", 3},
    };
    for (const auto& v : values)
        sensorParameter(set, v.first) = v.second;
    t.w().showSensorData();
    // AutoShutterMax 90000 leaves the slider at 5000, its end, while the spin box keeps the full
    // value, as the round trip proves.
    QCOMPARE(t.ui()->hSAutoShMax->value(), 5000);
    // The speckle code 4 shows as "9x9" and the median code 3 as "7x1", so the combo entries are
    // not the raw numbers.
    QCOMPARE(t.ui()->cBSpeckleFilter->currentText(), QStringLiteral("9x9"));
    QCOMPARE(t.ui()->cBMedianFilter->currentText(), QStringLiteral("7x1"));

    // The sentinel -12345 overwrites every field. A field that takeSensorData skips keeps it and
    // fails with its key and value.
    for (const auto& v : values)
        sensorParameter(set, v.first) = -12345;
    t.w().takeSensorData();
    for (const auto& v : values)
        QVERIFY2(sensorParameter(set, v.first) == v.second,
                 qPrintable(QStringLiteral("%1: %2").arg(v.first).arg(sensorParameter(set, v.first))));
    QCOMPARE(set.NbrLines, -1);   // the start value of its spin box
}

void TavilonTest::shutterKeepsValuesAboveSlider()
{
    WindowFixture t;
    Ui::Tavilon* ui = t.ui();
    // ShutterTime 10000 lies above the slider's 5000. The spin box keeps 10000, the slider stops
    // at its end, and the auto shutter error field shows 10000 too.
    t.w().sensorParameters.ShutterTime = 10000;
    t.w().showSensorData();
    QCOMPARE(ui->sBShutter->value(), 10000);
    QCOMPARE(ui->hSShutter->value(), 5000);
    QCOMPARE(ui->lineEdit_AutoShError->text(), QStringLiteral("10000"));

    // The value is typed and confirmed with Enter. takeSensorData reads the spin box, not the
    // slider, so 7000 comes back.
    type(ui->sBShutter, "7000");
    QTest::keyClick(ui->sBShutter, Qt::Key_Enter);
    QCOMPARE(ui->sBShutter->value(), 7000);
    t.w().takeSensorData();
    QCOMPARE(t.w().sensorParameters.ShutterTime, 7000);

    // Moving the slider still sets the spin box.
    QTest::keyClick(ui->hSShutter, Qt::Key_Home);
    // Home puts the slider at its minimum and the spin box follows. PageUp moves one page step
    // above it, and the spin box follows again.
    QCOMPARE(ui->sBShutter->value(), ui->hSShutter->minimum());
    QTest::keyClick(ui->hSShutter, Qt::Key_PageUp);
    QCOMPARE(ui->sBShutter->value(), ui->hSShutter->value());
    QVERIFY(ui->hSShutter->value() > ui->hSShutter->minimum());
}

void TavilonTest::comboEnds_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("combo");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("takenBack");

    // TriggerMode runs from -3, the first entry, to 2, "Falling Edge", the sixth, so the entry
    // index is the value plus 3.
    QTest::newRow("TriggerMode -3") << QByteArray("TriggerMode") << -3 << "cBTriggerMode"
                                    << "Auto Trigger after falling edge" << -3;
    QTest::newRow("TriggerMode 2") << QByteArray("TriggerMode") << 2 << "cBTriggerMode" << "Falling Edge" << 2;
    QTest::newRow("ReflexionFilter 0") << QByteArray("ReflexionFilter") << 0 << "cBLEFilter" << "No Filter" << 0;
    QTest::newRow("ReflexionFilter 8") << QByteArray("ReflexionFilter") << 8 << "cBLEFilter" << "Skip Top 8" << 8;
    QTest::newRow("DataMode 9") << QByteArray("DataMode") << 9 << "cBSensorMode" << "Product Angle" << 9;
    // DataMode 3 has no entry. The combo shows "Sensor Image", and 1 is read back, so a value
    // without an entry falls to that one.
    QTest::newRow("DataMode 3, not listed") << QByteArray("DataMode") << 3 << "cBSensorMode" << "Sensor Image" << 1;
    QTest::newRow("SubSample 2") << QByteArray("SubSample") << 2 << "cBSubsample" << "2" << 2;
}

void TavilonTest::comboEnds()
{
    QFETCH(QByteArray, key);
    QFETCH(int, value);
    QFETCH(QString, combo);
    QFETCH(QString, shown);
    QFETCH(int, takenBack);

    WindowFixture t;
    // The value is written into the set, shown on the panel, replaced by the sentinel, then taken
    // back from the combo.
    sensorParameter(t.w().sensorParameters, key.constData()) = value;
    t.w().showSensorData();
    QCOMPARE(t.window().findChild<QComboBox*>(combo)->currentText(), shown);
    sensorParameter(t.w().sensorParameters, key.constData()) = -12345;
    t.w().takeSensorData();
    QCOMPARE(sensorParameter(t.w().sensorParameters, key.constData()), takenBack);
}

void TavilonTest::teardownWritesRanges()
{
    // Only two range keys are in the file. LastProfileMMUpperY is read into MillimetreUpperZ, and
    // every key not in the file comes up as 0.
    WindowFixture t("[Range]\nLastProfilePixelLowerX=-12.5\nLastProfileMMUpperY=250\n");
    QCOMPARE(t.window().lastProfileRanges()[PixelLowerX], -12.5);
    QCOMPARE(t.window().lastProfileRanges()[MillimetreUpperZ], 250.0);
    QCOMPARE(t.window().lastProfileRanges()[PixelUpperX], 0.0);

    // Eight values, in the order of the keys checked below.
    t.w().profilePlot->lastProfileRanges = {0.1 + 0.2, 752.5, 0, 1e8, -3.25, 1.0 / 3, 1234567, 42};
    // Quit hides the window, and closing it writes the ranges into the registry.
    t.w().quitAction->trigger();
    QVERIFY(!t.window().isVisible());
    t.close();

    QSettings ini(t.path("3DSensor.ini"), QSettings::IniFormat);
    // Written with six significant digits: 0.1 + 0.2 becomes "0.3", 1/3 becomes "0.333333",
    // 1234567 becomes "1.23457e+06" and 1e8 becomes "1e+08".
    const QStringList expected = {"0.3", "752.5", "0", "1e+08", "-3.25", "0.333333", "1.23457e+06", "42"};
    const QStringList keys = {"LastProfilePixelLowerX", "LastProfilePixelUpperX", "LastProfilePixelLowerY",
                              "LastProfilePixelUpperY", "LastProfileMMLowerX",    "LastProfileMMUpperX",
                              "LastProfileMMLowerY",    "LastProfileMMUpperY"};
    for (int i = 0; i < keys.size(); ++i)
        QCOMPARE(ini.value("Range/" + keys[i]).toString(), expected[i]);
}

void TavilonTest::imageViewCommands()
{
    WindowFixture t;
    TavilonTestAccess& w = t.w();
    CustomView* view = t.ui()->graphicsView;
    QImage image(64, 32, QImage::Format_Grayscale8);
    image.fill(128);
    w.imageScene->addPixmap(QPixmap::fromImage(image));

    t.click(w.fitViewAction);
    const QTransform fitted = view->transform();
    // An x scale above 2 means the 64-pixel width is drawn across more than 128 pixels.
    QVERIFY(fitted.m11() > 2);
    // Fitting scales each axis on its own, so x and y end with different scales.
    QVERIFY(qAbs(fitted.m11() - fitted.m22()) > 0.1);   // the aspect ratio is ignored

    t.click(w.zoomInAction);
    t.click(w.zoomInAction);
    // Each zoom in multiplies scaleX by 1.15 and multiplies the transform by the same factor on
    // top of the fit.
    QCOMPARE(view->scaleX, 1.15 * 1.15);
    QVERIFY(qFuzzyCompare(view->transform().m11(), fitted.m11() * 1.15 * 1.15));
    // Three steps out after two steps in end at the fitted scale rather than at 1/1.15 of it, so
    // zooming out stops at the fit.
    for (int i = 0; i < 3; ++i)
        t.click(w.zoomOutAction);
    QVERIFY(qFuzzyCompare(view->transform().m11(), fitted.m11()));
    QVERIFY(qFuzzyCompare(view->transform().m22(), fitted.m22()));

    // Moving a dock refits the image.
    t.click(w.zoomInAction);
    QCOMPARE(view->scaleX, 1.15);
    // Moving the dock resizes the view, and the refit puts scaleX back at 1.
    t.window().addDockWidget(Qt::RightDockWidgetArea, t.ui()->dWProduct);
    QCOMPARE(view->scaleX, 1.0);

    // Other tabs leave the image alone.
    t.clickTab(t.ui()->tWDisplay, 1);
    const QTransform before = view->transform();
    // The actions are triggered directly. On the plot's tab they act on the plot, so the image
    // transform and scaleX stay put.
    w.zoomInAction->trigger();
    w.zoomOutAction->trigger();
    w.fitViewAction->trigger();
    QCOMPARE(view->transform(), before);
    QCOMPARE(view->scaleX, 1.0);

    // Pan follows the checkable action, whatever the tab.
    t.click(w.panAction);
    // The pan action sets the view's pan mode and its open-hand cursor. A second click clears
    // both.
    QVERIFY(view->panMode);
    QCOMPARE(view->cursor().shape(), Qt::OpenHandCursor);
    t.click(w.panAction);
    QVERIFY(!view->panMode);
    QCOMPARE(view->cursor().shape(), Qt::ArrowCursor);
}

// The plot's own signals and the view commands on the plot's tab, through
// the window's actions, clicks and the wheel.
void TavilonTest::profilePlotCommands()
{
    WindowFixture t;
    TavilonTestAccess& w = t.w();
    Ui::Tavilon* ui = t.ui();
    QCustomPlot* plot = ui->customPlot;
    CustomView* view = ui->graphicsView;
    t.clickTab(ui->tWDisplay, 1);
    // An axis counts as selected when any part of it is.
    const auto selected = [](QCPAxis* axis) { return axis->selectedParts() != QCPAxis::spNone; };
    // Fixed ranges before each zoom check, so the expected numbers are known.
    const auto setRanges = [&] {
        plot->xAxis->setRange(0, 100);
        plot->yAxis->setRange(0, 50);
        plot->replot();
    };

    // Only z zooms: the image view follows, the z axes show it.
    w.xZoomAction->trigger();
    QVERIFY(!w.xZoomAction->isChecked() && w.zZoomAction->isChecked());
    QCOMPARE(view->zoomMode, 1);
    QVERIFY(selected(plot->yAxis) && selected(plot->yAxis2) && !selected(plot->xAxis));
    setRanges();
    // Zooming in on z divides the range by 1.1 about its centre: 0..50 becomes a span of about
    // 45.45 about 25. x is untouched and yAxis2 copies yAxis.
    t.click(w.zoomInAction);
    QCOMPARE(plot->xAxis->range(), QCPRange(0, 100));
    QVERIFY(qFuzzyCompare(plot->yAxis->range().size(), 50 / 1.1));
    QVERIFY(qFuzzyCompare(plot->yAxis->range().center(), 25.0));
    QCOMPARE(plot->yAxis2->range(), plot->yAxis->range());
    t.click(w.zoomOutAction);
    // Zooming out multiplies by 1.1 again, back to a span of 50.
    QVERIFY(qFuzzyCompare(plot->yAxis->range().size(), 50.0));

    // Switching the last one off switches both on again, nothing selected.
    w.zZoomAction->trigger();
    QVERIFY(w.xZoomAction->isChecked() && w.zZoomAction->isChecked());
    QCOMPARE(view->zoomMode, 3);
    for (QCPAxis* axis : {plot->xAxis, plot->xAxis2, plot->yAxis, plot->yAxis2})
        QVERIFY(!selected(axis));

    // A click on the bottom axis restricts the zoom to x; the wheel then
    // zooms x only. A click on the empty plot gives both back.
    plot->setFocus();
    const QRect r = plot->axisRect()->rect();
    // One pixel below the axis rectangle, where the bottom axis is drawn.
    QTest::mouseClick(plot, Qt::LeftButton, Qt::NoModifier, QPoint(r.center().x(), r.bottom() + 1));
    QVERIFY(w.xZoomAction->isChecked() && !w.zZoomAction->isChecked());
    QCOMPARE(view->zoomMode, 2);
    setRanges();
    // A notch of +120 zooms x in only. The y range stays at 0..50.
    wheel(plot, r.center(), 120);
    QVERIFY(plot->xAxis->range().size() < 100);
    QCOMPARE(plot->yAxis->range(), QCPRange(0, 50));
    QTest::mouseClick(plot, Qt::LeftButton, Qt::NoModifier, r.center());
    QVERIFY(w.xZoomAction->isChecked() && w.zZoomAction->isChecked());
    QCOMPARE(view->zoomMode, 3);

    // Fit: the data widened by 1.5 about its centre.
    plot->graph(0)->setData({10, 20, 30}, {5, 6, 9});
    t.click(w.fitViewAction);
    QVERIFY(qFuzzyCompare(plot->xAxis->range().size(), 30.0));
    QVERIFY(qFuzzyCompare(plot->xAxis->range().center(), 20.0));
    QVERIFY(qFuzzyCompare(plot->yAxis->range().size(), 6.0));

    // The position readout, on the plot's tab only.
    const QPoint at(int(plot->xAxis->coordToPixel(12.5)), int(plot->yAxis->coordToPixel(7)));
    mouseMove(plot, at);
    QTRY_COMPARE(ui->labelPosX->text(), ProfilePlot::coordinateText(plot->xAxis->pixelToCoord(at.x())));
    QCOMPARE(ui->labelPosZ->text(), ProfilePlot::coordinateText(plot->yAxis->pixelToCoord(at.y())));
    const QString shownX = ui->labelPosX->text();
    // On the image tab a move over the plot leaves the labels as they were.
    t.clickTab(ui->tWDisplay, 0);
    mouseMove(plot, at + QPoint(20, 20));
    QCOMPARE(ui->labelPosX->text(), shownX);

    // The plot's tab leaves the image alone, and the image tab the plot.
    const QCPRange before = plot->xAxis->range();
    w.zoomInAction->trigger();
    w.fitViewAction->trigger();
    // On the image tab, zoom and fit leave the plot's range alone.
    QCOMPARE(plot->xAxis->range(), before);
}

void TavilonTest::graylevelReadout()
{
    WindowFixture t;
    TavilonTestAccess& w = t.w();
    Ui::Tavilon* ui = t.ui();
    CustomView* view = ui->graphicsView;
    QWidget* port = view->viewport();

    // Before the first image: the position, no gray level.
    mouseMove(port, port->rect().center());
    // The label starts as "X" until the first move.
    QTRY_VERIFY(ui->labelX->text() != "X");
    QCOMPARE(ui->labelGraylevel->text(), QString());

    QImage image(40, 30, QImage::Format_Grayscale8);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.scanLine(y)[x] = uchar(x * 5 + y);
    w.imageDisplay->currentImage = QPixmap::fromImage(image);
    w.imageScene->addPixmap(t.window().currentImage());
    // The scene is larger than the 40 by 30 image, so the pointer can be over the scene outside
    // the image, at negative coordinates included.
    w.imageScene->setSceneRect(-100, -100, 240, 230);

    // The scene position under a viewport pixel, truncated, as the view reports it.
    const auto moveTo = [&](QPointF scene) {
        // Maps the scene point to a viewport pixel and back, truncating with int() as the view
        // does, so the expected label matches the pixel actually hovered.
        const QPoint at = view->mapFromScene(scene);
        mouseMove(port, at);
        return QPoint(int(view->mapToScene(at).x()), int(view->mapToScene(at).y()));
    };
    const QPoint inside = moveTo(QPointF(12.5, 7.5));
    // The mapped point stays within one pixel of (12, 7).
    QVERIFY(qAbs(inside.x() - 12) <= 1 && qAbs(inside.y() - 7) <= 1);
    QTRY_COMPARE(ui->labelX->text(), QString::number(inside.x()));
    QCOMPARE(ui->labelY->text(), QString::number(inside.y()));
    QCOMPARE(ui->labelGraylevel->text(), QString::number(inside.x() * 5 + inside.y()));

    // x 60 lies past the 40-pixel width, so the position shows and the gray level is empty.
    const QPoint right = moveTo(QPointF(60.5, 7.5));
    QTRY_COMPARE(ui->labelX->text(), QString::number(right.x()));
    QCOMPARE(ui->labelGraylevel->text(), QString());
    // A point above the image gives a negative y and again no gray level.
    const QPoint above = moveTo(QPointF(5.5, -20.5));
    QTRY_COMPARE(ui->labelY->text(), QString::number(above.y()));
    QVERIFY(above.y() < 0);
    QCOMPARE(ui->labelGraylevel->text(), QString());
}

void TavilonTest::loadSensorSettings()
{
    WindowFixture t;
    TavilonTestAccess& w = t.w();
    Ui::Tavilon* ui = t.ui();
    // A value followed by # keeps the value, a line starting with # is skipped, so ShutterTime
    // stays at its default, and a CRLF line ending is accepted.
    QVERIFY(putFile(t.path("run1.txt"), "GainVal=64 # gain for the groove\n"
                                        "# ShutterTime=999\n"
                                        "ExposureMode=1\r\n"
                                        "TriggerMode=1 # rising edge\n"));
    // The next file dialog answers with this path instead of waiting for the operator.
    t.answers() << t.path("run1.txt");
    t.click(w.loadSettingsAction);

    QCOMPARE(t.dialogs().size(), 1);
    QCOMPARE(t.dialogs()[0].kind, FileDialogRequest::Open);
    QCOMPARE(t.dialogs()[0].title, QStringLiteral("Load Sensor Settings File"));
    // The open dialog starts at the default settings file in the data folder.
    QCOMPARE(t.dialogs()[0].startPath, t.path("OrvanePar.txt"));
    QCOMPARE(t.dialogs()[0].filter, QStringLiteral("Text files (*.txt)"));
    QVERIFY(t.boxes().isEmpty());

    SensorParameterSet defaults;
    defaults.setDefaults();
    QCOMPARE(w.sensorParameters.GainVal, 64);
    QCOMPARE(w.sensorParameters.ShutterTime, defaults.ShutterTime);
    QCOMPARE(ui->sBGainVal->value(), 64);
    // ExposureMode 1 shows Auto Exposure, so the fixed shutter is off. TriggerMode 1 is Rising
    // Edge, not an auto trigger, so the trigger period is off.
    QCOMPARE(ui->cBExposureMode->currentText(), QStringLiteral("Auto Exposure"));
    QCOMPARE(ui->cBTriggerMode->currentText(), QStringLiteral("Rising Edge"));
    QVERIFY(!ui->sBShutter->isEnabled());
    QVERIFY(!ui->sBAutoTriggerPeriode->isEnabled());
    QCOMPARE(ui->dWSettings->windowTitle(), QStringLiteral("Sensor Settings: run1.txt"));
}

void TavilonTest::loadProductParameters()
{
    WindowFixture t;
    TavilonTestAccess& w = t.w();
    Ui::Tavilon* ui = t.ui();
    // J00_ keys fill index 0 and the first set of product controls, and J01_ keys fill the second.
    // The commented PhiMax line leaves PhiMax[0] at 180.
    QVERIFY(putFile(t.path("groove.txt"), "AdjustSensorRoi=1\n"
                                          "J00_TargetAngle=90.5 # nominal\n"
                                          "# J00_PhiMax=10\n"
                                          "J01_PhiMin=20.25\n"
                                          "J01_LineAlgoMode=2\n"));
    QImage image(64, 32, QImage::Format_Grayscale8);
    image.fill(0);
    w.imageScene->addPixmap(QPixmap::fromImage(image));
    // One zoom step before loading, so the refit after the load shows as scaleX back at 1.
    w.ui->graphicsView->zoomInStep();

    t.answers() << t.path("groove.txt");
    t.click(w.importProductAction);

    QCOMPARE(t.dialogs().size(), 1);
    QCOMPARE(t.dialogs()[0].kind, FileDialogRequest::Open);
    QCOMPARE(t.dialogs()[0].title, QStringLiteral("Load Product Parameter"));
    QCOMPARE(t.dialogs()[0].startPath, t.path("ProdPar.txt"));
    QCOMPARE(t.dialogs()[0].filter, QStringLiteral("Parameter files (*.txt)"));
    QCOMPARE(w.productParameters.TargetAngle[0], 90.5f);
    QCOMPARE(w.productParameters.PhiMax[0], 180.0f);
    QCOMPARE(ui->cBSensorField->currentText(), QStringLiteral("Adapt to ROI"));
    QCOMPARE(ui->dsBNominalValue->value(), 90.5);
    QCOMPARE(ui->dsBPhiMin2->value(), 20.25);
    QCOMPARE(ui->cBLineAlgo2->currentText(), QStringLiteral("Combination"));
    // Loading moves the ROI training state from 0 to 3.
    QCOMPARE(t.window().roiTrainState(), 3);
    QCOMPARE(ui->graphicsView->scaleX, 1.0);   // refitted
    QCOMPARE(ui->dWProduct->windowTitle(), QStringLiteral("Product Parameters: groove"));
}

void TavilonTest::dockTitles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("settingsTitle");
    QTest::addColumn<QString>("productTitle");
    QTest::newRow("run1.txt") << "run1.txt" << "Sensor Settings: run1.txt" << "Product Parameters: run1";
    // For "a.ini.txt", the settings title keeps the part before the first dot followed by ".txt",
    // while the product title drops only the last suffix.
    QTest::newRow("a.ini.txt") << "a.ini.txt" << "Sensor Settings: a.txt" << "Product Parameters: a.ini";
}

void TavilonTest::dockTitles()
{
    QFETCH(QString, file);
    QFETCH(QString, settingsTitle);
    QFETCH(QString, productTitle);
    WindowFixture t;
    QVERIFY(putFile(t.path(file), "GainVal=5\nJ00_TargetAngle=90\n"));
    // Two answers are queued and taken in order by the two open dialogs.
    t.answers() << t.path(file) << t.path(file);
    t.w().loadSettingsAction->trigger();
    t.w().importProductAction->trigger();
    QCOMPARE(t.ui()->dWSettings->windowTitle(), settingsTitle);
    QCOMPARE(t.ui()->dWProduct->windowTitle(), productTitle);
    // Saving leaves the titles as they are.
    t.answers() << t.path("out.txt") << t.path("out2.txt");
    t.w().saveSettingsAction->trigger();
    t.w().exportProductAction->trigger();
    QCOMPARE(t.ui()->dWSettings->windowTitle(), settingsTitle);
    QCOMPARE(t.ui()->dWProduct->windowTitle(), productTitle);
}

void TavilonTest::saveOverLongerFile()
{
    WindowFixture t;
    TavilonTestAccess& w = t.w();
    Ui::Tavilon* ui = t.ui();
    // 200000 bytes is longer than anything written here. Equality below shows that the old tail is
    // cut off, not left behind the new text.
    const QByteArray longer(200000, 'x');
    QVERIFY(putFile(t.path("settings.txt"), longer));
    QVERIFY(putFile(t.path("product.txt"), longer));

    // The typed values reach the sets through the save, which takes the panel first.
    type(ui->sBGainVal, "77");
    type(ui->dsBNominalValue, "45.5");
    t.answers() << t.path("settings.txt") << t.path("product.txt");
    t.click(w.saveSettingsAction);
    t.click(w.exportProductAction);

    QCOMPARE(t.dialogs().size(), 2);
    QCOMPARE(t.dialogs()[0].kind, FileDialogRequest::Save);
    QCOMPARE(t.dialogs()[0].title, QStringLiteral("Save Sensor Settings File"));
    QCOMPARE(t.dialogs()[0].startPath, t.path("OrvanePar.txt"));
    QCOMPARE(t.dialogs()[0].filter, QStringLiteral("Text files (*.txt)"));
    QCOMPARE(t.dialogs()[1].kind, FileDialogRequest::Save);
    QCOMPARE(t.dialogs()[1].title, QStringLiteral("Save Product Parameters"));
    QCOMPARE(t.dialogs()[1].startPath, t.path("ProdPar.txt"));
    QCOMPARE(t.dialogs()[1].filter, QStringLiteral("Parameter files (*.txt)"));
    QVERIFY(t.boxes().isEmpty());

    QCOMPARE(w.sensorParameters.GainVal, 77);
    QString settingsText;
    // The same exchange call builds the expected text. The file holds that text plus one final
    // newline.
    SensorParameterExchange(w.sensorParameters, 1, settingsText, false);
    QCOMPARE(fileBytes(t.path("settings.txt")), settingsText.toLocal8Bit() + '\n');
    QVERIFY(settingsText.contains("GainVal=77"));

    QCOMPARE(w.productParameters.TargetAngle[0], 45.5f);
    QString productText;
    ProductParameterExchange(w.productParameters, 1, productText, false);
    QCOMPARE(fileBytes(t.path("product.txt")), productText.toLocal8Bit() + '\n');
    QVERIFY(productText.contains("J00_TargetAngle=45.5\n"));
}

void TavilonTest::cancelChangesNothing()
{
    WindowFixture t;
    TavilonTestAccess& w = t.w();
    type(t.ui()->sBGainVal, "77");
    const SensorParameterSet before = w.sensorParameters;
    const QString settingsTitle = t.ui()->dWSettings->windowTitle();
    const QString productTitle = t.ui()->dWProduct->windowTitle();

    // No answer is queued, so each of the four dialogs returns nothing and its action stops there.
    for (QAction* action : {w.saveSettingsAction, w.loadSettingsAction, w.exportProductAction, w.importProductAction})
        action->trigger();
    QCOMPARE(t.dialogs().size(), 4);
    QVERIFY(t.boxes().isEmpty());
    // The 77 on the panel was not taken into the set, so a cancelled save does not take the panel
    // first.
    QCOMPARE(w.sensorParameters.GainVal, before.GainVal);   // nothing taken from the panel
    QCOMPARE(t.ui()->sBGainVal->value(), 77);
    QCOMPARE(t.window().roiTrainState(), 0);
    QCOMPARE(t.ui()->dWSettings->windowTitle(), settingsTitle);
    QCOMPARE(t.ui()->dWProduct->windowTitle(), productTitle);
    // No file at all was written into the folder.
    QCOMPARE(QDir(t.folder()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList());
}

void TavilonTest::unreadableFile_data()
{
    QTest::addColumn<bool>("product");
    QTest::addColumn<QString>("name");
    QTest::newRow("settings, missing file") << false << "missing.txt";
    QTest::newRow("settings, a folder") << false << "folder.txt";
    QTest::newRow("product, missing file") << true << "missing.txt";
    QTest::newRow("product, a folder") << true << "folder.txt";
}

void TavilonTest::unreadableFile()
{
    QFETCH(bool, product);
    QFETCH(QString, name);
    WindowFixture t;
    TavilonTestAccess& w = t.w();
    // A folder named like a text file, for the rows that open a folder.
    QVERIFY(QDir().mkdir(t.path("folder.txt")));
    type(t.ui()->sBGainVal, "77");
    type(t.ui()->dsBNominalValue, "12");
    const SensorParameterSet sensorBefore = w.sensorParameters;
    const float angleBefore = w.productParameters.TargetAngle[0];

    t.answers() << t.path(name);
    (product ? w.importProductAction : w.loadSettingsAction)->trigger();

    QCOMPARE(t.boxes().size(), 1);
    QCOMPARE(t.boxes()[0].kind, OperatorMessage::Critical);
    QCOMPARE(t.boxes()[0].title, QStringLiteral("Orvane"));
    QVERIFY2(t.boxes()[0].text.startsWith("The file " + t.path(name) + " could not be read:\n"),
             qPrintable(t.boxes()[0].text));
    // Past the first line, the text carries a reason of more than three characters.
    QVERIFY(t.boxes()[0].text.section('\n', 1).size() > 3);   // the reason
    QCOMPARE(t.ui()->sBGainVal->value(), 77);
    QCOMPARE(t.ui()->dsBNominalValue->value(), 12.0);
    QCOMPARE(w.sensorParameters.GainVal, sensorBefore.GainVal);
    QCOMPARE(w.productParameters.TargetAngle[0], angleBefore);
    QCOMPARE(t.window().roiTrainState(), 0);
    // Both dock titles stay at their start texts.
    QCOMPARE(t.ui()->dWSettings->windowTitle(), QStringLiteral("Sensor Settings"));
    QCOMPARE(t.ui()->dWProduct->windowTitle(), QStringLiteral("Product Parameters"));
}

void TavilonTest::fileOfAnotherKindRefused_data()
{
    QTest::addColumn<bool>("product");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("text");
    // Lines of semicolon-separated numbers, with no key=value pair of either set.
    const QByteArray recording = "-12.500; 0; 3.250;\n-12.400; 0; 3.260;\n";
    const QString noSetting = QStringLiteral("The file %1 holds no sensor setting. Nothing was loaded from it.");
    const QString noParameter = QStringLiteral("The file %1 holds no product parameter. Nothing was loaded from it.");
    QTest::newRow("settings, a recording") << false << recording << noSetting;
    QTest::newRow("settings, empty") << false << QByteArray("") << noSetting;
    QTest::newRow("settings, keys only in comments") << false << QByteArray("# GainVal=5\n") << noSetting;
    QTest::newRow("settings, a product file") << false << QByteArray("J00_TargetAngle=90.5\n") << noSetting;
    QTest::newRow("product, a recording") << true << recording << noParameter;
    QTest::newRow("product, a settings file") << true << QByteArray("GainVal=64\nShutterTime=100\n") << noParameter;
}

// A file with none of the set's keys would load nothing and still name the
// dock: it is refused, naming the file, and nothing changes.
void TavilonTest::fileOfAnotherKindRefused()
{
    QFETCH(bool, product);
    QFETCH(QByteArray, content);
    QFETCH(QString, text);
    WindowFixture t;
    TavilonTestAccess& w = t.w();
    type(t.ui()->sBGainVal, "77");
    type(t.ui()->dsBNominalValue, "12");
    const SensorParameterSet sensorBefore = w.sensorParameters;
    const float angleBefore = w.productParameters.TargetAngle[0];
    const QString path = t.path("profile_mm_20240101-120000.txt");
    // Every row writes its content to the same file name, so only the content decides.
    QVERIFY(putFile(path, content));

    t.answers() << path;
    (product ? w.importProductAction : w.loadSettingsAction)->trigger();

    QCOMPARE(t.boxes().size(), 1);
    QCOMPARE(t.boxes()[0].kind, OperatorMessage::Critical);
    QCOMPARE(t.boxes()[0].title, QStringLiteral("Orvane"));
    QCOMPARE(t.boxes()[0].text, text.arg(path));
    QCOMPARE(t.ui()->sBGainVal->value(), 77);
    QCOMPARE(t.ui()->dsBNominalValue->value(), 12.0);
    QCOMPARE(w.sensorParameters.GainVal, sensorBefore.GainVal);
    QCOMPARE(w.productParameters.TargetAngle[0], angleBefore);
    QCOMPARE(t.window().roiTrainState(), 0);
    QCOMPARE(t.ui()->dWSettings->windowTitle(), QStringLiteral("Sensor Settings"));
    QCOMPARE(t.ui()->dWProduct->windowTitle(), QStringLiteral("Product Parameters"));
}

void TavilonTest::unwritableFile()
{
    WindowFixture t;
    QVERIFY(QDir().mkdir(t.path("folder.txt")));
    // A path inside a folder that does not exist, and a path that is itself a folder.
    t.answers() << t.path("nowhere/settings.txt") << t.path("folder.txt");
    t.w().saveSettingsAction->trigger();
    t.w().exportProductAction->trigger();

    QCOMPARE(t.boxes().size(), 2);
    const QStringList paths = {t.path("nowhere/settings.txt"), t.path("folder.txt")};
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(t.boxes()[i].kind, OperatorMessage::Critical);
        QCOMPARE(t.boxes()[i].title, QStringLiteral("Orvane"));
        QVERIFY2(t.boxes()[i].text.startsWith("The file " + paths[i] + " could not be written:\n"),
                 qPrintable(t.boxes()[i].text));
    }
    // Saving neither creates the missing folder nor replaces the folder with a file.
    QVERIFY(!QFile::exists(t.path("nowhere")));
    QVERIFY(QFileInfo(t.path("folder.txt")).isDir());
}

void TavilonTest::dataDirectory_data()
{
    QTest::addColumn<QString>("working");
    QTest::addColumn<QString>("dataFolder");   // relative to the temporary folder
    QTest::addColumn<QStringList>("alsoMake");

    // The data folder is the working folder with every "program", in any case, taken out, when
    // that folder exists. "PROGRAM/a/ProGram" loses both and leaves "a"; "programs/y" would give
    // "s/y", which is not made, so the working folder is kept.
    QTest::newRow("Program at the end") << "Apps/Program" << "Apps/" << QStringList();
    QTest::newRow("lower case inside a name") << "programs/x" << "s/x" << QStringList({"s/x"});
    QTest::newRow("mixed case, twice") << "PROGRAM/a/ProGram" << "a" << QStringList({"a"});
    QTest::newRow("no such folder: the working one") << "programs/y" << "programs/y" << QStringList();
}

void TavilonTest::dataDirectory()
{
    QFETCH(QString, working);
    QFETCH(QString, dataFolder);
    QFETCH(QStringList, alsoMake);

    QTemporaryDir base;
    for (const QString& folder : alsoMake)
        QVERIFY(QDir(base.path()).mkpath(folder));
    QVERIFY(QDir(base.path()).mkpath(working));
    const QString data = QDir(base.path()).filePath(dataFolder);
    // The registry is placed only in the expected data folder, so the window lists "Found" only
    // when it looks there.
    QVERIFY(putFile(QDir(data).filePath("3DSensor.ini"), "[Sensors]\nNumberOfSensors=1\nSensorName1=Found\n"));

    // The working folder is changed for the window and restored afterwards, so later tests start
    // where they did.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(QDir(base.path()).filePath(working));
    {
        // Built directly, not through the fixture, so its constructor picks the folder from the
        // working folder set above. The block destroys it before the folder is restored.
        Tavilon window;
        QCOMPARE(QDir::cleanPath(TavilonTestAccess(window).dataDir), QDir::cleanPath(data));
        QCOMPARE(window.sensorNames(), QStringList({"Found"}));
        QCOMPARE(QDir::cleanPath(TavilonTestAccess(window).defaultSettingsFile), QDir::cleanPath(data + "/OrvanePar.txt"));
    }
    QDir::setCurrent(previous);
}

// Creates the application and runs every private slot, each _data slot first for its twin.
QTEST_MAIN(TavilonTest)
#include "tst_tavilon.moc"
