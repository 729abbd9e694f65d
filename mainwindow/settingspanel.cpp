/*
 * Ties the settings dock's widgets to a SensorParameterSet through one table, kControlRows, which
 * buildControls() turns once into sensorPanelControls() by looking up each parameter's value,
 * minimum and maximum members by key. At start-up, prepareRegistryInputs() and
 * prepareSettingsPanel() fill the combo boxes, set ranges and validators, and couple the sliders
 * with their spin boxes. After that, showSensorData() writes a parameter set into the widgets and
 * takeSensorData() reads it back. Every widget is found by object name under the given root, and a
 * missing widget is skipped without a report.
 */
#include "settingspanel.h"

#include "framelayout.h"
#include "sensorparametertable.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QIntValidator>
#include <QLineEdit>
#include <QRegExpValidator>
#include <QSlider>
#include <QSpinBox>

#include <cstring>

// Split at its dots by prepareRegistryInputs(); a part past the fourth is ignored and a missing
// part leaves its field empty.
const char* const kDefaultRegistryAddress = "192.168.100.1";

namespace {

// End of the shutter sliders only; their spin boxes keep the parameter's own maximum, so a spin
// box may hold more than its slider can show.
constexpr int kShutterSliderEnd = 5000;
constexpr int kMaxProfilesToSaveLimit = 1000000;

// One row of the panel table; valueOffset, sliderMaximum and coupledByForm default to 0 and false,
// so most rows give only kind, names and parameter key.
struct ControlRow {
    SensorControlKind kind;
    const char* control;
    const char* slider;
    const char* parameter;
    int valueOffset = 0;
    int sliderMaximum = 0;
    bool coupledByForm = false;
};

using K = SensorControlKind;

// In the order the panel is shown.
const ControlRow kControlRows[] = {
    {K::SliderPair, "sBGainVal", "hSGainVal", "GainVal"},
    {K::ComboIndex, "cBExposureMode", nullptr, "ExposureMode"},
    {K::SliderPair, "sBShutter", "hSShutter", "ShutterTime", 0, kShutterSliderEnd},
    {K::ReadOut, "lineEdit_AutoShError", nullptr, "ShutterTime"},
    {K::SliderPair, "sBLaserValue", "hSLaserValue", "AutoShutterVal"},
    {K::SliderPair, "sBDoubleShutter1", "hSDoubleShutter1", "DoubleShutter1", 0, kShutterSliderEnd},
    {K::SliderPair, "sBDoubleShutter2", "hSDoubleShutter2", "DoubleShutter2", 0, kShutterSliderEnd},
    {K::ComboIndex, "cBLaserMode", nullptr, "LaserMode"},
    {K::ComboIndex, "cBTriggerMode", nullptr, "TriggerMode", -3},
    {K::SliderPair, "sBAutoTriggerPeriode", "hSAutoTriggerPeriode", "AutoTriggerFPS"},
    {K::ReadOut, "lEAutoTriggerError", nullptr, "AutoTriggerError"},
    {K::ComboIndex, "cBLEMethode", nullptr, "Methode"},
    {K::ComboIndex, "cBLEFilter", nullptr, "ReflexionFilter", -8},
    {K::SliderPair, "sBLEThreshold", "hSLEThreshold", "RlcThresh"},
    {K::SliderPair, "sBLEMinLaserWidth", "hSLEMinLaserWidth", "MinWidth"},
    {K::SliderPair, "sBLEMaxLaserWidth", "hSLEMaxLaserWidth", "MaxWidth"},
    {K::SliderPair, "sBSearchAreaX", "hSSearchAreaX", "ROI_X_PIX"},
    {K::SliderPair, "sBSearchAreaY", "hSSearchAreaY", "ROI_Y_PIX"},
    {K::SliderPair, "sBSearchAreaDX", "hSSearchAreaDX", "ROI_DX_PIX"},
    {K::SliderPair, "sBSearchAreaDY", "hSSearchAreaDY", "ROI_DY_PIX"},
    {K::ComboIndex, "cBEthernetSendMode", nullptr, "EthernetSendNoWait"},
    {K::SliderPair, "sBEthernetLinePckg", "hSEthernetLinePckg", "EthernetPackNr"},
    {K::ComboIndex, "cBAlgorithmMode", nullptr, "Algorithm"},
    {K::RangeOnlySpin, "sBNBRLines", nullptr, "NbrLines"},
    {K::DataModeCombo, "cBSensorMode", nullptr, "DataMode"},
    {K::FormRangePair, "sBAutoShutterMin", "hSAutoShMin", "AutoShutterMin", 0, 0, true},
    {K::FormRangePair, "sBAutoShutterMax", "hSAutoShMax", "AutoShutterMax", 0, 0, true},
    {K::ComboIndex, "cBSubsample", nullptr, "SubSample"},
    {K::ComboIndex, "cBSpeckleFilter", nullptr, "SpeckleFilter"},
    {K::ComboIndex, "cBMedianFilter", nullptr, "MedianFilter"},
};

// Linear search of sensorParameterKeys() by exact key text. An unknown key stops the program
// through qFatal, so a misspelt parameter in kControlRows fails at the first call of
// sensorPanelControls().
const SensorParameterKey& sensorKey(const char* name)
{
    for (const SensorParameterKey& key : sensorParameterKeys()) {
        if (std::strcmp(key.key, name) == 0)
            return key;
    }
    qFatal("no sensor parameter %s", name);
}

// Joins each table row with the member pointers of its parameter key, keeping the table's order.
std::vector<SensorPanelControl> buildControls()
{
    std::vector<SensorPanelControl> controls;
    for (const ControlRow& row : kControlRows) {
        const SensorParameterKey& key = sensorKey(row.parameter);
        controls.push_back({row.kind, row.control, row.slider, row.parameter, row.valueOffset, row.sliderMaximum,
                            row.coupledByForm, key.value, key.min, key.max});
    }
    return controls;
}

// Searches recursively under root by object name; gives nullptr when the widget is absent or of
// another type.
template <typename T>
T* find(const QWidget* root, const char* name)
{
    return root->findChild<T*>(QLatin1String(name));
}

// The context "Tavilon" matches the QT_TRANSLATE_NOOP marks on the item texts, which are stored
// untranslated and looked up here at display time.
QString translated(const char* text)
{
    return QCoreApplication::translate("Tavilon", text);
}

} // namespace

