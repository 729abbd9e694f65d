/*
 * Checks a sensor's address text and port: the address splits on dots into four decimal parts,
 * packed most significant first into one 32-bit value.
 */
#include "sensoraddress.h"

#include <QStringList>

bool parseSensorAddress(const QString& text, uint32_t& address)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    uint32_t value = 0;
    for (const QString& part : parts) {
        if (part.isEmpty() || part.size() > 3)
            return false;
        for (const QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        }
        const int number = part.toInt();
        if (number > 255)
            return false;
        value = (value << 8) | uint32_t(number);
    }
    address = value;
    return true;
}

bool isValidSensorPort(int port)
{
    return port >= 1 && port <= 65535;
}
