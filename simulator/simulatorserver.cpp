/*
 * Runs a single-threaded TCP server that simulates a sensor. start binds a listener and an eventfd
 * and launches loop, which polls the wake fd, the listener and at most one client until stop
 * writes to the eventfd and joins. Each turn, loop answers parsed commands, tops up the outbox
 * with frames of the current run when it holds none, and flushes the outbox. It then sleeps in
 * ppoll until input, writability or the next frame or pause deadline. Settings live in state_
 * under stateMutex_, while the command log and frame counters are shared with other threads under
 * logMutex_ or as atomics.
 */
#include "simulatorserver.h"

#include "commandpayload.h"
#include "framegenerator.h"

#include <QString>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// One produceFrames call stops adding frames once this many header-plus-payload bytes are batched,
// so a fast or unthrottled run still returns to the loop to serve commands.
constexpr size_t kBatchBytes = 256 * 1024; // frames made at once when the outbox is empty
// Upper bound on what one readClient call reads, so a client that sends without pause cannot hold
// the loop away from sending frames.
constexpr size_t kReadBytesPerTurn = 1 << 20;
// A client that sends commands but does not read the replies is not read
// either once this much waits for it, so TCP slows it down instead of the
// replies filling memory.
constexpr size_t kMaxQueuedReplyBytes = 1 << 20;
// What closing reads of a client's unsent input at most.
constexpr size_t kMaxDrainBytes = 1 << 20;
// The command log keeps the last commands up to both limits; one command's
// text may be as large as a request.
constexpr size_t kKeptCommands = 1000;
// Trimming in handleMessage drops the oldest entries while either this byte total or kKeptCommands
// is exceeded.
constexpr size_t kKeptCommandBytes = 4 << 20;
// Trimming runs right after the newest command is appended, so a single command of
// kMaxRequestBytes must fit within this limit or it would be removed at once.
static_assert(kKeptCommandBytes >= kMaxRequestBytes, "the newest command is always kept");
// In produceFrames this gives maxLag = fps * 0.25, but at least 2: at 100 frames/s it is 25
// frames, and at 4 frames/s it is 2.
constexpr double kMaxLagS = 0.25;           // a client slower than this loses frames

// Summary line written to the log in verbose mode for each command received.
std::string describeCommand(const ReceivedCommand& command)
{
    return "command " + std::to_string(command.parId) + " HostCnt " + std::to_string(command.hostCnt)
           + " MsgCnt " + std::to_string(command.msgCnt) + ", " + std::to_string(command.text.size())
           + " text bytes";
}

std::string peerText(const sockaddr_in& address)
{
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(address.sin_port));
}

} // namespace

// One frame stream, created by startRun and destroyed by endRun; with start and fps, next fixes
// when each frame is due.
struct SimulatorServer::Run {
    std::unique_ptr<FrameGenerator> generator;
    double fps = 50;
    bool unthrottled = false;
    uint64_t limit = 0; // 0: no limit
    Clock::time_point start;
    // Seconds from born_ to the start of this run, so scene time carries on across runs instead of
    // restarting at zero.
    double sceneStart = 0;
    uint64_t next = 0; // Cnt of the next frame
};

// Faults from the command line are armed once here, so a later stop and start does not arm them
// again.
SimulatorServer::SimulatorServer(const SimulatorOptions& options, Log log)
    : options_(options), log_(std::move(log)), scene_(options.seed), flash_(options.flashPath)
{
    for (const auto& [fault, count] : options_.faults)
        faults_.arm(fault, count);
}

SimulatorServer::~SimulatorServer() { stop(); }

// Writes whenever a log callback was given; note passes through here only in verbose mode.
void SimulatorServer::say(const std::string& line) const
{
    if (log_)
        log_(line);
}

