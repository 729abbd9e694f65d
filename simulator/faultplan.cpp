/*
 * Names the simulator's injectable faults and counts how often each is still to fire. kFaults maps
 * each Fault to its command-line name and description, looked up by the enum value. FaultPlan
 * keeps one count per fault under a mutex, plus an atomic count of faults whose slot is nonzero,
 * so that take() can return without locking while nothing is armed. arm() sets or adds to a slot,
 * take() consumes one firing, and remaining() reports the raw slot.
 */
#include "faultplan.h"

namespace {

struct FaultInfo {
    Fault fault;
    const char* name;
    const char* description;
};

// Entries must follow the enum's order, because info() indexes by the enum value.
constexpr FaultInfo kFaults[kFaultCount] = {
    {Fault::Garbage, "garbage", "junk bytes with partial markers before the next message"},
    {Fault::Split, "split", "the next message in 3 TCP segments 40 ms apart, cut inside the header"},
    {Fault::SlowPayload, "slow-payload", "the next frame has Timeout 200 ms and a payload taking 540 ms"},
    {Fault::CloseAfterMarker, "close-after-marker", "close the connection right after the next marker"},
    {Fault::CloseMidHeader, "close-mid-header", "close the connection inside the next header"},
    {Fault::CloseMidPayload, "close-mid-payload", "close the connection halfway through the next payload"},
    {Fault::NoReply, "no-reply", "leave the next command unanswered"},
    {Fault::WrongHostCnt, "wrong-hostcnt", "answer the next command with HostCnt + 1"},
    {Fault::OversizedSize, "oversized-size", "a bare header with Size 0xFFFFFFF0 before the next message"},
    {Fault::MixedModes, "mixed-modes", "a frame of another DataMode before the next frame"},
};

const FaultInfo& info(Fault fault) { return kFaults[static_cast<int>(fault)]; }

} // namespace

const char* faultName(Fault fault) { return info(fault).name; }

const char* faultDescription(Fault fault) { return info(fault).description; }

// Exact, case-sensitive match on the name; an unknown name gives nullopt.
std::optional<Fault> faultFromName(const std::string& name)
{
    for (const FaultInfo& fault : kFaults) {
        if (name == fault.name)
            return fault.fault;
    }
    return std::nullopt;
}

// A negative count arms the fault persistently, 0 disarms it, and a positive count adds to a slot
// that is not negative. Example: arm(Split, 2) then arm(Split, 3) leaves 5.
void FaultPlan::arm(Fault fault, int count)
{
    std::lock_guard<std::mutex> lock(mutex_);
    int& slot = counts_[static_cast<size_t>(fault)];
    const bool wasArmed = slot != 0;
    if (count < 0)
        slot = kPersistent;
    else if (count == 0)
        slot = 0;
    else if (slot >= 0)
        slot += count;
    const bool isArmed = slot != 0;
    // armed_ moves only when a slot changes between zero and nonzero, so it counts the armed
    // faults.
    if (isArmed != wasArmed)
        armed_.fetch_add(isArmed ? 1 : -1, std::memory_order_relaxed);
}

bool FaultPlan::take(Fault fault)
{
    // Relaxed fast path; the slot itself is read under the lock.
    if (!anyArmed())
        return false;
    std::lock_guard<std::mutex> lock(mutex_);
    int& slot = counts_[static_cast<size_t>(fault)];
    if (slot == 0)
        return false;
    // Only a positive slot counts down and disarms at 0; a negative slot fires on every take.
    if (slot > 0 && --slot == 0)
        armed_.fetch_sub(1, std::memory_order_relaxed);
    return true;
}

int FaultPlan::remaining(Fault fault) const
{
    // kPersistent is returned as it is stored.
    std::lock_guard<std::mutex> lock(mutex_);
    return counts_[static_cast<size_t>(fault)];
}
