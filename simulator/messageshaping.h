#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Outgoing messages as sequences of chunks: how a message (header and payload)
// leaves the simulator, whole or shaped by a fault.

// Chunks of frames hold whole messages and at most kChunkBytes unless one
// message is larger. Each chunk leaves in segments of its own: a client that
// waits for a whole header before reading never finds the start of a message
// stuck behind a buffer that the kernel counts as full (large loopback
// segments cost far more buffer than the bytes they carry). 60 KB stays below
// the loopback segment size, so a chunk of frames travels as one segment.
constexpr size_t kChunkBytes = 60 * 1024;

struct OutgoingChunk {
    std::vector<uint8_t> bytes;
    int pauseBeforeMs = 0;   // after the previous chunk has gone out
    bool closeAfter = false; // close the connection once this chunk is out
};

struct OutgoingMessage {
    std::vector<OutgoingChunk> chunks;
    int frames = 0; // data frames it carries (counted once it is out)
};

// Timeout word of the messages the simulator sends.
constexpr uint32_t kSensorTimeoutMs = 1000;
// Timeout word of a slow payload; its pieces take longer than that.
constexpr uint32_t kSlowPayloadTimeoutMs = 200;
constexpr int kSlowPayloadPieces = 10;
constexpr int kSlowPayloadPauseMs = 60;
constexpr int kSplitPauseMs = 40;
// Size of the bare header of the oversized-size fault.
constexpr uint32_t kOversizedSize = 0xFFFFFFF0u;

enum class Delivery {
    Whole,
    Split,            // lead-in and 8 header bytes | rest of header and half the payload | rest
    Slow,             // Timeout 200 ms, payload in 10 pieces 60 ms apart
    CloseAfterMarker, // lead-in, marker, close
    CloseMidHeader,   // lead-in, marker and 12 header bytes, close
    CloseMidPayload,  // header and half the payload, close
};

struct Shaping {
    bool oversizedBefore = false; // a bare header announcing kOversizedSize first
    bool garbageBefore = false;   // junk with partial markers first
    Delivery delivery = Delivery::Whole;
};

// Appends header and payload to out, ready to send.
void appendMessage(std::vector<uint8_t>& out, const uint8_t* payload, size_t size, uint32_t msgCnt,
                   uint32_t timeoutMs = kSensorTimeoutMs);

OutgoingMessage shapeMessage(const std::vector<uint8_t>& payload, uint32_t msgCnt, const Shaping& shaping);

// The junk of the garbage fault: partial markers, no complete one, ending in
// F0 55 so that the real marker after it reads F0 55 F0 55 0F AA.
const std::vector<uint8_t>& garbageBytes();