// Built on the first call; every later call returns the same vector.
const std::vector<SensorPanelControl>& sensorPanelControls()
{
    static const std::vector<SensorPanelControl> controls = buildControls();
    return controls;
}

const std::vector<DataModeItem>& dataModeItems()
{
    // Each index must equal the entry's position here: settingsComboItems() adds the texts in this
    // order, so combo index i shows entry i.
    static const std::vector<DataModeItem> items = {
        {0, DataMode::SensorImage, QT_TRANSLATE_NOOP("Tavilon", "Sensor Image")},
        {1, DataMode::MillimetreProfile, QT_TRANSLATE_NOOP("Tavilon", "Profile (mm)")},
        {2, DataMode::PixelProfile, QT_TRANSLATE_NOOP("Tavilon", "Uncalibrated Profile (Pix)")},
        {3, DataMode::BinaryImage, QT_TRANSLATE_NOOP("Tavilon", "Binary Image")},
        {4, DataMode::ProductResult, QT_TRANSLATE_NOOP("Tavilon", "Product Angle")},
    };
    return items;
}

int sensorModeIndexForDataMode(int dataMode)
{
    for (const DataModeItem& item : dataModeItems()) {
        if (item.dataMode == dataMode)
            return item.index;
    }
    return 0;
}

// Inverse of sensorModeIndexForDataMode(). An index outside 0..4, such as -1 from an empty combo
// box, gives DataMode::SensorImage.
int dataModeForSensorModeIndex(int index)
{
    for (const DataModeItem& item : dataModeItems()) {
        if (item.index == index)
            return item.dataMode;
    }
    return DataMode::SensorImage;
}

