// String command payloads as the simulated sensor parses them.
#include "fuzzcheck.h"

#include "commandpayload.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CommandPayload::Request request;
    if (!CommandPayload::parseRequest({data, size}, request))
        return 0;
    FUZZ_CHECK(size >= CommandPayload::kRequestText);
    FUZZ_CHECK(request.text.size() <= size - CommandPayload::kRequestText);
    FUZZ_CHECK(request.text.find('\0') == std::string::npos);
    FUZZ_CHECK(std::memcmp(request.text.data(), data + CommandPayload::kRequestText, request.text.size()) == 0);

    // The client's own encoding of what was understood reads back the same.
    const auto rebuilt = CommandPayload::buildRequest(request.parId, request.hostCnt, request.text);
    CommandPayload::Request again;
    FUZZ_CHECK(CommandPayload::parseRequest({rebuilt.data(), rebuilt.size()}, again));
    FUZZ_CHECK(again.parId == request.parId && again.hostCnt == request.hostCnt && again.text == request.text);
    return 0;
}
