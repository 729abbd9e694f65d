#pragma once

#include <QString>

#include <cstdint>

// "a.b.c.d" with four decimal numbers from 0 to 255 → (a << 24) + (b << 16) + (c << 8) + d.
// Anything else (a name, missing parts, signs, spaces, numbers above 255) is refused.
bool parseSensorAddress(const QString& text, uint32_t& address);

// A TCP port a sensor can listen on: 1 to 65535.
bool isValidSensorPort(int port);
