// The settings and product panel transfers over a widget tree with the form's
// object names, and the coupling of sliders with their spin boxes.
#include "panelfixture.h"
#include "productpanel.h"
#include "sensorparametertable.h"
#include "settingspanel.h"

#include <QtTest>

#include <cstring>

using namespace panelfixture;

namespace {

// Finds the field whose key string matches in sensorParameterKeys() and returns a reference to it
// through the table's pointer-to-member, so the tests can set and read fields by the key names
// used in their tables. An unknown key stops the whole run with qFatal instead of returning
// anything.
int& parameter(SensorParameterSet& set, const char* key)
{
    for (const SensorParameterKey& k : sensorParameterKeys()) {
        if (std::strcmp(k.key, key) == 0)
            return set.*k.value;
    }
    qFatal("no key %s", key);
}

// Every value and range at the same marker, so that a field taken by mistake shows.
SensorParameterSet poisoned()
{
    // Each value, and each minimum and maximum that the key table has a pointer for, is set to
    // -12345. After a take, any field still at -12345 was never written.
    SensorParameterSet set;
    for (const SensorParameterKey& k : sensorParameterKeys()) {
        set.*k.value = -12345;
        if (k.min)
            set.*k.min = -12345;
        if (k.max)
            set.*k.max = -12345;
    }
    return set;
}

// Every test starts from this tree so the ranges, validators and slider couplings that the two
// prepare calls set up are in place before anything is shown or taken.
std::unique_ptr<QWidget> preparedPanels()
{
    auto root = buildPanels();
    prepareRegistryInputs(root.get(), root.get());
    prepareSettingsPanel(root.get());
    return root;
}

} // namespace

class SettingsPanelTest : public QObject {
    Q_OBJECT
private slots:
    void sensorRoundTrip();
    void shownRangesAndReadouts();
    void comboMappings_data();
    void comboMappings();
    void unknownDisplayModeIndex();
    void sliderKeepsLargerSpinValue_data();
    void sliderKeepsLargerSpinValue();
    void plainPairsFollowBothWays();
    void productRoundTrip();
    void phiFilterTruncates_data();
    void phiFilterTruncates();
    void registryInputs();
};

// Shows a set with distinct values, then takes it back into a poisoned set. Each key must come
// back as shown, except three kinds: keys with no writable control keep -12345, NbrLines comes
// from its spin box, and no min or max field is ever written.
void SettingsPanelTest::sensorRoundTrip()
{
    auto root = preparedPanels();
    SensorParameterSet shown;
    shown.setDefaults();
    // The values differ from each other and from the defaults, so reading one field in place of
    // another shows as a mismatch.
    const QVector<QPair<const char*, int>> values = {
        {"GainVal", 700}, {"ExposureMode", 2}, {"ShutterTime", 10000}, {"AutoShutterVal", 200},
        {"DoubleShutter1", 4321}, {"DoubleShutter2", 99000}, {"LaserMode", 2}, {"TriggerMode", -2},
        {"AutoTriggerFPS", 1234}, {"AutoTriggerError", 77}, {"Methode", 1}, {"ReflexionFilter", -5},
        {"RlcThresh", 100}, {"MinWidth", 3}, {"MaxWidth", 90}, {"ROI_X_PIX", 17}, {"ROI_Y_PIX", 19},
        {"ROI_DX_PIX", 1000}, {"ROI_DY_PIX", 500}, {"EthernetSendNoWait", 0}, {"EthernetPackNr", 42},
        {"Algorithm", 1}, {"DataMode", 9}, {"NbrLines", 4000}, {"SubSample", 2}, {"AutoShutterMin", 30},
        {"AutoShutterMax", 10000}, {"SpeckleFilter", 3}, {"MedianFilter", 4}, {"LibVersion", 5},
        {"CameraSNR", 6}, {"ROI_X_MM", 7}, {"ROI_Z_MM", 8}, {"ROI_DX_MM", 9}, {"ROI_DZ_MM", 10},
    };
    for (const auto& v : values)
        parameter(shown, v.first) = v.second;

    showSensorData(root.get(), shown);
    // The spin box's own 250 differs from the shown 4000, so the expected NbrLines is switched to
    // 250 below.
    get<QSpinBox>(root.get(), "sBNBRLines")->setValue(250);   // its value is never shown
    SensorParameterSet taken = poisoned();
    takeSensorData(root.get(), taken);

    const QSet<QByteArray> untouched = {"AutoTriggerError", "LibVersion", "CameraSNR", "ROI_X_MM",
                                        "ROI_Z_MM", "ROI_DX_MM", "ROI_DZ_MM"};
    for (const SensorParameterKey& k : sensorParameterKeys()) {
        // Keys in the untouched set have no control that takeSensorData writes back, so they must
        // still hold the poison marker.
        int expected = untouched.contains(k.key) ? -12345 : shown.*k.value;
        if (std::strcmp(k.key, "NbrLines") == 0)
            expected = 250;
        QVERIFY2(taken.*k.value == expected,
                 qPrintable(QStringLiteral("%1: %2, expected %3").arg(k.key).arg(taken.*k.value).arg(expected)));
        // takeSensorData writes values only, so the range fields must stay at the marker.
        if (k.min)
            QCOMPARE(taken.*k.min, -12345);
        if (k.max)
            QCOMPARE(taken.*k.max, -12345);
    }
}

