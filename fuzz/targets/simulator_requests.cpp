// What a client sends to the simulated sensor: any bytes, over a real
// loopback connection to a simulator in this process, answered and streamed
// as usual. The client reads everything, then closes its side and waits
// for the simulator to close too.
#include "fuzzcheck.h"

#include "sensorparametertable.h"
#include "sensorscene.h"
#include "sensorstate.h"
#include "simulatedsensor.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <optional>

namespace {

// Generous: the simulator has to notice the close, and a whole image frame
// may be on its way.
constexpr auto kPatience = std::chrono::seconds(20);
// Read of a run before closing: a batch of frames, or what came in this time
// (an image is made whole either way).
constexpr size_t kFramesRead = 256 << 10;
constexpr auto kRunTime = std::chrono::milliseconds(30);

SimulatedSensor& sensor()
{
    static const std::unique_ptr<SimulatedSensor> simulator = [] {
        SimulatorOptions options;
        options.port = 0;
        options.unthrottled = true; // a run streams at once, so every input that starts one renders frames
        auto made = std::make_unique<SimulatedSensor>(options);
        FUZZ_CHECK(made->start());
        return made;
    }();
    return *simulator;
}

int connectTo(uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    FUZZ_CHECK(fd >= 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    FUZZ_CHECK(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0);
    FUZZ_CHECK(::fcntl(fd, F_SETFL, O_NONBLOCK) == 0);
    return fd;
}

// Sends the input while taking whatever comes back, and goes on reading
// until the simulator falls silent or a run has sent some frames;
// then closes the sending side and reads until the simulator closes too.
// False when it never does.
template <typename Streaming>
bool converse(int fd, const uint8_t* data, size_t size, Streaming streaming)
{
    std::optional<std::chrono::steady_clock::time_point> sentAt;
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    static uint8_t sink[1 << 16];
    size_t sent = 0;
    size_t receivedAfterSending = 0;
    bool halfClosed = false;
    while (std::chrono::steady_clock::now() < deadline) {
        const bool allSent = sent == size;
        pollfd pfd{fd, short(POLLIN | (allSent ? 0 : POLLOUT)), 0};
        const int ready = ::poll(&pfd, 1, allSent && !halfClosed ? 1 : 100);
        if (ready < 0)
            continue;
        if (allSent && !halfClosed) {
            const auto now = std::chrono::steady_clock::now();
            if (!sentAt)
                sentAt = now;
            const bool runLongEnough = receivedAfterSending > kFramesRead || now - *sentAt > kRunTime;
            if (streaming() ? runLongEnough : ready == 0) {
                ::shutdown(fd, SHUT_WR);
                halfClosed = true;
            }
        }
        if (pfd.revents & POLLOUT) {
            const ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL);
            if (n > 0)
                sent += size_t(n);
            else if (n < 0 && errno != EAGAIN)
                sent = size; // the simulator closed: nothing more goes out
        }
        if (pfd.revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = ::recv(fd, sink, sizeof sink, 0);
            if (n == 0 || (n < 0 && errno != EAGAIN))
                return true;
            if (n > 0 && allSent)
                receivedAfterSending += size_t(n);
        }
    }
    return false;
}

void checkSettingsKept(const SensorParameterSet& set)
{
    // Whatever a client sent, the settings stay within the sensor's ranges,
    // and what only the sensor knows is its own.
    for (const SensorParameterKey& k : sensorParameterKeys()) {
        if (k.min && k.max)
            FUZZ_CHECK(set.*k.min <= set.*k.value && set.*k.value <= set.*k.max);
    }
    FUZZ_CHECK(set.ROI_X_PIX + set.ROI_DX_PIX <= kSensorWidth);
    FUZZ_CHECK(set.ROI_Y_PIX + set.ROI_DY_PIX <= kSensorHeight);
    const int mode = set.DataMode;
    FUZZ_CHECK(mode == 1 || mode == 2 || mode == 3 || mode == 4 || mode == 6 || mode == 9);
    FUZZ_CHECK(set.LibVersion == SensorState::kLibVersion && set.CameraSNR == SensorState::kCameraSNR);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SimulatedSensor& simulator = sensor();
    // Every input meets the sensor as it powers up.
    simulator.setSensorParameters(SensorState::powerOnSensor());
    simulator.setProductParameters(SensorState::powerOnProduct());

    const int fd = connectTo(simulator.port());
    FUZZ_CHECK(converse(fd, data, size, [&] { return simulator.isStreaming(); }));
    ::close(fd);
    FUZZ_CHECK(simulator.isRunning());
    checkSettingsKept(simulator.sensorParameters());
    return 0;
}
