#include "sensorsession.h"

#include "sensorparameterlink.h"
#include "tcpthread.h"

SensorConnectResult connectSensorSession(TcpThread& thread, const QString& address, int port,
                                         SensorParameterSet& sensor, ProductParameterSet& product)
{
    SensorConnectResult result;
    if (!thread.tcpConnect(address, port)) {
        result.failure = thread.connectFailure();
        return result;
    }
    SensorParameterLink link(thread.camera);
    link.reset();
    if (thread.camera.connectionLost() || !thread.camera.lastCommandAnswered()) {
        result.failure = {thread.camera.connectionLost() ? ConnectFailure::ClosedBySensor : ConnectFailure::NoReply};
        thread.tcpDisconnect();
        return result;
    }
    const SensorParameterSet before = sensor;
    result.status = link.readSensorData(sensor);
    if (result.status != 0) {
        sensor = before;
        thread.tcpDisconnect();
        result.outcome = SensorConnectResult::ParametersNotRead;
        return result;
    }
    link.readProductData(product);
    result.outcome = SensorConnectResult::Connected;
    return result;
}
