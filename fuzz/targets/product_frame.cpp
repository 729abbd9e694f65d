// Product frames (DataMode 9) as the client's product receiver decodes them,
// and the result text as the display then takes it from the receive buffer.
#include "fuzzcheck.h"

#include "framecodec.h"
#include "productresult.h"
#include "statuscodes.h"

#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::unique_ptr<float[]> x(new float[kMaxProfilePoints]);
    static const std::unique_ptr<float[]> z(new float[kMaxProfilePoints]);
    // The text buffer no larger than the longest text plus its zero: the
    // decoder's clamp is what keeps it inside.
    constexpr size_t kTextBytes = size_t(kProductTextMax) + 1;
    static const std::unique_ptr<unsigned char[]> text(new unsigned char[kTextBytes]);

    int points = -7;
    int dataMode = 0;
    std::memset(text.get(), 0x5A, kTextBytes);
    const int status = DecodeProductFrame({data, size}, x.get(), z.get(), points, text.get(), dataMode);
    if (status != LinkStatus::Ok) {
        FUZZ_CHECK(status == LinkStatus::FrameUnexpected || status == LinkStatus::FrameRefused);
        FUZZ_CHECK(points == -7);
        return 0;
    }
    FUZZ_CHECK(dataMode == 9);
    FUZZ_CHECK(points >= 0 && points <= kMaxProfilePoints);
    FUZZ_CHECK(FrameWord::ProductPairs + 8 * size_t(points) <= size);
    FUZZ_CHECK(std::memchr(text.get(), 0, kTextBytes) != nullptr);

    const QByteArray shown = copyProductText(text.get(), kTextBytes);
    FUZZ_CHECK(shown.size() <= kProductTextMax);
    const size_t textOffset = FrameWord::ProductPairs + 8 * size_t(points);
    // What is shown was sent, byte for byte.
    FUZZ_CHECK(textOffset + size_t(shown.size()) <= size);
    FUZZ_CHECK(std::memcmp(shown.constData(), data + textOffset, size_t(shown.size())) == 0);
    parseProductResult(shown);
    return 0;
}
