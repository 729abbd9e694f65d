/*
 * Queues outgoing messages and writes them to a non-blocking socket chunk by chunk. flush resumes
 * from the saved message, chunk index and byte offset, so it can return at any point (socket full,
 * pause not yet due) and carry on at the next call. Replies are chosen before frames only when a
 * new message starts. Finished messages hand their chunk buffers back to a spare pool that
 * takeBuffer draws on.
 */
#include "outbox.h"

#include <cerrno>
#include <sys/socket.h>

namespace {
size_t byteCount(const OutgoingMessage& message)
{
    size_t bytes = 0;
    for (const OutgoingChunk& chunk : message.chunks)
        bytes += chunk.bytes.size();
    return bytes;
}
} // namespace

void Outbox::pushReply(OutgoingMessage message)
{
    queuedReplyBytes_ += byteCount(message);
    replies_.push_back(std::move(message));
}

void Outbox::pushFrames(OutgoingMessage message) { frames_.push_back(std::move(message)); }

void Outbox::dropWaitingFrames() { frames_.clear(); }

void Outbox::clear()
{
    replies_.clear();
    queuedReplyBytes_ = 0;
    frames_.clear();
    current_.reset();
}

std::vector<uint8_t> Outbox::takeBuffer()
{
    if (spare_.empty()) {
        std::vector<uint8_t> fresh;
        fresh.reserve(kChunkBytes);
        return fresh;
    }
    std::vector<uint8_t> buffer = std::move(spare_.back());
    spare_.pop_back();
    // spareBytes_ counts capacities, so it stays in step with what recycle added.
    spareBytes_ -= buffer.capacity();
    return buffer;
}

void Outbox::recycle(OutgoingMessage& message)
{
    // Enough for a few batches of profiles or a few images.
    constexpr size_t kMaxSpare = 64;
    constexpr size_t kMaxSpareBytes = 16u << 20;
    for (OutgoingChunk& chunk : message.chunks) {
        // The pool stops at 64 buffers or 16 MiB of capacity; the message's remaining buffers are
        // freed along with it.
        if (spare_.size() >= kMaxSpare || spareBytes_ + chunk.bytes.capacity() > kMaxSpareBytes)
            return;
        // clear keeps the capacity, which is what makes the buffer worth reusing.
        chunk.bytes.clear();
        spareBytes_ += chunk.bytes.capacity();
        spare_.push_back(std::move(chunk.bytes));
    }
}

Outbox::Result Outbox::flush(int socket)
{
    Result result;
    for (;;) {
        if (!current_) {
            std::deque<OutgoingMessage>& next = !replies_.empty() ? replies_ : frames_;
            if (next.empty()) {
                result.state = State::Idle;
                return result;
            }
            current_ = std::move(next.front());
            next.pop_front();
            // Reply bytes are counted only while they wait, so they leave the total as soon as the
            // reply starts.
            if (&next == &replies_)
                queuedReplyBytes_ -= byteCount(*current_);
            chunk_ = 0;
            offset_ = 0;
            if (current_->chunks.empty()) {
                current_.reset();
                continue;
            }
            due_ = Clock::now() + std::chrono::milliseconds(current_->chunks[0].pauseBeforeMs);
        }

        const OutgoingChunk& chunk = current_->chunks[chunk_];
        if (Clock::now() < due_) {
            result.state = State::Paused;
            result.resumeAt = due_;
            return result;
        }
        if (offset_ < chunk.bytes.size()) {
            // MSG_EOR keeps the kernel from merging the next chunk into the same
            // segment, so segments end where messages end (see messageshaping.h).
            const ssize_t sent = ::send(socket, chunk.bytes.data() + offset_, chunk.bytes.size() - offset_,
                                        MSG_NOSIGNAL | MSG_DONTWAIT | MSG_EOR);
            // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE. An interrupted
            // send is retried, and a full socket keeps offset_ for the next call.
            if (sent < 0) {
                if (errno == EINTR)
                    continue;
                result.state = (errno == EAGAIN || errno == EWOULDBLOCK) ? State::WantWrite : State::Failed;
                return result;
            }
            offset_ += size_t(sent);
            if (offset_ < chunk.bytes.size())
                continue;
        }

        if (chunk.closeAfter) {
            // A close drops the rest of the message, so its frames are never added to
            // framesWritten.
            current_.reset();
            result.state = State::Close;
            return result;
        }
        offset_ = 0;
        if (++chunk_ < current_->chunks.size()) {
            due_ = Clock::now() + std::chrono::milliseconds(current_->chunks[chunk_].pauseBeforeMs);
        } else {
            result.framesWritten += current_->frames;
            recycle(*current_);
            current_.reset();
        }
    }
}
