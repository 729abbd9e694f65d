/*
 * Builds the byte chunks in which one message leaves the simulator. shapeMessage encodes the
 * header once and can put a bare oversized header and the junk bytes in front of it. It then cuts
 * header and payload into chunks according to the Delivery, each chunk with its pause and a flag
 * for closing the connection after it. appendMessage instead encodes header and payload straight
 * onto a buffer, for messages that go out whole.
 */
#include "messageshaping.h"

#include "wire.h"

#include <algorithm>

namespace {

// Bytes without F0, so they never start a marker. Leading them in front of a
// cut message makes 32 bytes wait at the client, which is what it needs to
// start reading.
constexpr uint8_t kFiller = 0x2A;

// Encodes a header into a vector of its own, so shapeMessage can cut it at any byte.
std::vector<uint8_t> header(uint32_t size, uint32_t msgCnt, uint32_t timeoutMs)
{
    MessageHeader h;
    h.msgCnt = msgCnt;
    h.timeout = timeoutMs;
    h.size = size;
    std::vector<uint8_t> bytes(MessageHeader::kSize);
    h.encode(bytes.data());
    return bytes;
}

void append(std::vector<uint8_t>& out, const uint8_t* begin, size_t count)
{
    out.insert(out.end(), begin, begin + count);
}

} // namespace

const std::vector<uint8_t>& garbageBytes()
{
    static const std::vector<uint8_t> bytes = {
        0x00, 0x13, 0x37, 0xF0, 0x00, 0xF0, 0x55, 0x00, 0xF0, 0x55, 0x0F, 0x00,
        0x55, 0x0F, 0xAA, 0xAA, 0x0F, 0x55, 0xF0, 0xF0, 0x55, 0x0F, 0xF0, 0x55,
    };
    return bytes;
}

void appendMessage(std::vector<uint8_t>& out, const uint8_t* payload, size_t size, uint32_t msgCnt,
                   uint32_t timeoutMs)
{
    const size_t at = out.size();
    // The header is encoded in place at the end of out, with no temporary buffer.
    out.resize(at + MessageHeader::kSize);
    MessageHeader h;
    h.msgCnt = msgCnt;
    h.timeout = timeoutMs;
    h.size = uint32_t(size);
    h.encode(out.data() + at);
    append(out, payload, size);
}

OutgoingMessage shapeMessage(const std::vector<uint8_t>& payload, uint32_t msgCnt, const Shaping& shaping)
{
    // Only slow delivery announces the shorter Timeout, so its pieces arrive after it has run out.
    const uint32_t timeout = shaping.delivery == Delivery::Slow ? kSlowPayloadTimeoutMs : kSensorTimeoutMs;
    const std::vector<uint8_t> head = header(uint32_t(payload.size()), msgCnt, timeout);
    const uint8_t* body = payload.data();
    const size_t size = payload.size();
    // At least 1, so the cuts at half still work for tiny payloads. A 1-byte payload goes whole
    // with the second chunk, and an empty one leaves no third chunk.
    const size_t half = std::max<size_t>(1, size / 2);

    std::vector<uint8_t> first;
    if (shaping.oversizedBefore) {
        const std::vector<uint8_t> bare = header(kOversizedSize, msgCnt, kSensorTimeoutMs);
        append(first, bare.data(), bare.size());
    }
    if (shaping.garbageBefore)
        append(first, garbageBytes().data(), garbageBytes().size());

    OutgoingMessage message;
    auto lead = [&first](size_t fillerBytes) { first.insert(first.end(), fillerBytes, kFiller); };
    auto chunk = [&message](std::vector<uint8_t> bytes, int pause = 0, bool close = false) {
        message.chunks.push_back({std::move(bytes), pause, close});
    };

    switch (shaping.delivery) {
    case Delivery::Whole:
        append(first, head.data(), head.size());
        append(first, body, size);
        chunk(std::move(first));
        break;
    case Delivery::Split: {
        // 24 filler bytes plus 8 header bytes make the 32 bytes the client waits for before the
        // first pause.
        lead(24);
        append(first, head.data(), 8);
        chunk(std::move(first));
        std::vector<uint8_t> second(head.begin() + 8, head.end());
        append(second, body, std::min(half, size));
        chunk(std::move(second), kSplitPauseMs);
        if (size > half)
            chunk(std::vector<uint8_t>(body + half, body + size), kSplitPauseMs);
        break;
    }
    case Delivery::Slow: {
        // This is the ceiling of size / 10. A 1000-byte payload goes in 10 pieces of 100 bytes,
        // the last one 540 ms after the first; an empty payload sends the header alone.
        const size_t piece = std::max<size_t>(1, (size + kSlowPayloadPieces - 1) / kSlowPayloadPieces);
        append(first, head.data(), head.size());
        append(first, body, std::min(piece, size));
        chunk(std::move(first));
        for (size_t at = piece; at < size; at += piece)
            chunk(std::vector<uint8_t>(body + at, body + std::min(size, at + piece)), kSlowPayloadPauseMs);
        break;
    }
    case Delivery::CloseAfterMarker:
        // 28 filler bytes and the first 4 header bytes again make 32 bytes before the close.
        lead(28);
        append(first, head.data(), 4);
        chunk(std::move(first), 0, true);
        break;
    case Delivery::CloseMidHeader:
        lead(24);
        append(first, head.data(), 16);
        chunk(std::move(first), 0, true);
        break;
    case Delivery::CloseMidPayload:
        append(first, head.data(), head.size());
        append(first, body, std::min(half, size));
        chunk(std::move(first), 0, true);
        break;
    }
    return message;
}
