/*
 * Turns client bytes that arrive in chunks of any size into framed messages. feed appends each
 * chunk to one growing buffer. next walks that buffer from start_: it finds the marker, decodes
 * the fixed-size header behind it, and hands out the payload once all of it has arrived. start_,
 * haveHeader_, header_ and skipPayload_ carry a half-read message from one call to the next, so
 * next may be called after any feed and returns false until enough bytes are there. Consumed bytes
 * stay in the buffer until compact erases them.
 */
#include "requestparser.h"

#include <algorithm>

namespace {
constexpr uint8_t kMarkerBytes[4] = {0xF0, 0x55, 0x0F, 0xAA};
}

void RequestParser::reset()
{
    buffer_.clear();
    start_ = 0;
    haveHeader_ = false;
    skipPayload_ = 0;
}

void RequestParser::feed(const uint8_t* data, size_t count)
{
    compact();
    buffer_.insert(buffer_.end(), data, data + count);
}

void RequestParser::compact()
{
    // The consumed prefix is erased only when everything is consumed or more than 64 KiB has piled
    // up, so most feeds append without moving bytes.
    if (start_ > 0 && (start_ >= buffer_.size() || start_ > 65536)) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + std::ptrdiff_t(start_));
        start_ = 0;
    }
}

bool RequestParser::next(Message& message)
{
    for (;;) {
        // An oversized payload may span many feeds: each call drops what is buffered and returns
        // false until the whole announced size is gone.
        if (skipPayload_ > 0) {
            const size_t dropped = size_t(std::min<uint64_t>(skipPayload_, buffer_.size() - start_));
            skipPayload_ -= dropped;
            skipped_ += dropped;
            start_ += dropped;
            if (skipPayload_ > 0)
                return false;
        }
        if (!haveHeader_) {
            const auto begin = buffer_.begin() + std::ptrdiff_t(start_);
            const auto found = std::search(begin, buffer_.end(), std::begin(kMarkerBytes), std::end(kMarkerBytes));
            // Keep a possible marker start at the end for the next feed.
            const size_t markerAt = size_t(found - buffer_.begin());
            // With no marker found, the last three bytes are kept, because they may begin a marker
            // split across feeds. For example, with 10 buffered bytes and start_ 0, bytes 0 to 6
            // count as skipped and start_ becomes 7.
            const size_t keepFrom = found == buffer_.end() ? std::max(start_, buffer_.size() >= 3 ? buffer_.size() - 3 : 0)
                                                           : markerAt;
            skipped_ += keepFrom - start_;
            start_ = keepFrom;
            // When the marker is found but the header is still incomplete, start_ stays on the
            // marker, so the next call searches again from there.
            if (found == buffer_.end() || buffer_.size() - start_ < MessageHeader::kSize)
                return false;
            header_ = MessageHeader::decodeAfterMarker(buffer_.data() + start_ + 4);
            // kSize covers the marker as well, since decoding starts 4 bytes in and start_ moves
            // past both.
            start_ += MessageHeader::kSize;
            haveHeader_ = true;
            if (header_.size > kMaxRequestBytes) {
                haveHeader_ = false;
                skipPayload_ = header_.size;
                // Continuing lets the skip step above drop the payload, and the marker search then
                // resumes after it.
                continue;
            }
        }
        if (buffer_.size() - start_ < header_.size)
            return false;
        message.header = header_;
        message.payload.assign(buffer_.begin() + std::ptrdiff_t(start_),
                               buffer_.begin() + std::ptrdiff_t(start_ + header_.size));
        start_ += header_.size;
        haveHeader_ = false;
        return true;
    }
}
