/*
 * A worker thread accepts a single loopback client and then runs the queued steps in order.
 * Whenever no step is queued, it reads what the client sends into a stream parser, and each
 * complete message is appended to received. The test thread queues steps and waits on changed,
 * which the worker notifies after each step and each read. mutex guards the queue, received,
 * stopping, stepRunning and consumedMessages. AwaitMessage steps claim received messages by index
 * in order, so each step answers a different message even when several arrived before it ran.
 */
#include "scriptedpeer.h"

#include "commandpayload.h"
#include "wire.h"

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// The payload word at offset 4 is read; a payload shorter than 8 bytes gives 0 rather than a read
// past its end. hostCnt does the same with the word at offset 8.
uint32_t ScriptedPeer::Message::parId() const
{
    return payload.size() >= 8 ? wire::getU32(reinterpret_cast<const uint8_t*>(payload.constData()) + 4) : 0;
}

uint32_t ScriptedPeer::Message::hostCnt() const
{
    return payload.size() >= 12 ? wire::getU32(reinterpret_cast<const uint8_t*>(payload.constData()) + 8) : 0;
}

// Only timeout and size are set; the header's other fields keep the values MessageHeader gives
// them.
QByteArray messageHeader(uint32_t size, uint32_t timeoutMs)
{
    MessageHeader header;
    header.timeout = timeoutMs;
    header.size = size;
    uint8_t bytes[MessageHeader::kSize];
    header.encode(bytes);
    return QByteArray(reinterpret_cast<const char*>(bytes), int(sizeof bytes));
}

QByteArray framedMessage(const QByteArray& payload, uint32_t timeoutMs)
{
    return messageHeader(uint32_t(payload.size()), timeoutMs) + payload;
}

// Binding to port 0 makes the system hand out a free port, which getsockname reads back. The
// socket is closed without listening. 0 is returned when creating, binding or reading the socket
// fails.
uint16_t closedLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    uint16_t port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

QByteArray toBytes(const std::vector<uint8_t>& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
}

ScriptedPeer::ScriptedPeer()
{
    // Binding to loopback port 0 lets the system choose; getsockname reads the chosen port back.
    // The backlog of 1 serves the one client. The worker starts only after listenPort is set.
    listenSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    ::bind(listenSocket, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listenSocket, 1);
    socklen_t length = sizeof address;
    ::getsockname(listenSocket, reinterpret_cast<sockaddr*>(&address), &length);
    listenPort = ntohs(address.sin_port);
    worker = std::thread([this] { serve(); });
}

// stopping is set under the lock and then notified. The worker checks it at each turn of its
// loops, so join returns within tens of ms. The sockets are closed only after the join, so the
// worker never uses a closed descriptor.
ScriptedPeer::~ScriptedPeer()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    changed.notify_all();
    worker.join();
    if (clientSocket >= 0)
        ::close(clientSocket);
    ::close(listenSocket);
}

void ScriptedPeer::enqueue(Step step)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        steps.push_back(std::move(step));
    }
    changed.notify_all();
}

// Each step carries only what its kind needs: bytes for Send, milliseconds for Pause, the answer
// function for AwaitMessage.
void ScriptedPeer::send(const QByteArray& bytes) { enqueue({Step::Send, bytes, 0, {}}); }
void ScriptedPeer::pause(int ms) { enqueue({Step::Pause, {}, ms, {}}); }
void ScriptedPeer::closeConnection() { enqueue({Step::Close, {}, 0, {}}); }

void ScriptedPeer::answerNextCommand(std::function<QByteArray(const Message&)> answer)
{
    enqueue({Step::AwaitMessage, {}, 0, std::move(answer)});
}

void ScriptedPeer::replyToNextCommand(const QByteArray& text)
{
    // The reply reuses the awaited message's parId and hostCnt so that it matches that command,
    // and it is framed with timeout 0.
    answerNextCommand([text](const Message& m) {
        return framedMessage(toBytes(CommandPayload::buildReply(m.parId(), m.hostCnt(), text.toStdString())));
    });
}

void ScriptedPeer::swallowNextCommand()
{
    // An empty answer is never sent, so the message is claimed without a reply.
    answerNextCommand([](const Message&) { return QByteArray(); });
}

bool ScriptedPeer::waitScriptDone(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(mutex);
    // Both conditions are needed: serve pops a step before running it, so an empty queue alone
    // would report done too early.
    return changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                            [this] { return steps.empty() && !stepRunning; });
}

bool ScriptedPeer::waitForMessages(int count, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(mutex);
    // Counts every recorded message, including those already claimed by AwaitMessage steps.
    return changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                            [&] { return received.size() >= count; });
}

QList<ScriptedPeer::Message> ScriptedPeer::messages() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return received;
}

