/*
 * Decodes data-frame payloads into caller buffers, and FrameEncoder builds payloads of the same
 * layouts. Each decoder first checks CmdTyp and data mode (FrameUnexpected), then that every count
 * is in range and every announced byte is present (FrameRefused). Only after these checks does it
 * write to the caller's buffers. Pairs are 8 bytes, float x then float z, in both directions. The
 * encoders zero-fill the payload, so unwritten words and text terminators are zero.
 */
#include "framecodec.h"
#include "statuscodes.h"

#include <algorithm>
#include <cstring>

namespace {

bool isDataFrame(wire::ByteView payload)
{
    return payload.u32(PayloadWord::CmdTyp) == CmdTyp::DataFrame;
}

// Refusing negative counts and counts above kMaxProfilePoints keeps every point copy within that
// capacity.
bool countFits(int32_t count) { return count >= 0 && count <= kMaxProfilePoints; }

void copyPairs(const uint8_t* pairs, int count, float* x, float* z)
{
    for (int i = 0; i < count; ++i) {
        x[i] = wire::getF32(pairs + 8 * size_t(i));
        z[i] = wire::getF32(pairs + 8 * size_t(i) + 4);
    }
}

// Zero-fills the whole payload and sets its first three words: CmdTyp DataFrame, the data mode and
// the counter.
std::vector<uint8_t> frameStart(int dataMode, uint32_t cnt, size_t totalSize)
{
    std::vector<uint8_t> payload(totalSize, 0);
    wire::putU32(&payload[0], CmdTyp::DataFrame);
    wire::putI32(&payload[4], dataMode);
    wire::putU32(&payload[8], cnt);
    return payload;
}

void putPairs(uint8_t* out, int count, const float* x, const float* z)
{
    for (int i = 0; i < count; ++i) {
        wire::putF32(out + 8 * size_t(i), x[i]);
        wire::putF32(out + 8 * size_t(i) + 4, z[i]);
    }
}

} // namespace

int DecodeImageFrame(wire::ByteView payload, unsigned char* pixels, int& width, int& height)
{
    const int mode = payload.i32(FrameWord::DataMode);
    if (!isDataFrame(payload) || (mode != DataMode::SensorImage && mode != DataMode::BinaryImage))
        return LinkStatus::FrameUnexpected;
    if (!payload.has(FrameWord::ImageWidth, 8))
        return LinkStatus::FrameRefused;
    const int32_t dx = payload.i32(FrameWord::ImageWidth);
    const int32_t dy = payload.i32(FrameWord::ImageHeight);
    if (dx < 0 || dy < 0)
        return LinkStatus::FrameRefused;
    // The product is taken in 64 bits so two int32 sizes cannot overflow. For example, 640 by 480
    // gives 307200 bytes, which must fit kImageBufferBytes and be present after the header.
    const uint64_t pixelCount = uint64_t(dx) * uint64_t(dy);
    if (pixelCount > kImageBufferBytes || !payload.has(FrameWord::ImagePixels, size_t(pixelCount)))
        return LinkStatus::FrameRefused;
    width = dx;
    height = dy;
    std::memcpy(pixels, payload.data + FrameWord::ImagePixels, size_t(pixelCount));
    return LinkStatus::Ok;
}

