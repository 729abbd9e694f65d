#pragma once

#include "wire.h"

#include <cstddef>
#include <cstdint>
#include <memory>

struct SensorLink;

// Storage for received payloads, kept between messages so a stream of frames
// does not allocate per frame.
class PayloadBuffer {
public:
    // False when the memory cannot be had; the contents are not kept.
    bool reserve(size_t bytes);
    uint8_t* data() { return bytes_.get(); }
    wire::ByteView view(size_t length) const { return {bytes_.get(), length}; }

private:
    std::unique_ptr<uint8_t[]> bytes_;
    size_t capacity_ = 0;
};

// Sends one message (header and payload in a single send); stamps it with the
// link's message counter and advances it. n + 32, or -5002.
int WriteMessage(SensorLink& link, const uint8_t* payload, uint32_t n);

// Consumes the stream up to and including the next marker: 0, or -5007.
int FindFrameStart(SensorLink& link);

// Reads the next message into payload. On return, received holds the payload
// bytes that arrived; it is below the announced size when the header's time
// allowance ran out (status 0 then). Status 0, -5007, -5009, -6001 or -6003.
int ReadMessage(SensorLink& link, PayloadBuffer& payload, size_t& received);
