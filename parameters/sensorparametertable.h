#pragma once

#include "sensorparameterset.h"

#include <array>

// One key of the sensor parameter text, with the field it fills.
struct SensorParameterKey {
    const char* key;                       // "LaserMode", ...
    int SensorParameterSet::*value;
    int SensorParameterSet::*min;          // nullptr when the parameter keeps no range
    int SensorParameterSet::*max;          // nullptr when the parameter keeps no range
    bool rangeFromText;                    // the codec stores a parsed range
    bool sentToSensor;                     // the millimetre ROI keys only go to files
    int defaultValue, defaultMin, defaultMax;
};

constexpr int kSensorParameterKeyCount = 35;

// All keys in text order.
const std::array<SensorParameterKey, kSensorParameterKeyCount>& sensorParameterKeys();
