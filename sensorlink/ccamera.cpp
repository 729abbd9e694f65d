/*
 * Wraps one SensorLink and a MessageReader into a command-and-reply client with frame receivers.
 * Every read goes through readResponse, which starts only when a header's worth of bytes is
 * waiting and is bounded by a deadline. exchange stamps each request with the process-wide HostCnt
 * and polls for the reply whose ParID and HostCnt match, dropping or handing over anything else.
 * The receivers read one message each, leave decoding to framecodec and keep the outcome in
 * receiveStatus.
 */
#include "ccamera.h"
#include "commandpayload.h"
#include "framecodec.h"
#include "messageframing.h"
#include "statuscodes.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace {
// One counter for the whole process; only command 0 sets it back.
std::atomic<uint32_t> g_hostCnt{0};

std::string addressText(uint32_t address)
{
    return std::to_string(address >> 24) + '.' + std::to_string((address >> 16) & 0xFF) + '.'
           + std::to_string((address >> 8) & 0xFF) + '.' + std::to_string(address & 0xFF);
}
} // namespace

CCamera::CCamera() = default;

uint32_t CCamera::hostCounter() { return g_hostCnt.load(); }

ConnectFailure CCamera::lostCause() const
{
    if (!connectionLost())
        return {};
    // A closeError of 0 means the sensor closed the connection in order; any other value is the
    // platform error and is kept with the cause.
    if (link->closeError == 0)
        return {ConnectFailure::ClosedBySensor};
    return {ConnectFailure::SystemError, link->closeError};
}

uint32_t CCamera::messageCounter() const { return link ? link->messageCounter : 0; }

bool CCamera::Connect()
{
    const std::string host = addressText(address);
    if (connected)
        Disconnect();
    // Bytes buffered from the previous link are discarded, so they cannot be parsed as the start
    // of a message on the new one.
    reader.clear();
    lastConnectFailure = {};
    int systemError = 0;
    const int status = OpenLink(host, uint16_t(port), link, &systemError);
    // HostNotFound carries no error number; every other failure is classified from the system
    // error that OpenLink stored.
    if (status == LinkStatus::HostNotFound) {
        lastConnectFailure = {ConnectFailure::HostNotFound, 0};
        return false;
    }
    if (status != LinkStatus::Ok) {
        lastConnectFailure = connectFailureFromError(systemError);
        return false;
    }
    connected = true;
    // Whatever an earlier connection left waiting is dropped.
    drainWaiting();
    return true;
}

int CCamera::drainWaiting(int drainMs)
{
    const auto drainEnd = LinkClock::now() + std::chrono::milliseconds(drainMs);
    int frames = 0;
    wire::ByteView stale;
    do {
        // Each read ends at the earlier of the link's receive time-out and the overall end, so one
        // slow message cannot stretch the drain past drainMs. The loop stops at the first read
        // that yields nothing, because readResponse empties the view before it reads.
        const auto readEnd = LinkClock::now() + std::chrono::milliseconds(kLinkReceiveTimeoutMs);
        readResponse(stale, std::min(readEnd, drainEnd));
        if (stale.has(0, 12) && stale.u32(PayloadWord::CmdTyp) == CmdTyp::DataFrame)
            ++frames;
    } while (stale.size != 0 && LinkClock::now() < drainEnd);
    return frames;
}

bool CCamera::Disconnect()
{
    if (connected)
        CloseLink(link);
    connected = false;
    reader.clear();
    return true;
}

bool CCamera::waitForData(int timeoutMs)
{
    if (!link)
        return false;
    // A buffered header can be read without touching the link. A closed link also counts as ready,
    // so the caller's next read finds the closure instead of waiting out timeoutMs.
    if (reader.buffered() >= MessageHeader::kSize || link->closed)
        return true;
    return WaitReadable(*link, timeoutMs);
}

int CCamera::ReadSensorResponse(wire::ByteView& payload)
{
    return readResponse(payload, LinkClock::now() + std::chrono::milliseconds(kLinkReceiveTimeoutMs));
}

int CCamera::readResponse(wire::ByteView& payload, LinkClock::time_point deadline)
{
    payload = {};
    // The payload is cleared first, so the caller sees an empty view of size 0 whenever nothing
    // was read.
    if (!link || reader.takeWaiting(*link) < MessageHeader::kSize)
        return LinkStatus::NoMessageWaiting;
    return reader.ReadMessage(*link, payload, deadline);
}

int CCamera::SendStringCommand(int parId, const QString& text)
{
    QString ignored;
    return SendStringCommand(parId, text, ignored);
}

int CCamera::SendStringCommand(int parId, const QString& text, QString& reply)
{
    // A drain end of max leaves exchange bounded by the poll count alone: 100 polls 10 ms apart,
    // about a second plus read time.
    return exchange(parId, text, reply, {}, LinkClock::time_point::max());
}

int CCamera::ResetHandingOver(const MessageHandler& onMessage, int drainMs)
{
    QString reply;
    // A negative drainMs counts as 0. The drain end has then already passed, so exchange breaks
    // before its first poll, and the reset (ParID 0, HostCnt 0 matching the empty defaults)
    // reports Ok while unanswered.
    return exchange(CAM_CMD_RESET, QString(), reply, onMessage,
                    LinkClock::now() + std::chrono::milliseconds(std::max(drainMs, 0)));
}