int DecodeProfileFrame(wire::ByteView payload, int* intDataX, short* intDataZ, float* floatDataX,
                       float* floatDataZ, unsigned char* pointBytes, int& dataMode,
                       bool& isInteger, int& points)
{
    // dataMode is set before any check, so the caller sees the frame's mode even when the frame is
    // refused.
    dataMode = payload.i32(FrameWord::DataMode);
    if (!isDataFrame(payload))
        return LinkStatus::FrameUnexpected;

    if (dataMode == DataMode::PixelProfile || dataMode == DataMode::PixelProfileBytes) {
        // All fixed words from ProfileFormat up to the values must be present before format,
        // count, start or step are read.
        if (!payload.has(FrameWord::ProfileFormat, FrameWord::ProfileValues - FrameWord::ProfileFormat))
            return LinkStatus::FrameRefused;
        const int32_t format = payload.i32(FrameWord::ProfileFormat);
        const int32_t count = payload.i32(FrameWord::ProfileCount);
        if ((format != 0 && format != 1) || !countFits(count))
            return LinkStatus::FrameRefused;
        const bool integer = format == 0;
        // Format 0 carries int16 z values and format 1 carries floats. In PixelProfileBytes mode,
        // 1000 integer points need 2000 value bytes plus 1000 point bytes.
        const size_t valueBytes = size_t(count) * (integer ? 2 : 4);
        const size_t extraBytes = dataMode == DataMode::PixelProfileBytes ? size_t(count) : 0;
        if (!payload.has(FrameWord::ProfileValues, valueBytes + extraBytes))
            return LinkStatus::FrameRefused;

        const uint8_t* values = payload.data + FrameWord::ProfileValues;
        const int32_t xStart = payload.i32(FrameWord::ProfileXStart);
        const int32_t xStep = payload.i32(FrameWord::ProfileXStep);
        isInteger = integer;
        points = count;
        // x is not sent per point but derived as xStart + i * xStep: a start of 10 and a step of 2
        // give 16 for point 3.
        if (integer) {
            for (int i = 0; i < count; ++i) {
                intDataZ[i] = wire::getI16(values + 2 * size_t(i));
                // 32-bit arithmetic, wrapping as the sensor's own does.
                intDataX[i] = int32_t(uint32_t(xStart) + uint32_t(i) * uint32_t(xStep));
            }
        } else {
            // The float form computes the same start-plus-step sequence in float arithmetic.
            const float s = float(xStart);
            const float t = float(xStep);
            for (int i = 0; i < count; ++i) {
                floatDataZ[i] = wire::getF32(values + 4 * size_t(i));
                floatDataX[i] = s + float(i) * t;
            }
        }
        // The point bytes follow the values directly and are copied only in PixelProfileBytes
        // mode.
        if (extraBytes > 0)
            std::memcpy(pointBytes, values + valueBytes, extraBytes);
        return LinkStatus::Ok;
    }

    // Millimetre profiles carry explicit pairs, so x comes from the frame rather than from a start
    // and step.
    if (dataMode == DataMode::MillimetreProfile) {
        if (!payload.has(FrameWord::PairCount, 4))
            return LinkStatus::FrameRefused;
        const int32_t count = payload.i32(FrameWord::PairCount);
        if (!countFits(count) || !payload.has(FrameWord::Pairs, 8 * size_t(count)))
            return LinkStatus::FrameRefused;
        points = count;
        isInteger = false;
        copyPairs(payload.data + FrameWord::Pairs, count, floatDataX, floatDataZ);
        return LinkStatus::Ok;
    }

    return LinkStatus::ProfileModeUnknown;
}

int DecodeProductFrame(wire::ByteView payload, float* floatDataX, float* floatDataZ, int& points,
                       unsigned char* text, int& dataMode)
{
    dataMode = payload.i32(FrameWord::DataMode);
    if (!isDataFrame(payload) || dataMode != DataMode::ProductResult)
        return LinkStatus::FrameUnexpected;
    if (!payload.has(FrameWord::ProductCount, 8))
        return LinkStatus::FrameRefused;
    const int32_t count = payload.i32(FrameWord::ProductCount);
    const int32_t announced = payload.i32(FrameWord::ProductTextLength);
    if (!countFits(count))
        return LinkStatus::FrameRefused;
    // textLength stays between kProductTextMin and kProductTextMax, and the text buffer needs
    // textLength + 1 bytes.
    const int textLength = std::clamp(announced, kProductTextMin, kProductTextMax);
    const size_t textOffset = FrameWord::ProductPairs + 8 * size_t(count);
    // The announced text must be there; the clamp may ask for more than was sent.
    const size_t announcedText = size_t(std::clamp(announced, 0, textLength));
    // Only the announced bytes must be present, capped at textLength; a negative announcement
    // requires none.
    if (!payload.has(textOffset, announcedText))
        return LinkStatus::FrameRefused;

    points = count;
    copyPairs(payload.data + FrameWord::ProductPairs, count, floatDataX, floatDataZ);
    // When less than textLength follows the pairs, only what is there is copied and the rest is
    // zero-filled. The memset also writes the byte at textLength, so the text always ends in a
    // zero. With textLength 64 and 10 bytes left, 10 are copied and 55 zeros follow.
    const size_t copied = std::min(size_t(textLength), payload.size - textOffset);
    std::memcpy(text, payload.data + textOffset, copied);
    std::memset(text + copied, 0, size_t(textLength) + 1 - copied);
    return LinkStatus::Ok;
}

