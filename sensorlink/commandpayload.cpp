/*
 * Builds and parses string-command payloads: leading 32-bit words followed by zero-terminated
 * text, with the request's text at offset 16 after SendLen and the reply's at offset 20.
 */
#include "commandpayload.h"

#include <algorithm>

namespace CommandPayload {

std::vector<uint8_t> buildRequest(uint32_t parId, uint32_t hostCnt, const std::string& text)
{
    // "abc" gives SendLen 4 and a 20-byte payload; the zero fill supplies the terminator.
    const uint32_t sendLen = text.empty() ? 0 : uint32_t(text.size() + 1);
    std::vector<uint8_t> payload(kRequestText + sendLen, 0);
    wire::putU32(&payload[0], 0);
    wire::putU32(&payload[4], parId);
    wire::putU32(&payload[8], hostCnt);
    wire::putU32(&payload[12], sendLen);
    std::copy(text.begin(), text.end(), payload.begin() + kRequestText);
    return payload;
}

bool parseRequest(wire::ByteView payload, Request& request)
{
    if (!payload.has(0, kRequestText) || payload.u32(0) != 0)
        return false;
    request.parId = payload.u32(4);
    request.hostCnt = payload.u32(8);
    const uint32_t sendLen = payload.u32(12);
    if (!payload.has(kRequestText, sendLen))
        return false;
    const char* text = reinterpret_cast<const char*>(payload.data + kRequestText);
    // The text ends at its first zero within SendLen, and a SendLen of 0 yields an empty text.
    request.text.assign(text, std::find(text, text + sendLen, '\0'));
    return true;
}

std::vector<uint8_t> buildReply(uint32_t parId, uint32_t hostCnt, const std::string& text)
{
    // Words 0, 12 and 16 and the terminator stay zero from the fill.
    std::vector<uint8_t> payload(20 + text.size() + 1, 0);
    wire::putU32(&payload[4], parId);
    wire::putU32(&payload[8], hostCnt);
    std::copy(text.begin(), text.end(), payload.begin() + 20);
    return payload;
}

std::string replyText(wire::ByteView payload)
{
    if (payload.size <= PayloadWord::ReplyText)
        return {};
    const char* begin = reinterpret_cast<const char*>(payload.data + PayloadWord::ReplyText);
    const char* end = reinterpret_cast<const char*>(payload.data + payload.size);
    return std::string(begin, std::find(begin, end, '\0'));
}

} // namespace CommandPayload
