/*
 * Holds a table of tooltips for the panel's controls and writes them onto the controls found under
 * a root widget, adding each spin box's current range and the unit. The texts are only marked for
 * translation in the table and are translated when applied, through a local tr with the same
 * context. A slider named in the table gets the same text as its control. Names not found under
 * the root are skipped, and the ranges are read from the controls each time updatePanelTips runs.
 */
#include "paneltips.h"

#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QWidget>

namespace {

// Outside any QObject class, translate needs the context explicitly; it must match the context in
// the table's QT_TRANSLATE_NOOP marks, or no translation is found.
QString tr(const char* text)
{
    return QCoreApplication::translate("Tavilon", text);
}

// "0 to 1023 µs": the range in the control's own decimals.
QString rangeText(const QWidget* control, const char* unit)
{
    // A double spin box from -10 to 10 with 3 decimals and unit "degrees" gives "-10.000 to 10.000
    // degrees".
    QString range;
    if (auto* spin = qobject_cast<const QSpinBox*>(control))
        range = tr("%1 to %2").arg(spin->minimum()).arg(spin->maximum());
    else if (auto* spin = qobject_cast<const QDoubleSpinBox*>(control))
        range = tr("%1 to %2").arg(spin->minimum(), 0, 'f', spin->decimals()).arg(spin->maximum(), 0, 'f', spin->decimals());
    if (unit && !range.isEmpty())
        return range + QLatin1Char(' ') + tr(unit);
    // A control that is no spin box has no range: lineEdit_AutoShError with unit "µs" gets "in
    // µs", and without a unit the result is empty.
    if (unit)
        return tr("in %1").arg(tr(unit));
    return range;
}

} // namespace