// Checks which ranges follow the shown set and which keep the form's fixed values, and what the
// read-only line edits display.
void SettingsPanelTest::shownRangesAndReadouts()
{
    auto root = preparedPanels();
    // The -1 is set before showing. Once the range becomes 0 to 77 the value is clamped up to 0,
    // which the later check expects.
    get<QSpinBox>(root.get(), "sBNBRLines")->setValue(-1);
    SensorParameterSet set;
    set.setDefaults();
    set.ShutterTimeMin = 20;
    set.ShutterTime = 12345;
    set.GainValMax = 255;
    set.GainVal = 100;
    set.AutoTriggerError = -42;
    set.NbrLinesMin = 0;
    set.NbrLinesMax = 77;
    set.NbrLines = 50;
    showSensorData(root.get(), set);

    // The minimum follows ShutterTimeMin, while the spin box maximum stays at 500000 and the
    // slider stops at 5000. The shutter slider therefore covers only part of the spin box range.
    QCOMPARE(get<QSpinBox>(root.get(), "sBShutter")->minimum(), 20);
    QCOMPARE(get<QSpinBox>(root.get(), "sBShutter")->maximum(), 500000);
    QCOMPARE(get<QSlider>(root.get(), "hSShutter")->minimum(), 20);
    QCOMPARE(get<QSlider>(root.get(), "hSShutter")->maximum(), 5000);
    QCOMPARE(get<QSlider>(root.get(), "hSDoubleShutter2")->maximum(), 5000);
    QCOMPARE(get<QSlider>(root.get(), "hSGainVal")->maximum(), 255);
    QCOMPARE(get<QSpinBox>(root.get(), "sBGainVal")->maximum(), 255);
    // The automatic shutter readout shows the ShutterTime value 12345, not a separate field.
    QCOMPARE(get<QLineEdit>(root.get(), "lineEdit_AutoShError")->text(), QStringLiteral("12345"));
    QCOMPARE(get<QLineEdit>(root.get(), "lEAutoTriggerError")->text(), QStringLiteral("-42"));

    // Range only: the value the operator typed stays, clamped into the range.
    auto* lines = get<QSpinBox>(root.get(), "sBNBRLines");
    QCOMPARE(lines->minimum(), 0);
    QCOMPARE(lines->maximum(), 77);
    QCOMPARE(lines->value(), 0);

    // The automatic shutter limits keep the form's ranges.
    QCOMPARE(get<QSpinBox>(root.get(), "sBAutoShutterMax")->maximum(), 100000);
    QCOMPARE(get<QSlider>(root.get(), "hSAutoShMax")->maximum(), 5000);
}

