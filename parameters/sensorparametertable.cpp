/*
 * Holds the fixed table of the sensor parameter text's 35 keys in text order. Each key has the
 * member pointers of its value and optional range, two flags and its defaults. The ranged and
 * plain builders fill the positional fields, so each row states only what differs.
 * sensorParameterKeys exposes the table, which SensorParameterSet::setDefaults walks.
 */
#include "sensorparametertable.h"

namespace {

using S = SensorParameterSet;

// A parameter that keeps a range the sensor reports with it.
constexpr SensorParameterKey ranged(const char* key, int S::*value, int S::*min, int S::*max,
                                    int defaultValue, int defaultMin, int defaultMax)
{
    return {key, value, min, max, true, true, defaultValue, defaultMin, defaultMax};
}

// With no range fields, setDefaults touches only the value. Passing false for sentToSensor marks a
// key that only goes to files, as the four millimetre ROI keys are.
constexpr SensorParameterKey plain(const char* key, int S::*value, int defaultValue, bool sentToSensor = true)
{
    return {key, value, nullptr, nullptr, false, sentToSensor, defaultValue, 0, 0};
}

// Row order is text order. Each row's key string and member pointers must name the same parameter,
// since nothing checks the pairing.
const std::array<SensorParameterKey, kSensorParameterKeyCount> keys = {{
    plain("LaserMode", &S::LaserMode, 0),
    plain("ROI_X_MM", &S::ROI_X_MM, -250, false),
    plain("ROI_Z_MM", &S::ROI_Z_MM, 58, false),
    plain("ROI_DX_MM", &S::ROI_DX_MM, 500, false),
    plain("ROI_DZ_MM", &S::ROI_DZ_MM, 500, false),
    ranged("GainVal", &S::GainVal, &S::GainValMin, &S::GainValMax, 64, 0, 1023),
    ranged("ShutterTime", &S::ShutterTime, &S::ShutterTimeMin, &S::ShutterTimeMax, 1000, 5, 500000),
    plain("TriggerMode", &S::TriggerMode, 0),
    plain("DataMode", &S::DataMode, 1),
    ranged("NbrLines", &S::NbrLines, &S::NbrLinesMin, &S::NbrLinesMax, -1, -1, 10000),
    plain("Methode", &S::Methode, 2),
    plain("Algorithm", &S::Algorithm, 0),
    ranged("RlcThresh", &S::RlcThresh, &S::RlcThreshMin, &S::RlcThreshMax, 48, 1, 254),
    ranged("MinWidth", &S::MinWidth, &S::MinWidthMin, &S::MinWidthMax, 2, 1, 100),
    ranged("MaxWidth", &S::MaxWidth, &S::MaxWidthMin, &S::MaxWidthMax, 85, 1, 100),
    plain("ExposureMode", &S::ExposureMode, 0),
    ranged("AutoShutterVal", &S::AutoShutterVal, &S::AutoShutterValMin, &S::AutoShutterValMax, 128, 1, 254),
    plain("AutoShutterMin", &S::AutoShutterMin, 5),
    plain("AutoShutterMax", &S::AutoShutterMax, 10000),
    ranged("DoubleShutter1", &S::DoubleShutter1, &S::DoubleShutter1Min, &S::DoubleShutter1Max, 500, 5, 100000),
    // Keeps its range, but the sensor's range never replaces it.
    {"DoubleShutter2", &S::DoubleShutter2, &S::DoubleShutter2Min, &S::DoubleShutter2Max, false, true, 2000, 5, 100000},
    plain("ReflexionFilter", &S::ReflexionFilter, 0),
    ranged("EthernetPackNr", &S::EthernetPackNr, &S::EthernetPackNrMin, &S::EthernetPackNrMax, 1, 0, 100),
    ranged("AutoTriggerFPS", &S::AutoTriggerFPS, &S::AutoTriggerFPSMin, &S::AutoTriggerFPSMax, 500, 1, 4000),
    plain("AutoTriggerError", &S::AutoTriggerError, 0),
    plain("EthernetSendNoWait", &S::EthernetSendNoWait, 1),
    plain("SubSample", &S::SubSample, 0),
    plain("MedianFilter", &S::MedianFilter, 0),
    plain("SpeckleFilter", &S::SpeckleFilter, 1),
    plain("LibVersion", &S::LibVersion, 0),
    ranged("ROI_X_PIX", &S::ROI_X_PIX, &S::ROI_X_PIXMin, &S::ROI_X_PIXMax, 0, 0, 1277),
    ranged("ROI_Y_PIX", &S::ROI_Y_PIX, &S::ROI_Y_PIXMin, &S::ROI_Y_PIXMax, 0, 0, 1021),
    ranged("ROI_DX_PIX", &S::ROI_DX_PIX, &S::ROI_DX_PIXMin, &S::ROI_DX_PIXMax, 2048, 6, 2048),
    ranged("ROI_DY_PIX", &S::ROI_DY_PIX, &S::ROI_DY_PIXMin, &S::ROI_DY_PIXMax, 1024, 6, 1024),
    plain("CameraSNR", &S::CameraSNR, 0),
}};

} // namespace

// Returns the namespace-scope table itself, not a copy, so every caller sees the same rows.
const std::array<SensorParameterKey, kSensorParameterKeyCount>& sensorParameterKeys()
{
    return keys;
}
