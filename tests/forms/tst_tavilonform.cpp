// The main window form, built on a plain QMainWindow: every control where the
// window and the other subsystems expect it, with its texts, ranges, start
// values, tab order and the form's own couplings.
#include "patience.h"
#include "ui_tavilon.h"

#include <QtTest>

#include <memory>

namespace {

// Owns a main window together with the generated Ui object, and runs setupUi in the constructor,
// so every named child exists as soon as a Form is built. Tests that click, type or set values
// build their own Form, so the shared one keeps its start values for the read-only checks.
struct Form {
    QMainWindow window;
    // Holds pointers to widgets that window owns. They stay valid only while window lives, which
    // is as long as the Form lives.
    Ui::Tavilon ui;
    Form() { ui.setupUi(&window); }

    template <typename T = QWidget>
    T* find(const QString& name) const
    {
        // findChild searches recursively and returns the first child with that name that is a T.
        // It returns nullptr when no such child exists, so callers verify the result before using
        // it.
        return window.findChild<T*>(name);
    }
};

// Describes the item at a layout index as "name (row,column)". A span is added only when the item
// covers more than one cell; graphicsView at row 0, column 0 over one row and six columns reads
// "gridLayout_20 (0,0) 1x6".
QString gridPlace(QGridLayout* grid, int index)
{
    int row, column, rowSpan, columnSpan;
    grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
    QString place = QStringLiteral("%1 (%2,%3)").arg(grid->objectName()).arg(row).arg(column);
    // Single-cell items leave the span off, which keeps most expected place strings in
    // placement_data short.
    if (rowSpan != 1 || columnSpan != 1)
        place += QStringLiteral(" %1x%2").arg(rowSpan).arg(columnSpan);
    return place;
}

// Describes a form-layout item by row and role, for example "formLayout row 4 field" for
// dsBPhiMin1.
QString formPlace(QFormLayout* form, int index)
{
    int row;
    QFormLayout::ItemRole role;
    form->getItemPosition(index, &row, &role);
    // Indexed by the role enum, whose values are LabelRole 0, FieldRole 1 and SpanningRole 2.
    static const char* const roles[] = {"label", "field", "span"};
    return QStringLiteral("%1 row %2 %3").arg(form->objectName()).arg(row).arg(roles[role]);
}

// Where an item sits in a layout: "grid (row,column) spans", "form row n role"
// or "box #index".
QString placeInLayout(QLayout* layout, int index)
{
    // Grid layouts are tried first, then form layouts. Box layouts and any other kind fall through
    // to a plain index in item order, such as "horizontalLayout_2 #3".
    if (auto* grid = qobject_cast<QGridLayout*>(layout))
        return gridPlace(grid, index);
    if (auto* form = qobject_cast<QFormLayout*>(layout))
        return formPlace(form, index);
    return QStringLiteral("%1 #%2").arg(layout->objectName()).arg(index);
}

// Depth-first search for target among a layout's items and all nested layouts. The result names
// the innermost layout that holds target directly. An empty string means target is absent or
// layout is null, so callers test isEmpty.
QString searchLayout(QLayout* layout, const QObject* target)
{
    if (!layout)
        return {};
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        // Both the item's widget and its layout are compared, so a nested layout such as
        // hzLayout3D is found as item 0 of verticalLayout.
        if (item->widget() == target || item->layout() == target)
            return placeInLayout(layout, i);
        // A match inside a nested layout is returned as that inner layout's place, not as the
        // index of the nested layout in the outer one.
        if (QLayout* nested = item->layout()) {
            const QString found = searchLayout(nested, target);
            if (!found.isEmpty())
                return found;
        }
    }
    return {};
}

// The place of a widget or layout in the form's tree, as the form describes it.
QString placeOf(const QObject* object)
{
    // A layout whose parent is a widget is that widget's top layout. A nested layout has the
    // enclosing layout as its parent instead, and its place is looked up there.
    if (auto* layout = qobject_cast<const QLayout*>(object)) {
        if (auto* owner = qobject_cast<QWidget*>(layout->parent()))
            return QStringLiteral("top of %1").arg(owner->objectName());
        // When the parent is not a layout either, the cast yields null and searchLayout returns an
        // empty string.
        return searchLayout(qobject_cast<QLayout*>(layout->parent()), object);
    }
    // Everything else passed in is treated as a widget. The const_cast is needed because indexOf
    // and the other lookups below take a non-const QWidget pointer.
    auto* widget = const_cast<QWidget*>(qobject_cast<const QWidget*>(object));
    // Pages of tab widgets and tool boxes sit in containers of the toolkit.
    for (QWidget* up = widget->parentWidget(); up; up = up->parentWidget()) {
        if (auto* tabs = qobject_cast<QTabWidget*>(up); tabs && tabs->indexOf(widget) >= 0)
            return QStringLiteral("%1 tab %2").arg(tabs->objectName()).arg(tabs->indexOf(widget));
        if (auto* box = qobject_cast<QToolBox*>(up); box && box->indexOf(widget) >= 0)
            return QStringLiteral("%1 page %2").arg(box->objectName()).arg(box->indexOf(widget));
    }
    // The whole ancestor chain is walked because a scroll area's content widget sits under the
    // area's viewport, not under the area itself.
    for (QWidget* up = widget->parentWidget(); up; up = up->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(up); area && area->widget() == widget)
            return QStringLiteral("content of %1").arg(area->objectName());
    }
    // From here on only the direct parent counts: a dock's content, a main window's children, and
    // a splitter's widgets.
    QWidget* parent = widget->parentWidget();
    if (auto* dock = qobject_cast<QDockWidget*>(parent); dock && dock->widget() == widget)
        return QStringLiteral("content of %1").arg(dock->objectName());
    // Every direct child of the main window other than the central widget reads "window". This
    // covers the menu bar, status bar, tool bar and both docks.
    if (auto* main = qobject_cast<QMainWindow*>(parent))
        return main->centralWidget() == widget ? QStringLiteral("central") : QStringLiteral("window");
    // Splitter widgets are named by index in the splitter, so groupBox_7 as the second widget
    // reads "splitter #1".
    if (auto* splitter = qobject_cast<QSplitter*>(parent))
        return QStringLiteral("%1 #%2").arg(splitter->objectName()).arg(splitter->indexOf(widget));
    // As a last resort, the parent's top layout is searched, nested layouts included.
    if (parent) {
        const QString inLayout = searchLayout(parent->layout(), widget);
        if (!inLayout.isEmpty())
            return inLayout;
    }
    // A readable marker, so a placement row that matches nothing fails with a visible value rather
    // than an empty string.
    return QStringLiteral("nowhere");
}

// The visible text of a control, of whatever kind.
QString textOf(QWidget* widget)
{
    // The first kind that matches wins. Tab and tool box pages are plain QWidgets, so they reach
    // the ancestor walk below and get their tab or item text; tab_2, for example, reads "Basics".
    if (auto* label = qobject_cast<QLabel*>(widget))
        return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return button->text();
    if (auto* group = qobject_cast<QGroupBox*>(widget))
        return group->title();
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        return edit->text();
    if (auto* dock = qobject_cast<QDockWidget*>(widget))
        return dock->windowTitle();
    for (QWidget* up = widget->parentWidget(); up; up = up->parentWidget()) {
        if (auto* tabs = qobject_cast<QTabWidget*>(up); tabs && tabs->indexOf(widget) >= 0)
            return tabs->tabText(tabs->indexOf(widget));
        if (auto* box = qobject_cast<QToolBox*>(up); box && box->indexOf(widget) >= 0)
            return box->itemText(box->indexOf(widget));
    }
    // Distinct from an empty string. A widget with no text of any kind cannot pass a row that
    // expects "", as texts() does for untitled group boxes.
    return QStringLiteral("(no text)");
}

