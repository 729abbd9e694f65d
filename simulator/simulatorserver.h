#pragma once

#include "faultplan.h"
#include "flashstore.h"
#include "outbox.h"
#include "receivedcommand.h"
#include "messagestreamparser.h"
#include "sensorscene.h"
#include "sensorstate.h"
#include "simulatoroptions.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class FrameGenerator;

// The socket side of the simulated sensor: one thread, one listening socket,
// at most one client. Commands are read and answered while frames stream;
// the next frames are made only once the previous ones are in the socket.
// Everything public is safe to call from other threads.
// The largest command payload taken from a client.
constexpr uint32_t kMaxRequestBytes = 1u << 20;

class SimulatorServer {
public:
    using Log = std::function<void(const std::string&)>;

    // log receives warnings always, and in verbose mode a line per command and
    // connection event.
    SimulatorServer(const SimulatorOptions& options, Log log);
    ~SimulatorServer();

    // Loads the flash, binds, listens and starts the thread.
    bool start(std::string& error);
    void stop();
    uint16_t port() const { return port_; }

    FaultPlan& faults() { return faults_; }

    std::vector<ReceivedCommand> receivedCommands() const;
    bool waitForCommands(size_t count, int timeoutMs) const;
    uint64_t framesSent() const { return framesSent_.load(); }
    uint64_t framesSentInRun() const
    {
        const uint64_t base = runFramesBase_.load();
        const uint64_t sent = framesSent_.load();
        return sent > base ? sent - base : 0;
    }
    bool waitForFrames(uint64_t count, int timeoutMs) const;
    bool streaming() const { return streaming_.load(); }
    int connections() const { return connections_.load(); }

    SensorParameterSet sensorParameters() const;
    ProductParameterSet productParameters() const;
    void setSensorParameters(const SensorParameterSet& sensor);
    void setProductParameters(const ProductParameterSet& product);

private:
    using Clock = std::chrono::steady_clock;
    struct Run;

    void loop();
    void acceptClient();
    void closeClient(const char* why);
    bool readClient();
    // Whether the client has closed its side (or the connection is broken).
    bool clientHasLeft() const;
    // Answers the commands already received, as long as the replies are read.
    void serveCommands();
    bool repliesBacklogged() const;
    // Whether a complete message has been received and not yet handled.
    bool messageWaiting();
    void handleMessage(const MessageStreamParser::Message& message);
    void reply(uint32_t parId, uint32_t hostCnt, const std::string& text);
    void startRun();
    void endRun();
    void produceFrames(Clock::time_point now);
    bool dueTime(Clock::time_point& when) const;
    Shaping takeShaping(bool frame);
    void say(const std::string& line) const;
    void note(const std::string& line) const { if (options_.verbose) say(line); }
    void loadFlash();

    const SimulatorOptions options_;
    const Log log_;
    const SensorScene scene_;
    const Clock::time_point born_ = Clock::now();

    FaultPlan faults_;
    mutable std::mutex stateMutex_;
    SensorState state_;
    FlashStore flash_;

    int listener_ = -1;
    int wake_ = -1;     // eventfd that ends the wait in poll
    int client_ = -1;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    std::atomic<uint16_t> port_{0};

    // Owned by the server thread.
    MessageStreamParser parser_{kMaxRequestBytes};
    std::optional<MessageStreamParser::Message> waiting_; // taken from the parser, not yet handled
    Outbox outbox_;
    uint32_t msgCnt_ = 0;
    bool flashArmed_ = false;
    std::unique_ptr<Run> run_;

    mutable std::mutex logMutex_;
    mutable std::condition_variable logChanged_;
    std::deque<ReceivedCommand> commands_;
    size_t commandBytes_ = 0; // text bytes of the commands kept
    size_t commandTotal_ = 0;
    std::atomic<uint64_t> framesSent_{0};
    std::atomic<uint64_t> runFramesBase_{0}; // framesSent_ when the last run started
    std::atomic<bool> streaming_{false};
    std::atomic<int> connections_{0};
};