// Only a stored text that state_.fromFlashText accepts changes state_; a missing or unreadable
// flash, or a rejected text, leaves the defaults that start has just set. A missing file is
// reported only in verbose mode and never for an in-memory flash.
void SimulatorServer::loadFlash()
{
    QString text;
    QString message;
    switch (flash_.load(text, message)) {
    case FlashStore::Load::Nothing:
        if (!flash_.inMemory())
            note("no settings stored in " + flash_.path().toStdString() + " yet; starting from the defaults");
        return;
    case FlashStore::Load::Unreadable:
        say("flash: " + message.toStdString() + "; starting from the defaults");
        return;
    case FlashStore::Load::Stored:
        break;
    }
    std::lock_guard<std::mutex> lock(stateMutex_);
    if (!state_.fromFlashText(text))
        say("flash: " + flash_.path().toStdString()
            + " holds no settings of this simulator; starting from the defaults");
    else
        note("settings loaded from " + flash_.path().toStdString());
}

// A second call while the thread runs returns true and does nothing. Otherwise the settings are
// reset to the defaults before the flash is loaded, so values given through setSensorParameters or
// setProductParameters before start are replaced.
bool SimulatorServer::start(std::string& error)
{
    if (thread_.joinable())
        return true;
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        state_ = SensorState();
    }
    loadFlash();

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(options_.port);
    if (inet_pton(AF_INET, options_.bindAddress.c_str(), &address.sin_addr) != 1) {
        error = "not an IPv4 address: " + options_.bindAddress;
        return false;
    }
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener_ < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    const int on = 1;
    // Lets a restarted simulator bind the same port while earlier connections still linger in
    // TIME_WAIT.
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // A backlog of 4 lets extra connections queue; acceptClient accepts and closes them while a
    // client is being served.
    if (::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0
        || ::listen(listener_, 4) < 0) {
        error = "cannot listen on " + options_.bindAddress + ":" + std::to_string(options_.port) + ": "
                + std::strerror(errno);
        ::close(listener_);
        listener_ = -1;
        return false;
    }
    socklen_t length = sizeof address;
    // With port 0 the kernel picks a free port; reading the address back makes port() report the
    // real one.
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);

    // Nonblocking eventfd polled by loop; stop writes to it to end a ppoll that has no deadline.
    wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_ < 0) {
        error = std::string("eventfd: ") + std::strerror(errno);
        ::close(listener_);
        listener_ = -1;
        return false;
    }
    stopping_ = false;
    thread_ = std::thread([this] { loop(); });
    return true;
}

// stopping_ is set before the eventfd is written, so the woken loop sees the flag and exits. After
// join, the fds are closed on the calling thread, which is the only user left once the loop has
// ended.
void SimulatorServer::stop()
{
    if (!thread_.joinable())
        return;
    stopping_ = true;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake_, &one, sizeof one);
    thread_.join();
    if (client_ >= 0)
        closeClient("simulator stopped");
    ::close(listener_);
    ::close(wake_);
    listener_ = wake_ = -1;
}