// Returns the item texts in index order. A combo box that holds no items gives an empty list.
QStringList itemsOf(const QComboBox* combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

// The form's named objects whose own layout or widget is not the toolkit's.
bool isFormObject(const QObject* object)
{
    // Qt names its own inner children with a "qt_" prefix, such as the line edit inside a spin
    // box. Those names are left out here, as are names starting with an underscore and unnamed
    // objects.
    const QString name = object->objectName();
    return !name.isEmpty() && !name.startsWith(QLatin1String("qt_")) && !name.startsWith(QLatin1Char('_'));
}

// Focus-chain successor that a Tab key would reach, skipping the widget's own
// inner parts (the line edit inside a spin box) and widgets that take no Tab.
QWidget* nextTabStop(QWidget* widget)
{
    // Walks the focus chain, which is circular, starting just after widget. It stops on coming
    // back to widget and returns null when no other widget takes Tab.
    for (QWidget* next = widget->nextInFocusChain(); next != widget; next = next->nextInFocusChain()) {
        // Descendants are skipped because a spin box's inner line edit follows it in the chain and
        // would otherwise be reported as its successor.
        if (widget->isAncestorOf(next))
            continue;
        // Widgets without Tab focus are passed over, such as labels with NoFocus or controls with
        // click focus only.
        if (next->focusPolicy() & Qt::TabFocus)
            return next;
    }
    return nullptr;
}

// The exact set of controls whose style sheet sets a white background. The list is sorted before
// the comparison, so its order does not matter. An entry listed twice, or one missing, makes the
// comparison fail.
const QStringList whiteControls = {
    "cBSensorField", "cBLineAlgo1", "cBLineAlgo2", "dsBNominalValue", "dsBPosTolerance", "dsBNegTolerance",
    "sBNBRLines", "sBMaxNoProfileSave", "lEIPAddress1", "lEIPAddress2", "lEIPAddress3", "lEIPAddress4",
    "lESensorName", "sBPort", "lEPort", "lEIP",
    "cBSensorMode", "cBLaserMode", "cBExposureMode", "cBSubsample", "sBShutter", "sBGainVal",
    "sBDoubleShutter1", "sBDoubleShutter2", "sBLaserValue", "sBAutoShutterMin", "sBAutoShutterMax",
    "sBSearchAreaX", "sBSearchAreaY", "sBSearchAreaDX", "sBSearchAreaDY",
    "cBTriggerMode", "sBAutoTriggerPeriode", "lEAutoTriggerError", "cBLEMethode", "sBLEThreshold",
    "sBLEMinLaserWidth", "sBLEMaxLaserWidth", "cBEthernetSendMode", "sBEthernetLinePckg", "cBAlgorithmMode",
    "cBLEFilter", "cBSpeckleFilter", "cBMedianFilter",
};

} // namespace

// QTest runs the private slots in declaration order. Each _data slot feeds the test of the same
// name, which runs once per row; the row tag is the object name it looks up.
class TavilonFormTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void windowFrame();
    void keepsAWindowNameGivenBefore();
    void placement_data();
    void placement();
    void texts_data();
    void texts();
    void numbers_data();
    void numbers();
    void productFormSpacersAndEmptyRows();
    void comboItemsAndStartIndexes_data();
    void comboItemsAndStartIndexes();
    void startPages();
    void whiteControlsAndRightAlignment();
    void editability();
    void layoutSpacingAndMargins();
    void slidersAreHorizontal();
    void sizePolicies();
    void tabOrder();
    void autoShutterPairsFollowEachOther_data();
    void autoShutterPairsFollowEachOther();
    void otherPairsAreLeftToTheWindow();
    void typedValuesOutsideTheRangeAreRefused_data();
    void typedValuesOutsideTheRangeAreRefused();
    void radioButtonsExcludeWithinTheirGroup();

private:
    // Null until initTestCase builds it. QTest runs initTestCase before every other slot, so the
    // read-only tests can dereference it directly.
    std::unique_ptr<Form> form; // shared by the tests that only read
};

void TavilonFormTest::initTestCase()
{
    // Built once for the whole run. The tests that change state use a local Form instead.
    form = std::make_unique<Form>();
}

void TavilonFormTest::windowFrame()
{
    QMainWindow& w = form->window;
    // setupUi gives the window this name only when it has none yet; keepsAWindowNameGivenBefore
    // checks the other case.
    QCOMPARE(w.objectName(), QStringLiteral("Tavilon"));
    QCOMPARE(w.windowTitle(), QStringLiteral("Orvane"));
    QCOMPARE(w.size(), QSize(1253, 761));
    QVERIFY(w.autoFillBackground());
    QCOMPARE(w.sizePolicy(), QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred));

    // The returned pointers are compared with the ui members because menuBar() and statusBar()
    // create a new bar when none is set. A plain non-null check would therefore pass even if
    // setupUi had installed no bar.
    QCOMPARE(w.menuBar(), form->ui.menuBar);
    QVERIFY(form->ui.menuBar->actions().isEmpty());
    QCOMPARE(w.statusBar(), form->ui.statusBar);
    QCOMPARE(form->ui.toolBar->windowTitle(), QStringLiteral("toolBar"));
    QCOMPARE(w.toolBarArea(form->ui.toolBar), Qt::TopToolBarArea);
    QVERIFY(form->ui.toolBar->actions().isEmpty());

    const auto allFeatures =
        QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable;
    QCOMPARE(w.dockWidgetArea(form->ui.dWProduct), Qt::LeftDockWidgetArea);
    QCOMPARE(form->ui.dWProduct->features(), allFeatures);
    QCOMPARE(w.dockWidgetArea(form->ui.dWSettings), Qt::BottomDockWidgetArea);
    // The settings dock is compared with a dock built without a parent. The check holds for
    // whatever default features the toolkit gives, while the product dock must have all three
    // features set explicitly.
    QCOMPARE(form->ui.dWSettings->features(), QDockWidget(nullptr).features());

    // Resizable scroll areas make their content widget follow the area's size, so the product and
    // settings pages stretch with their docks.
    QVERIFY(form->ui.scrollArea->widgetResizable());
    QVERIFY(form->ui.scrollArea_3->widgetResizable());
}

void TavilonFormTest::keepsAWindowNameGivenBefore()
{
    // A separate window is used because the shared form has already been set up with the default
    // name.
    QMainWindow window;
    window.setObjectName("mainWindow");
    Ui::Tavilon ui;
    ui.setupUi(&window);
    QCOMPARE(window.objectName(), QStringLiteral("mainWindow"));
}

