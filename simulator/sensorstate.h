#pragma once

#include "productparameterset.h"
#include "sensorparameterset.h"

#include <QString>

// What the simulated sensor holds: its acquisition and product settings, the
// ranges it reports and clamps into, and their text forms. Not thread-safe.
class SensorState {
public:
    // Reported by command 44.
    static constexpr int kLibVersion = 210;
    static constexpr int kCameraSNR = 20481024;

    // Power-on settings: the usual defaults on a 2048 x 1024 sensor with the
    // laser on, and two product regions on the faces of the simulated groove.
    SensorState();

    const SensorParameterSet& sensor() const { return sensor_; }
    const ProductParameterSet& product() const { return product_; }
    // Taken through the same clamping as a command 43 / 40.
    void setSensor(const SensorParameterSet& sensor);
    void setProduct(const ProductParameterSet& product);

    // Reply to 44: a comment line, then one line per key, "Key=value Min=a
    // Max=b" where the sensor keeps a range.
    QString sensorText() const;
    // Reply to 41.
    QString productText() const;

    // Command 43: keys present in the text are taken, clamped into the sensor's
    // ranges; what only the sensor knows (its ranges, calibration, version,
    // serial number, trigger error) is never taken from a client.
    void applySensorText(const QString& text);
    // Command 40.
    void applyProductText(const QString& text);

    // Both sets as one text for the flash, and back. fromFlashText is false
    // (and nothing changes) when the text is not such a text.
    QString flashText() const;
    bool fromFlashText(const QString& text);

    static SensorParameterSet powerOnSensor();
    static ProductParameterSet powerOnProduct();

private:
    void clampSensor(SensorParameterSet& set, int previousDataMode) const;
    static void cleanProduct(ProductParameterSet& set);

    SensorParameterSet sensor_;
    ProductParameterSet product_;
};