void SimulatorServer::loop()
{
    while (!stopping_) {
        bool wantWrite = false;
        bool haveDeadline = false;
        Clock::time_point deadline{};

        // Commands are served before frames are produced, so a reset (0) or new sensor settings
        // (43) take effect before more frames of the old run are queued.
        if (client_ >= 0) {
            serveCommands();
            produceFrames(Clock::now());
            const Outbox::Result result = outbox_.flush(client_);
            // Waiters in waitForFrames are notified while logMutex_ is held, so one that has just
            // checked its predicate cannot miss the wake-up.
            if (result.framesWritten > 0) {
                framesSent_ += uint64_t(result.framesWritten);
                std::lock_guard<std::mutex> lock(logMutex_);
                logChanged_.notify_all();
            }
            switch (result.state) {
            // continue skips ppoll and starts a new turn, which now runs without a client.
            case Outbox::State::Close:
                closeClient("closed by a fault");
                continue;
            case Outbox::State::Failed:
                closeClient("send failed");
                continue;
            case Outbox::State::WantWrite:
                wantWrite = true;
                break;
            // Sending waits until resumeAt, which becomes the ppoll timeout.
            case Outbox::State::Paused:
                haveDeadline = true;
                deadline = result.resumeAt;
                break;
            case Outbox::State::Idle:
                break;
            }
            Clock::time_point frameDue;
            // With no frames queued, the next frame's due time becomes the deadline if it is
            // earlier; for an unthrottled run that is now, so ppoll returns at once.
            if (!outbox_.holdsFrames() && dueTime(frameDue)) {
                if (!haveDeadline || frameDue < deadline)
                    deadline = frameDue;
                haveDeadline = true;
            }
        }

        // Input is read only once every message received has been answered:
        // the parser then holds less than one request, and a client that
        // sends faster than it reads is slowed down by TCP, not buffered here.
        const short clientInput = repliesBacklogged() || messageWaiting() ? 0 : POLLIN;
        pollfd fds[3] = {{wake_, POLLIN, 0}, {listener_, POLLIN, 0}, {client_, clientInput, 0}};
        if (wantWrite)
            fds[2].events |= POLLOUT;
        // Without a client the third entry, whose fd is -1, is left out.
        const nfds_t count = client_ >= 0 ? 3 : 2;
        timespec timeout{};
        timespec* wait = nullptr;
        // Without a deadline ppoll waits indefinitely; a deadline already past gives a zero
        // timeout. With 1.5 s left, tv_sec is 1 and tv_nsec is 500000000.
        if (haveDeadline) {
            const auto left = std::max(Clock::duration::zero(), deadline - Clock::now());
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            timeout.tv_sec = time_t(ns / 1000000000);
            timeout.tv_nsec = long(ns % 1000000000);
            wait = &timeout;
        }
        // EINTR just restarts the turn; any other poll error ends the loop and so the thread.
        if (ppoll(fds, count, wait, nullptr) < 0) {
            if (errno == EINTR)
                continue;
            say(std::string("poll: ") + std::strerror(errno));
            return;
        }
        // Reading resets the eventfd counter, so one write wakes only one ppoll.
        if (fds[0].revents) {
            uint64_t drained;
            [[maybe_unused]] const ssize_t got = ::read(wake_, &drained, sizeof drained);
        }
        if (stopping_)
            break;
        // The client first: a client that closed and reconnects at once must
        // find its old connection gone.
        if (count == 3 && client_ >= 0 && (fds[2].revents & (POLLIN | POLLHUP | POLLERR))) {
            if (!readClient())
                closeClient("client closed the connection");
        }
        if (fds[1].revents & POLLIN)
            acceptClient();
    }
}

// A connection is accepted before deciding, so a refused second client sees its connection closed
// rather than waiting in the backlog.
void SimulatorServer::acceptClient()
{
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    const int fd = accept4(listener_, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0)
        return;
    // A client that closed and reconnects at once must find its old
    // connection gone; what it sent last is still served where it can be.
    // A client still there is not read for this: nobody can make the
    // simulator take input by knocking.
    if (client_ >= 0 && clientHasLeft()) {
        readClient();
        closeClient("client closed the connection");
    }
    if (client_ >= 0) {
        ::close(fd);
        note("refused a second client from " + peerText(peer) + ": one client at a time");
        return;
    }
    const int on = 1;
    // Small replies go out at once instead of being held back to be coalesced.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    client_ = fd;
    // Each connection starts with an empty parser, waiting slot and outbox, message count 0 and
    // the flash not armed.
    parser_.reset();
    waiting_.reset();
    outbox_.clear();
    msgCnt_ = 0;
    flashArmed_ = false;
    ++connections_;
    note("client connected from " + peerText(peer));
}

