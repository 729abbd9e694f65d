// Profile frames (DataMode 2, 3 and 4) as the client's profile receiver decodes them.
#include "fuzzcheck.h"

#include "framecodec.h"
#include "statuscodes.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace {

// Returns an uninitialised array of count elements, owned so each static buffer below is released
// at exit.
template <typename T>
std::unique_ptr<T[]> buffer(size_t count)
{
    return std::unique_ptr<T[]>(new T[count]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Exactly the capacities the receiver promises to respect.
    static const auto intX = buffer<int>(kMaxProfilePoints);
    static const auto intZ = buffer<short>(kMaxProfilePoints);
    static const auto floatX = buffer<float>(kMaxProfilePoints);
    static const auto floatZ = buffer<float>(kMaxProfilePoints);
    static const auto pointBytes = buffer<unsigned char>(kPointByteBufferBytes);

    // Points starts at -7 so a failed decode that still wrote a count is caught below.
    int dataMode = 0;
    bool isInteger = false;
    int points = -7;
    const int status = DecodeProfileFrame({data, size}, intX.get(), intZ.get(), floatX.get(), floatZ.get(),
                                           pointBytes.get(), dataMode, isInteger, points);
    if (status != LinkStatus::Ok) {
        FUZZ_CHECK(status == LinkStatus::FrameUnexpected || status == LinkStatus::FrameRefused
                   || status == LinkStatus::ProfileModeUnknown);
        FUZZ_CHECK(points == -7);
        return 0;
    }
    FUZZ_CHECK(points >= 0 && points <= kMaxProfilePoints);
    FUZZ_CHECK(dataMode == 2 || dataMode == 3 || dataMode == 4);
    // DataMode 4 takes 8 bytes per point from FrameWord::Pairs and never reports integer values;
    // e.g. 100 points need Pairs + 800 bytes.
    if (dataMode == 4) {
        FUZZ_CHECK(!isInteger);
        FUZZ_CHECK(FrameWord::Pairs + 8 * size_t(points) <= size);
        return 0;
    }
    // Integer values take 2 bytes per point and floats 4; mode 3 adds one byte per point after
    // them, e.g. 10 float points need ProfileValues + 40 + 10 bytes.
    const size_t valueBytes = size_t(points) * (isInteger ? 2 : 4);
    const size_t extra = dataMode == 3 ? size_t(points) : 0;
    FUZZ_CHECK(FrameWord::ProfileValues + valueBytes + extra <= size);
    // Those per-point bytes must reach pointBytes exactly as sent.
    if (extra > 0)
        FUZZ_CHECK(std::memcmp(pointBytes.get(), data + FrameWord::ProfileValues + valueBytes, extra) == 0);
    // Pixel columns are finite whatever the start and step: the plot takes them as they are.
    if (!isInteger) {
        for (int i = 0; i < points; ++i)
            FUZZ_CHECK(std::isfinite(floatX[i]));
    }
    return 0;
}