// Each row gives a combo's object name, the parameter key, the value shown, the expected index and
// item text, and the value read back. Trigger indices are value + 3 (-3 gives 0, 2 gives 5).
// Reflexion indices are value + 8 (-8 gives 0, 8 gives 16). Data modes come from a list, 1, 4, 2,
// 6, 9 at indices 0 to 4.
void SettingsPanelTest::comboMappings_data()
{
    QTest::addColumn<QByteArray>("control");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("takenBack");

    QTest::newRow("trigger -3") << QByteArray("cBTriggerMode") << QByteArray("TriggerMode") << -3 << 0
                                << "Auto Trigger after falling edge" << -3;
    QTest::newRow("trigger 2") << QByteArray("cBTriggerMode") << QByteArray("TriggerMode") << 2 << 5
                               << "Falling Edge" << 2;
    // Value 3 gives index 6, past the list, so nothing is selected (index -1, empty text). Reading
    // back gives -1 - 3 = -4.
    QTest::newRow("trigger beyond the list") << QByteArray("cBTriggerMode") << QByteArray("TriggerMode") << 3 << -1
                                             << QString() << -4;
    QTest::newRow("reflexion 0") << QByteArray("cBLEFilter") << QByteArray("ReflexionFilter") << 0 << 8
                                 << "No Filter" << 0;
    QTest::newRow("reflexion -8") << QByteArray("cBLEFilter") << QByteArray("ReflexionFilter") << -8 << 0
                                  << "Skip Bottom 8" << -8;
    QTest::newRow("reflexion 8") << QByteArray("cBLEFilter") << QByteArray("ReflexionFilter") << 8 << 16
                                 << "Skip Top 8" << 8;
    QTest::newRow("data mode 9") << QByteArray("cBSensorMode") << QByteArray("DataMode") << 9 << 4
                                 << "Product Angle" << 9;
    QTest::newRow("data mode 4") << QByteArray("cBSensorMode") << QByteArray("DataMode") << 4 << 1
                                 << "Profile (mm)" << 4;
    QTest::newRow("data mode 2") << QByteArray("cBSensorMode") << QByteArray("DataMode") << 2 << 2
                                 << "Uncalibrated Profile (Pix)" << 2;
    QTest::newRow("data mode 6") << QByteArray("cBSensorMode") << QByteArray("DataMode") << 6 << 3
                                 << "Binary Image" << 6;
    QTest::newRow("data mode 1") << QByteArray("cBSensorMode") << QByteArray("DataMode") << 1 << 0
                                 << "Sensor Image" << 1;
    // A data mode missing from the list falls back to index 0 and reads back as 1, not as the
    // value that was shown.
    QTest::newRow("data mode 3, not in the list") << QByteArray("cBSensorMode") << QByteArray("DataMode") << 3
                                                  << 0 << "Sensor Image" << 1;
    QTest::newRow("data mode 0") << QByteArray("cBSensorMode") << QByteArray("DataMode") << 0 << 0
                                 << "Sensor Image" << 1;
    QTest::newRow("exposure 2") << QByteArray("cBExposureMode") << QByteArray("ExposureMode") << 2 << 2
                                << "Double Exposure" << 2;
    QTest::newRow("speckle 4 (form's list)") << QByteArray("cBSpeckleFilter") << QByteArray("SpeckleFilter") << 4
                                             << 4 << "9x9" << 4;
}

// Only the row's key is changed from the defaults. The taken copy has that key poisoned, so the
// read-back value can only come from the combo box.
void SettingsPanelTest::comboMappings()
{
    QFETCH(QByteArray, control);
    QFETCH(QByteArray, key);
    QFETCH(int, value);
    QFETCH(int, index);
    QFETCH(QString, item);
    QFETCH(int, takenBack);

    auto root = preparedPanels();
    SensorParameterSet set;
    set.setDefaults();
    parameter(set, key.constData()) = value;
    showSensorData(root.get(), set);

    auto* box = get<QComboBox>(root.get(), control.constData());
    QCOMPARE(box->currentIndex(), index);
    QCOMPARE(box->currentText(), item);
    SensorParameterSet taken = set;
    parameter(taken, key.constData()) = -12345;
    takeSensorData(root.get(), taken);
    QCOMPARE(parameter(taken, key.constData()), takenBack);
}

// Indices outside the five data-mode entries, including -1 for no selection, map to data mode 1,
// the same as index 0.
void SettingsPanelTest::unknownDisplayModeIndex()
{
    QCOMPARE(dataModeForSensorModeIndex(-1), 1);
    QCOMPARE(dataModeForSensorModeIndex(5), 1);
}