// Shuts down writing, drains, closes, then ends the run and clears the buffers. With no client it
// does nothing.
void SimulatorServer::closeClient(const char* why)
{
    if (client_ < 0)
        return;
    // FIN after what was sent; unread input is drained first so that closing
    // does not turn into a reset that could destroy data still in flight.
    ::shutdown(client_, SHUT_WR);
    uint8_t sink[4096];
    // Draining stops at kMaxDrainBytes, at end of stream, on error, or when nothing is pending;
    // MSG_DONTWAIT keeps it from blocking.
    for (size_t drained = 0; drained < kMaxDrainBytes;) {
        const ssize_t got = ::recv(client_, sink, sizeof sink, MSG_DONTWAIT);
        if (got <= 0)
            break;
        drained += size_t(got);
    }
    ::close(client_);
    client_ = -1;
    endRun();
    outbox_.clear();
    parser_.reset();
    waiting_.reset();
    note(std::string("client gone: ") + why);
}

// Returns false on end of stream or a hard error. EAGAIN only means all pending input has been
// read. Bytes read before a close are still parsed and served by serveCommands.
bool SimulatorServer::readClient()
{
    uint8_t buffer[65536];
    size_t total = 0;
    bool open = true;
    while (total < kReadBytesPerTurn) {
        const ssize_t got = ::recv(client_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0) {
            parser_.feed(buffer, size_t(got));
            total += size_t(got);
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            open = false;
        break;
    }
    serveCommands();
    return open;
}

bool SimulatorServer::clientHasLeft() const
{
    pollfd fd = {client_, POLLRDHUP, 0};
    // A zero timeout makes this a check that never blocks. POLLRDHUP reports that the peer shut
    // down its sending side even while unread data remains.
    return ::poll(&fd, 1, 0) > 0 && (fd.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

bool SimulatorServer::repliesBacklogged() const
{
    // True only when strictly more than 1 MiB of replies is queued.
    return outbox_.queuedReplyBytes() > kMaxQueuedReplyBytes;
}

bool SimulatorServer::messageWaiting()
{
    // At most one message is taken out of the parser into waiting_. A message taken while replies
    // are backlogged therefore stays there and is handled first once they drain.
    if (!waiting_) {
        MessageStreamParser::Message message;
        if (parser_.next(message))
            waiting_ = std::move(message);
    }
    return waiting_.has_value();
}

void SimulatorServer::serveCommands()
{
    // Stops as soon as replies exceed the limit; the remaining messages stay in the parser for a
    // later turn.
    while (client_ >= 0 && !repliesBacklogged() && messageWaiting()) {
        const MessageStreamParser::Message message = std::move(*waiting_);
        waiting_.reset();
        handleMessage(message);
    }
}

// Every string command is logged and then dispatched by parId. Ids without a case still get an
// empty reply, while a message that is not a string command is dropped unanswered.
void SimulatorServer::handleMessage(const MessageStreamParser::Message& message)
{
    CommandPayload::Request request;
    if (!CommandPayload::parseRequest({message.payload.data(), message.payload.size()}, request)) {
        note("ignored a message that is not a string command (" + std::to_string(message.payload.size())
             + " bytes)");
        return;
    }
    ReceivedCommand command{request.parId, request.hostCnt, message.header.msgCnt, request.text};
    note(describeCommand(command));
    {
        std::lock_guard<std::mutex> lock(logMutex_);
        commandBytes_ += command.text.size();
        commands_.push_back(std::move(command));
        // commandTotal_ counts every command, so waitForCommands works for counts beyond the kept
        // window.
        while (commands_.size() > kKeptCommands || commandBytes_ > kKeptCommandBytes) {
            commandBytes_ -= commands_.front().text.size();
            commands_.pop_front();
        }
        ++commandTotal_;
        logChanged_.notify_all();
    }

    // Only the settings commands read their text, which may be a megabyte.
    const auto text = [&request] { return QString::fromLatin1(request.text.c_str()); };
    std::string replyText;
    bool answer = true;
    switch (request.parId) {
    // Ends the run and drops frames still waiting in the outbox.
    case 0: // reset: the stream stops
        endRun();
        outbox_.dropWaitingFrames();
        break;
    // A running generator gets the new product at once; the run is not restarted.
    case 40: {
        std::lock_guard<std::mutex> lock(stateMutex_);
        state_.applyProductText(text());
        if (run_)
            run_->generator->setProduct(state_.product());
        break;
    }
    case 41: {
        std::lock_guard<std::mutex> lock(stateMutex_);
        replyText = state_.productText().toStdString();
        break;
    }
    // Sensor settings always start a new run with a new generator and Cnt back at 0, after frames
    // of the previous run still waiting are dropped.
    case 43:
        {
            std::lock_guard<std::mutex> lock(stateMutex_);
            state_.applySensorText(text());
        }
        outbox_.dropWaitingFrames();
        startRun();
        break;
    case 44: {
        std::lock_guard<std::mutex> lock(stateMutex_);
        replyText = state_.sensorText().toStdString();
        break;
    }
    // The flash is written only if the command just before was 33; otherwise 45 is only answered.
    case 45:
        if (flashArmed_) {
            QString flashText;
            {
                std::lock_guard<std::mutex> lock(stateMutex_);
                flashText = state_.flashText();
            }
            QString error;
            if (flash_.save(flashText, error)) {
                note(flash_.inMemory() ? "settings stored (in memory)"
                                       : "settings stored in " + flash_.path().toStdString());
            } else {
                // Unanswered, so that the client reports the failure.
                say("flash: " + error.toStdString());
                answer = false;
            }
        }
        break;
    default:
        break;
    }
    // Set after every command, so any command between 33 and 45 disarms the write.
    flashArmed_ = request.parId == 33;

    if (!answer)
        return;
    // The command has already taken effect; only its reply is withheld.
    if (faults_.take(Fault::NoReply)) {
        note("fault no-reply: command " + std::to_string(request.parId) + " left unanswered");
        return;
    }
    // The reply carries hostCnt + 1, for example 7 becomes 8, and UINT32_MAX wraps to 0.
    const uint32_t hostCnt = request.hostCnt + (faults_.take(Fault::WrongHostCnt) ? 1u : 0u);
    reply(request.parId, hostCnt, replyText);
}

// Replies and frames draw from the same msgCnt_, so they form one numbered sequence per
// connection.
void SimulatorServer::reply(uint32_t parId, uint32_t hostCnt, const std::string& text)
{
    const std::vector<uint8_t> payload = CommandPayload::buildReply(parId, hostCnt, text);
    outbox_.pushReply(shapeMessage(payload, msgCnt_++, takeShaping(false)));
}

// Oversized and garbage can both apply, but only the first armed delivery fault in the listed
// order is taken, and SlowPayload only for frames. When nothing is armed, nothing is taken.
Shaping SimulatorServer::takeShaping(bool frame)
{
    Shaping shaping;
    if (!faults_.anyArmed())
        return shaping;
    shaping.oversizedBefore = faults_.take(Fault::OversizedSize);
    shaping.garbageBefore = faults_.take(Fault::Garbage);
    if (faults_.take(Fault::CloseAfterMarker))
        shaping.delivery = Delivery::CloseAfterMarker;
    else if (faults_.take(Fault::CloseMidHeader))
        shaping.delivery = Delivery::CloseMidHeader;
    else if (faults_.take(Fault::CloseMidPayload))
        shaping.delivery = Delivery::CloseMidPayload;
    else if (faults_.take(Fault::Split))
        shaping.delivery = Delivery::Split;
    else if (frame && faults_.take(Fault::SlowPayload))
        shaping.delivery = Delivery::Slow;
    if (options_.verbose && (shaping.oversizedBefore || shaping.garbageBefore || shaping.delivery != Delivery::Whole))
        note(std::string("fault applied to the next ") + (frame ? "frame" : "reply"));
    return shaping;
}

// The fps comes from the options, else AutoTriggerFPS / 10 (500 gives 50 frames/s), clamped to
// 0.01..1e6. The frame limit comes from the options, else NbrLines if positive, else there is
// none.
void SimulatorServer::startRun()
{
    auto run = std::make_unique<Run>();
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        const SensorParameterSet& sensor = state_.sensor();
        run->generator = std::make_unique<FrameGenerator>(scene_, sensor, state_.product());
        const double fps = options_.fps > 0 ? options_.fps : sensor.AutoTriggerFPS / 10.0;
        run->fps = std::clamp(fps, SimulatorOptions::kMinFps, SimulatorOptions::kMaxFps);
        run->limit = options_.framesPerRun > 0 ? options_.framesPerRun
                     : sensor.NbrLines > 0      ? uint64_t(sensor.NbrLines)
                                                : 0;
    }
    run->unthrottled = options_.unthrottled;
    run->start = Clock::now();
    run->sceneStart = std::chrono::duration<double>(run->start - born_).count();
    note("streaming DataMode " + std::to_string(run->generator->dataMode()) + " at "
         + (run->unthrottled ? std::string("full speed") : std::to_string(run->fps) + " frames/s")
         + (run->limit ? ", " + std::to_string(run->limit) + " frames" : std::string()));
    run_ = std::move(run);
    // Frames still waiting were dropped; the message on its way is the last
    // run's, however it ends.
    runFramesBase_ = framesSent_.load() + uint64_t(outbox_.framesOnTheirWay());
    streaming_ = true;
}

void SimulatorServer::endRun()
{
    run_.reset();
    streaming_ = false;
}

// Frame n is due at start + n / fps; frame 30 at 25 frames/s is due 1.2 s after start.
bool SimulatorServer::dueTime(Clock::time_point& when) const
{
    if (!run_)
        return false;
    if (run_->unthrottled) {
        when = Clock::now();
        return true;
    }
    when = run_->start + std::chrono::duration_cast<Clock::duration>(
                             std::chrono::duration<double>(double(run_->next) / run_->fps));
    return true;
}

void SimulatorServer::produceFrames(Clock::time_point now)
{
    // New frames are made only once every earlier frame message has left the outbox, which bounds
    // what is queued.
    if (!run_ || outbox_.holdsFrames())
        return;
    Run& run = *run_;

    uint64_t due = UINT64_MAX;
    double sceneTime = 0;
    if (!run.unthrottled) {
        const double elapsed = std::chrono::duration<double>(now - run.start).count();
        // Counts the frames due by now, with frame 0 due at start: 0.5 s at 10 frames/s gives
        // floor(5) + 1 = 6, frames 0 to 5.
        due = uint64_t(std::floor(elapsed * run.fps)) + 1;
        // A client that cannot keep up loses frames instead of piling them up.
        const uint64_t maxLag = std::max<uint64_t>(2, uint64_t(run.fps * kMaxLagS));
        // Example: at 100 frames/s with maxLag 25, next 10 and due 100, start moves 0.65 s later
        // and due becomes 35. Cnt and scene time stay consecutive; only the wall-clock pacing
        // shifts.
        if (due > run.next + maxLag) {
            run.start += std::chrono::duration_cast<Clock::duration>(
                std::chrono::duration<double>(double(due - run.next - maxLag) / run.fps));
            due = run.next + maxLag;
        }
    } else {
        // Every frame of an unthrottled batch gets the same scene time, that of now.
        sceneTime = std::chrono::duration<double>(now - born_).count();
    }
    if (run.limit > 0)
        due = std::min(due, run.limit);

    OutgoingMessage batch;
    auto newChunk = [&] {
        batch.chunks.emplace_back();
        batch.chunks.back().bytes = outbox_.takeBuffer();
    };
    newChunk();
    // The batch is pushed only if it holds frames; a fresh batch with a new chunk then follows.
    auto flushBatch = [&] {
        if (batch.frames > 0)
            outbox_.pushFrames(std::move(batch));
        batch = OutgoingMessage();
        newChunk();
    };

    size_t batchBytes = 0;
    while (run.next < due && batchBytes < kBatchBytes) {
        const uint32_t cnt = uint32_t(run.next);
        const double t = run.unthrottled ? sceneTime : run.sceneStart + double(run.next) / run.fps;
        if (faults_.anyArmed()) {
            if (faults_.take(Fault::MixedModes)) {
                // The batch so far is pushed first, so the foreign frame keeps its place in the
                // message order.
                flushBatch();
                note("fault mixed-modes: a frame of another DataMode goes first");
                OutgoingMessage foreign = shapeMessage(run.generator->foreignFrame(cnt, t), msgCnt_++, Shaping());
                outbox_.pushFrames(std::move(foreign));
            }
            const Shaping shaping = takeShaping(true);
            // A shaped frame is sent alone as one message counted as one frame, and the break ends
            // the call, so each call shapes at most one frame.
            if (shaping.oversizedBefore || shaping.garbageBefore || shaping.delivery != Delivery::Whole) {
                flushBatch();
                OutgoingMessage shaped = shapeMessage(run.generator->frame(cnt, t), msgCnt_++, shaping);
                shaped.frames = 1;
                outbox_.pushFrames(std::move(shaped));
                ++run.next;
                break;
            }
        }
        const std::vector<uint8_t>& payload = run.generator->frame(cnt, t);
        std::vector<uint8_t>* chunk = &batch.chunks.back().bytes;
        // A new chunk starts when the frame would overflow kChunkBytes; a frame larger than that
        // still goes alone into an empty chunk.
        if (!chunk->empty() && chunk->size() + MessageHeader::kSize + payload.size() > kChunkBytes) {
            newChunk();
            chunk = &batch.chunks.back().bytes;
        }
        appendMessage(*chunk, payload.data(), payload.size(), msgCnt_++);
        batchBytes += MessageHeader::kSize + payload.size();
        ++batch.frames;
        ++run.next;
    }
    flushBatch();

    // The run ends once the limit of frames has been made, not sent, so streaming() turns false
    // while the last frames may still be in the outbox.
    if (run.limit > 0 && run.next >= run.limit) {
        note("run complete: " + std::to_string(run.next) + " frames");
        endRun();
    }
}

std::vector<ReceivedCommand> SimulatorServer::receivedCommands() const
{
    std::lock_guard<std::mutex> lock(logMutex_);
    return {commands_.begin(), commands_.end()};
}

// Returns whether commandTotal_ reached count before the timeout; handleMessage notifies on each
// command.
bool SimulatorServer::waitForCommands(size_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(logMutex_);
    return logChanged_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                [&] { return commandTotal_ >= count; });
}

// framesSent_ is atomic, but the loop notifies while holding logMutex_, so this wait cannot miss
// an update.
bool SimulatorServer::waitForFrames(uint64_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(logMutex_);
    return logChanged_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                [&] { return framesSent_.load() >= count; });
}

// Getters and setters lock stateMutex_, the same lock the server thread takes to read or change
// the settings.
SensorParameterSet SimulatorServer::sensorParameters() const
{
    std::lock_guard<std::mutex> lock(stateMutex_);
    return state_.sensor();
}

ProductParameterSet SimulatorServer::productParameters() const
{
    std::lock_guard<std::mutex> lock(stateMutex_);
    return state_.product();
}

void SimulatorServer::setSensorParameters(const SensorParameterSet& sensor)
{
    std::lock_guard<std::mutex> lock(stateMutex_);
    state_.setSensor(sensor);
}

void SimulatorServer::setProductParameters(const ProductParameterSet& product)
{
    std::lock_guard<std::mutex> lock(stateMutex_);
    state_.setProduct(product);
}
