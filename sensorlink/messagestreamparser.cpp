/*
 * Appends fed bytes to a vector and lets next cut messages from it: it searches for a marker from
 * start_, decodes the header after it, skips headers larger than maxPayload_, and copies the
 * payload out once all of it has arrived. haveHeader_ keeps a decoded header across feeds until
 * its payload is complete.
 */
#include "messagestreamparser.h"

#include <algorithm>

void MessageStreamParser::reset()
{
    buffer_.clear();
    start_ = 0;
    haveHeader_ = false;
}

void MessageStreamParser::feed(const uint8_t* data, size_t count)
{
    compact();
    buffer_.insert(buffer_.end(), data, data + count);
}

void MessageStreamParser::compact()
{
    // Shifts the bytes only when everything is consumed or more than 64 KiB are, not on every
    // feed.
    if (start_ > 0 && (start_ >= buffer_.size() || start_ > 65536)) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + std::ptrdiff_t(start_));
        start_ = 0;
    }
}

bool MessageStreamParser::next(Message& message)
{
    const uint8_t* marker = MessageHeader::kMarkerBytes;
    for (;;) {
        if (!haveHeader_) {
            const auto begin = buffer_.begin() + std::ptrdiff_t(start_);
            const auto found = std::search(begin, buffer_.end(), marker, marker + 4);
            // Keep a possible marker start at the end for the next feed.
            const size_t markerAt = size_t(found - buffer_.begin());
            // Without a marker, the last three bytes stay, since they may begin a marker that the
            // next feed completes.
            const size_t keepFrom = found == buffer_.end() ? std::max(start_, buffer_.size() >= 3 ? buffer_.size() - 3 : 0)
                                                           : markerAt;
            start_ = keepFrom;
            if (found == buffer_.end() || buffer_.size() - start_ < MessageHeader::kSize)
                return false;
            header_ = MessageHeader::decodeAfterMarker(buffer_.data() + start_ + 4);
            start_ += MessageHeader::kSize;
            // start_ is already past the refused header, so the search goes on after it.
            if (header_.size > maxPayload_)
                continue;
            haveHeader_ = true;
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
