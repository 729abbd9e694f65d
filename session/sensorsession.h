#pragma once

#include "productparameterset.h"
#include "sensorparameterset.h"

#include <QString>

class TcpThread;

// What connecting to a sensor came to.
struct SensorConnectResult {
    enum Outcome {
        Connected,         // the link is open and both parameter sets were read
        NotConnected,      // the link could not be opened
        ParametersNotRead, // the link is open, the sensor parameters did not come
    };
    Outcome outcome = NotConnected;
    int status = 0; // the sensor parameter read's link code with ParametersNotRead
};

// The connect sequence of the window and orvane-record: open the link, reset
// the sensor (result unchecked), read the sensor parameters, then the
// product parameters (result unchecked). Keys that do not arrive keep their
// values. Blocks on the caller's thread for the exchanges; only while no
// acquisition run is active.
SensorConnectResult connectSensorSession(TcpThread& thread, const QString& address, int port,
                                         SensorParameterSet& sensor, ProductParameterSet& product);
