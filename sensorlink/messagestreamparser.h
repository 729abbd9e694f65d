#pragma once

#include "wire.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Splits a byte stream into messages, whatever arrives and however it is cut:
// bytes before a marker are skipped, and a header announcing more than the
// largest payload accepted is dropped and the search for the next marker goes
// on, as the client's own reader does.
class MessageStreamParser {
public:
    explicit MessageStreamParser(uint32_t maxPayloadBytes) : maxPayload_(maxPayloadBytes) {}

    struct Message {
        MessageHeader header;
        std::vector<uint8_t> payload;
    };

    void feed(const uint8_t* data, size_t count);
    // The next complete message, if one is there.
    bool next(Message& message);

    void reset();

private:
    void compact();

    uint32_t maxPayload_;
    std::vector<uint8_t> buffer_;
    size_t start_ = 0; // first unconsumed byte
    bool haveHeader_ = false;
    MessageHeader header_;
};
