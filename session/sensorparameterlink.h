#pragma once

#include "productparameterset.h"
#include "sensorparameterset.h"

class CCamera;

// The parameter commands between the two parameter sets and a connected
// sensor: reset (0), read the sensor set (44) and the product set (41), write
// them (43, and 40 for the product mode). Results are the link's status
// codes: 0, or the negative code of the exchange that failed.
//
// Uses the camera from the calling thread; call it only while no acquisition
// run reads the same link.
class SensorParameterLink {
public:
    explicit SensorParameterLink(CCamera& camera) : camera(camera) {}

    int reset();
    // A failed read leaves every parameter whose key did not arrive as it was.
    int readSensorData(SensorParameterSet& set);
    int readProductData(ProductParameterSet& set);
    // The sensor set's text without the millimetre ROI keys, then, when its
    // DataMode is 9, the product set's text. Stops at the first failure.
    int writeParameters(const SensorParameterSet& sensor, const ProductParameterSet& product);
    // Both sets, whatever the data mode: what a flash is to keep.
    int writeAll(const SensorParameterSet& sensor, const ProductParameterSet& product);
    // The flash commands, 33 then 45, the second also when the first failed:
    // 0 or the first failure's code.
    int flash();

private:
    CCamera& camera;
};