const std::vector<ComboItems>& settingsComboItems()
{
    // Built once by the lambda; the cBSensorMode texts are drawn from dataModeItems(), so the
    // combo's texts and the mode mapping cannot drift apart.
    static const std::vector<ComboItems> combos = [] {
        std::vector<ComboItems> list;
        ComboItems sensorMode{"cBSensorMode", {}};
        for (const DataModeItem& item : dataModeItems())
            sensorMode.items.push_back(item.text);
        list.push_back(sensorMode);
        list.push_back({"cBExposureMode",
                        {QT_TRANSLATE_NOOP("Tavilon", "Fixed Exposure"), QT_TRANSLATE_NOOP("Tavilon", "Auto Exposure"),
                         QT_TRANSLATE_NOOP("Tavilon", "Double Exposure")}});
        list.push_back({"cBLaserMode",
                        {QT_TRANSLATE_NOOP("Tavilon", "OFF"), QT_TRANSLATE_NOOP("Tavilon", "ON"),
                         QT_TRANSLATE_NOOP("Tavilon", "PULSE")}});
        // Six entries so that index plus the row's offset of -3 spans -3..2; "Trigger Off" at
        // index 3 is the value 0.
        list.push_back({"cBTriggerMode",
                        {QT_TRANSLATE_NOOP("Tavilon", "Auto Trigger after falling edge"),
                         QT_TRANSLATE_NOOP("Tavilon", "Auto Trigger after rising edge"),
                         QT_TRANSLATE_NOOP("Tavilon", "Auto Trigger"), QT_TRANSLATE_NOOP("Tavilon", "Trigger Off"),
                         QT_TRANSLATE_NOOP("Tavilon", "Rising Edge"), QT_TRANSLATE_NOOP("Tavilon", "Falling Edge")}});
        list.push_back({"cBLEMethode",
                        {QT_TRANSLATE_NOOP("Tavilon", "Center Pixel"), QT_TRANSLATE_NOOP("Tavilon", "Barycenter"),
                         QT_TRANSLATE_NOOP("Tavilon", "Filtered Barycenter")}});
        // Seventeen entries for the offset of -8: index 0 is -8, "No Filter" at index 8 is 0, and
        // "Skip Top 8" at index 16 is 8.
        list.push_back({"cBLEFilter",
                        {QT_TRANSLATE_NOOP("Tavilon", "Skip Bottom 8"), QT_TRANSLATE_NOOP("Tavilon", "Skip Bottom 7"),
                         QT_TRANSLATE_NOOP("Tavilon", "Skip Bottom 6"), QT_TRANSLATE_NOOP("Tavilon", "Skip Bottom 5"),
                         QT_TRANSLATE_NOOP("Tavilon", "Skip Bottom 4"), QT_TRANSLATE_NOOP("Tavilon", "Skip Bottom 3"),
                         QT_TRANSLATE_NOOP("Tavilon", "Skip Bottom 2"), QT_TRANSLATE_NOOP("Tavilon", "Skip Bottom 1"),
                         QT_TRANSLATE_NOOP("Tavilon", "No Filter"), QT_TRANSLATE_NOOP("Tavilon", "Skip Top 1"),
                         QT_TRANSLATE_NOOP("Tavilon", "Skip Top 2"), QT_TRANSLATE_NOOP("Tavilon", "Skip Top 3"),
                         QT_TRANSLATE_NOOP("Tavilon", "Skip Top 4"), QT_TRANSLATE_NOOP("Tavilon", "Skip Top 5"),
                         QT_TRANSLATE_NOOP("Tavilon", "Skip Top 6"), QT_TRANSLATE_NOOP("Tavilon", "Skip Top 7"),
                         QT_TRANSLATE_NOOP("Tavilon", "Skip Top 8")}});
        list.push_back({"cBEthernetSendMode",
                        {QT_TRANSLATE_NOOP("Tavilon", "Wait Until Finished"), QT_TRANSLATE_NOOP("Tavilon", "No Wait")}});
        list.push_back({"cBAlgorithmMode",
                        {QT_TRANSLATE_NOOP("Tavilon", "Fixed Point"), QT_TRANSLATE_NOOP("Tavilon", "Floating Point")}});
        return list;
    }();
    return combos;
}

