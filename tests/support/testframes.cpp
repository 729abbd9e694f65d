/*
 * Builds shared image, profile and product frames. Each builder sets the frame's kind and data
 * mode, then copies the caller's data into the frame's buffers, clamped to their capacity.
 */
#include "testframes.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

void putPoints(Frame& frame, const QVector<float>& x, const QVector<float>& z)
{
    // The count is the shorter of x and z, capped at kMaxProfilePoints, so neither copy reads past
    // a vector; e.g. 10 x values and 8 z values give 8 points.
    frame.points = std::min({x.size(), z.size(), kMaxProfilePoints});
    frame.isInteger = false;
    std::copy_n(x.constData(), frame.points, frame.floatX.get());
    std::copy_n(z.constData(), frame.points, frame.floatZ.get());
}

} // namespace

FramePtr imageFrame(const unsigned char* pixels, int width, int height)
{
    auto frame = std::make_shared<Frame>(Frame::Kind::Image);
    frame->dataMode = DataMode::SensorImage;
    frame->width = width;
    frame->height = height;
    // Width and height are widened to size_t before multiplying, and at most kImageBufferBytes are
    // copied.
    std::memcpy(frame->pixels.get(), pixels, std::min(size_t(width) * size_t(height), kImageBufferBytes));
    return frame;
}

FramePtr floatProfileFrame(const QVector<float>& x, const QVector<float>& z, int dataMode)
{
    auto frame = std::make_shared<Frame>(Frame::Kind::Profile);
    frame->dataMode = dataMode;
    putPoints(*frame, x, z);
    return frame;
}

FramePtr productFrame(const QVector<float>& x, const QVector<float>& z, const QByteArray& text)
{
    auto frame = std::make_shared<Frame>(Frame::Kind::Product);
    frame->dataMode = DataMode::ProductResult;
    putPoints(*frame, x, z);
    // One byte is held back for the terminating zero written below, so even truncated text ends in
    // a zero.
    const size_t length = std::min(size_t(text.size()), Frame::kPointByteCapacity - 1);
    std::memcpy(frame->pointBytes.get(), text.constData(), length);
    frame->pointBytes[length] = 0;
    return frame;
}