// Pairs whose slider ends at 5000 while the spin box reaches higher.
void SettingsPanelTest::sliderKeepsLargerSpinValue_data()
{
    QTest::addColumn<QByteArray>("slider");
    QTest::addColumn<QByteArray>("spinBox");
    QTest::addColumn<QByteArray>("key");

    QTest::newRow("shutter") << QByteArray("hSShutter") << QByteArray("sBShutter") << QByteArray("ShutterTime");
    QTest::newRow("double shutter 1") << QByteArray("hSDoubleShutter1") << QByteArray("sBDoubleShutter1")
                                      << QByteArray("DoubleShutter1");
    QTest::newRow("double shutter 2") << QByteArray("hSDoubleShutter2") << QByteArray("sBDoubleShutter2")
                                      << QByteArray("DoubleShutter2");
    QTest::newRow("auto shutter max (coupled by the form)")
        << QByteArray("hSAutoShMax") << QByteArray("sBAutoShutterMax") << QByteArray("AutoShutterMax");
}

void SettingsPanelTest::sliderKeepsLargerSpinValue()
{
    QFETCH(QByteArray, slider);
    QFETCH(QByteArray, spinBox);
    QFETCH(QByteArray, key);

    auto root = preparedPanels();
    // The tree is shown so focus and the key clicks behave as they would in a visible window.
    root->show();
    auto* bar = get<QSlider>(root.get(), slider.constData());
    auto* box = get<QSpinBox>(root.get(), spinBox.constData());
    SensorParameterSet set;
    set.setDefaults();
    // 3000 lies inside the slider's range, so the slider follows it exactly.
    parameter(set, key.constData()) = 3000;
    showSensorData(root.get(), set);
    QCOMPARE(bar->value(), 3000);

    // Shown above the slider's end: the slider rests at its end, the value stays.
    parameter(set, key.constData()) = 10000;
    showSensorData(root.get(), set);
    QCOMPARE(box->value(), 10000);
    QCOMPARE(bar->value(), 5000);
    SensorParameterSet taken = set;
    // The key is zeroed so that the 10000 read back must come from the spin box, not from the
    // slider's 5000.
    parameter(taken, key.constData()) = 0;
    takeSensorData(root.get(), taken);
    QCOMPARE(parameter(taken, key.constData()), 10000);

    // Typed above the slider's end, from below and from above it.
    for (const char* typed : {"7000", "2000", "6000"}) {
        box->setFocus();
        // Selecting all makes the typed digits replace the old value, and Enter commits them.
        box->selectAll();
        QTest::keyClicks(box, QLatin1String(typed));
        QTest::keyClick(box, Qt::Key_Enter);
        QCOMPARE(box->value(), QByteArray(typed).toInt());
        QCOMPARE(bar->value(), qMin(5000, box->value()));
    }

    // Dragging the slider still sets the spin box, also onto its end.
    bar->setSliderDown(true);
    bar->setSliderPosition(2500);
    bar->setSliderDown(false);
    QCOMPARE(box->value(), 2500);
    bar->setSliderDown(true);
    bar->setSliderPosition(5000);
    bar->setSliderDown(false);
    // Dragging onto the end sets exactly 5000; the spin box does not keep a larger earlier value.
    QCOMPARE(box->value(), 5000);
    QTest::keyClick(bar, Qt::Key_Home);
    QCOMPARE(box->value(), bar->minimum());
}

// These pairs have no wider spin box range, so the slider and spin box simply mirror each other in
// either direction.
void SettingsPanelTest::plainPairsFollowBothWays()
{
    auto root = preparedPanels();
    SensorParameterSet set;
    set.setDefaults();
    set.GainVal = 500;
    set.AutoShutterMin = 40;
    showSensorData(root.get(), set);
    QCOMPARE(get<QSlider>(root.get(), "hSGainVal")->value(), 500);
    QCOMPARE(get<QSlider>(root.get(), "hSAutoShMin")->value(), 40);

    get<QSlider>(root.get(), "hSGainVal")->setValue(12);
    QCOMPARE(get<QSpinBox>(root.get(), "sBGainVal")->value(), 12);
    get<QSlider>(root.get(), "hSSearchAreaDX")->setValue(77);
    QCOMPARE(get<QSpinBox>(root.get(), "sBSearchAreaDX")->value(), 77);
    get<QSpinBox>(root.get(), "sBEthernetLinePckg")->setValue(33);
    QCOMPARE(get<QSlider>(root.get(), "hSEthernetLinePckg")->value(), 33);
    get<QSlider>(root.get(), "hSAutoShMin")->setValue(300);
    QCOMPARE(get<QSpinBox>(root.get(), "sBAutoShutterMin")->value(), 300);
}

