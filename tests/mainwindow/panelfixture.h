/*
 * Builds a widget tree of named controls under a root named "Tavilon": a settings widget holding
 * three tab widgets, and a product widget, each with a vertical layout. buildPanels creates every
 * control through add, which names it and appends it to its parent's layout; slider, spinBox,
 * doubleSpinBox and comboBox then set ranges, values and items. The caller owns the returned root,
 * and every control is its descendant, deleted with it. get looks a control up by type and name
 * anywhere below a root and aborts the process when none matches.
 */
#pragma once

// The controls of the two docks under their object names and types, with the
// form's own ranges, items and couplings, until the real form exists. Spread
// over nested containers, as in the form.

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStringList>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace panelfixture {

// Qt parenting gives ownership to parent. The widget joins a layout only if parent already has
// one, so creation order is layout order.
template <typename T>
T* add(QWidget* parent, const char* name)
{
    auto* widget = new T(parent);
    widget->setObjectName(QLatin1String(name));
    if (parent->layout())
        parent->layout()->addWidget(widget);
    return widget;
}

// The range is set before the value, so a start value is not clamped to the default 0..99;
// hSAutoShMax's 2000 would otherwise become 99.
inline QSlider* slider(QWidget* parent, const char* name, int minimum = 0, int maximum = 99, int value = 0)
{
    auto* s = add<QSlider>(parent, name);
    s->setOrientation(Qt::Horizontal);
    s->setRange(minimum, maximum);
    s->setValue(value);
    return s;
}

inline QSpinBox* spinBox(QWidget* parent, const char* name, int minimum = 0, int maximum = 99, int value = 0)
{
    auto* s = add<QSpinBox>(parent, name);
    s->setRange(minimum, maximum);
    s->setValue(value);
    return s;
}

// The minimum is always 0 with two decimals; dsBPhiMax1, for example, gets the range 0..180 and
// starts at 180.
inline QDoubleSpinBox* doubleSpinBox(QWidget* parent, const char* name, double maximum = 99.99, double value = 0)
{
    auto* s = add<QDoubleSpinBox>(parent, name);
    s->setRange(0, maximum);
    s->setDecimals(2);
    s->setValue(value);
    return s;
}

// The index is only set when there are items; an empty combo box keeps index -1.
inline QComboBox* comboBox(QWidget* parent, const char* name, const QStringList& items = {}, int index = 0)
{
    auto* c = add<QComboBox>(parent, name);
    c->addItems(items);
    if (!items.isEmpty())
        c->setCurrentIndex(index);
    return c;
}

inline std::unique_ptr<QWidget> buildPanels()
{
    auto root = std::make_unique<QWidget>();
    root->setObjectName(QStringLiteral("Tavilon"));
    // Layouts come before children, since add only places widgets into an existing layout.
    new QVBoxLayout(root.get());
    QWidget* settings = add<QWidget>(root.get(), "dWSettings");
    new QVBoxLayout(settings);
    QWidget* general = add<QWidget>(settings, "tab");
    QWidget* basics = add<QWidget>(settings, "tab_2");
    QWidget* advanced = add<QWidget>(settings, "tab_3");
    QWidget* product = add<QWidget>(root.get(), "dWProduct");
    // All four containers get their layouts before any control is added to them.
    for (QWidget* w : {general, basics, advanced, product})
        new QVBoxLayout(w);

    // Both radio buttons share one parent, so checking rBOnline leaves rBOffline unchecked.
    add<QRadioButton>(general, "rBOnline")->setChecked(true);
    add<QRadioButton>(general, "rBOffline");
    spinBox(general, "sBNBRLines");
    spinBox(general, "sBMaxNoProfileSave");
    for (const char* name : {"lEIPAddress1", "lEIPAddress2", "lEIPAddress3", "lEIPAddress4", "lESensorName",
                             "lEPort", "lEIP"})
        add<QLineEdit>(general, name);
    spinBox(general, "sBPort");
    add<QPushButton>(general, "pBAddSensor");
    add<QListWidget>(general, "lWSensorList");
    add<QPushButton>(general, "pBRemoveSensor");

    for (const char* name : {"cBSensorMode", "cBLaserMode", "cBExposureMode"})
        comboBox(basics, name);
    comboBox(basics, "cBSubsample", {"0", "1", "2"});
    slider(basics, "hSShutter", 0, 5000);
    spinBox(basics, "sBShutter", 0, 100000);
    slider(basics, "hSGainVal", 0, 1024);
    spinBox(basics, "sBGainVal");
    slider(basics, "hSDoubleShutter1", 0, 5000);
    spinBox(basics, "sBDoubleShutter1", 0, 100000);
    slider(basics, "hSDoubleShutter2", 0, 5000);
    spinBox(basics, "sBDoubleShutter2", 0, 100000);
    slider(basics, "hSLaserValue");
    spinBox(basics, "sBLaserValue");
    QSlider* autoMinSlider = slider(basics, "hSAutoShMin", 5, 5000, 5);
    QSpinBox* autoMinSpin = spinBox(basics, "sBAutoShutterMin", 5, 100000, 5);
    QSlider* autoMaxSlider = slider(basics, "hSAutoShMax", 5, 5000, 2000);
    QSpinBox* autoMaxSpin = spinBox(basics, "sBAutoShutterMax", 5, 100000, 2000);
    add<QLineEdit>(basics, "lineEdit_AutoShError");
    // Each name gets both prefixes: "SearchAreaX" gives hSSearchAreaX and sBSearchAreaX. The
    // temporary's bytes live until add has copied them into the object name.
    for (const char* name : {"SearchAreaX", "SearchAreaY", "SearchAreaDX", "SearchAreaDY"}) {
        slider(basics, QByteArray("hS").append(name).constData());
        spinBox(basics, QByteArray("sB").append(name).constData());
    }
    // The form couples the automatic shutter limits itself, both ways.
    QObject::connect(autoMinSlider, SIGNAL(valueChanged(int)), autoMinSpin, SLOT(setValue(int)));
    // The two directions do not loop forever, because valueChanged is only emitted when the value
    // actually changes.
    QObject::connect(autoMinSpin, SIGNAL(valueChanged(int)), autoMinSlider, SLOT(setValue(int)));
    QObject::connect(autoMaxSlider, SIGNAL(valueChanged(int)), autoMaxSpin, SLOT(setValue(int)));
    QObject::connect(autoMaxSpin, SIGNAL(valueChanged(int)), autoMaxSlider, SLOT(setValue(int)));

    comboBox(advanced, "cBTriggerMode");
    slider(advanced, "hSAutoTriggerPeriode");
    spinBox(advanced, "sBAutoTriggerPeriode");
    add<QLineEdit>(advanced, "lEAutoTriggerError")->setReadOnly(true);
    comboBox(advanced, "cBLEMethode");
    for (const char* name : {"LEThreshold", "LEMinLaserWidth", "LEMaxLaserWidth", "EthernetLinePckg"}) {
        slider(advanced, QByteArray("hS").append(name).constData());
        spinBox(advanced, QByteArray("sB").append(name).constData());
    }
    for (const char* name : {"cBEthernetSendMode", "cBAlgorithmMode", "cBLEFilter"})
        comboBox(advanced, name);
    // Only this combo box starts at index 1, "3x3"; the others start at 0.
    comboBox(advanced, "cBSpeckleFilter", {"0", "3x3", "5x5", "7x7", "9x9"}, 1);
    comboBox(advanced, "cBMedianFilter", {"0", "3x1", "5x1", "7x1", "9x1"});

    comboBox(product, "cBSensorField", {"Sensor Settings", "Adapt to ROI", "Full Size"});
    // Two identical groups named with suffix "1" or "2", such as dsBPhiMin1 and pBACTrainROI2;
    // sBLaserPoints runs from 2 to 1000 and starts at 8.
    for (const char* group : {"1", "2"}) {
        doubleSpinBox(product, QByteArray("dsBPhiMin").append(group).constData(), 180, 0);
        doubleSpinBox(product, QByteArray("dsBPhiMax").append(group).constData(), 180, 180);
        doubleSpinBox(product, QByteArray("dsBPhiFilter").append(group).constData(), 45, 0);
        comboBox(product, QByteArray("cBLineAlgo").append(group).constData(), {"Best Line", "Hough", "Combination"});
        spinBox(product, QByteArray("sBLaserPoints").append(group).constData(), 2, 1000, 8);
        add<QPushButton>(product, QByteArray("pBACTrainROI").append(group).constData());
    }
    for (const char* name : {"dsBNominalValue", "dsBPosTolerance", "dsBNegTolerance"})
        doubleSpinBox(product, name);
    add<QLineEdit>(product, "lineEdit")->setReadOnly(true);
    // Ownership passes to the caller; the controls are deleted with root.
    return root;
}

// findChild searches all descendants, so the nested containers do not matter. qFatal ends the run
// on a misspelt name instead of returning null.
template <typename T>
T* get(const QWidget* root, const char* name)
{
    T* widget = root->findChild<T*>(QLatin1String(name));
    if (!widget)
        qFatal("fixture has no %s", name);
    return widget;
}

} // namespace panelfixture
