/*
 * Carries parameter sets over a CCamera connection as string commands. Writes encode a set into
 * text through the exchange functions, send it, and collapse the command status to 0 or a negative
 * code. Reads strip comments from the reply and decode it into the caller's set, whatever the
 * status. writeParameters writes the product set only in the product-result mode; writeAll writes
 * both.
 */
#include "sensorparameterlink.h"

#include "ccamera.h"
#include "framelayout.h"
#include "parametercodec.h"

namespace {

// Direction values passed to the exchange functions.
enum ExchangeKind { WriteForSensor = 2, ReadAll = 3 };

// The exchanges take the sets by reference for both directions; writing
// leaves them as they are.
int writeSensor(CCamera& camera, SensorParameterSet sensor)
{
    QString text;
    SensorParameterExchange(sensor, WriteForSensor, text, false);
    const int status = camera.SendStringCommand(CAM_CMD_SET_SENSOR_DATA, text);
    return status < 0 ? status : 0;
}

int writeProduct(CCamera& camera, ProductParameterSet product)
{
    QString text;
    ProductParameterExchange(product, WriteForSensor, text, false);
    const int status = camera.SendStringCommand(CAM_CMD_SET_PRODUCT_DATA, text);
    return status < 0 ? status : 0;
}

} // namespace

int SensorParameterLink::reset()
{
    return camera.SendStringCommand(CAM_CMD_RESET);
}

// The status is returned unchanged, which may be positive.
int SensorParameterLink::readSensorData(SensorParameterSet& set)
{
    QString reply;
    const int status = camera.SendStringCommand(CAM_CMD_GET_SENSOR_DATA, QString(), reply);
    StripComments(reply);
    SensorParameterExchange(set, ReadAll, reply, false);
    return status;
}

int SensorParameterLink::readProductData(ProductParameterSet& set)
{
    QString reply;
    const int status = camera.SendStringCommand(CAM_CMD_GET_PRODUCT_DATA, QString(), reply);
    StripComments(reply);
    ProductParameterExchange(set, ReadAll, reply, false);
    return status;
}

int SensorParameterLink::writeParameters(const SensorParameterSet& sensor, const ProductParameterSet& product)
{
    const int sensorStatus = writeSensor(camera, sensor);
    // A sensor failure is returned before the product write; outside ProductResult the call ends
    // at 0 after the sensor write.
    if (sensorStatus < 0 || sensor.DataMode != DataMode::ProductResult)
        return sensorStatus < 0 ? sensorStatus : 0;
    return writeProduct(camera, product);
}

int SensorParameterLink::writeAll(const SensorParameterSet& sensor, const ProductParameterSet& product)
{
    const int sensorStatus = writeSensor(camera, sensor);
    return sensorStatus < 0 ? sensorStatus : writeProduct(camera, product);
}

int SensorParameterLink::flash()
{
    const int prepared = camera.SendStringCommand(CAM_CMD_FLASH_PREPARE);
    const int stored = camera.SendStringCommand(CAM_CMD_FLASH_STORE);
    // A nonzero preparation code wins, even a positive one.
    return prepared != 0 ? prepared : stored;
}
