#include "messageframing.h"
#include "framelayout.h"
#include "sensorlink.h"
#include "statuscodes.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <vector>

namespace {
constexpr size_t kPayloadPieceBytes = 64240;
} // namespace

bool PayloadBuffer::reserve(size_t bytes)
{
    if (bytes <= capacity_ && bytes_)
        return true;
    bytes_.reset();
    capacity_ = 0;
    bytes_.reset(new (std::nothrow) uint8_t[std::max<size_t>(bytes, 1)]);
    if (!bytes_)
        return false;
    capacity_ = bytes;
    return true;
}

int WriteMessage(SensorLink& link, const uint8_t* payload, uint32_t n)
{
    MessageHeader header;
    header.msgCnt = link.messageCounter++;
    header.size = n;
    std::vector<uint8_t> message(MessageHeader::kSize + n);
    header.encode(message.data());
    if (n > 0)
        std::copy(payload, payload + n, message.begin() + MessageHeader::kSize);
    if (SendBytes(link, message.data(), message.size()) != long(message.size()))
        return LinkStatus::SendIncomplete;
    return int(message.size());
}

int FindFrameStart(SensorLink& link)
{
    const uint8_t* marker = MessageHeader::kMarkerBytes;
    size_t matched = 0;
    uint8_t byte = 0;
    while (matched < 4) {
        if (ReceiveBytes(link, &byte, 1) <= 0)
            return LinkStatus::MarkerNotFound;
        if (byte == marker[matched])
            ++matched;
        else
            matched = (byte == marker[0]) ? 1 : 0;
    }
    return LinkStatus::Ok;
}

int ReadMessage(SensorLink& link, PayloadBuffer& payload, size_t& received)
{
    received = 0;
    const int found = FindFrameStart(link);
    if (found != LinkStatus::Ok)
        return found;

    // TCP may split the header; collect it over as many receives as it takes.
    uint8_t rest[MessageHeader::kSizeAfterMarker];
    size_t have = 0;
    while (have < sizeof rest) {
        const long got = ReceiveBytes(link, rest + have, sizeof rest - have);
        if (got <= 0)
            return have == 0 ? LinkStatus::NoMemory : LinkStatus::HeaderIncomplete;
        have += size_t(got);
    }
    const MessageHeader header = MessageHeader::decodeAfterMarker(rest);

    // The size comes from the peer: never allocate more than a frame can need.
    if (header.size > kMaxPayloadBytes || !payload.reserve(header.size))
        return LinkStatus::NoMemory;

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto allowance = std::chrono::milliseconds(header.payloadAllowanceMs());
    while (received < header.size) {
        const size_t piece = std::min<size_t>(header.size - received, kPayloadPieceBytes);
        const long got = ReceiveBytes(link, payload.data() + received, piece);
        if (got <= 0)
            return LinkStatus::PayloadInterrupted;
        received += size_t(got);
        if (Clock::now() - start > allowance)
            break;
    }
    return LinkStatus::Ok;
}