// Shows product values for both groups, then takes them into a set filled with -1. The check is
// that controlled fields come back exactly and uncontrolled fields stay untouched.
void SettingsPanelTest::productRoundTrip()
{
    auto root = preparedPanels();
    ProductParameterSet shown;
    shown.setDefaults();
    shown.AdjustSensorRoi = 1;
    shown.TargetAngle[0] = 90.25f;
    shown.AngleTolPos[0] = 0.5f;
    shown.AngleTolNeg[0] = 1.75f;
    shown.LineAlgoMode[0] = 2;
    shown.LineAlgoMode[1] = 0;
    shown.HistoLineFilter[0] = 7;
    shown.HistoLineFilter[1] = 12;
    shown.PhiMin[0] = 10.5f;
    shown.PhiMax[0] = 80.25f;
    shown.PhiMin[1] = 100.75f;
    shown.PhiMax[1] = 170.5f;
    shown.MinNrLaserPoints[0] = 20;
    shown.MinNrLaserPoints[1] = 999;
    // HistoLineFilter[1] = 12 appears in the double spin box dsBPhiFilter2 as 12.0.
    showProductData(root.get(), shown);

    QCOMPARE(get<QComboBox>(root.get(), "cBSensorField")->currentText(), QStringLiteral("Adapt to ROI"));
    QCOMPARE(get<QDoubleSpinBox>(root.get(), "dsBPhiFilter2")->value(), 12.0);

    // Only the fields listed below are poisoned, and only these are checked afterwards.
    ProductParameterSet taken;
    taken.AdjustSensorRoi = -1;
    for (int g = 0; g < 2; ++g) {
        taken.ProductType[g] = taken.PolygonNr[g] = taken.LineAlgoMode[g] = taken.HistoLineFilter[g] =
            taken.MinNrLaserPoints[g] = -1;
        taken.TargetAngle[g] = taken.AngleTolPos[g] = taken.AngleTolNeg[g] = taken.PhiMin[g] = taken.PhiMax[g] =
            -1.0f;
        for (int p = 0; p < 2; ++p)
            taken.PolygonPointX[g][p] = taken.PolygonPointZ[g][p] = -1.0f;
    }
    takeProductData(root.get(), taken);

    QCOMPARE(taken.AdjustSensorRoi, 1);
    QCOMPARE(taken.TargetAngle[0], 90.25f);
    QCOMPARE(taken.AngleTolPos[0], 0.5f);
    QCOMPARE(taken.AngleTolNeg[0], 1.75f);
    for (int g = 0; g < 2; ++g) {
        QCOMPARE(taken.LineAlgoMode[g], shown.LineAlgoMode[g]);
        QCOMPARE(taken.HistoLineFilter[g], shown.HistoLineFilter[g]);
        QCOMPARE(taken.PhiMin[g], shown.PhiMin[g]);
        QCOMPARE(taken.PhiMax[g], shown.PhiMax[g]);
        QCOMPARE(taken.MinNrLaserPoints[g], shown.MinNrLaserPoints[g]);
        // Fields without a control keep their values.
        QCOMPARE(taken.ProductType[g], -1);
        QCOMPARE(taken.PolygonNr[g], -1);
        // Only one point of each polygon array is checked.
        QCOMPARE(taken.PolygonPointX[g][1], -1.0f);
        QCOMPARE(taken.PolygonPointZ[g][0], -1.0f);
    }
    // Group J01's angle fields are never taken from the panel.
    QCOMPARE(taken.TargetAngle[1], -1.0f);
    QCOMPARE(taken.AngleTolPos[1], -1.0f);
    QCOMPARE(taken.AngleTolNeg[1], -1.0f);
}

