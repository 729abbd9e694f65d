#pragma once

#include <cstddef>
#include <cstdint>

// Data modes: the sensor parameter DataMode, the DataMode word of a frame, and
// the acquisition thread's mode are the same number.
namespace DataMode {
constexpr int SensorImage = 1;
constexpr int PixelProfile = 2;        // z per column, integers or floats
constexpr int PixelProfileBytes = 3;   // as 2, plus one byte per point
constexpr int MillimetreProfile = 4;   // (x, z) float pairs
constexpr int BinaryImage = 6;
constexpr int ProductResult = 9;
} // namespace DataMode

// Capacities of the caller's receive buffers; a frame that does not fit is refused.
constexpr size_t kImageBufferBytes = 3000000;
constexpr int kMaxProfilePoints = 10000;
constexpr size_t kPointByteBufferBytes = 2000000; // DataMode 3 bytes, or the product text

// Product text length after the clamp: at least 10, at most 1999 bytes, plus a zero.
constexpr int kProductTextMin = 10;
constexpr int kProductTextMax = 1999;

// Payload offsets of data frames.
namespace FrameWord {
constexpr size_t DataMode = 4;
constexpr size_t First = 20; // first word after the common start

constexpr size_t ImageWidth = 20;
constexpr size_t ImageHeight = 24;
constexpr size_t ImagePixels = 28;

constexpr size_t ProfileFormat = 20; // DataMode 2/3: 0 int16, 1 float
constexpr size_t ProfileCount = 24;
constexpr size_t ProfileXStart = 28;
constexpr size_t ProfileXStep = 32;
constexpr size_t ProfileValues = 36;

constexpr size_t PairCount = 20;     // DataMode 4
constexpr size_t Pairs = 24;

constexpr size_t ProductCount = 20;  // DataMode 9
constexpr size_t ProductTextLength = 24;
constexpr size_t ProductPairs = 28;
} // namespace FrameWord

// The largest payload the client can use: an image filling its buffer, with its
// header words. A peer announcing more is refused before anything is allocated.
constexpr uint32_t kMaxPayloadBytes = uint32_t(FrameWord::ImagePixels + kImageBufferBytes);