namespace FrameEncoder {

std::vector<uint8_t> image(int dataMode, uint32_t cnt, int width, int height, const uint8_t* pixels)
{
    const size_t pixelCount = size_t(width) * size_t(height);
    auto payload = frameStart(dataMode, cnt, FrameWord::ImagePixels + pixelCount);
    wire::putI32(&payload[FrameWord::ImageWidth], width);
    wire::putI32(&payload[FrameWord::ImageHeight], height);
    // Zero pixels skip the copy, so pixels is not read for an empty image.
    if (pixelCount > 0)
        std::memcpy(&payload[FrameWord::ImagePixels], pixels, pixelCount);
    return payload;
}

std::vector<uint8_t> pixelProfile(int dataMode, uint32_t cnt, bool integerFormat, int xStart,
                                  int xStep, int count, const int16_t* zInt, const float* zFloat,
                                  const uint8_t* pointBytes)
{
    const size_t valueBytes = size_t(count) * (integerFormat ? 2 : 4);
    const size_t extraBytes = dataMode == DataMode::PixelProfileBytes ? size_t(count) : 0;
    auto payload = frameStart(dataMode, cnt, FrameWord::ProfileValues + valueBytes + extraBytes);
    wire::putI32(&payload[FrameWord::ProfileFormat], integerFormat ? 0 : 1);
    wire::putI32(&payload[FrameWord::ProfileCount], count);
    wire::putI32(&payload[FrameWord::ProfileXStart], xStart);
    wire::putI32(&payload[FrameWord::ProfileXStep], xStep);
    uint8_t* values = &payload[FrameWord::ProfileValues];
    for (int i = 0; i < count; ++i) {
        if (integerFormat)
            wire::putI16(values + 2 * size_t(i), zInt[i]);
        else
            wire::putF32(values + 4 * size_t(i), zFloat[i]);
    }
    if (extraBytes > 0)
        std::memcpy(values + valueBytes, pointBytes, extraBytes);
    return payload;
}

std::vector<uint8_t> millimetreProfile(uint32_t cnt, int count, const float* x, const float* z)
{
    auto payload = frameStart(DataMode::MillimetreProfile, cnt, FrameWord::Pairs + 8 * size_t(count));
    wire::putI32(&payload[FrameWord::PairCount], count);
    putPairs(&payload[FrameWord::Pairs], count, x, z);
    return payload;
}

std::vector<uint8_t> product(uint32_t cnt, int count, const float* x, const float* z,
                             const std::string& resultText)
{
    const size_t textOffset = FrameWord::ProductPairs + 8 * size_t(count);
    auto payload = frameStart(DataMode::ProductResult, cnt, textOffset + resultText.size() + 1);
    wire::putI32(&payload[FrameWord::ProductCount], count);
    // The announced length counts the terminator, which the zero fill already supplies.
    wire::putI32(&payload[FrameWord::ProductTextLength], int32_t(resultText.size() + 1));
    putPairs(&payload[FrameWord::ProductPairs], count, x, z);
    std::memcpy(&payload[textOffset], resultText.data(), resultText.size());
    return payload;
}

} // namespace FrameEncoder