void TavilonFormTest::placement_data()
{
    // Compares each object's class name from its meta-object and its place as placeOf describes
    // it. Custom widgets such as CustomView and QCustomPlot must report their own class name.
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("place");
    // Keeps each row on one line: object name as the tag, the class name expected, and the place
    // string.
    auto row = [](const char* name, const char* className, const char* place) {
        QTest::newRow(name) << QString(className) << QString(place);
    };
    // Window and display tabs
    row("centralWidget", "QWidget", "central");
    row("gridLayout_19", "QGridLayout", "top of centralWidget");
    row("tWDisplay", "QTabWidget", "gridLayout_19 (0,0)");
    row("tab_4", "QWidget", "tWDisplay tab 0");
    row("gridLayout_20", "QGridLayout", "top of tab_4");
    row("graphicsView", "CustomView", "gridLayout_20 (0,0) 1x6");
    row("label_2", "QLabel", "gridLayout_20 (1,0)");
    row("labelX", "QLabel", "gridLayout_20 (1,1)");
    row("label_3", "QLabel", "gridLayout_20 (1,2)");
    row("labelY", "QLabel", "gridLayout_20 (1,3)");
    row("label_4", "QLabel", "gridLayout_20 (1,4)");
    row("labelGraylevel", "QLabel", "gridLayout_20 (1,5)");
    row("tab_5", "QWidget", "tWDisplay tab 1");
    row("gridLayout_11", "QGridLayout", "top of tab_5");
    row("customPlot", "QCustomPlot", "gridLayout_11 (0,0) 1x4");
    row("label_7", "QLabel", "gridLayout_11 (1,0)");
    row("labelPosX", "QLabel", "gridLayout_11 (1,1)");
    row("label_5", "QLabel", "gridLayout_11 (1,2)");
    row("labelPosZ", "QLabel", "gridLayout_11 (1,3)");
    row("tab_6", "QWidget", "tWDisplay tab 2");
    row("verticalLayout", "QVBoxLayout", "top of tab_6");
    row("hzLayout3D", "QHBoxLayout", "verticalLayout #0");
    row("menuBar", "QMenuBar", "window");
    row("statusBar", "QStatusBar", "window");
    row("toolBar", "QToolBar", "window");

    // Product dock
    row("dWProduct", "QDockWidget", "window");
    row("dockWidgetContents", "QWidget", "content of dWProduct");
    row("gridLayout_14", "QGridLayout", "top of dockWidgetContents");
    row("scrollArea", "QScrollArea", "gridLayout_14 (0,0)");
    row("scrollAreaWidgetContents", "QWidget", "content of scrollArea");
    row("gridLayout_12", "QGridLayout", "top of scrollAreaWidgetContents");
    row("toolBox", "QToolBox", "gridLayout_12 (0,0)");
    row("page", "QWidget", "toolBox page 0");
    row("page_2", "QWidget", "toolBox page 1");
    row("page_3", "QWidget", "toolBox page 2");
    row("page_4", "QWidget", "toolBox page 3");
    row("gridLayout_13", "QGridLayout", "top of page");
    row("groupBox", "QGroupBox", "gridLayout_13 (0,1)");
    row("formLayout", "QFormLayout", "top of groupBox");
    row("label_23", "QLabel", "formLayout row 0 label");
    // The combo box fills all of row 1 in the spanning role, with no label beside it.
    row("cBSensorField", "QComboBox", "formLayout row 1 span");
    row("label_20", "QLabel", "formLayout row 3 label");
    row("label_14", "QLabel", "formLayout row 4 label");
    row("dsBPhiMin1", "QDoubleSpinBox", "formLayout row 4 field");
    row("label_15", "QLabel", "formLayout row 5 label");
    row("dsBPhiMax1", "QDoubleSpinBox", "formLayout row 5 field");
    row("label_27", "QLabel", "formLayout row 6 label");
    row("dsBPhiFilter1", "QDoubleSpinBox", "formLayout row 6 field");
    row("label_16", "QLabel", "formLayout row 7 label");
    row("cBLineAlgo1", "QComboBox", "formLayout row 7 field");
    row("label_19", "QLabel", "formLayout row 8 label");
    row("sBLaserPoints1", "QSpinBox", "formLayout row 8 field");
    row("pBACTrainROI1", "QPushButton", "formLayout row 9 span");
    row("label_21", "QLabel", "formLayout row 11 label");
    row("label_10", "QLabel", "formLayout row 12 label");
    row("dsBPhiMin2", "QDoubleSpinBox", "formLayout row 12 field");
    row("label_11", "QLabel", "formLayout row 15 label");
    row("dsBPhiMax2", "QDoubleSpinBox", "formLayout row 15 field");
    row("label_26", "QLabel", "formLayout row 16 label");
    row("dsBPhiFilter2", "QDoubleSpinBox", "formLayout row 16 field");
    row("label_12", "QLabel", "formLayout row 17 label");
    row("cBLineAlgo2", "QComboBox", "formLayout row 17 field");
    row("label_13", "QLabel", "formLayout row 18 label");
    row("sBLaserPoints2", "QSpinBox", "formLayout row 18 field");
    row("pBACTrainROI2", "QPushButton", "formLayout row 19 span");
    row("label_22", "QLabel", "formLayout row 22 label");
    row("label_81", "QLabel", "formLayout row 24 label");
    row("dsBNominalValue", "QDoubleSpinBox", "formLayout row 24 field");
    row("label_82", "QLabel", "formLayout row 25 label");
    row("dsBPosTolerance", "QDoubleSpinBox", "formLayout row 25 field");
    row("label_83", "QLabel", "formLayout row 26 label");
    row("dsBNegTolerance", "QDoubleSpinBox", "formLayout row 26 field");
    row("label_89", "QLabel", "formLayout row 27 label");
    row("lineEdit", "QLineEdit", "formLayout row 27 field");

    // Settings dock
    row("dWSettings", "QDockWidget", "window");
    row("dockWidgetContents_2", "QWidget", "content of dWSettings");
    row("gridLayout_21", "QGridLayout", "top of dockWidgetContents_2");
    row("scrollArea_3", "QScrollArea", "gridLayout_21 (0,0)");
    row("scrollAreaWidgetContents_3", "QWidget", "content of scrollArea_3");
    row("gridLayout_15", "QGridLayout", "top of scrollAreaWidgetContents_3");
    row("tabWidget", "QTabWidget", "gridLayout_15 (0,0)");

    // General Settings
    row("tab", "QWidget", "tabWidget tab 0");
    row("gridLayout_8", "QGridLayout", "top of tab");
    row("splitter", "QSplitter", "gridLayout_8 (0,0)");
    row("groupBox_8", "QGroupBox", "splitter #0");
    row("groupBox_7", "QGroupBox", "splitter #1");
    row("groupBox_2", "QGroupBox", "splitter #2");
    row("gridLayout_4", "QGridLayout", "top of groupBox_8");
    row("label", "QLabel", "gridLayout_4 (0,0)");
    // A span written as "1x3" covers one row and three columns. rBOnline therefore takes columns 1
    // to 3, and rBOffline sits in column 4.
    row("rBOnline", "QRadioButton", "gridLayout_4 (0,1) 1x3");
    row("rBOffline", "QRadioButton", "gridLayout_4 (0,4)");
    row("label_88", "QLabel", "gridLayout_4 (1,0) 1x2");
    row("sBNBRLines", "QSpinBox", "gridLayout_4 (1,2) 1x3");
    row("label_6", "QLabel", "gridLayout_4 (2,0) 1x3");
    row("sBMaxNoProfileSave", "QSpinBox", "gridLayout_4 (2,3) 1x2");
    row("gridLayout_5", "QGridLayout", "top of groupBox_7");
    row("horizontalLayout_2", "QHBoxLayout", "gridLayout_5 (0,0)");
    row("label_42", "QLabel", "horizontalLayout_2 #0");
    row("lEIPAddress1", "QLineEdit", "horizontalLayout_2 #1");
    row("label_50", "QLabel", "horizontalLayout_2 #2");
    row("lEIPAddress2", "QLineEdit", "horizontalLayout_2 #3");
    row("label_55", "QLabel", "horizontalLayout_2 #4");
    row("lEIPAddress3", "QLineEdit", "horizontalLayout_2 #5");
    row("label_56", "QLabel", "horizontalLayout_2 #6");
    row("lEIPAddress4", "QLineEdit", "horizontalLayout_2 #7");
    row("horizontalLayout_3", "QHBoxLayout", "gridLayout_5 (1,0)");
    row("label_45", "QLabel", "horizontalLayout_3 #0");
    row("lESensorName", "QLineEdit", "horizontalLayout_3 #1");
    row("label_43", "QLabel", "horizontalLayout_3 #2");
    row("sBPort", "QSpinBox", "horizontalLayout_3 #3");
    row("pBAddSensor", "QPushButton", "horizontalLayout_3 #4");
    row("gridLayout_2", "QGridLayout", "top of groupBox_2");
    // The sensor list spans three rows of column 1, beside the port, IP and remove rows in columns
    // 2 and 3.
    row("lWSensorList", "QListWidget", "gridLayout_2 (0,1) 3x1");
    row("label_49", "QLabel", "gridLayout_2 (0,2)");
    row("lEPort", "QLineEdit", "gridLayout_2 (0,3)");
    row("label_48", "QLabel", "gridLayout_2 (1,2)");
    row("lEIP", "QLineEdit", "gridLayout_2 (1,3)");
    row("pBRemoveSensor", "QPushButton", "gridLayout_2 (2,2) 1x2");

    // Basics
    row("tab_2", "QWidget", "tabWidget tab 1");
    row("gridLayout_24", "QGridLayout", "top of tab_2");
    row("groupBox_4", "QGroupBox", "gridLayout_24 (0,0)");
    row("groupBox_9", "QGroupBox", "gridLayout_24 (0,1)");
    row("groupBox_16", "QGroupBox", "gridLayout_24 (0,2)");
    row("groupBox_11", "QGroupBox", "gridLayout_24 (0,3)");
    row("gridLayout", "QGridLayout", "top of groupBox_4");
    row("cBSensorMode", "QComboBox", "gridLayout (0,1)");
    row("cBLaserMode", "QComboBox", "gridLayout (1,1)");
    row("cBExposureMode", "QComboBox", "gridLayout (2,1)");
    row("cBSubsample", "QComboBox", "gridLayout (3,1)");
    row("gridLayout_3", "QGridLayout", "top of groupBox_9");
    row("hSShutter", "QSlider", "gridLayout_3 (0,1)");
    row("sBShutter", "QSpinBox", "gridLayout_3 (0,2)");
    row("hSGainVal", "QSlider", "gridLayout_3 (1,1)");
    row("sBGainVal", "QSpinBox", "gridLayout_3 (1,2)");
    row("hSDoubleShutter1", "QSlider", "gridLayout_3 (2,1)");
    row("sBDoubleShutter1", "QSpinBox", "gridLayout_3 (2,2)");
    row("hSDoubleShutter2", "QSlider", "gridLayout_3 (3,1)");
    row("sBDoubleShutter2", "QSpinBox", "gridLayout_3 (3,2)");
    row("gridLayout_18", "QGridLayout", "top of groupBox_16");
    row("hSLaserValue", "QSlider", "gridLayout_18 (0,1)");
    row("sBLaserValue", "QSpinBox", "gridLayout_18 (0,2)");
    row("hSAutoShMin", "QSlider", "gridLayout_18 (1,1)");
    row("sBAutoShutterMin", "QSpinBox", "gridLayout_18 (1,2)");
    row("hSAutoShMax", "QSlider", "gridLayout_18 (2,1)");
    row("sBAutoShutterMax", "QSpinBox", "gridLayout_18 (2,2)");
    row("lineEdit_AutoShError", "QLineEdit", "gridLayout_18 (3,1)");
    row("gridLayout_7", "QGridLayout", "top of groupBox_11");
    row("hSSearchAreaX", "QSlider", "gridLayout_7 (0,1)");
    row("sBSearchAreaX", "QSpinBox", "gridLayout_7 (0,2)");
    row("hSSearchAreaY", "QSlider", "gridLayout_7 (1,1)");
    row("sBSearchAreaY", "QSpinBox", "gridLayout_7 (1,2)");
    row("hSSearchAreaDX", "QSlider", "gridLayout_7 (2,1)");
    row("sBSearchAreaDX", "QSpinBox", "gridLayout_7 (2,2)");
    row("hSSearchAreaDY", "QSlider", "gridLayout_7 (3,1)");
    row("sBSearchAreaDY", "QSpinBox", "gridLayout_7 (3,2)");

    // Advanced
    row("tab_3", "QWidget", "tabWidget tab 2");
    row("horizontalLayout", "QHBoxLayout", "top of tab_3");
    row("splitter_3", "QSplitter", "horizontalLayout #0");
    row("groupBox_10", "QGroupBox", "splitter_3 #0");
    row("groupBox_13", "QGroupBox", "splitter_3 #1");
    row("groupBox_12", "QGroupBox", "splitter_3 #2");
    row("groupBox_17", "QGroupBox", "splitter_3 #3");
    row("gridLayout_9", "QGridLayout", "top of groupBox_10");
    row("cBTriggerMode", "QComboBox", "gridLayout_9 (0,1)");
    row("hSAutoTriggerPeriode", "QSlider", "gridLayout_9 (1,1)");
    row("sBAutoTriggerPeriode", "QSpinBox", "gridLayout_9 (1,2)");
    row("lEAutoTriggerError", "QLineEdit", "gridLayout_9 (2,1)");
    row("gridLayout_10", "QGridLayout", "top of groupBox_13");
    row("cBLEMethode", "QComboBox", "gridLayout_10 (0,1)");
    row("hSLEThreshold", "QSlider", "gridLayout_10 (1,1)");
    row("sBLEThreshold", "QSpinBox", "gridLayout_10 (1,2)");
    row("hSLEMinLaserWidth", "QSlider", "gridLayout_10 (2,1)");
    row("sBLEMinLaserWidth", "QSpinBox", "gridLayout_10 (2,2)");
    row("hSLEMaxLaserWidth", "QSlider", "gridLayout_10 (3,1)");
    row("sBLEMaxLaserWidth", "QSpinBox", "gridLayout_10 (3,2)");
    row("gridLayout_6", "QGridLayout", "top of groupBox_12");
    row("cBEthernetSendMode", "QComboBox", "gridLayout_6 (0,1)");
    row("hSEthernetLinePckg", "QSlider", "gridLayout_6 (1,1)");
    row("sBEthernetLinePckg", "QSpinBox", "gridLayout_6 (1,2)");
    row("cBAlgorithmMode", "QComboBox", "gridLayout_6 (2,1)");
    row("gridLayout_25", "QGridLayout", "top of groupBox_17");
    // The three filter combos sit in column 3 of rows 0, 2 and 3; their labels are in column 2, as
    // comboItemsAndStartIndexes checks.
    row("cBLEFilter", "QComboBox", "gridLayout_25 (0,3)");
    row("cBSpeckleFilter", "QComboBox", "gridLayout_25 (2,3)");
    row("cBMedianFilter", "QComboBox", "gridLayout_25 (3,3)");

    // 3D Display
    row("tab_7", "QWidget", "tabWidget tab 3");
    row("gridLayout_23", "QGridLayout", "top of tab_7");
    row("splitter_4", "QSplitter", "gridLayout_23 (0,0)");
    row("groupBox_3", "QGroupBox", "splitter_4 #0");
    row("groupBox_5", "QGroupBox", "splitter_4 #1");
    row("groupBox_6", "QGroupBox", "splitter_4 #2");
    row("groupBox_14", "QGroupBox", "splitter_4 #3");
    row("groupBox_15", "QGroupBox", "splitter_4 #4");
    row("verticalLayout_2", "QVBoxLayout", "top of groupBox_3");
    row("rBModeNon", "QRadioButton", "verticalLayout_2 #0");
    row("rBModeItem", "QRadioButton", "verticalLayout_2 #1");
    row("rBModeSliceRow", "QRadioButton", "verticalLayout_2 #2");
    row("rBModeSliceColumn", "QRadioButton", "verticalLayout_2 #3");
    row("gridLayout_22", "QGridLayout", "top of groupBox_5");
    row("cBThemeList", "QComboBox", "gridLayout_22 (0,0) 1x2");
    row("pBGradientBtoYPB", "QPushButton", "gridLayout_22 (1,0)");
    row("pBGradientGtoRPB", "QPushButton", "gridLayout_22 (1,1)");
    row("verticalLayout_5", "QVBoxLayout", "top of groupBox_6");
    row("hSAxisMinSliderZ", "QSlider", "verticalLayout_5 #0");
    row("hSAxisMaxSliderZ", "QSlider", "verticalLayout_5 #1");
    row("verticalLayout_4", "QVBoxLayout", "top of groupBox_14");
    row("hSAxisMinSliderX", "QSlider", "verticalLayout_4 #0");
    row("hSAxisMaxSliderX", "QSlider", "verticalLayout_4 #1");
    row("verticalLayout_3", "QVBoxLayout", "top of groupBox_15");
    row("label_8", "QLabel", "verticalLayout_3 #0");
    row("hSRotationX", "QSlider", "verticalLayout_3 #1");
    row("label_9", "QLabel", "verticalLayout_3 #2");
    row("hSRotationY", "QSlider", "verticalLayout_3 #3");
}