// The filter is shown as a double but read back into the int HistoLineFilter by dropping the
// fraction: 2.99 gives 2, 44.99 gives 44, 0.5 gives 0.
void SettingsPanelTest::phiFilterTruncates_data()
{
    QTest::addColumn<double>("shown");
    QTest::addColumn<int>("taken");
    QTest::newRow("2.99") << 2.99 << 2;
    QTest::newRow("0.5") << 0.5 << 0;
    QTest::newRow("44.99") << 44.99 << 44;
    QTest::newRow("45") << 45.0 << 45;
}

void SettingsPanelTest::phiFilterTruncates()
{
    QFETCH(double, shown);
    QFETCH(int, taken);
    auto root = preparedPanels();
    get<QDoubleSpinBox>(root.get(), "dsBPhiFilter1")->setValue(shown);
    ProductParameterSet set;
    set.setDefaults();
    // Only the first group's filter is checked; the rest of the set keeps its defaults.
    takeProductData(root.get(), set);
    QCOMPARE(set.HistoLineFilter[0], taken);
}

// Checks the ranges, defaults and validators that the registry inputs get from the prepare call.
void SettingsPanelTest::registryInputs()
{
    auto root = preparedPanels();
    auto* port = get<QSpinBox>(root.get(), "sBPort");
    QCOMPARE(port->minimum(), 1);
    QCOMPARE(port->maximum(), 99999);
    QCOMPARE(port->value(), 1096);
    auto* limit = get<QSpinBox>(root.get(), "sBMaxNoProfileSave");
    QCOMPARE(limit->minimum(), 1);
    // Ten minutes of the sensor's top automatic rate, 400 profiles a second, fit.
    QVERIFY(limit->maximum() >= 10 * 60 * 400);
    QCOMPARE(limit->maximum(), 1000000);
    QCOMPARE(limit->value(), 1000);

    // The default address must split into four parts, one for each of lEIPAddress1 to
    // lEIPAddress4.
    const QStringList address = QString::fromLatin1(kDefaultRegistryAddress).split('.');
    QCOMPARE(address.size(), 4);
    // The first field's validator accepts 1 to 223 and rejects 224. The other fields accept 0 to
    // 255 and reject 256.
    for (int i = 0; i < 4; ++i) {
        auto* field = get<QLineEdit>(root.get(), QByteArray("lEIPAddress").append('1' + i).constData());
        QCOMPARE(field->text(), address[i]);
        const int lowest = i == 0 ? 1 : 0;
        const int highest = i == 0 ? 223 : 255;
        int pos = 0;
        QString text = QString::number(lowest);
        QCOMPARE(field->validator()->validate(text, pos), QValidator::Acceptable);
        text = QString::number(highest);
        QCOMPARE(field->validator()->validate(text, pos), QValidator::Acceptable);
        text = QString::number(highest + 1);
        QVERIFY(field->validator()->validate(text, pos) != QValidator::Acceptable);
    }
    auto* name = get<QLineEdit>(root.get(), "lESensorName");
    int pos = 0;
    // Names made of letters, digits and underscores are accepted. The names below must be Invalid,
    // not merely Intermediate, so typing them is refused outright.
    for (QString good : {QStringLiteral("Line_2"), QStringLiteral("a9")})
        QCOMPARE(name->validator()->validate(good, pos), QValidator::Acceptable);
    for (QString bad : {QStringLiteral("two words"), QStringLiteral("x-1"), QString::fromUtf8("Pr\xc3\xbc" "f")})
        QCOMPARE(name->validator()->validate(bad, pos), QValidator::Invalid);

    // With no sensor data shown, these controls keep their prepared defaults.
    QCOMPARE(get<QComboBox>(root.get(), "cBLEMethode")->currentText(), QStringLiteral("Filtered Barycenter"));
    auto* nominal = get<QDoubleSpinBox>(root.get(), "dsBNominalValue");
    QCOMPARE(nominal->maximum(), 180.0);
    QCOMPARE(nominal->decimals(), 2);
}

// The .moc include is needed because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(SettingsPanelTest)
#include "tst_settingspanel.moc"
