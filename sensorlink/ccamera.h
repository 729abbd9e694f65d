#pragma once

#include "connectfailure.h"
#include "messagereader.h"
#include "sensorlink.h"
#include "wire.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

// Where a new connection points until the registry says otherwise.
constexpr uint32_t kDefaultSensorAddress = (192u << 24) | (168u << 16) | (100u << 8) | 1u; // 192.168.100.1
constexpr int kDefaultSensorPort = 1096;

// Command numbers of the client.
constexpr int CAM_CMD_RESET = 0;
constexpr int CAM_CMD_FLASH_PREPARE = 33;
constexpr int CAM_CMD_SET_PRODUCT_DATA = 40;
constexpr int CAM_CMD_GET_PRODUCT_DATA = 41;
constexpr int CAM_CMD_SET_SENSOR_DATA = 43;
constexpr int CAM_CMD_GET_SENSOR_DATA = 44;
constexpr int CAM_CMD_FLASH_STORE = 45;

// Waiting for a command reply: this many polls, this far apart.
constexpr int kReplyPollAttempts = 100;
constexpr int kReplyPollIntervalMs = 10;
// Connect drops what an earlier connection left waiting, for no longer than this.
constexpr int kConnectDrainMs = kLinkReceiveTimeoutMs;

// The connection to one sensor: string commands with reply matching, and the
// receivers of data frames. Not thread-safe; one thread at a time uses it.
class CCamera {
public:
    CCamera();

    // Opens the link to address:port and drops anything already waiting on it
    // (drainWaiting). When it fails, connectFailure() says why.
    bool Connect();
    const ConnectFailure& connectFailure() const { return lastConnectFailure; }
    bool Disconnect();
    // Reads and drops the messages waiting until none is, for at most
    // drainMs in all, so a sensor that never stops sending cannot hold it.
    // Returns the data frames among them.
    int drainWaiting(int drainMs = kConnectDrainMs);
    bool isConnected() const { return connected; }
    // True once a read found that the sensor closed the connection or that it
    // broke: nothing more can arrive until the next Connect. Not while another
    // thread reads.
    bool connectionLost() const { return link && link->closed; }
    // How it was lost: ClosedBySensor, or SystemError with the platform's
    // error; None while it is not.
    ConnectFailure lostCause() const;
    // Bytes received and not yet read as messages, in the camera's buffer and
    // on the link (0 when not connected). Not while another thread reads.
    int bytesWaiting() const { return link ? int(reader.buffered()) + BytesAvailable(*link) : 0; }

    // Waits up to timeoutMs until a message may be read (a header's worth is
    // buffered, or bytes arrive) or the link closes; true at once in either
    // case, false when not connected or nothing came.
    bool waitForData(int timeoutMs);

    // One message, when at least a header's worth of bytes is waiting: 0 or a
    // negative code. The payload view stays valid until the next read. One
    // read never waits longer than the link's receive time-out in all.
    int ReadSensorResponse(wire::ByteView& payload);

    // Sends ParID with text and waits about a second for the matching reply,
    // not at all once the sensor has closed the connection (-5007). The reply
    // text is set only when a matching reply carried one.
    int SendStringCommand(int parId, const QString& text, QString& reply);
    int SendStringCommand(int parId, const QString& text = QString());
    // Whether the last command got its matching reply. The reset's status
    // cannot tell: with no reply at all its ParID and HostCnt (both 0) match
    // the empty defaults.
    bool lastCommandAnswered() const { return answered; }

    // The reset that ends a stream. The sensor sends until it has read the
    // reset, so frames it sent before are still on their way in front of the
    // reply: each message read before the reply goes to onMessage (its
    // payload valid during the call), in order, instead of being dropped.
    // The wait for the reply goes on while messages keep coming, but never
    // past drainMs in all. The reset's status, as SendStringCommand's.
    using MessageHandler = std::function<void(const wire::ByteView& payload)>;
    int ResetHandingOver(const MessageHandler& onMessage, int drainMs);

    // Commands 33 then 45 (the second even when the first failed).
    bool SendFlashCommand();

    // Each reads at most one message; false when none is waiting or it is not a
    // frame of the receiver's kind. Buffers have the capacities of framelayout.h.
    bool ReceiveOneImage(unsigned char* pixels, int& width, int& height);
    bool ReceiveOneLineOfPoints(int* intDataX, short* intDataZ, float* floatDataX,
                                float* floatDataZ, unsigned char* pointBytes, int& dataMode,
                                bool& isInteger, int& points);
    bool ReceiveOneLineProduct(float* floatDataX, float* floatDataZ, int& points,
                               unsigned char* text, int& dataMode);

    // Status of the last receiver call (why a frame was not stored).
    int lastReceiveStatus() const { return receiveStatus; }
    // MsgCnt of the next message, 0 when not connected.
    uint32_t messageCounter() const;
    // The process-wide HostCnt of the next command.
    static uint32_t hostCounter();

    uint32_t address = kDefaultSensorAddress; // a.b.c.d as (a << 24) + (b << 16) + (c << 8) + d
    int port = kDefaultSensorPort;

private:
    int readResponse(wire::ByteView& payload, LinkClock::time_point deadline);
    // One command and its reply. Without onMessage, kReplyPollAttempts reads
    // or polls; with it, the messages read do not count against the polls,
    // and the wait ends at drainEnd.
    int exchange(int parId, const QString& text, QString& reply, const MessageHandler& onMessage,
                 LinkClock::time_point drainEnd);

    bool connected = false;
    bool answered = false;
    ConnectFailure lastConnectFailure;
    std::unique_ptr<SensorLink> link;
    MessageReader reader;
    int receiveStatus = 0;
};
