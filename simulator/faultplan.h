#pragma once

#include <array>
#include <atomic>
#include <mutex>
#include <optional>
#include <string>

// Misbehaviours the simulator can be told to show, each on the next message(s)
// it sends. What the client is expected to make of each is in the tests.
enum class Fault {
    Garbage,          // junk with partial markers in front of a message
    Split,            // header and payload in separate segments with pauses
    SlowPayload,      // a frame whose payload trickles in past its Timeout
    CloseAfterMarker, // connection closed right after a marker
    CloseMidHeader,   // connection closed inside a header
    CloseMidPayload,  // connection closed inside a payload
    NoReply,          // the next command goes unanswered
    WrongHostCnt,     // the next reply carries another HostCnt
    OversizedSize,    // a bare header announcing 0xFFFFFFF0 bytes in front of a message
    MixedModes,       // a frame of another DataMode in front of a frame
};
constexpr int kFaultCount = 10;

// Command-line names, e.g. "close-mid-payload".
const char* faultName(Fault fault);
std::optional<Fault> faultFromName(const std::string& name);
// What a fault does, one line, for --help.
const char* faultDescription(Fault fault);

// Armed faults with their remaining counts; arming and taking may happen on
// different threads.
class FaultPlan {
public:
    static constexpr int kPersistent = -1;

    // count > 0 arms that many occurrences (added to any already armed),
    // kPersistent arms it for good, 0 disarms it.
    void arm(Fault fault, int count);
    // True (and one occurrence used up) when the fault is armed.
    bool take(Fault fault);
    // Occurrences left; kPersistent when armed for good.
    int remaining(Fault fault) const;
    bool anyArmed() const { return armed_.load(std::memory_order_relaxed) != 0; }

private:
    mutable std::mutex mutex_;
    std::array<int, kFaultCount> counts_{};
    std::atomic<int> armed_{0}; // faults with a non-zero count; the per-message fast path
};