void ScriptedPeer::serve()
{
    // Accept the one client, polling so that destruction is never blocked.
    while (clientSocket < 0) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (stopping)
                return;
        }
        pollfd pfd{listenSocket, POLLIN, 0};
        // The 20 ms poll bounds how long a stop request waits before the accept loop sees it. A
        // failed accept4 leaves -1, and the loop tries again.
        if (::poll(&pfd, 1, 20) > 0)
            clientSocket = ::accept4(listenSocket, nullptr, nullptr, SOCK_CLOEXEC);
    }
    // With Nagle's algorithm off, each Send leaves at once instead of waiting to join later bytes,
    // so pauses separate the segments.
    const int one = 1;
    ::setsockopt(clientSocket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

    for (;;) {
        Step step;
        {
            std::unique_lock<std::mutex> lock(mutex);
            if (stopping)
                return;
            // With no steps queued, the lock is dropped and the client is read for up to 10 ms, so
            // messages are recorded while the script is idle.
            if (steps.empty()) {
                lock.unlock();
                readAvailable(10);
                continue;
            }
            // The step is copied out so that the lock is free while it runs. stepRunning is set in
            // the same locked section as the pop, so no waiter ever sees an empty queue while that
            // step is still pending.
            step = steps.front();
            steps.pop_front();
            stepRunning = true;
        }
        runStep(step);
        {
            std::lock_guard<std::mutex> lock(mutex);
            stepRunning = false;
        }
        changed.notify_all();
    }
}

void ScriptedPeer::runStep(const Step& step)
{
    switch (step.kind) {
    case Step::Send:
        // MSG_NOSIGNAL makes a send to a closed connection fail instead of raising SIGPIPE.
        if (clientSocket >= 0)
            ::send(clientSocket, step.bytes.constData(), size_t(step.bytes.size()), MSG_NOSIGNAL);
        break;
    case Step::Pause: {
        // A script that is still running when the peer goes is cut short.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(step.ms);
        // The pause keeps reading, so messages that arrive during it are recorded. A stop ends the
        // pause early.
        while (std::chrono::steady_clock::now() < until && !isStopping())
            readAvailable(5);
        break;
    }
    case Step::Close:
        // Both directions are shut down, so the client sees the stream end. The descriptor itself
        // stays open until the destructor.
        if (clientSocket >= 0)
            ::shutdown(clientSocket, SHUT_RDWR);
        break;
    case Step::AwaitMessage: {
        size_t index;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // The index is claimed under the lock and advances even when the wait below fails. For
            // example, two AwaitMessage steps claim messages 0 and 1.
            index = consumedMessages++;
        }
        // Waits up to 5 s; on a time-out or a stop, the step sends nothing.
        if (!waitForMessageCount(index + 1, 5000))
            break;
        Message message;
        {
            std::lock_guard<std::mutex> lock(mutex);
            message = received.at(int(index));
        }
        const QByteArray answer = step.answer(message);
        if (!answer.isEmpty() && clientSocket >= 0)
            ::send(clientSocket, answer.constData(), size_t(answer.size()), MSG_NOSIGNAL);
        break;
    }
    }
}

bool ScriptedPeer::isStopping() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return stopping;
}

bool ScriptedPeer::waitForMessageCount(size_t count, int timeoutMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < until) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Stopping ends the wait at once, and the result is true only if enough messages had
            // already arrived.
            if (size_t(received.size()) >= count || stopping)
                return size_t(received.size()) >= count;
        }
        readAvailable(5);
    }
    return false;
}

void ScriptedPeer::readAvailable(int waitMs)
{
    // Before a client is accepted there is nothing to read.
    if (clientSocket < 0)
        return;
    pollfd pfd{clientSocket, POLLIN, 0};
    if (::poll(&pfd, 1, waitMs) <= 0)
        return;
    char buffer[65536];
    // After poll, MSG_DONTWAIT keeps recv from blocking. A result of 0 means the client closed,
    // and nothing is fed.
    const long got = ::recv(clientSocket, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got <= 0)
        return;
    std::lock_guard<std::mutex> lock(mutex);
    // The parser keeps a partial message across calls, so a message split over several segments is
    // appended only once it is complete.
    inbound.feed(reinterpret_cast<const uint8_t*>(buffer), size_t(got));
    MessageStreamParser::Message parsed;
    while (inbound.next(parsed)) {
        Message message;
        message.msgCnt = parsed.header.msgCnt;
        message.timeout = parsed.header.timeout;
        message.payload = toBytes(parsed.payload);
        received.append(message);
    }
    // Notifies even when no message was completed, which wakes waiters to recheck their
    // conditions.
    changed.notify_all();
}