void TavilonFormTest::placement()
{
    QFETCH(QString, className);
    QFETCH(QString, place);
    // findChild with QObject also reaches layouts, because a layout is a child of its widget or of
    // its enclosing layout.
    const QString name = QTest::currentDataTag();
    QObject* object = form->window.findChild<QObject*>(name);
    // A missing object fails with its name here, before the class and place checks would
    // dereference null.
    QVERIFY2(object, qPrintable(name + " is missing"));
    QCOMPARE(QString(object->metaObject()->className()), className);
    QCOMPARE(placeOf(object), place);
}

void TavilonFormTest::productFormSpacersAndEmptyRows()
{
    QFormLayout* layout = form->ui.formLayout;
    // Rows 0 to 27. The last row holds label_89 and lineEdit.
    QCOMPARE(layout->rowCount(), 28);
    for (int row = 0; row < layout->rowCount(); ++row) {
        QLayoutItem* label = layout->itemAt(row, QFormLayout::LabelRole);
        QLayoutItem* field = layout->itemAt(row, QFormLayout::FieldRole);
        QLayoutItem* span = layout->itemAt(row, QFormLayout::SpanningRole);
        // Rows 2, 10 and 21 each hold one vertical spacer in the label role and nothing else. The
        // spacer has a 20x40 hint, a minimum width and grows vertically.
        if (row == 2 || row == 10 || row == 21) {
            QVERIFY2(label && label->spacerItem() && !field && !span, qPrintable(QString::number(row)));
            QSpacerItem* spacer = label->spacerItem();
            QCOMPARE(spacer->sizeHint(), QSize(20, 40));
            QCOMPARE(spacer->sizePolicy().horizontalPolicy(), QSizePolicy::Minimum);
            QCOMPARE(spacer->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
        } else if (row == 13 || row == 14 || row == 20 || row == 23) {
            QVERIFY2(!label && !field && !span, qPrintable(QString::number(row)));
        } else {
            // Every other row has a label or a spanning item, so a field standing alone in a row
            // fails here.
            QVERIFY2(label || span, qPrintable(QString::number(row)));
        }
    }
}

void TavilonFormTest::texts_data()
{
    QTest::addColumn<QString>("text");
    // Texts are read through textOf: tab and page texts for pages, the window title for docks, and
    // the title for group boxes.
    auto row = [](const char* name, const char* text) { QTest::newRow(name) << QString(text); };
    row("tab_4", "Sensor Image");
    row("tab_5", "2D Profile");
    row("tab_6", "3D View");
    row("label_2", "X-coord:");
    row("labelX", "X");
    row("label_3", "Y-ccord:");
    row("labelY", "Y");
    row("label_4", "Gray level:");
    row("labelGraylevel", "G");
    row("label_7", "X-coord:");
    row("labelPosX", "X");
    row("label_5", "Z-coord:");
    row("labelPosZ", "Z");

    row("dWProduct", "Product Parameters");
    row("page", "Angle Calculation");
    row("page_2", "Page 2");
    row("page_3", "Page");
    row("page_4", "Page");
    // An empty string here means a group box with an empty title, which textOf keeps apart from
    // "(no text)".
    row("groupBox", "");
    row("label_23", "SENSOR FIELD:");
    row("label_20", "ROI 1:");
    row("label_14", "Phi Min");
    row("label_15", "Phi Max");
    row("label_27", "Phi Filter");
    row("label_16", "Line Algo");
    row("label_19", "Laser Points Min");
    row("pBACTrainROI1", "Train ROI 1");
    row("label_21", "ROI 2:");
    row("label_10", "Phi Min");
    row("label_11", "Phi Max");
    row("label_26", "Phi Filter");
    row("label_12", "Line Algo");
    row("label_13", "Laser Points Min");
    row("pBACTrainROI2", "Train ROI 2");
    row("label_22", "ANGLE:");
    row("label_81", "Nominal Value:");
    row("label_82", "Plus Tolerance:");
    row("label_83", "Minus Tolerance:");
    row("label_89", "Angle:");
    row("lineEdit", "");

    row("dWSettings", "Sensor Settings");
    row("tab", "General Settings");
    row("tab_2", "Basics");
    row("tab_3", "Advanced");
    row("tab_7", "3D Display");
    row("groupBox_8", "");
    row("groupBox_7", "");
    row("groupBox_2", "");
    row("label", "Sensor Mode:");
    row("rBOnline", "Online");
    row("rBOffline", "Offline");
    // The rich-text source is expected verbatim, since a label's text() returns the markup as set.
    row("label_88", "<html><head/><body><p>Nr of frame captured:</p></body></html>");
    row("label_6", "Max no of profile saved:");
    row("label_42", "IP Address:");
    row("label_50", ".");
    row("label_55", ".");
    row("label_56", ".");
    row("lEIPAddress1", "");
    row("lEIPAddress4", "");
    row("label_45", "Sensor Name:");
    row("label_43", "Port:");
    // The trailing blank belongs to the button's text and must stay.
    row("pBAddSensor", "Add ");
    row("label_49", "Port:");
    row("lEPort", "");
    row("label_48", "IP Address:");
    row("lEIP", "");
    row("pBRemoveSensor", "Remove ");
    // Untitled group boxes across the Basics, Advanced and 3D Display tabs, each expected with an
    // empty title.
    for (const char* box : {"groupBox_4", "groupBox_9", "groupBox_16", "groupBox_11", "groupBox_10",
                            "groupBox_13", "groupBox_12", "groupBox_17", "groupBox_5"})
        row(box, "");
    row("lineEdit_AutoShError", "");
    row("lEAutoTriggerError", "");
    row("groupBox_3", "Selection Mode");
    row("rBModeNon", "No Selection");
    row("rBModeItem", "Item");
    row("rBModeSliceRow", "Row Slice");
    row("rBModeSliceColumn", "Column Slice");
    row("pBGradientBtoYPB", "");
    row("pBGradientGtoRPB", "");
    row("groupBox_6", "Row Range");
    row("groupBox_14", "Column Range");
    row("groupBox_15", "Rotation");
    row("label_8", "Horizontal");
    row("label_9", "Vertical");
}

void TavilonFormTest::texts()
{
    QFETCH(QString, text);
    QWidget* widget = form->find(QTest::currentDataTag());
    QVERIFY(widget);
    QCOMPARE(textOf(widget), text);
}

// Ranges, steps and start values of every numeric control. Where the label is not empty, the label
// in column 0 of the control's grid row is checked as well.
void TavilonFormTest::numbers_data()
{
    // The labels beside the controls have no names of their own; each label is
    // checked as the one in column 0 of the control's row.
    QTest::addColumn<QString>("label");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<double>("step");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals"); // -1: an integer control
    auto row = [](const char* name, const char* label, double min, double max, double step, double value,
                  int decimals = -1) {
        QTest::newRow(name) << QString(label) << min << max << step << value << decimals;
    };
    // Double spin boxes carry two decimals. An empty label skips the label check, for controls in
    // the form layout or without a label in column 0.
    row("dsBPhiMin1", "", 0, 180, 1, 0, 2);
    row("dsBPhiMax1", "", 0, 180, 1, 180, 2);
    row("dsBPhiFilter1", "", 0, 45, 1, 0, 2);
    row("sBLaserPoints1", "", 2, 1000, 1, 8);
    row("dsBPhiMin2", "", 0, 180, 1, 0, 2);
    row("dsBPhiMax2", "", 0, 180, 1, 180, 2);
    row("dsBPhiFilter2", "", 0, 45, 1, 0, 2);
    row("sBLaserPoints2", "", 2, 1000, 1, 8);
    row("dsBNominalValue", "", 0, 99.99, 1, 0, 2);
    row("dsBPosTolerance", "", 0, 99.99, 1, 0, 2);
    row("dsBNegTolerance", "", 0, 99.99, 1, 0, 2);
    row("sBNBRLines", "", 0, 99, 1, 0);
    row("sBMaxNoProfileSave", "", 0, 99, 1, 0);
    row("sBPort", "", 0, 99, 1, 0);

    // Slider and spin box share a row and a label, but their ranges differ: the slider stops at
    // 5000 while the box allows 100000, both in steps of 5.
    row("hSShutter", "Shutter [us]: ", 0, 5000, 5, 0);
    row("sBShutter", "Shutter [us]: ", 0, 100000, 5, 0);
    row("hSGainVal", "Gain:", 0, 1024, 1, 0);
    row("sBGainVal", "Gain:", 0, 99, 1, 0);
    row("hSDoubleShutter1", "Double Shutter1: ", 0, 5000, 5, 0);
    row("sBDoubleShutter1", "Double Shutter1: ", 0, 100000, 5, 0);
    row("hSDoubleShutter2", "Double Shutter2: ", 0, 5000, 5, 0);
    row("sBDoubleShutter2", "Double Shutter2: ", 0, 100000, 5, 0);
    row("hSLaserValue", "Auto Sh. Value: ", 0, 99, 1, 0);
    row("sBLaserValue", "Auto Sh. Value: ", 0, 99, 1, 0);
    // The auto-shutter pairs start at their minimum of 5 (minimum) and at 2000 (maximum). Any
    // value typed or slid into them must stay within 5 and the maximum.
    row("hSAutoShMin", "Auto Sh. Min [us]", 5, 5000, 5, 5);
    row("sBAutoShutterMin", "Auto Sh. Min [us]", 5, 100000, 5, 5);
    row("hSAutoShMax", "Auto Sh. Max [us]", 5, 5000, 5, 2000);
    row("sBAutoShutterMax", "Auto Sh. Max [us]", 5, 100000, 5, 2000);
    row("hSSearchAreaX", "Start Point X:", 0, 99, 1, 0);
    row("sBSearchAreaX", "Start Point X:", 0, 99, 1, 0);
    row("hSSearchAreaY", "Start Point Y:", 0, 99, 1, 0);
    row("sBSearchAreaY", "Start Point Y:", 0, 99, 1, 0);
    row("hSSearchAreaDX", "Width dX:", 0, 99, 1, 0);
    row("sBSearchAreaDX", "Width dX:", 0, 99, 1, 0);
    row("hSSearchAreaDY", "Height dY:", 0, 99, 1, 0);
    row("sBSearchAreaDY", "Height dY:", 0, 99, 1, 0);

    row("hSAutoTriggerPeriode", "Auto Trigger [1/10 fps]:", 0, 99, 1, 0);
    row("sBAutoTriggerPeriode", "Auto Trigger [1/10 fps]:", 0, 99, 1, 0);
    row("hSLEThreshold", "Threshold:", 0, 99, 1, 0);
    row("sBLEThreshold", "Threshold:", 0, 99, 1, 0);
    row("hSLEMinLaserWidth", "Min Laser Width:", 0, 99, 1, 0);
    row("sBLEMinLaserWidth", "Min Laser Width:", 0, 99, 1, 0);
    row("hSLEMaxLaserWidth", "Max Laser Width:", 0, 99, 1, 0);
    row("sBLEMaxLaserWidth", "Max Laser Width:", 0, 99, 1, 0);
    row("hSEthernetLinePckg", "Ethernet Package No:", 0, 99, 1, 0);
    row("sBEthernetLinePckg", "Ethernet Package No:", 0, 99, 1, 0);

    // Display sliders on the 3D tab, checked for range only, with no label.
    for (const char* slider : {"hSAxisMinSliderZ", "hSAxisMaxSliderZ", "hSAxisMinSliderX", "hSAxisMaxSliderX",
                               "hSRotationX", "hSRotationY"})
        row(slider, "", 0, 99, 1, 0);
}

void TavilonFormTest::numbers()
{
    QFETCH(QString, label);
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    QFETCH(double, step);
    QFETCH(double, value);
    QFETCH(int, decimals);
    QWidget* control = form->find(QTest::currentDataTag());
    QVERIFY(control);
    // Reading through properties lets one test cover QSlider, QSpinBox and QDoubleSpinBox, which
    // all have minimum, maximum, singleStep and value properties. Integer values convert to double
    // exactly, so the comparisons are exact.
    QCOMPARE(control->property("minimum").toDouble(), minimum);
    QCOMPARE(control->property("maximum").toDouble(), maximum);
    QCOMPARE(control->property("singleStep").toDouble(), step);
    QCOMPARE(control->property("value").toDouble(), value);
    // Only QDoubleSpinBox has a decimals property. On the other controls property() returns an
    // invalid QVariant, which counts as null, and that confirms an integer control.
    if (decimals >= 0)
        QCOMPARE(control->property("decimals").toInt(), decimals);
    else
        QVERIFY(control->property("decimals").isNull());

    if (!label.isEmpty()) {
        // The control's parent widget is its group box, whose top layout must be a grid. The cast
        // yields null for any other kind, and the QVERIFY fails.
        auto* grid = qobject_cast<QGridLayout*>(control->parentWidget()->layout());
        QVERIFY(grid);
        int row, column, rowSpan, columnSpan;
        grid->getItemPosition(grid->indexOf(control), &row, &column, &rowSpan, &columnSpan);
        // The label is taken from column 0 of the control's own row. For example, sBGainVal at
        // (1,2) and hSGainVal at (1,1) both read "Gain:" from (1,0).
        auto* beside = qobject_cast<QLabel*>(grid->itemAtPosition(row, 0)->widget());
        QVERIFY(beside);
        QCOMPARE(beside->text(), label);
    }
}

void TavilonFormTest::comboItemsAndStartIndexes_data()
{
    QTest::addColumn<QString>("label"); // the label beside it, in the same row
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<int>("index");
    auto row = [](const char* name, const char* label, const QStringList& items, int index) {
        QTest::newRow(name) << QString(label) << items << index;
    };
    // An index of -1 with an empty list is what an empty combo box reports, since QComboBox has no
    // current item without items.
    row("cBSensorField", "", {"Sensor Settings", "Adapt to ROI", "Full Size"}, 0);
    row("cBLineAlgo1", "Line Algo", {"Best Line", "Hough", "Combination"}, 0);
    row("cBLineAlgo2", "Line Algo", {"Best Line", "Hough ", "Combination"}, 0); // with the blank
    row("cBSubsample", "Subsample:", {"0", "1", "2"}, 0);
    // The speckle filter starts on its second item, "3x3", and startPages checks the same thing.
    row("cBSpeckleFilter", "Speckle Filter:", {"0", "3x3", "5x5", "7x7", "9x9"}, 1);
    row("cBMedianFilter", "Median Filter:", {"0", "3x1", "5x1", "7x1", "9x1"}, 0);
    // Filled by the window at start-up.
    row("cBSensorMode", "Display mode:", {}, -1);
    row("cBLaserMode", "Laser mode:", {}, -1);
    row("cBExposureMode", "Exposure mode:", {}, -1);
    row("cBTriggerMode", "Trigger mode:", {}, -1);
    row("cBLEMethode", "Line Extraction:", {}, -1);
    row("cBEthernetSendMode", "Send Data mode:", {}, -1);
    row("cBAlgorithmMode", "Algorithm:", {}, -1);
    row("cBLEFilter", "Reflexion Filter:", {}, -1);
    row("cBThemeList", "", {}, -1);
}

void TavilonFormTest::comboItemsAndStartIndexes()
{
    QFETCH(QString, label);
    QFETCH(QStringList, items);
    QFETCH(int, index);
    auto* combo = form->find<QComboBox>(QTest::currentDataTag());
    QVERIFY(combo);
    QCOMPARE(itemsOf(combo), items);
    QCOMPARE(combo->currentIndex(), index);
    // No combo box may be editable, so only the listed or added items can be chosen.
    QVERIFY(!combo->isEditable());
    if (label.isEmpty())
        return;
    QLayout* layout = combo->parentWidget()->layout();
    QLabel* beside = nullptr;
    // In a grid, the label must sit just left of the combo box. cBSubsample at (3,1) takes its
    // label from (3,0), and cBLEFilter at (0,3) from (0,2).
    if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
        int row, column, rowSpan, columnSpan;
        grid->getItemPosition(grid->indexOf(combo), &row, &column, &rowSpan, &columnSpan);
        beside = qobject_cast<QLabel*>(grid->itemAtPosition(row, column - 1)->widget());
    } else if (auto* form = qobject_cast<QFormLayout*>(layout)) {
        // In a form layout, labelForField gives the widget in the label role of the same row;
        // cBLineAlgo1 in row 7 gets label_16.
        beside = qobject_cast<QLabel*>(form->labelForField(combo));
    }
    QVERIFY(beside);
    QCOMPARE(beside->text(), label);
}

