#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// One TCP connection to a sensor over POSIX sockets. Nothing above this layer
// touches a socket.

using LinkClock = std::chrono::steady_clock;

// Bounds every single receive, so an idle or dead sensor cannot block a caller
// for longer.
constexpr int kLinkReceiveTimeoutMs = 10000;
// Bounds connect; the platform's own limit is minutes for an address nobody answers.
constexpr int kLinkConnectTimeoutMs = 10000;

struct SensorLink {
    SensorLink() = default;
    ~SensorLink();
    SensorLink(const SensorLink&) = delete;
    SensorLink& operator=(const SensorLink&) = delete;

    int socket = -1;
    uint32_t messageCounter = 0; // MsgCnt of the next outgoing message
    // Set once a receive found the stream at its end or broken: nothing more
    // can arrive on this link.
    bool closed = false;
    // Why, when it broke: the platform's error number; 0 when the peer ended
    // or reset the stream.
    int closeError = 0;
};

// Opens a link to a dotted IPv4 address, or failing that a host name.
// Returns 0 and sets link, -5012 when the name does not resolve (no connect is
// tried), or -5011 when connect fails; then systemError, when given, says why
// (the platform's error number; ETIMEDOUT when the connect's bound ran out).
int OpenLink(const std::string& host, uint16_t port, std::unique_ptr<SensorLink>& link, int* systemError = nullptr);

// Closes the socket; the link is gone afterwards.
void CloseLink(std::unique_ptr<SensorLink>& link);

// One send: the count the socket accepted, or negative on error. A closed peer
// yields an error, never SIGPIPE, and marks the link closed.
long SendBytes(SensorLink& link, const void* data, size_t count);

// One receive: bytes received (> 0), 0 when the peer closed, negative on error
// or when the receive time-out expired. The end of the stream, or an error
// other than the time-out, marks the link closed.
long ReceiveBytes(SensorLink& link, void* buffer, size_t maxCount);
// The same, waiting no later than deadline; past it, fails at once even with
// bytes waiting. Signals do not extend the wait: it goes on only for the time left.
long ReceiveBytesBefore(SensorLink& link, void* buffer, size_t maxCount, LinkClock::time_point deadline);

// Waits up to timeoutMs for bytes to read or for the peer to close; true when
// either happened. Takes nothing.
bool WaitReadable(const SensorLink& link, int timeoutMs);

// Bytes that can be read without blocking; never negative.
int BytesAvailable(const SensorLink& link);

// Whether the peer has closed the connection (or it broke) and nothing is left
// to read; marks the link closed. Does not block and takes no bytes.
bool PeerHasClosed(SensorLink& link);
