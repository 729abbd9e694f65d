/*
 * Wraps one POSIX TCP socket: OpenLink resolves the host, connects within a bound and sets a
 * receive time-out. SendBytes and ReceiveBytesBefore retry interrupted calls and set closed and
 * closeError when the stream ends or breaks, which callers read afterwards. WaitReadable,
 * BytesAvailable and PeerHasClosed inspect the socket without consuming bytes.
 */
#include "sensorlink.h"
#include "statuscodes.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

// A dotted address is taken as it is; otherwise the first IPv4 address the resolver returns is
// used, and an empty name is refused before the resolver is asked.
bool resolveIPv4(const std::string& host, in_addr& address)
{
    if (inet_pton(AF_INET, host.c_str(), &address) == 1)
        return true;
    if (host.empty())
        return false;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found)
        return false;
    address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return true;
}

// connect with an upper bound: non-blocking connect, wait for writability,
// then back to blocking mode for the rest of the link's life. 0, or the
// error number of what failed.
int connectWithin(int fd, const sockaddr_in& address, int timeoutMs)
{
    // The original flags are kept so they can be restored at the end.
    const int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0)
        return errno;
    int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    if (rc < 0 && errno != EINPROGRESS)
        return errno;
    // Here the connect is still in progress; an immediate success skips the wait.
    if (rc < 0) {
        pollfd pfd{fd, POLLOUT, 0};
        do {
            rc = poll(&pfd, 1, timeoutMs);
        } while (rc < 0 && errno == EINTR);
        if (rc < 0)
            return errno;
        if (rc == 0)
            return ETIMEDOUT;
        // Once the socket is writable, SO_ERROR holds the outcome of the connect.
        int error = 0;
        socklen_t length = sizeof error;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) < 0)
            return errno;
        if (error != 0)
            return error;
    }
    return fcntl(fd, F_SETFL, flags) == 0 ? 0 : errno;
}

// A reset or a broken pipe is the sensor's own doing as much as the end of
// the stream; anything else is the network's or the platform's.
void markClosed(SensorLink& link, int error)
{
    link.closed = true;
    // Example: ECONNRESET is stored as 0, ETIMEDOUT as itself.
    link.closeError = error == EPIPE || error == ECONNRESET ? 0 : error;
}

} // namespace

SensorLink::~SensorLink()
{
    // A link that was never opened still has -1, so nothing is closed.
    if (socket >= 0)
        ::close(socket);
}

int OpenLink(const std::string& host, uint16_t port, std::unique_ptr<SensorLink>& link, int* systemError)
{
    // Emptied first, so any failure leaves no link.
    link.reset();
    int unused = 0;
    int& error = systemError ? *systemError : unused;
    error = 0;
    in_addr resolved{};
    if (!resolveIPv4(host, resolved))
        return LinkStatus::HostNotFound;

    // On an early return the destructor closes the socket.
    auto opened = std::make_unique<SensorLink>();
    opened->socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (opened->socket < 0) {
        error = errno;
        return LinkStatus::ConnectFailed;
    }

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr = resolved;
    if ((error = connectWithin(opened->socket, address, kLinkConnectTimeoutMs)) != 0)
        return LinkStatus::ConnectFailed;

    timeval timeout{};
    // Example: 10000 ms gives 10 s and 0 µs.
    timeout.tv_sec = kLinkReceiveTimeoutMs / 1000;
    timeout.tv_usec = (kLinkReceiveTimeoutMs % 1000) * 1000;
    setsockopt(opened->socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);

    opened->messageCounter = 0;
    link = std::move(opened);
    return LinkStatus::Ok;
}

void CloseLink(std::unique_ptr<SensorLink>& link)
{
    link.reset();
}

long SendBytes(SensorLink& link, const void* data, size_t count)
{
    long sent;
    do {
        // MSG_NOSIGNAL turns a closed peer into EPIPE instead of SIGPIPE; errors other than EPIPE
        // and ECONNRESET leave the link open.
        sent = ::send(link.socket, data, count, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0 && (errno == EPIPE || errno == ECONNRESET))
        markClosed(link, errno);
    return sent;
}

long ReceiveBytes(SensorLink& link, void* buffer, size_t maxCount)
{
    return ReceiveBytesBefore(link, buffer, maxCount,
                              LinkClock::now() + std::chrono::milliseconds(kLinkReceiveTimeoutMs));
}

long ReceiveBytesBefore(SensorLink& link, void* buffer, size_t maxCount, LinkClock::time_point deadline)
{
    // Waits with poll rather than the socket's own time-out, which would start
    // again in full after every interrupted call. The deadline comes first, so a
    // peer that always has bytes waiting cannot hold a caller past it either.
    for (;;) {
        // Rounded up, so 0.4 ms left still allows a 1 ms wait rather than failing early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - LinkClock::now()).count();
        if (left <= 0) {
            errno = EAGAIN;
            return -1;
        }
        // Never blocks; only the poll below waits, so the deadline holds.
        const long received = ::recv(link.socket, buffer, maxCount, MSG_DONTWAIT);
        if (received > 0)
            return received;
        if (received == 0) {
            // A zero-byte request also returns 0, which does not mean the peer closed.
            if (maxCount > 0)
                link.closed = true;
            return received;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            markClosed(link, errno);
            return received;
        }
        pollfd pfd{link.socket, POLLIN, 0};
        // A poll that timed out or was interrupted loops back to the deadline check.
        if (poll(&pfd, 1, int(std::min<long long>(left, kLinkReceiveTimeoutMs))) < 0 && errno != EINTR)
            return -1;
    }
}

bool WaitReadable(const SensorLink& link, int timeoutMs)
{
    // A negative time-out is treated as 0, a single check.
    const auto deadline = LinkClock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - LinkClock::now()).count();
        pollfd pfd{link.socket, POLLIN, 0};
        const int ready = poll(&pfd, 1, int(std::max<long long>(left, 0)));
        if (ready > 0)
            return true;
        // Only an interrupted poll with time left is retried.
        if (ready == 0 || errno != EINTR || left <= 0)
            return false;
    }
}

int BytesAvailable(const SensorLink& link)
{
    int waiting = 0;
    if (::ioctl(link.socket, FIONREAD, &waiting) < 0)
        return 0;
    // Clearing the sign bit keeps the result non-negative; a failed query counts as 0.
    return waiting & 0x7FFFFFFF;
}

bool PeerHasClosed(SensorLink& link)
{
    if (link.closed)
        return true;
    char byte = 0;
    long peeked;
    do {
        peeked = ::recv(link.socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    } while (peeked < 0 && errno == EINTR);
    // A peek of 0 bytes is an orderly end; any error other than no data yet marks the link broken
    // with its number.
    if (peeked == 0 || (peeked < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
        markClosed(link, peeked == 0 ? 0 : errno);
    return link.closed;
}
