#pragma once

#include <cstdint>
#include <string>

// A string command as the simulated sensor received it.
struct ReceivedCommand {
    uint32_t parId = 0;
    uint32_t hostCnt = 0;
    uint32_t msgCnt = 0; // from the message header
    std::string text;
};
