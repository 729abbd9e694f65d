/*
 * Keeps one growable buffer whose unread bytes lie between begin_ and end_; makeRoom frees space
 * at the tail and receive appends to it. ReadMessage runs FindFrameStart to consume everything
 * through a marker, gathers the rest of the header, refuses sizes above kMaxPayloadBytes, then
 * gathers the payload under both the deadline and the header's allowance. The returned payload
 * view points into data_, so a later makeRoom may move or replace the bytes it shows.
 */
#include "messagereader.h"
#include "framelayout.h"
#include "statuscodes.h"

#include <algorithm>
#include <cstring>
#include <new>

// Example: capacity 300, begin 200, end 250, 100 wanted: only 50 bytes are free at the tail, but
// 50 held plus 100 fit, so the held bytes move to the front. Returns false only when the
// allocation fails.
bool MessageReader::makeRoom(size_t bytes)
{
    if (capacity_ - end_ >= bytes)
        return true;
    const size_t held = buffered();
    if (held + bytes <= capacity_) {
        std::memmove(data_.get(), data_.get() + begin_, held);
    } else {
        std::unique_ptr<uint8_t[]> grown(new (std::nothrow) uint8_t[held + bytes]);
        if (!grown)
            return false;
        // An empty buffer may have no storage yet, so nothing is copied then.
        if (held > 0)
            std::memcpy(grown.get(), data_.get() + begin_, held);
        data_ = std::move(grown);
        capacity_ = held + bytes;
    }
    begin_ = 0;
    end_ = held;
    return true;
}

long MessageReader::receive(SensorLink& link, size_t maxCount, LinkClock::time_point deadline)
{
    const long got = ReceiveBytesBefore(link, data_.get() + end_, std::min(maxCount, capacity_ - end_), deadline);
    if (got > 0)
        end_ += size_t(got);
    return got;
}

size_t MessageReader::takeWaiting(SensorLink& link)
{
    if (buffered() >= MessageHeader::kSize)
        return buffered();
    const int waiting = BytesAvailable(link);
    // Takes at most what the link reports waiting, and never more than the free space.
    if (waiting > 0 && makeRoom(kReadBytes))
        receive(link, size_t(waiting), LinkClock::now() + std::chrono::milliseconds(kLinkReceiveTimeoutMs));
    else if (waiting == 0)
        PeerHasClosed(link); // nothing waiting may also mean nothing more will come
    return buffered();
}

int MessageReader::FindFrameStart(SensorLink& link, LinkClock::time_point deadline)
{
    const uint8_t* marker = MessageHeader::kMarkerBytes;
    size_t matched = 0;
    for (;;) {
        while (begin_ < end_) {
            // matched survives a refill, so a marker split across two receives is still found.
            if (matched == 0) {
                const void* first = std::memchr(data_.get() + begin_, marker[0], end_ - begin_);
                if (!first) {
                    begin_ = end_;
                    break;
                }
                begin_ = size_t(static_cast<const uint8_t*>(first) - data_.get()) + 1;
                matched = 1;
                continue;
            }
            const uint8_t byte = data_[begin_++];
            if (byte == marker[matched]) {
                if (++matched == 4)
                    return LinkStatus::Ok;
            } else {
                // A mismatching byte can itself start a new marker.
                matched = byte == marker[0] ? 1 : 0;
            }
        }
        clear();
        if (!makeRoom(kReadBytes) || receive(link, kReadBytes, deadline) <= 0)
            return LinkStatus::MarkerNotFound;
    }
}

int MessageReader::ReadMessage(SensorLink& link, wire::ByteView& payload, LinkClock::time_point deadline)
{
    payload = {};
    const int found = FindFrameStart(link, deadline);
    if (found != LinkStatus::Ok)
        return found;

    // TCP may split the header; collect it over as many receives as it takes.
    while (buffered() < MessageHeader::kSizeAfterMarker) {
        if (!makeRoom(kReadBytes) || receive(link, kReadBytes, deadline) <= 0) {
            // No byte at all after the marker counts as NoMemory; some bytes count as
            // HeaderIncomplete.
            const bool nothing = buffered() == 0;
            clear();
            return nothing ? LinkStatus::NoMemory : LinkStatus::HeaderIncomplete;
        }
    }
    const MessageHeader header = MessageHeader::decodeAfterMarker(data_.get() + begin_);
    // The header is consumed here, so after a refused size the next read resumes the search in
    // whatever follows it.
    begin_ += MessageHeader::kSizeAfterMarker;

    // The size comes from the peer: never make room for more than a frame can need.
    if (header.size > kMaxPayloadBytes)
        return LinkStatus::NoMemory;

    // The allowance, too, comes from the peer; no more than a receive may wait.
    // Past the read's deadline the payload counts as stalled, even when bytes
    // still come, so a cut by a clamped allowance never races the deadline.
    const auto allowance = std::chrono::milliseconds(
        std::min<uint32_t>(header.payloadAllowanceMs(), uint32_t(kLinkReceiveTimeoutMs)));
    const auto start = LinkClock::now();
    while (buffered() < header.size) {
        const size_t missing = header.size - buffered();
        // Room for the whole rest plus one read, so the buffer holds at most one message and one
        // read.
        if (!makeRoom(missing + kReadBytes))
            return LinkStatus::NoMemory;
        const bool got = receive(link, missing + kReadBytes, deadline) > 0;
        if (!got || (buffered() < header.size && LinkClock::now() >= deadline)) {
            clear();
            return LinkStatus::PayloadInterrupted;
        }
        // Checked only after a receive. Example: 1000 bytes announced, 600 held when the allowance
        // ends: the payload returned has 600 bytes.
        if (LinkClock::now() - start > allowance)
            break;
    }
    // Bytes past the announced size belong to the next message and stay buffered.
    const size_t received = std::min<size_t>(header.size, buffered());
    payload = {data_.get() + begin_, received};
    begin_ += received;
    return LinkStatus::Ok;
}