void TavilonFormTest::startPages()
{
    // At start, the display tabs show the sensor image, the tool box shows the angle page, and the
    // settings tabs open on Basics at index 1.
    QCOMPARE(form->ui.tWDisplay->currentIndex(), 0);
    QCOMPARE(form->ui.tWDisplay->tabText(0), QStringLiteral("Sensor Image"));
    QCOMPARE(form->ui.toolBox->currentIndex(), 0);
    QCOMPARE(form->ui.toolBox->itemText(0), QStringLiteral("Angle Calculation"));
    QCOMPARE(form->ui.tabWidget->currentIndex(), 1);
    QCOMPARE(form->ui.cBSpeckleFilter->currentText(), QStringLiteral("3x3"));
    // Of all six radio buttons, only rBOnline starts checked; none of the selection mode buttons
    // is set.
    QVERIFY(form->ui.rBOnline->isChecked());
    for (QRadioButton* button : {form->ui.rBOffline, form->ui.rBModeNon, form->ui.rBModeItem,
                                 form->ui.rBModeSliceRow, form->ui.rBModeSliceColumn})
        QVERIFY2(!button->isChecked(), qPrintable(button->objectName()));
    QVERIFY(form->ui.lWSensorList->count() == 0);
    // The four push buttons act as plain clicks, with no checked state.
    QVERIFY(!form->ui.pBACTrainROI1->isCheckable());
    QVERIFY(!form->ui.pBACTrainROI2->isCheckable());
    QVERIFY(!form->ui.pBAddSensor->isCheckable());
    QVERIFY(!form->ui.pBRemoveSensor->isCheckable());
}

