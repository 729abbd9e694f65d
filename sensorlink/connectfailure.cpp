/*
 * Turns a connect's errno into a ConnectFailure cause, and a cause into one translated sentence
 * for the operator. Unclassified codes keep their number, so the sentence can quote the system's
 * own text.
 */
#include "connectfailure.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstring>

ConnectFailure connectFailureFromError(int systemError)
{
    switch (systemError) {
    case ECONNREFUSED:
        return {ConnectFailure::Refused, systemError};
    case EHOSTUNREACH:
    case ENETUNREACH:
    case ENETDOWN:
    case EHOSTDOWN:
        return {ConnectFailure::Unreachable, systemError};
    case ETIMEDOUT:
        return {ConnectFailure::TimedOut, systemError};
    // Any other errno, 0 included, becomes SystemError with the number kept.
    default:
        return {ConnectFailure::SystemError, systemError};
    }
}

QString connectFailureMeaning(const ConnectFailure& failure)
{
    // Every sentence is translated in the "SensorLink" context.
    const auto tr = [](const char* text) { return QCoreApplication::translate("SensorLink", text); };
    switch (failure.cause) {
    case ConnectFailure::None:
        return QString();
    case ConnectFailure::InvalidAddress:
        return tr("the address is not four numbers separated by dots, such as 192.168.100.1");
    case ConnectFailure::InvalidPort:
        return tr("the port is not a number from 1 to 65535");
    case ConnectFailure::HostNotFound:
        return tr("the address could not be resolved");
    case ConnectFailure::Refused:
        return tr("the connection was refused: nothing listens on that port");
    case ConnectFailure::Unreachable:
        return tr("there is no route to that address");
    case ConnectFailure::TimedOut:
        return tr("nobody answered the connection attempt in time");
    case ConnectFailure::ClosedBySensor:
        return tr("the sensor closed the connection");
    case ConnectFailure::NoReply:
        return tr("the sensor accepted the connection but did not answer the first command");
    case ConnectFailure::SystemError:
        // strerror's text is converted from the local 8-bit encoding before it goes into the
        // sentence.
        return tr("the system reported: %1").arg(QString::fromLocal8Bit(std::strerror(failure.systemError)));
    }
    // Reached only for a cause value outside the enumeration.
    return QString();
}
