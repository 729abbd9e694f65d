#include "sensorparameterlink.h"

#include "ccamera.h"
#include "framelayout.h"
#include "parametercodec.h"

namespace {

enum ExchangeKind { WriteForSensor = 2, ReadAll = 3 };

} // namespace

int SensorParameterLink::reset()
{
    return camera.SendStringCommand(CAM_CMD_RESET);
}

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
    // The exchanges take the sets by reference for both directions; writing
    // leaves them as they are.
    SensorParameterSet sensorCopy = sensor;
    QString sensorText;
    SensorParameterExchange(sensorCopy, WriteForSensor, sensorText, false);
    const int sensorStatus = camera.SendStringCommand(CAM_CMD_SET_SENSOR_DATA, sensorText);
    if (sensorStatus < 0)
        return sensorStatus;

    if (sensor.DataMode == DataMode::ProductResult) {
        ProductParameterSet productCopy = product;
        QString productText;
        ProductParameterExchange(productCopy, WriteForSensor, productText, false);
        const int productStatus = camera.SendStringCommand(CAM_CMD_SET_PRODUCT_DATA, productText);
        if (productStatus < 0)
            return productStatus;
    }
    return 0;
}