void TavilonFormTest::whiteControlsAndRightAlignment()
{
    QStringList white;
    // findChildren is recursive and also returns the toolkit's inner widgets. Any widget with a
    // style sheet at all must carry exactly this one, and its name is collected.
    for (QWidget* widget : form->window.findChildren<QWidget*>()) {
        if (widget->styleSheet().isEmpty())
            continue;
        QCOMPARE(widget->styleSheet(), QStringLiteral("background-color: rgb(255, 255, 255);"));
        white << widget->objectName();
    }
    // Both lists are sorted, so only the set of names decides, not the order of the search.
    QStringList expected = whiteControls;
    white.sort();
    expected.sort();
    QCOMPARE(white, expected);

    // Every spin box of either kind, display and settings alike, must be right-aligned and
    // vertically centred.
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    for (auto* box : form->window.findChildren<QAbstractSpinBox*>())
        QVERIFY2(box->alignment() == right, qPrintable(box->objectName()));
    const QStringList rightEdits = {"lESensorName", "lEIPAddress1", "lEIPAddress2", "lEIPAddress3",
                                    "lEIPAddress4", "lEPort", "lEIP", "lEAutoTriggerError"};
    for (auto* edit : form->window.findChildren<QLineEdit*>()) {
        if (!isFormObject(edit))
            continue; // the inner editor of a spin box
        // Named line edits outside rightEdits must be left-aligned, as lineEdit and
        // lineEdit_AutoShError are.
        const bool isRight = rightEdits.contains(edit->objectName());
        QVERIFY2(edit->alignment() == (isRight ? right : Qt::AlignLeft | Qt::AlignVCenter),
                 qPrintable(edit->objectName()));
    }
}

