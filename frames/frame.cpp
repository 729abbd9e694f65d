/*
 * Allocates each frame's buffers by kind, derives what its points are shown as, stamps host time,
 * and reuses frames through a pool. FramePool keeps its idle list in a Shelf held by shared_ptr.
 * take() pops an idle frame under the shelf's lock, or counts a new one, then resets its header
 * fields. It returns a shared_ptr whose deleter keeps only a weak reference to the shelf: while
 * the pool lives, the frame goes back on the idle list, and once the pool is gone it is deleted.
 */
#include "frame.h"

#include <chrono>

Frame::Frame(Kind kind) : kind(kind)
{
    if (kind == Kind::Image) {
        pixels.reset(new unsigned char[kImageBufferBytes]);
        return;
    }
    floatX.reset(new float[kMaxProfilePoints]);
    floatZ.reset(new float[kMaxProfilePoints]);
    pointBytes.reset(new unsigned char[kPointByteCapacity]);
    // Product frames get only the float arrays and point bytes, so a product's profile() carries
    // null integer pointers.
    if (kind == Kind::Profile) {
        intX.reset(new int[kMaxProfilePoints]);
        intZ.reset(new short[kMaxProfilePoints]);
    }
}

ProfileFrame Frame::profile() const
{
    return {intX.get(), intZ.get(), floatX.get(), floatZ.get(), isInteger, points};
}

int Frame::pointsMode() const
{
    switch (kind) {
    case Kind::Profile:
        return dataMode == DataMode::PixelProfileBytes ? DataMode::PixelProfile : dataMode;
    case Kind::Product:
        return DataMode::ProductResult;
    case Kind::Image:
        break;
    }
    // An image has no points mode; 0 matches no DataMode a profile uses.
    return 0;
}

QByteArray Frame::productText() const
{
    return copyProductText(pointBytes.get(), kPointByteCapacity);
}

int64_t hostTimeNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void convertFrame(const Frame& frame, int dataMode, const MillimetreRoi& roi, ProfilePoints& out)
{
    switch (frame.kind) {
    case Frame::Kind::Profile:
        convertProfile(frame.profile(), dataMode, roi, out);
        break;
    case Frame::Kind::Product:
        // A product's points keep mode 9 only in a product run; in any other run productPointsMode
        // gives 0, which convertProfile turns into zeros.
        convertProfile(frame.profile(), productPointsMode(dataMode), roi, out);
        break;
    case Frame::Kind::Image:
        out.x.clear();
        out.z.clear();
        break;
    }
}

struct FramePool::Shelf {
    explicit Shelf(Frame::Kind kind) : kind(kind) {}
    ~Shelf()
    {
        for (Frame* frame : idle)
            delete frame;
    }

    const Frame::Kind kind;
    mutable std::mutex mutex;
    std::vector<Frame*> idle;
    size_t allocated = 0;
};

FramePool::FramePool(Frame::Kind kind) : m_shelf(std::make_shared<Shelf>(kind)) {}

FramePool::~FramePool() = default;

std::shared_ptr<Frame> FramePool::take()
{
    Frame* frame = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_shelf->mutex);
        if (!m_shelf->idle.empty()) {
            frame = m_shelf->idle.back();
            m_shelf->idle.pop_back();
        } else {
            // The count rises under the lock, but the frame is built after the lock is released,
            // so a large allocation never blocks other takers or returning frames.
            ++m_shelf->allocated;
        }
    }
    if (!frame)
        frame = new Frame(m_shelf->kind);
    // Only these header fields are reset; a reused frame's arrays still hold whatever its last
    // user wrote.
    frame->run = 0;
    frame->sequence = 0;
    frame->receivedNs = 0;
    frame->width = frame->height = 0;
    frame->dataMode = 0;
    frame->isInteger = true;
    frame->points = 0;
    // The holder that lets go last, on any thread, puts it back; once the pool
    // is gone there is nothing to put it back on.
    std::weak_ptr<Shelf> home = m_shelf;
    return std::shared_ptr<Frame>(frame, [home](Frame* done) {
        if (const std::shared_ptr<Shelf> shelf = home.lock()) {
            std::lock_guard<std::mutex> lock(shelf->mutex);
            shelf->idle.push_back(done);
            return;
        }
        // Reached only after the pool and its shelf are destroyed.
        delete done;
    });
}

size_t FramePool::allocated() const
{
    std::lock_guard<std::mutex> lock(m_shelf->mutex);
    return m_shelf->allocated;
}
