#pragma once

#include "connectfailure.h"
#include "productparameterset.h"
#include "sensorparameterset.h"

#include <QString>

class TcpThread;

// What connecting to a sensor came to.
struct SensorConnectResult {
    enum Outcome {
        Connected,         // the link is open and both parameter sets were read
        NotConnected,      // no sensor to work with: failure says why; the link is closed
        ParametersNotRead, // the sensor parameters did not come; the link is closed
    };
    Outcome outcome = NotConnected;
    ConnectFailure failure; // with NotConnected
    int status = 0;         // with ParametersNotRead: the read's link code
};

// The connect sequence of the window and orvane-record: open the link, reset
// the sensor (its answer tells whether a sensor answers at all; what it
// answers is not checked), read the sensor parameters, then the product
// parameters (result unchecked). A connection whose first exchanges fail is
// of no use and is closed again; a failed sensor read leaves the sensor set
// as it was. Blocks on the caller's thread for the exchanges; only while no
// acquisition run is active.
SensorConnectResult connectSensorSession(TcpThread& thread, const QString& address, int port,
                                         SensorParameterSet& sensor, ProductParameterSet& product);
