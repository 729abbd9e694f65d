#pragma once

#include "wire.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Splits the byte stream from the client into messages, whatever arrives:
// bytes before a marker are skipped, and a header announcing more than
// kMaxRequestBytes has its payload skipped unread.
class RequestParser {
public:
    static constexpr uint32_t kMaxRequestBytes = 1u << 20;

    struct Message {
        MessageHeader header;
        std::vector<uint8_t> payload;
    };

    void feed(const uint8_t* data, size_t count);
    // The next complete message, if one is there.
    bool next(Message& message);

    // Bytes skipped so far (outside messages, or payloads too large to keep).
    uint64_t skippedBytes() const { return skipped_; }
    void reset();

private:
    void compact();

    std::vector<uint8_t> buffer_;
    size_t start_ = 0;        // first unconsumed byte
    bool haveHeader_ = false;
    MessageHeader header_;
    uint64_t skipPayload_ = 0; // bytes of an oversized payload still to drop
    uint64_t skipped_ = 0;
};