const std::vector<PanelTip>& panelTips()
{
    // Built once on the first call; each entry gives a control's object name, an optional slider,
    // the meaning and an optional unit, all still untranslated.
    static const std::vector<PanelTip> tips = {
        {"sBNBRLines", nullptr, QT_TRANSLATE_NOOP("Tavilon", "Frames the sensor captures per run; -1 without end"),
         nullptr},
        {"sBMaxNoProfileSave", nullptr, QT_TRANSLATE_NOOP("Tavilon", "Profiles a recording writes at most"),
         QT_TRANSLATE_NOOP("Tavilon", "profiles")},
        {"cBSensorMode", nullptr, QT_TRANSLATE_NOOP("Tavilon", "What the sensor sends while capturing"), nullptr},
        {"cBLaserMode", nullptr, QT_TRANSLATE_NOOP("Tavilon", "Laser off, on, or pulsed with the exposure"), nullptr},
        {"cBExposureMode", nullptr,
         QT_TRANSLATE_NOOP("Tavilon", "Fixed shutter, shutter worked out by the sensor, or two shutters in turn"),
         nullptr},
        {"cBSubsample", nullptr, QT_TRANSLATE_NOOP("Tavilon", "Subsampling of the sensor image"), nullptr},
        {"sBShutter", "hSShutter", QT_TRANSLATE_NOOP("Tavilon", "Shutter time (the slider stops at 5000)"),
         QT_TRANSLATE_NOOP("Tavilon", "µs")},
        {"sBGainVal", "hSGainVal", QT_TRANSLATE_NOOP("Tavilon", "Gain of the sensor"), nullptr},
        {"sBDoubleShutter1", "hSDoubleShutter1",
         QT_TRANSLATE_NOOP("Tavilon", "First shutter time of the double exposure (the slider stops at 5000)"),
         QT_TRANSLATE_NOOP("Tavilon", "µs")},
        {"sBDoubleShutter2", "hSDoubleShutter2",
         QT_TRANSLATE_NOOP("Tavilon", "Second shutter time of the double exposure (the slider stops at 5000)"),
         QT_TRANSLATE_NOOP("Tavilon", "µs")},
        {"sBLaserValue", "hSLaserValue",
         QT_TRANSLATE_NOOP("Tavilon", "Gray level the automatic shutter aims the laser line at"), nullptr},
        {"sBAutoShutterMin", "hSAutoShMin", QT_TRANSLATE_NOOP("Tavilon", "Shortest shutter time the sensor may choose"),
         QT_TRANSLATE_NOOP("Tavilon", "µs")},
        {"sBAutoShutterMax", "hSAutoShMax", QT_TRANSLATE_NOOP("Tavilon", "Longest shutter time the sensor may choose"),
         QT_TRANSLATE_NOOP("Tavilon", "µs")},
        {"lineEdit_AutoShError", nullptr, QT_TRANSLATE_NOOP("Tavilon", "Shutter time the sensor worked out"),
         QT_TRANSLATE_NOOP("Tavilon", "µs")},
        {"sBSearchAreaX", "hSSearchAreaX", QT_TRANSLATE_NOOP("Tavilon", "First column of the sensor region"),
         QT_TRANSLATE_NOOP("Tavilon", "pixels")},
        {"sBSearchAreaY", "hSSearchAreaY", QT_TRANSLATE_NOOP("Tavilon", "First row of the sensor region"),
         QT_TRANSLATE_NOOP("Tavilon", "pixels")},
        {"sBSearchAreaDX", "hSSearchAreaDX", QT_TRANSLATE_NOOP("Tavilon", "Width of the sensor region"),
         QT_TRANSLATE_NOOP("Tavilon", "pixels")},
        {"sBSearchAreaDY", "hSSearchAreaDY", QT_TRANSLATE_NOOP("Tavilon", "Height of the sensor region"),
         QT_TRANSLATE_NOOP("Tavilon", "pixels")},
        {"cBTriggerMode", nullptr, QT_TRANSLATE_NOOP("Tavilon", "What starts each frame"), nullptr},
        {"sBAutoTriggerPeriode", "hSAutoTriggerPeriode",
         QT_TRANSLATE_NOOP("Tavilon", "Frame rate of the automatic trigger, in tenths of a frame per second"),
         QT_TRANSLATE_NOOP("Tavilon", "× 0.1 fps")},
        {"lEAutoTriggerError", nullptr, QT_TRANSLATE_NOOP("Tavilon", "Trigger error the sensor reports"), nullptr},
        {"cBLEMethode", nullptr, QT_TRANSLATE_NOOP("Tavilon", "How the line is found in each image column"), nullptr},
        {"sBLEThreshold", "hSLEThreshold", QT_TRANSLATE_NOOP("Tavilon", "Gray level a line pixel must exceed"),
         nullptr},
        {"sBLEMinLaserWidth", "hSLEMinLaserWidth", QT_TRANSLATE_NOOP("Tavilon", "Narrowest laser line taken"),
         QT_TRANSLATE_NOOP("Tavilon", "pixels")},
        {"sBLEMaxLaserWidth", "hSLEMaxLaserWidth", QT_TRANSLATE_NOOP("Tavilon", "Widest laser line taken"),
         QT_TRANSLATE_NOOP("Tavilon", "pixels")},
        {"cBEthernetSendMode", nullptr,
         QT_TRANSLATE_NOOP("Tavilon", "Whether the sensor waits until a frame is sent before the next"), nullptr},
        {"sBEthernetLinePckg", "hSEthernetLinePckg", QT_TRANSLATE_NOOP("Tavilon", "Ethernet package number"),
         nullptr},
        {"cBAlgorithmMode", nullptr, QT_TRANSLATE_NOOP("Tavilon", "Arithmetic of the line extraction"), nullptr},
        {"cBLEFilter", nullptr, QT_TRANSLATE_NOOP("Tavilon", "Reflections skipped below or above the line"), nullptr},
        {"cBSpeckleFilter", nullptr, QT_TRANSLATE_NOOP("Tavilon", "Speckle filter size"), nullptr},
        {"cBMedianFilter", nullptr, QT_TRANSLATE_NOOP("Tavilon", "Median filter size along the line"), nullptr},
        {"cBSensorField", nullptr,
         QT_TRANSLATE_NOOP("Tavilon", "Sensor region of the measurement: as set, fitted to both ROIs, or the whole "
                                      "sensor"),
         nullptr},
        {"dsBPhiMin1", nullptr, QT_TRANSLATE_NOOP("Tavilon", "Smallest line angle taken in ROI 1"),
         QT_TRANSLATE_NOOP("Tavilon", "degrees")},
        {"dsBPhiMax1", nullptr, QT_TRANSLATE_NOOP("Tavilon", "Largest line angle taken in ROI 1"),
         QT_TRANSLATE_NOOP("Tavilon", "degrees")},
        {"dsBPhiFilter1", nullptr, QT_TRANSLATE_NOOP("Tavilon", "Angle filter of the line fit in ROI 1"), nullptr},
        {"cBLineAlgo1", nullptr, QT_TRANSLATE_NOOP("Tavilon", "How the line of ROI 1 is fitted"), nullptr},
        {"sBLaserPoints1", nullptr, QT_TRANSLATE_NOOP("Tavilon", "Fewest profile points a line fit in ROI 1 needs"),
         QT_TRANSLATE_NOOP("Tavilon", "points")},
        {"dsBPhiMin2", nullptr, QT_TRANSLATE_NOOP("Tavilon", "Smallest line angle taken in ROI 2"),
         QT_TRANSLATE_NOOP("Tavilon", "degrees")},
        {"dsBPhiMax2", nullptr, QT_TRANSLATE_NOOP("Tavilon", "Largest line angle taken in ROI 2"),
         QT_TRANSLATE_NOOP("Tavilon", "degrees")},
        {"dsBPhiFilter2", nullptr, QT_TRANSLATE_NOOP("Tavilon", "Angle filter of the line fit in ROI 2"), nullptr},
        {"cBLineAlgo2", nullptr, QT_TRANSLATE_NOOP("Tavilon", "How the line of ROI 2 is fitted"), nullptr},
        {"sBLaserPoints2", nullptr, QT_TRANSLATE_NOOP("Tavilon", "Fewest profile points a line fit in ROI 2 needs"),
         QT_TRANSLATE_NOOP("Tavilon", "points")},
        {"dsBNominalValue", nullptr, QT_TRANSLATE_NOOP("Tavilon", "Angle the product should have"),
         QT_TRANSLATE_NOOP("Tavilon", "degrees")},
        {"dsBPosTolerance", nullptr, QT_TRANSLATE_NOOP("Tavilon", "How far the angle may lie above the nominal value"),
         QT_TRANSLATE_NOOP("Tavilon", "degrees")},
        {"dsBNegTolerance", nullptr, QT_TRANSLATE_NOOP("Tavilon", "How far the angle may lie below the nominal value"),
         QT_TRANSLATE_NOOP("Tavilon", "degrees")},
        {"lineEdit", nullptr, QT_TRANSLATE_NOOP("Tavilon", "Angle measured last; green within the tolerances"),
         QT_TRANSLATE_NOOP("Tavilon", "degrees")},
    };
    // The static table lives until the program ends, so the reference stays usable.
    return tips;
}

void updatePanelTips(QWidget* root)
{
    for (const PanelTip& tip : panelTips()) {
        // findChild searches all descendants, not only direct children.
        QWidget* control = root->findChild<QWidget*>(QLatin1String(tip.control));
        if (!control)
            continue;
        const QString range = rangeText(control, tip.unit);
        // cBSensorMode has no unit and no range, so its tip is the meaning alone;
        // sBMaxNoProfileSave gets its meaning, ": ", its minimum to maximum and "profiles".
        const QString text = range.isEmpty() ? tr(tip.meaning) : tr("%1: %2").arg(tr(tip.meaning), range);
        control->setToolTip(text);
        // The slider is given the spin box's text, so both show the spin box's range, even where
        // the meaning says the slider stops earlier.
        if (tip.slider) {
            if (QWidget* slider = root->findChild<QWidget*>(QLatin1String(tip.slider)))
                slider->setToolTip(text);
        }
    }
}
