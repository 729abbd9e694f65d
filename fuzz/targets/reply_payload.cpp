// Reply payloads as the client matches them and takes their text.
#include "fuzzcheck.h"

#include "commandpayload.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const wire::ByteView payload{data, size};
    // The words the client matches on read as 0 when they are not there.
    for (size_t word : {PayloadWord::CmdTyp, PayloadWord::ParId, PayloadWord::Cnt})
        FUZZ_CHECK(payload.has(word, 4) || payload.u32(word) == 0);

    const std::string text = CommandPayload::replyText(payload);
    if (size <= PayloadWord::ReplyText) {
        FUZZ_CHECK(text.empty());
        return 0;
    }
    FUZZ_CHECK(text.size() <= size - PayloadWord::ReplyText);
    FUZZ_CHECK(text.find('\0') == std::string::npos);
    FUZZ_CHECK(std::memcmp(text.data(), data + PayloadWord::ReplyText, text.size()) == 0);
    // The text stops at the first zero or at the end of the payload.
    const size_t end = PayloadWord::ReplyText + text.size();
    FUZZ_CHECK(end == size || data[end] == 0);

    // The sensor's own encoding of that text gives it back unchanged.
    const auto rebuilt = CommandPayload::buildReply(payload.u32(PayloadWord::ParId), payload.u32(PayloadWord::Cnt), text);
    FUZZ_CHECK(CommandPayload::replyText({rebuilt.data(), rebuilt.size()}) == text);
    return 0;
}
