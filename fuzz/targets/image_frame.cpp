// Image frames (DataMode 1 and 6) as the client's image receiver decodes them.
#include "fuzzcheck.h"

#include "framecodec.h"
#include "statuscodes.h"

#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Exactly the capacity the receiver promises to respect.
    static const std::unique_ptr<unsigned char[]> pixels(new unsigned char[kImageBufferBytes]);
    int width = -7;
    int height = -7;
    const int status = DecodeImageFrame({data, size}, pixels.get(), width, height);
    if (status != LinkStatus::Ok) {
        FUZZ_CHECK(status == LinkStatus::FrameUnexpected || status == LinkStatus::FrameRefused);
        FUZZ_CHECK(width == -7 && height == -7);
        return 0;
    }
    const size_t count = size_t(width) * size_t(height);
    FUZZ_CHECK(width >= 0 && height >= 0 && count <= kImageBufferBytes);
    FUZZ_CHECK(FrameWord::ImagePixels + count <= size);
    FUZZ_CHECK(count == 0 || std::memcmp(pixels.get(), data + FrameWord::ImagePixels, count) == 0);
    return 0;
}
