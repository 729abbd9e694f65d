#include "sensorsession.h"

#include "sensorparameterlink.h"
#include "tcpthread.h"

SensorConnectResult connectSensorSession(TcpThread& thread, const QString& address, int port,
                                         SensorParameterSet& sensor, ProductParameterSet& product)
{
    SensorConnectResult result;
    if (!thread.tcpConnect(address, port)) {
        result.outcome = SensorConnectResult::NotConnected;
        return result;
    }
    SensorParameterLink link(thread.camera);
    link.reset();
    result.status = link.readSensorData(sensor);
    if (result.status != 0) {
        result.outcome = SensorConnectResult::ParametersNotRead;
        return result;
    }
    link.readProductData(product);
    result.outcome = SensorConnectResult::Connected;
    return result;
}
