#pragma once

#include "messagestreamparser.h"

#include <QByteArray>
#include <QList>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// A loopback TCP server that plays a script to the one client that connects:
// exact byte sequences, pauses between them (so TCP delivers separate segments),
// replies to the client's commands, closing. Everything the client sends is
// parsed into messages and recorded.
class ScriptedPeer {
public:
    struct Message {
        uint32_t msgCnt = 0;
        uint32_t timeout = 0;
        QByteArray payload;
        uint32_t parId() const;
        uint32_t hostCnt() const;
    };

    ScriptedPeer();
    ~ScriptedPeer();
    uint16_t port() const { return listenPort; }

    // Script steps; they run in order, once a client has connected. Steps left
    // when the peer is destroyed are dropped.
    void send(const QByteArray& bytes);
    void pause(int ms);
    void closeConnection();
    // Waits for the client's next message and answers it with a matching reply.
    void replyToNextCommand(const QByteArray& text = QByteArray());
    // Waits for the client's next message and lets it go unanswered.
    void swallowNextCommand();
    // Waits for the next message and sends whatever the function builds from it.
    void answerNextCommand(std::function<QByteArray(const Message&)> answer);

    // Blocks until every queued step has run (false on time-out).
    bool waitScriptDone(int timeoutMs = 5000);
    bool waitForMessages(int count, int timeoutMs = 5000);
    QList<Message> messages() const;

private:
    struct Step {
        enum Kind { Send, Pause, Close, AwaitMessage } kind;
        QByteArray bytes;
        int ms = 0;
        std::function<QByteArray(const Message&)> answer;
    };
    void enqueue(Step step);
    void serve();
    void runStep(const Step& step);
    void readAvailable(int waitMs);
    bool waitForMessageCount(size_t count, int timeoutMs);
    bool isStopping() const;

    int listenSocket = -1;
    int clientSocket = -1;
    uint16_t listenPort = 0;
    std::thread worker;

    mutable std::mutex mutex;
    std::condition_variable changed;
    std::deque<Step> steps;
    bool stepRunning = false;
    bool stopping = false;
    MessageStreamParser inbound{1u << 24};
    QList<Message> received;
    size_t consumedMessages = 0; // messages already claimed by AwaitMessage steps
};

// A whole message as a sensor sends it: header (marker, Timeout, Size) and payload.
QByteArray framedMessage(const QByteArray& payload, uint32_t timeoutMs = 0);
// Only the 32-byte header, announcing size bytes.
QByteArray messageHeader(uint32_t size, uint32_t timeoutMs = 0);
QByteArray toBytes(const std::vector<uint8_t>& bytes);

// A loopback port nobody listens on: one the system just handed out, closed
// again; 0 when none could be had.
uint16_t closedLoopbackPort();
