#pragma once

#include "framelayout.h"
#include "wire.h"

#include <cstdint>
#include <string>
#include <vector>

// Decoding a data frame payload into caller buffers of the capacities in
// framelayout.h. Each returns 0 when the frame was stored; -1222 when it is not a
// frame this decoder takes; -1221 for a profile of an unknown DataMode; -1223
// when its counts exceed a buffer or the payload is shorter than announced.
// Nothing is written on failure except the dataMode output.

int DecodeImageFrame(wire::ByteView payload, unsigned char* pixels, int& width, int& height);

int DecodeProfileFrame(wire::ByteView payload, int* intDataX, short* intDataZ, float* floatDataX,
                       float* floatDataZ, unsigned char* pointBytes, int& dataMode,
                       bool& isInteger, int& points);

// The text is always zero-terminated at its clamped length.
int DecodeProductFrame(wire::ByteView payload, float* floatDataX, float* floatDataZ, int& points,
                       unsigned char* text, int& dataMode);

// The sensor's side: payloads of data frames (CmdTyp 100). Used by the simulator
// and the tests; the layouts live here once.
namespace FrameEncoder {

std::vector<uint8_t> image(int dataMode, uint32_t cnt, int width, int height, const uint8_t* pixels);

// DataMode 2 or 3. zInt is used when integerFormat, zFloat otherwise; pointBytes
// only for DataMode 3.
std::vector<uint8_t> pixelProfile(int dataMode, uint32_t cnt, bool integerFormat, int xStart,
                                  int xStep, int count, const int16_t* zInt, const float* zFloat,
                                  const uint8_t* pointBytes);

std::vector<uint8_t> millimetreProfile(uint32_t cnt, int count, const float* x, const float* z);

std::vector<uint8_t> product(uint32_t cnt, int count, const float* x, const float* z,
                             const std::string& resultText);

} // namespace FrameEncoder
