#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Byte order of the sensor protocol: every word is 32-bit little-endian,
// every float 32-bit IEEE little-endian.
namespace wire {

inline uint32_t getU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline int32_t getI32(const uint8_t* p) { return static_cast<int32_t>(getU32(p)); }
inline int16_t getI16(const uint8_t* p) { return static_cast<int16_t>(uint16_t(p[0] | p[1] << 8)); }
inline float getF32(const uint8_t* p)
{
    const uint32_t bits = getU32(p);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

inline void putU32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
inline void putI32(uint8_t* p, int32_t v) { putU32(p, static_cast<uint32_t>(v)); }
inline void putI16(uint8_t* p, int16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(uint16_t(v) >> 8);
}
inline void putF32(uint8_t* p, float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    putU32(p, bits);
}

// A received payload: bytes that belong to someone else, read with bounds checks.
struct ByteView {
    const uint8_t* data = nullptr;
    size_t size = 0;

    bool has(size_t offset, size_t count) const { return offset <= size && count <= size - offset; }
    // Callers check has() first; these never read past the end regardless.
    uint32_t u32(size_t offset) const { return has(offset, 4) ? getU32(data + offset) : 0; }
    int32_t i32(size_t offset) const { return static_cast<int32_t>(u32(offset)); }
};

} // namespace wire

// The 32-byte header in front of every message, both directions.
struct MessageHeader {
    static constexpr uint32_t kMarker = 0xAA0F55F0; // bytes F0 55 0F AA on the wire
    static constexpr uint8_t kMarkerBytes[4] = {0xF0, 0x55, 0x0F, 0xAA};
    static constexpr size_t kSize = 32;
    static constexpr size_t kSizeAfterMarker = kSize - 4;
    static constexpr uint32_t kClientTimeoutMs = 1000;   // Timeout of what the client sends
    static constexpr uint32_t kDefaultTimeoutMs = 5000;  // allowance when a header says 0

    uint32_t msgCnt = 0;
    uint32_t timeout = kClientTimeoutMs;
    uint32_t size = 0;

    void encode(uint8_t* out) const
    {
        std::memset(out, 0, kSize);
        wire::putU32(out, kMarker);
        wire::putU32(out + 12, msgCnt);
        wire::putU32(out + 16, timeout);
        wire::putU32(out + 28, size);
    }
    // Reads the 28 bytes that follow the marker.
    static MessageHeader decodeAfterMarker(const uint8_t* in)
    {
        MessageHeader header;
        header.msgCnt = wire::getU32(in + 8);
        header.timeout = wire::getU32(in + 12);
        header.size = wire::getU32(in + 24);
        return header;
    }
    uint32_t payloadAllowanceMs() const { return timeout == 0 ? kDefaultTimeoutMs : timeout; }
};

// Words at the start of every payload a sensor sends.
namespace PayloadWord {
constexpr size_t CmdTyp = 0;
constexpr size_t ParId = 4;   // DataMode in a data frame
constexpr size_t Cnt = 8;     // HostCnt in a reply
constexpr size_t ReplyText = 20;
} // namespace PayloadWord

namespace CmdTyp {
constexpr uint32_t Reply = 0;
constexpr uint32_t DataFrame = 100;
} // namespace CmdTyp
