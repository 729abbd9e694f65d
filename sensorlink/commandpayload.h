#pragma once

#include "wire.h"

#include <cstdint>
#include <string>
#include <vector>

// String commands (client to sensor) and their replies (sensor to client).
namespace CommandPayload {

constexpr size_t kRequestText = 16; // after CmdTyp, ParID, HostCnt, SendLen

// CmdTyp 0, ParID, HostCnt, SendLen (text length + 1, or 0 when empty), text
// with its terminating zero.
std::vector<uint8_t> buildRequest(uint32_t parId, uint32_t hostCnt, const std::string& text);

struct Request {
    uint32_t parId = 0;
    uint32_t hostCnt = 0;
    std::string text;
};
// False when the payload is not a well-formed string command.
bool parseRequest(wire::ByteView payload, Request& request);

// CmdTyp 0, ParID, HostCnt, two zero words, text with its terminating zero.
std::vector<uint8_t> buildReply(uint32_t parId, uint32_t hostCnt, const std::string& text);

// The reply text: from offset 20 up to the first zero, never past the payload.
std::string replyText(wire::ByteView payload);

} // namespace CommandPayload
