// The simulated sensor's message stream parser, fed however TCP cuts the stream.
#include "fuzzcheck.h"

#include "messagestreamparser.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using Messages = std::vector<MessageStreamParser::Message>;

Messages drain(MessageStreamParser& parser)
{
    Messages out;
    MessageStreamParser::Message message;
    while (parser.next(message))
        out.push_back(message);
    return out;
}

bool same(const Messages& a, const Messages& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].header.msgCnt != b[i].header.msgCnt || a[i].header.timeout != b[i].header.timeout
            || a[i].header.size != b[i].header.size || a[i].payload != b[i].payload)
            return false;
    }
    return true;
}

} // namespace

// Input: the largest payload accepted (first byte, times 16), four cut
// lengths used in turn, then the stream.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5)
        return 0;
    const uint32_t maxPayload = uint32_t(data[0]) * 16;
    const uint8_t* cuts = data + 1;
    const uint8_t* stream = data + 5;
    const size_t length = size - 5;

    MessageStreamParser whole(maxPayload);
    whole.feed(stream, length);
    const Messages expected = drain(whole);

    size_t consumed = 0;
    for (const auto& message : expected) {
        FUZZ_CHECK(message.header.size <= maxPayload);
        FUZZ_CHECK(message.payload.size() == message.header.size);
        consumed += MessageHeader::kSize + message.payload.size();
    }
    FUZZ_CHECK(consumed <= length);

    // Cut into pieces, asking for messages after every piece.
    MessageStreamParser pieces(maxPayload);
    Messages got;
    size_t at = 0;
    for (int turn = 0; at < length; ++turn) {
        const size_t n = std::min<size_t>(length - at, size_t(cuts[turn % 4]) + 1);
        pieces.feed(stream + at, n);
        at += n;
        const Messages more = drain(pieces);
        got.insert(got.end(), more.begin(), more.end());
    }
    FUZZ_CHECK(same(got, expected));

    // A reset parser starts from nothing.
    pieces.reset();
    pieces.feed(stream, length);
    FUZZ_CHECK(same(drain(pieces), expected));
    return 0;
}