void coupleSliderWithSpinBox(QSlider* slider, QSpinBox* spinBox)
{
    // Spin box to slider: QSlider::setValue clamps into the slider's range, so a spin value of
    // 10000 puts a slider that ends at 5000 at 5000.
    QObject::connect(spinBox, QOverload<int>::of(&QSpinBox::valueChanged), slider, &QSlider::setValue);
    // Slider to spin box, guarded. In the example above the slider emits 5000, which equals
    // qBound(min, 10000, 5000), so the spin box keeps 10000. Dragging the slider to 4000 differs,
    // so it sets the spin box; the echo back to the slider changes nothing and so emits nothing,
    // which ends the loop.
    QObject::connect(slider, &QSlider::valueChanged, spinBox, [slider, spinBox](int value) {
        // A slider value that is only the spin box's value clamped into the
        // slider's range carries nothing new.
        if (value != qBound(slider->minimum(), spinBox->value(), slider->maximum()))
            spinBox->setValue(value);
    });
}

void prepareRegistryInputs(QWidget* root, QObject* validatorOwner)
{
    if (auto* port = find<QSpinBox>(root, "sBPort")) {
        port->setRange(1, 99999);
        port->setSingleStep(1);
        port->setValue(1096);
    }
    const QStringList address = QString::fromLatin1(kDefaultRegistryAddress).split(QLatin1Char('.'));
    const char* const addressFields[] = {"lEIPAddress1", "lEIPAddress2", "lEIPAddress3", "lEIPAddress4"};
    // First octet 1..223, the others 0..255. The validators are parented to validatorOwner, which
    // deletes them.
    for (int i = 0; i < 4; ++i) {
        if (auto* field = find<QLineEdit>(root, addressFields[i]))
            field->setValidator(new QIntValidator(i == 0 ? 1 : 0, i == 0 ? 223 : 255, validatorOwner));
    }
    for (int i = 0; i < 4; ++i) {
        if (auto* field = find<QLineEdit>(root, addressFields[i]))
            field->setText(address.value(i));
    }
    // Allows only letters, digits and underscores. To the validator an empty field is an
    // intermediate state, not an acceptable one.
    if (auto* name = find<QLineEdit>(root, "lESensorName"))
        name->setValidator(new QRegExpValidator(QRegExp(QStringLiteral("[A-Za-z0-9_]+"), Qt::CaseSensitive),
                                                validatorOwner));
    if (auto* limit = find<QSpinBox>(root, "sBMaxNoProfileSave")) {
        // Every profile is recorded: at the sensor's top automatic rate of 400
        // per second this is over 40 minutes.
        limit->setRange(1, kMaxProfilesToSaveLimit);
        limit->setValue(1000);
    }
}

void prepareSettingsPanel(QWidget* root)
{
    // The items are added before any index is set, so the setCurrentIndex(2) below has an entry to
    // select.
    for (const ComboItems& combo : settingsComboItems()) {
        if (auto* box = find<QComboBox>(root, combo.control)) {
            for (const char* item : combo.items)
                box->addItem(translated(item));
        }
    }
    if (auto* method = find<QComboBox>(root, "cBLEMethode"))
        method->setCurrentIndex(2);

    // Only rows that have a slider. For each pair found, the form's own connections are removed
    // where the form made them, and the guarded coupling is then installed.
    for (const SensorPanelControl& c : sensorPanelControls()) {
        if (!c.slider)
            continue;
        auto* slider = find<QSlider>(root, c.slider);
        auto* spinBox = find<QSpinBox>(root, c.control);
        if (!slider || !spinBox)
            continue;
        // The form's plain coupling of the automatic shutter limits would cut a
        // limit above the slider's 5000 down to 5000.
        if (c.coupledByForm) {
            // A null slot drops every connection between the two signals and the other widget,
            // whatever slot the form used, so only the guarded pair remains.
            QObject::disconnect(slider, &QSlider::valueChanged, spinBox, nullptr);
            QObject::disconnect(spinBox, QOverload<int>::of(&QSpinBox::valueChanged), slider, nullptr);
        }
        coupleSliderWithSpinBox(slider, spinBox);
    }

    for (const char* name : {"dsBNominalValue", "dsBPosTolerance", "dsBNegTolerance"}) {
        if (auto* box = find<QDoubleSpinBox>(root, name)) {
            box->setRange(0.0, 180.0);
            box->setSingleStep(1.0);
            box->setDecimals(2);
        }
    }
}

