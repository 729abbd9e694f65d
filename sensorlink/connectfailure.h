#pragma once

#include <QString>

// Why a connection to a sensor could not be made, or made no use: what the
// operator can act on, beside the status code of the link.
struct ConnectFailure {
    enum Cause {
        None,
        InvalidAddress,   // not four dotted numbers
        InvalidPort,      // not a port from 1 to 65535
        HostNotFound,
        Refused,          // nothing listens on that port
        Unreachable,      // no route to the address
        TimedOut,         // nobody answered the connect
        ClosedBySensor,   // connected, then the sensor closed the connection
        NoReply,          // connected, and the first command got no answer
        SystemError,      // another error of the platform, in systemError
    };
    Cause cause = None;
    int systemError = 0;

    bool failed() const { return cause != None; }
};

// The cause behind a connect's errno.
ConnectFailure connectFailureFromError(int systemError);

// One short sentence, translated in the window's context.
QString connectFailureMeaning(const ConnectFailure& failure);