void TavilonFormTest::editability()
{
    // Port, IP, trigger error and angle fields are read-only, while the auto-shutter error, sensor
    // name and the IP address parts can be edited.
    for (const char* name : {"lEPort", "lEIP", "lEAutoTriggerError", "lineEdit"})
        QVERIFY2(form->find<QLineEdit>(name)->isReadOnly(), name);
    for (const char* name : {"lineEdit_AutoShError", "lESensorName", "lEIPAddress1", "lEIPAddress4"})
        QVERIFY2(!form->find<QLineEdit>(name)->isReadOnly(), name);
}

void TavilonFormTest::layoutSpacingAndMargins()
{
    // Counts the layouts checked, so the total at the end shows that none were filtered out by
    // mistake.
    int checked = 0;
    for (QLayout* layout : form->window.findChildren<QLayout*>()) {
        if (!isFormObject(layout))
            continue; // the toolkit's own layouts of docks, bars and tool boxes
        const QString name = layout->objectName();
        if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
            // Grid and form layouts keep separate horizontal and vertical spacing, so both are
            // checked. Box layouts have a single spacing value.
            QCOMPARE(grid->horizontalSpacing(), 6);
            QCOMPARE(grid->verticalSpacing(), 6);
        } else if (auto* formLayout = qobject_cast<QFormLayout*>(layout)) {
            QCOMPARE(formLayout->horizontalSpacing(), 6);
            QCOMPARE(formLayout->verticalSpacing(), 6);
        } else {
            QVERIFY2(layout->spacing() == 6, qPrintable(name));
        }
        // A layout whose parent is a widget is a top layout and has margins of 11 on every side.
        // Nested layouts have margins of 0.
        const bool top = qobject_cast<QWidget*>(layout->parent()) != nullptr;
        const int margin = top ? 11 : 0;
        QVERIFY2(layout->contentsMargins() == QMargins(margin, margin, margin, margin), qPrintable(name));
        ++checked;
    }
    QCOMPARE(checked, 33); // every layout of the form, none left out
    // Fields in the product form grow to the width the layout offers unless they have a fixed
    // size.
    QCOMPARE(form->ui.formLayout->fieldGrowthPolicy(), QFormLayout::AllNonFixedFieldsGrow);
}

void TavilonFormTest::slidersAreHorizontal()
{
    const auto sliders = form->window.findChildren<QSlider*>();
    // Exactly 22 sliders, so a slider added or removed fails here before its orientation is
    // checked.
    QCOMPARE(sliders.size(), 22);
    for (QSlider* slider : sliders)
        QVERIFY2(slider->orientation() == Qt::Horizontal, qPrintable(slider->objectName()));
}

