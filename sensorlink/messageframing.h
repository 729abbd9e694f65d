#pragma once

#include <cstdint>

struct SensorLink;

// Sends one message (header and payload in a single send); stamps it with the
// link's message counter and advances it. n + 32, or -5002.
int WriteMessage(SensorLink& link, const uint8_t* payload, uint32_t n);
