#pragma once

#include "framelayout.h"
#include "producttext.h"
#include "profilevalues.h"

#include <QByteArray>
#include <QMetaType>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// One data frame as the sensor sent it, owning its data. The acquisition
// worker fills it once; from then on it is shared read-only (FramePtr): the
// window and the recorder each keep it as long as they need it, and nobody
// writes into a frame somebody else may still read.
struct Frame {
    enum class Kind { Image, Profile, Product };

    // What the receivers can write at most (framelayout.h): an image fills its
    // pixels; a profile's per-point bytes never pass its point count, and a
    // product text is at most kProductTextMax bytes and a zero. The link's
    // larger byte buffer is never needed whole.
    static constexpr size_t kPointByteCapacity = size_t(kMaxProfilePoints);
    static_assert(size_t(kProductTextMax) + 1 <= kPointByteCapacity, "a product text fits the point bytes");

    // The arrays of the kind, uninitialised: a page is touched only when a
    // frame writes it.
    explicit Frame(Kind kind);

    Kind kind;
    uint64_t run = 0;        // the acquisition run it came in, counted from 1
    uint64_t sequence = 0;   // counts the frames of one run from 0
    int64_t receivedNs = 0;  // the host's receive time (hostTimeNs); 0 not stamped

    // Image
    int width = 0;
    int height = 0;
    std::unique_ptr<unsigned char[]> pixels;   // kImageBufferBytes

    // Profile and product: the arrays isInteger selects, points entries each.
    int dataMode = 0;        // the frame's own DataMode word
    bool isInteger = true;
    int points = 0;
    std::unique_ptr<int[]> intX;          // kMaxProfilePoints each
    std::unique_ptr<short[]> intZ;
    std::unique_ptr<float[]> floatX;
    std::unique_ptr<float[]> floatZ;
    std::unique_ptr<unsigned char[]> pointBytes;   // DataMode 3 bytes, or the product text

    ProfileFrame profile() const;
    // The data mode the points are shown in, by the frame's own DataMode
    // word: a pixel profile's (3, with its byte per point, as 2), a
    // millimetre profile's, a product result's; 0 for an image.
    int pointsMode() const;
    // A product's result text (copyProductText).
    QByteArray productText() const;
};

// Frames cross threads as this value, also in queued signals.
using FramePtr = std::shared_ptr<const Frame>;
Q_DECLARE_METATYPE(FramePtr)

// The host's wall clock in nanoseconds since the epoch (UTC), which stamps
// each frame as it is received: recordings of sensors side by side line up
// by it.
int64_t hostTimeNs();

// The values a received frame is shown and recorded with, for a run in
// dataMode: a profile's by convertProfile, a product's points by the rule of
// productPointsMode. An image gives no points.
void convertFrame(const Frame& frame, int dataMode, const MillimetreRoi& roi, ProfilePoints& out);

// Frames of one kind for one run, used again: a frame goes back to the pool
// when its last holder lets go, on whichever thread that is, so a run
// allocates only as many frames as are ever held at once. Frames may outlive
// the pool; they are then freed instead.
class FramePool {
public:
    explicit FramePool(Frame::Kind kind);
    ~FramePool();
    FramePool(const FramePool&) = delete;
    FramePool& operator=(const FramePool&) = delete;

    // A frame to fill, from the pool or new; the caller is its only holder.
    std::shared_ptr<Frame> take();
    // Frames made so far (held and pooled).
    size_t allocated() const;

private:
    struct Shelf;
    std::shared_ptr<Shelf> m_shelf;
};