int CCamera::exchange(int parId, const QString& text, QString& reply, const MessageHandler& onMessage,
                      LinkClock::time_point drainEnd)
{
    // The shared counter restarts before the request is stamped, so the reset itself carries
    // HostCnt 0.
    if (parId == CAM_CMD_RESET)
        g_hostCnt = 0;
    answered = false;
    if (!link)
        return LinkStatus::SendIncomplete;

    const uint32_t hostCnt = g_hostCnt.load();
    const auto request = CommandPayload::buildRequest(uint32_t(parId), hostCnt,
                                                      text.toLatin1().toStdString());
    const int written = WriteMessage(*link, request.data(), uint32_t(request.size()));
    if (written < 0) {
        if (parId == CAM_CMD_RESET)
            link->messageCounter = 0;
        return written;
    }

    int status = LinkStatus::Ok;
    uint32_t lastParId = 0;
    uint32_t lastCnt = 0;
    answered = false;
    for (int attempt = 0; attempt < kReplyPollAttempts; ++attempt) {
        if (onMessage && LinkClock::now() >= drainEnd)
            break;
        if (reader.takeWaiting(*link) < MessageHeader::kSize) {
            // A sensor that has closed the connection answers no more.
            if (link->closed) {
                status = LinkStatus::MarkerNotFound;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(kReplyPollIntervalMs));
            continue;
        }
        wire::ByteView payload;
        const auto readEnd = LinkClock::now() + std::chrono::milliseconds(kLinkReceiveTimeoutMs);
        status = readResponse(payload, std::min(readEnd, drainEnd));
        lastParId = payload.u32(PayloadWord::ParId);
        lastCnt = payload.u32(PayloadWord::Cnt);
        if (!payload.has(0, 12))
            break;
        if (payload.u32(PayloadWord::CmdTyp) == CmdTyp::Reply && lastParId == uint32_t(parId)
            && lastCnt == hostCnt) {
            if (payload.size > PayloadWord::ReplyText)
                reply = QString::fromStdString(CommandPayload::replyText(payload));
            answered = true;
            break;
        }
        // Anything else (a data frame still in flight, a stale reply) is
        // dropped, or handed over; what is handed over takes no poll.
        if (onMessage) {
            onMessage(payload);
            // Decrementing keeps a handed-over message from using up a poll. With a handler the
            // wait therefore ends only at drainEnd, on a closed link or on the reply.
            --attempt;
        }
    }

    const bool parIdDiffers = lastParId != uint32_t(parId);
    const bool cntDiffers = lastCnt != hostCnt;
    // Only an Ok status is refined. If no message came in any poll, both last values stay 0:
    // command 44 sent with HostCnt 7 then gets ReplyBothDiffer, while a reply with the right ParID
    // and an older HostCnt gets ReplyHostCntDiffers.
    if (status == LinkStatus::Ok && (parIdDiffers || cntDiffers)) {
        status = parIdDiffers && cntDiffers ? LinkStatus::ReplyBothDiffer
                 : parIdDiffers            ? LinkStatus::ReplyParIdDiffers
                                           : LinkStatus::ReplyHostCntDiffers;
    }
    // The counter advances for every command that was written, whatever the reply; a failed write
    // returned earlier without advancing it.
    ++g_hostCnt;
    if (parId == CAM_CMD_RESET)
        link->messageCounter = 0;
    return status;
}

bool CCamera::SendFlashCommand()
{
    const int first = SendStringCommand(CAM_CMD_FLASH_PREPARE);
    const int second = SendStringCommand(CAM_CMD_FLASH_STORE);
    return first == LinkStatus::Ok && second == LinkStatus::Ok;
}

bool CCamera::ReceiveOneImage(unsigned char* pixels, int& width, int& height)
{
    if (!connected)
        return false;
    wire::ByteView payload;
    receiveStatus = ReadSensorResponse(payload);
    if (receiveStatus == LinkStatus::Ok)
        receiveStatus = DecodeImageFrame(payload, pixels, width, height);
    return receiveStatus == LinkStatus::Ok;
}

bool CCamera::ReceiveOneLineOfPoints(int* intDataX, short* intDataZ, float* floatDataX,
                                     float* floatDataZ, unsigned char* pointBytes, int& dataMode,
                                     bool& isInteger, int& points)
{
    if (!connected)
        return false;
    wire::ByteView payload;
    receiveStatus = ReadSensorResponse(payload);
    if (receiveStatus == LinkStatus::Ok)
        receiveStatus = DecodeProfileFrame(payload, intDataX, intDataZ, floatDataX, floatDataZ,
                                           pointBytes, dataMode, isInteger, points);
    return receiveStatus == LinkStatus::Ok;
}

bool CCamera::ReceiveOneLineProduct(float* floatDataX, float* floatDataZ, int& points,
                                    unsigned char* text, int& dataMode)
{
    if (!connected)
        return false;
    wire::ByteView payload;
    receiveStatus = ReadSensorResponse(payload);
    if (receiveStatus != LinkStatus::Ok) {
        // Unlike the other two receivers, this one reports any failed read as ProfileModeUnknown
        // instead of the read's own status.
        receiveStatus = LinkStatus::ProfileModeUnknown;
        return false;
    }
    receiveStatus = DecodeProductFrame(payload, floatDataX, floatDataZ, points, text, dataMode);
    return receiveStatus == LinkStatus::Ok;
}