void showSensorData(QWidget* root, const SensorParameterSet& set)
{
    for (const SensorPanelControl& c : sensorPanelControls()) {
        const int value = set.*c.value;
        switch (c.kind) {
        case SensorControlKind::SliderPair: {
            // Ranges come before the value; setting the value first would clamp it to the previous
            // sensor's range. The slider ends at sliderMaximum when that is set, otherwise at the
            // parameter's maximum. The spin box's value then reaches the slider through the
            // coupling.
            const int minimum = set.*c.minimum;
            const int maximum = set.*c.maximum;
            auto* spinBox = find<QSpinBox>(root, c.control);
            if (spinBox)
                spinBox->setRange(minimum, maximum);
            if (auto* slider = find<QSlider>(root, c.slider))
                slider->setRange(minimum, c.sliderMaximum ? c.sliderMaximum : maximum);
            if (spinBox)
                spinBox->setValue(value);
            break;
        }
        // The form's ranges stay as they are; only the value is set.
        case SensorControlKind::FormRangePair:
            if (auto* spinBox = find<QSpinBox>(root, c.control))
                spinBox->setValue(value);
            break;
        // The combo index is the value minus the offset: a trigger mode value of 1 with offset -3
        // selects index 4, "Rising Edge".
        case SensorControlKind::ComboIndex:
            if (auto* box = find<QComboBox>(root, c.control))
                box->setCurrentIndex(value - c.valueOffset);
            break;
        case SensorControlKind::DataModeCombo:
            if (auto* box = find<QComboBox>(root, c.control))
                box->setCurrentIndex(sensorModeIndexForDataMode(value));
            break;
        case SensorControlKind::ReadOut:
            if (auto* field = find<QLineEdit>(root, c.control))
                field->setText(QString::number(value));
            break;
        // Only the range changes. QSpinBox::setRange clamps the shown value into the new range,
        // and takeSensorData() later takes whatever value the spin box then holds.
        case SensorControlKind::RangeOnlySpin:
            if (auto* spinBox = find<QSpinBox>(root, c.control))
                spinBox->setRange(set.*c.minimum, set.*c.maximum);
            break;
        }
    }
}

// Reverse of showSensorData(). A missing control leaves its field in set unchanged.
void takeSensorData(const QWidget* root, SensorParameterSet& set)
{
    for (const SensorPanelControl& c : sensorPanelControls()) {
        switch (c.kind) {
        // All three spin kinds take the spin box's value, never the slider's, because a slider may
        // rest clamped at its end.
        case SensorControlKind::SliderPair:
        case SensorControlKind::FormRangePair:
        case SensorControlKind::RangeOnlySpin:
            if (auto* spinBox = find<QSpinBox>(root, c.control))
                set.*c.value = spinBox->value();
            break;
        // Index plus offset: cBLEFilter at index 8 with offset -8 gives 0.
        case SensorControlKind::ComboIndex:
            if (auto* box = find<QComboBox>(root, c.control))
                set.*c.value = box->currentIndex() + c.valueOffset;
            break;
        case SensorControlKind::DataModeCombo:
            if (auto* box = find<QComboBox>(root, c.control))
                set.*c.value = dataModeForSensorModeIndex(box->currentIndex());
            break;
        case SensorControlKind::ReadOut:
            break;
        }
    }
}