void TavilonFormTest::sizePolicies()
{
    // The mode combo boxes take twice the default horizontal stretch and keep a fixed height.
    // QSizePolicy equality compares the stretch factors too.
    QSizePolicy stretched(QSizePolicy::Preferred, QSizePolicy::Fixed);
    stretched.setHorizontalStretch(2);
    for (const char* name : {"cBSensorMode", "cBLaserMode", "cBExposureMode", "cBTriggerMode", "cBLEMethode",
                             "cBEthernetSendMode", "cBAlgorithmMode", "cBLEFilter"})
        QVERIFY2(form->find(name)->sizePolicy() == stretched, name);
    // cBSubsample shares the Basics group but gets no extra stretch.
    QVERIFY(form->ui.cBSubsample->sizePolicy().horizontalStretch() == 0);
    QCOMPARE(form->ui.customPlot->sizePolicy(), QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding));
}

void TavilonFormTest::tabOrder()
{
    // The Tab order the form sets, which differs from the layout order. Each name must lead
    // straight to the next one, so the list describes one unbroken stretch of the focus chain.
    const QStringList order = {
        "sBNBRLines", "lEIPAddress1", "lEIPAddress2", "lEIPAddress3", "lEIPAddress4", "pBAddSensor", "lEPort",
        "pBRemoveSensor", "sBMaxNoProfileSave", "hSDoubleShutter1", "sBDoubleShutter1", "sBDoubleShutter2",
        "hSDoubleShutter2", "cBLaserMode", "hSAutoTriggerPeriode", "cBTriggerMode", "lEAutoTriggerError",
        "sBLEThreshold", "hSLEThreshold", "hSLEMinLaserWidth", "hSLEMaxLaserWidth", "sBSearchAreaDX",
        "hSSearchAreaY", "hSSearchAreaDX", "hSSearchAreaX", "sBSearchAreaY", "sBSearchAreaX", "sBSearchAreaDY",
        "hSSearchAreaDY", "cBEthernetSendMode", "sBEthernetLinePckg", "hSEthernetLinePckg", "cBAlgorithmMode"};
    // Every adjacent pair is checked; the last name needs no successor.
    for (int i = 0; i + 1 < order.size(); ++i) {
        QWidget* next = nextTabStop(form->find(order[i]));
        QVERIFY(next);
        QCOMPARE(next->objectName(), order[i + 1]);
    }
}

// Only the auto-shutter pairs are connected by the form itself, in both directions.
void TavilonFormTest::autoShutterPairsFollowEachOther_data()
{
    QTest::addColumn<QString>("slider");
    QTest::addColumn<QString>("spin");
    QTest::newRow("maximum") << "hSAutoShMax" << "sBAutoShutterMax";
    QTest::newRow("minimum") << "hSAutoShMin" << "sBAutoShutterMin";
}

void TavilonFormTest::autoShutterPairsFollowEachOther()
{
    QFETCH(QString, slider);
    QFETCH(QString, spin);
    // A fresh form is used because the values set here would otherwise stay in the shared one.
    Form f;
    auto* s = f.find<QSlider>(slider);
    auto* box = f.find<QSpinBox>(spin);

    // 3000 lies within both the slider's range, up to 5000, and the box's range, up to 100000, so
    // it passes through unchanged.
    s->setValue(3000);
    QCOMPARE(box->value(), 3000);

    // selectAll makes the typed digits replace the current text. Without pressing Return the value
    // already reads 4000, so the box updates as the keys arrive and passes the value on to the
    // slider.
    box->selectAll();
    QTest::keyClicks(box, "4000");
    QCOMPARE(box->value(), 4000);
    QCOMPARE(s->value(), 4000);

    // One single step down on the slider subtracts its step of 5, 4000 to 3995, and the box
    // follows.
    s->triggerAction(QAbstractSlider::SliderSingleStepSub);
    QCOMPARE(box->value(), 3995);
}

void TavilonFormTest::otherPairsAreLeftToTheWindow()
{
    // For these pairs the form makes no connection: moving one control leaves the other at its
    // start value of 0, and a spin box set to 30 leaves its slider at 20.
    Form f;
    // Each element deduces to a pair of slider and spin box pointers, matching the first pair's
    // types.
    for (auto [slider, spin] : {std::pair{f.ui.hSShutter, f.ui.sBShutter}, {f.ui.hSGainVal, f.ui.sBGainVal},
                                {f.ui.hSSearchAreaX, f.ui.sBSearchAreaX}, {f.ui.hSLEThreshold, f.ui.sBLEThreshold}}) {
        slider->setValue(20);
        QVERIFY2(spin->value() == 0, qPrintable(spin->objectName()));
        spin->setValue(30);
        QVERIFY2(slider->value() == 20, qPrintable(slider->objectName()));
    }
}

void TavilonFormTest::typedValuesOutsideTheRangeAreRefused_data()
{
    QTest::addColumn<QString>("spin");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("value");
    // Typing "1" against a minimum of 2 cannot be accepted. Return then leaves the value at its
    // start of 8.
    QTest::newRow("laser points below 2") << "sBLaserPoints1" << "1" << 8;
    QTest::newRow("laser points above 1000") << "sBLaserPoints1" << "1001" << 100; // the last digit is refused
    QTest::newRow("laser points at 1000") << "sBLaserPoints1" << "1000" << 1000;
    QTest::newRow("laser points at 2") << "sBLaserPoints2" << "2" << 2;
    // Typing "4" against a minimum of 5 is not accepted, and Return leaves the value at 5.
    QTest::newRow("auto shutter minimum below 5") << "sBAutoShutterMin" << "4" << 5;
    QTest::newRow("auto shutter minimum at 5") << "sBAutoShutterMin" << "5" << 5;
}

void TavilonFormTest::typedValuesOutsideTheRangeAreRefused()
{
    QFETCH(QString, spin);
    QFETCH(QString, typed);
    QFETCH(int, value);
    Form f;
    auto* box = f.find<QSpinBox>(spin);
    // Return commits text that is in range; text that is not in range leaves the value unchanged,
    // as the rows above show.
    box->selectAll();
    QTest::keyClicks(box, typed);
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(box->value(), value);
}

void TavilonFormTest::radioButtonsExcludeWithinTheirGroup()
{
    // On the indicator: a radio button takes clicks only there and on its text.
    auto click = [](QRadioButton* button) {
        // The point half the button's height in from the top-left corner lands on the indicator at
        // the button's left edge.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->height() / 2, button->height() / 2));
    };
    Form f;
    // Clicks need a window that is shown and laid out, so the test waits until the window is
    // exposed.
    f.window.show();
    QVERIFY(WindowTest::waitExposed(&f.window));
    // The online and offline buttons are on the General Settings tab, which has to be current for
    // them to have their real geometry.
    f.ui.tabWidget->setCurrentIndex(0);
    QCoreApplication::processEvents();
    click(f.ui.rBOffline);
    QVERIFY(f.ui.rBOffline->isChecked());
    QVERIFY(!f.ui.rBOnline->isChecked());

    // Tab 3, 3D Display, holds the selection mode buttons.
    f.ui.tabWidget->setCurrentIndex(3);
    QCoreApplication::processEvents(); // lays out the page just shown
    click(f.ui.rBModeItem);
    QVERIFY(f.ui.rBModeItem->isChecked());
    click(f.ui.rBModeSliceRow);
    QVERIFY(f.ui.rBModeSliceRow->isChecked());
    QVERIFY(!f.ui.rBModeItem->isChecked());
    // Auto-exclusive radio buttons act only among siblings of the same parent. rBOnline and
    // rBOffline share groupBox_8, and the mode buttons share groupBox_3.
    QVERIFY(f.ui.rBOffline->isChecked()); // the two groups do not touch each other
}

// QTEST_MAIN creates the application object and runs every private slot of the test class.
QTEST_MAIN(TavilonFormTest)
#include "tst_tavilonform.moc"
