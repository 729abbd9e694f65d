/*
 * Holds the simulated sensor's two parameter sets and every way they change: power-on defaults,
 * direct setters, client text for commands 43 and 40, and one flash text holding both. Every path
 * into sensor_ goes through clampSensor, which rewrites the reported Min and Max and clamps the
 * values. Every path into product_ goes through cleanProduct, which replaces non-finite floats
 * with 0. The text appliers parse into a copy and assign it only after it has been clamped or
 * cleaned.
 */
#include "sensorstate.h"

#include "parametercodec.h"
#include "sensorparametertable.h"
#include "sensorscene.h"

#include <algorithm>
#include <cmath>

namespace {

using S = SensorParameterSet;

struct Range {
    int lo, hi;
};

// The region of a 2048 x 1024 sensor is at least 6 x 6 pixels.
constexpr int kMinRoiPixels = 6;

// Ranges the sensor reports and clamps into: the usual ones, with the region
// start limits of this sensor's size.
Range rangeOf(const SensorParameterKey& key)
{
    // The start limits leave room for the minimum size: X runs 0..2042 and Y 0..1018.
    if (key.value == &S::ROI_X_PIX)
        return {0, kSensorWidth - kMinRoiPixels};
    if (key.value == &S::ROI_Y_PIX)
        return {0, kSensorHeight - kMinRoiPixels};
    if (key.value == &S::ROI_DX_PIX)
        return {kMinRoiPixels, kSensorWidth};
    if (key.value == &S::ROI_DY_PIX)
        return {kMinRoiPixels, kSensorHeight};
    return {key.defaultMin, key.defaultMax};
}

// Parameters without a reported range that still only take a few values.
struct Limit {
    int S::*value;
    Range range;
};
// clampSensor clamps each of these values, whether or not the key also has a reported range.
constexpr Limit kLimits[] = {
    {&S::LaserMode, {0, 2}},      {&S::TriggerMode, {-3, 2}},     {&S::Methode, {0, 2}},
    {&S::Algorithm, {0, 1}},      {&S::ExposureMode, {0, 2}},     {&S::ReflexionFilter, {-8, 8}},
    {&S::EthernetSendNoWait, {0, 1}}, {&S::SubSample, {0, 2}},   {&S::MedianFilter, {0, 4}},
    {&S::SpeckleFilter, {0, 4}},  {&S::AutoShutterMin, {5, 500000}}, {&S::AutoShutterMax, {5, 500000}},
    {&S::ROI_DX_MM, {1, 100000}}, {&S::ROI_DZ_MM, {1, 100000}},
};

bool knownDataMode(int mode)
{
    return mode == 1 || mode == 2 || mode == 3 || mode == 4 || mode == 6 || mode == 9;
}

// What only the sensor itself knows; a client's text never changes it.
void keepSensorOwn(S& set, const S& own)
{
    // These are copied back from the current set, so a client's text cannot change them.
    set.LibVersion = own.LibVersion;
    set.CameraSNR = own.CameraSNR;
    set.AutoTriggerError = own.AutoTriggerError;
    set.ROI_X_MM = own.ROI_X_MM;
    set.ROI_Z_MM = own.ROI_Z_MM;
    set.ROI_DX_MM = own.ROI_DX_MM;
    set.ROI_DZ_MM = own.ROI_DZ_MM;
}

const QString kSensorSection = QStringLiteral("[sensor]\n");
const QString kProductSection = QStringLiteral("[product]\n");

} // namespace

SensorParameterSet SensorState::powerOnSensor()
{
    S set;
    set.setDefaults();
    for (const SensorParameterKey& key : sensorParameterKeys()) {
        // Only keys with both Min and Max members get a reported range.
        if (key.min && key.max) {
            const Range range = rangeOf(key);
            set.*key.min = range.lo;
            set.*key.max = range.hi;
        }
    }
    // LaserMode 1 replaces the default after setDefaults, so the laser is on at power-on.
    set.LaserMode = 1;
    set.LibVersion = kLibVersion;
    set.CameraSNR = kCameraSNR;
    return set;
}

ProductParameterSet SensorState::powerOnProduct()
{
    // Regions on the two faces of the groove that hold wherever the groove
    // moves under the default calibration; J00 on the left face, J01 on the right.
    ProductParameterSet set;
    set.setDefaults();
    // Each row holds x1, z1, x2 and z2 of a two-point region. Left covers x -130..-30 and right
    // 25..85, both clear of the apex's x range of -15..15.
    const float regions[2][4] = {{-130, 250, -30, 420}, {25, 250, 85, 420}};
    for (int g = 0; g < 2; ++g) {
        set.PolygonNr[g] = 2;
        set.PolygonPointX[g][0] = regions[g][0];
        set.PolygonPointZ[g][0] = regions[g][1];
        set.PolygonPointX[g][1] = regions[g][2];
        set.PolygonPointZ[g][1] = regions[g][3];
    }
    // The target is the groove's 100-degree opening, with a tolerance of one degree each way.
    set.TargetAngle[0] = float(SceneGeometry::kOpeningDeg);
    set.AngleTolPos[0] = 1.0f;
    set.AngleTolNeg[0] = 1.0f;
    return set;
}

