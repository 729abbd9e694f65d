#pragma once

#include "messageshaping.h"

#include <chrono>
#include <deque>
#include <optional>

// What waits to be written to the client: replies go before frames (a message
// already on its way is always finished first), and a chunk's pause is kept
// even when the socket could take more.
class Outbox {
public:
    using Clock = std::chrono::steady_clock;

    void pushReply(OutgoingMessage message);
    void pushFrames(OutgoingMessage message);
    // Frames not yet started are dropped; the one on its way is finished.
    void dropWaitingFrames();
    void clear();

    bool empty() const { return !current_ && replies_.empty() && frames_.empty(); }
    // Bytes of replies not yet started.
    size_t queuedReplyBytes() const { return queuedReplyBytes_; }
    // Frames of the message being written (when it holds frames): they count
    // as sent only once it is out.
    int framesOnTheirWay() const { return current_ ? current_->frames : 0; }
    // Whether any frame is queued or on its way.
    bool holdsFrames() const { return (current_ && current_->frames > 0) || !frames_.empty(); }

    enum class State {
        Idle,      // everything written
        WantWrite, // the socket is full; wait until it can take more
        Paused,    // the next chunk is due at resumeAt
        Close,     // a chunk asked for the connection to be closed
        Failed,    // the socket failed
    };
    struct Result {
        State state = State::Idle;
        Clock::time_point resumeAt{};
        int framesWritten = 0;
    };
    // Writes what it can without blocking.
    Result flush(int socket);

    // An empty buffer for the next chunk of frames; buffers of chunks already
    // written come back here, so a fast stream does not allocate per chunk.
    std::vector<uint8_t> takeBuffer();

private:
    void recycle(OutgoingMessage& message);

    std::vector<std::vector<uint8_t>> spare_;
    size_t spareBytes_ = 0;
    std::deque<OutgoingMessage> replies_;
    size_t queuedReplyBytes_ = 0;
    std::deque<OutgoingMessage> frames_;
    std::optional<OutgoingMessage> current_;
    size_t chunk_ = 0;
    size_t offset_ = 0;
    Clock::time_point due_{};
};
