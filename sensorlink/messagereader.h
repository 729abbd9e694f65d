#pragma once

#include "sensorlink.h"
#include "wire.h"

#include <cstddef>
#include <cstdint>
#include <memory>

// Reads the messages of one link through a buffer of its own. Whenever the
// caller asks what is there, the bytes waiting on the link are taken into the
// buffer, so the kernel never keeps the start of a message that the client
// will not read yet: a few bytes left there can be charged as a full receive
// buffer, and then the sender sees a closed window for good. Messages are
// parsed in place; the buffer holds at most one largest message plus one read.
class MessageReader {
public:
    // The most one receive takes from the link.
    static constexpr size_t kReadBytes = 256 * 1024;

    // Bytes in the buffer, not yet read as messages.
    size_t buffered() const { return end_ - begin_; }
    size_t capacity() const { return capacity_; }
    // Unless a header's worth is buffered already, takes what is waiting on the
    // link into the buffer, without blocking; with nothing waiting, notes on
    // the link whether the peer has closed it. Returns the bytes buffered then.
    size_t takeWaiting(SensorLink& link);
    // Drops everything buffered (a new link starts empty).
    void clear() { begin_ = end_ = 0; }

    // Consumes the stream up to and including the next marker: 0, or -5007.
    int FindFrameStart(SensorLink& link, LinkClock::time_point deadline);
    // Reads the next message. Status 0, -5007, -5009, -6001 or -6003; on 0 the
    // payload holds the bytes that arrived, fewer than announced when the
    // header's time allowance ran out, and stays valid until the next call.
    // Nothing reads past the deadline: a wait or a message still incomplete
    // when it comes fails like a receive that timed out. The allowance is held
    // to the link's receive time-out.
    int ReadMessage(SensorLink& link, wire::ByteView& payload, LinkClock::time_point deadline);

private:
    // Free space for at least bytes after the end, moving the unread bytes to
    // the front or growing the buffer as needed.
    bool makeRoom(size_t bytes);
    // One receive into the free space (after makeRoom).
    long receive(SensorLink& link, size_t maxCount, LinkClock::time_point deadline);

    std::unique_ptr<uint8_t[]> data_;
    size_t capacity_ = 0;
    size_t begin_ = 0; // first byte not yet read
    size_t end_ = 0;   // one past the last byte received
};