SensorState::SensorState() : sensor_(powerOnSensor()), product_(powerOnProduct()) {}

void SensorState::setSensor(const SensorParameterSet& sensor)
{
    S next = sensor;
    // The current DataMode is passed as the fallback, so an unknown mode in the new set keeps the
    // running one.
    clampSensor(next, sensor_.DataMode);
    sensor_ = next;
}

void SensorState::setProduct(const ProductParameterSet& product)
{
    product_ = product;
    cleanProduct(product_);
}

void SensorState::clampSensor(SensorParameterSet& set, int previousDataMode) const
{
    for (const SensorParameterKey& key : sensorParameterKeys()) {
        if (key.min && key.max) {
            const Range range = rangeOf(key);
            // Min and Max are always overwritten from rangeOf, so a caller cannot widen a range.
            set.*key.min = range.lo;
            set.*key.max = range.hi;
            set.*key.value = std::clamp(set.*key.value, range.lo, range.hi);
        }
    }
    for (const Limit& limit : kLimits)
        set.*limit.value = std::clamp(set.*limit.value, limit.range.lo, limit.range.hi);
    // Falls back to the previous mode if that one is known, and to 1 otherwise.
    if (!knownDataMode(set.DataMode))
        set.DataMode = knownDataMode(previousDataMode) ? previousDataMode : 1;
    // The region stays on the sensor.
    set.ROI_DX_PIX = std::min(set.ROI_DX_PIX, kSensorWidth - set.ROI_X_PIX);
    set.ROI_DY_PIX = std::min(set.ROI_DY_PIX, kSensorHeight - set.ROI_Y_PIX);
    // An inverted pair is resolved by raising Max to Min, and both are already in 5..500000.
    set.AutoShutterMax = std::max(set.AutoShutterMax, set.AutoShutterMin);
}

void SensorState::cleanProduct(ProductParameterSet& set)
{
    const auto finite = [](float& value) {
        if (!std::isfinite(value))
            value = 0;
    };
    for (int g = 0; g < 2; ++g) {
        for (int p = 0; p < 2; ++p) {
            finite(set.PolygonPointX[g][p]);
            finite(set.PolygonPointZ[g][p]);
        }
        finite(set.TargetAngle[g]);
        finite(set.AngleTolPos[g]);
        finite(set.AngleTolNeg[g]);
        finite(set.PhiMin[g]);
        finite(set.PhiMax[g]);
    }
}

QString SensorState::sensorText() const
{
    QString text = QStringLiteral("# orvane-sensor-sim: %1 x %2 sensor\n").arg(kSensorWidth).arg(kSensorHeight);
    for (const SensorParameterKey& key : sensorParameterKeys()) {
        text += QStringLiteral("%1=%2").arg(QLatin1String(key.key)).arg(sensor_.*key.value);
        if (key.min && key.max)
            text += QStringLiteral(" Min=%1 Max=%2").arg(sensor_.*key.min).arg(sensor_.*key.max);
        text += QLatin1Char('\n');
    }
    return text;
}

QString SensorState::productText() const
{
    // A copy is made because the exchange takes the set by reference. Mode 1 here writes the set
    // into text.
    ProductParameterSet copy = product_;
    QString text;
    ProductParameterExchange(copy, 1, text, false);
    return text;
}

void SensorState::applySensorText(const QString& text)
{
    QString stripped = text;
    StripComments(stripped);
    S next = sensor_;
    // Mode 3 reads the keys present in the text into next. Absent keys keep their current values,
    // because next starts as a copy of sensor_.
    SensorParameterExchange(next, 3, stripped, false);
    keepSensorOwn(next, sensor_);
    // keepSensorOwn runs first, so the clamping works on the sensor's own calibration and identity
    // values.
    clampSensor(next, sensor_.DataMode);
    sensor_ = next;
}

void SensorState::applyProductText(const QString& text)
{
    QString stripped = text;
    StripComments(stripped);
    ProductParameterSet next = product_;
    ProductParameterExchange(next, 3, stripped, false);
    cleanProduct(next);
    product_ = next;
}

QString SensorState::flashText() const
{
    S sensorCopy = sensor_;
    ProductParameterSet productCopy = product_;
    QString sensorPart;
    QString productPart;
    SensorParameterExchange(sensorCopy, 1, sensorPart, false);
    ProductParameterExchange(productCopy, 1, productPart, false);
    return QStringLiteral("# orvane-sensor-sim flash\n") + kSensorSection + sensorPart + kProductSection
           + productPart;
}

bool SensorState::fromFlashText(const QString& text)
{
    const int sensorAt = text.indexOf(kSensorSection);
    const int productAt = text.indexOf(kProductSection);
    // Both headers are required, with the sensor section first. A missing product header gives -1,
    // which fails the check, and text before the sensor header is ignored.
    if (sensorAt < 0 || productAt < sensorAt)
        return false;
    // The section constants include their newline, so adding their size skips the whole header
    // line.
    const int sensorFrom = sensorAt + kSensorSection.size();
    applySensorText(text.mid(sensorFrom, productAt - sensorFrom));
    applyProductText(text.mid(productAt + kProductSection.size()));
    return true;
}
