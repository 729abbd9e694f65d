#pragma once

#include "ccamera.h"
#include "frame.h"
#include "framesink.h"

#include <QThread>

#include <atomic>
#include <cstdint>
#include <vector>

// The acquisition worker. It owns the one sensor connection; while a run is
// active it pulls the sensor's frames, measures the receive rate and hands the
// newest frame of each 50 ms pass over (frameReady), one frame at a time:
//
//   worker: receives, sets frameState 1, emits     receiver: shows the frame if it is
//           reads nothing while frameState is 1              current, then releases it
//
// Frames are shared values (frame.h), filled once and then only read, and
// stamped with the run they came in. A frame still queued for its receiver
// when its run is stopped is no longer current: the receiver drops it, and a
// new run has nothing of the old one to clear.
//
// With sinks set, a run of profiles or product results hands every frame it
// receives to each sink, in order, and goes on receiving while the receiver
// holds its frame; instead of the pause it waits on the link, so frames are
// taken as they arrive. The receiver still gets the newest frame of a pass,
// at most one per pass, and only once it has released the last one. A sink
// that falls behind makes the worker wait: the sensor's frames then wait in
// the connection, and none is dropped.
//
// A run ends on its own only when the sensor has closed the connection
// (connection().connectionLost()); the frame received last is still handed
// over.
//
// Everything but run() is called on one controlling thread (the session's),
// and commands go over the camera only while no run is active: the
// operations below that touch the camera, the mode or the sinks refuse while
// a run is active, except tcpDisconnect, which stops the run and waits for
// it first.
class TcpThread : public QThread {
    Q_OBJECT
public:
    explicit TcpThread(QObject* parent = nullptr);
    ~TcpThread() override;

    // Connects to "a.b.c.d":port; anything but four numbers 0-255 and a valid
    // port fails without connecting. False while a run is active. Why the
    // last one failed: connectFailure().
    bool tcpConnect(const QString& address, int port);
    const ConnectFailure& connectFailure() const { return lastConnectFailure; }
    // Stops a run that is still active and waits for its end, then closes the
    // connection. Always true.
    bool tcpDisconnect();
    // The flash commands; false without sending anything while a run is active.
    bool tcpSendFlash();
    // The data mode of the next run; refused (false, mode kept) while a run is active.
    bool tcpSetMode(int dataMode);
    int dataMode() const { return mode; }
    void stop();
    // Once a run has ended (stop(), waitForRunEnd()): resets the sensor.
    // After a recording run (sinks set, profiles or product results) the
    // frames the sensor sent before it read the reset, in the connection or
    // still on their way, go to the run's sinks in order as the run would
    // have handed them, until the reset's reply comes or kStopDrainMs have
    // passed. The reset's link status (0 on success).
    int resetAfterRun();
    // The frames that reached this host after the last run and that no sink
    // got: still coming when the drain's bound ran out. Kept until the next
    // run starts.
    int framesDiscardedAtStop() const { return discardedAtStop; }
    // How long the frames of a stopped recording are waited for at most.
    static constexpr int kStopDrainMs = 3000;

    // Arms a run on the caller's thread, so a stop() right after start() is never
    // lost, then starts the worker. Does nothing while a run is active.
    void start(QThread::Priority priority = InheritPriority);
    // Waits for the run to end, if one is active.
    void waitForRunEnd();

    // The connection, for the commands between runs.
    CCamera& connection() { return camera; }
    const CCamera& connection() const { return camera; }

    // Where the next runs hand every frame (none: only the receiver gets
    // frames). Refused (false) while a run is active. Not owned; each must
    // outlive every run that uses it. Image runs hand nothing over.
    bool setSinks(std::vector<FrameSink*> frameSinks);
    const std::vector<FrameSink*>& frameSinks() const { return sinks; }

    // Whether a frame handed over belongs to the run in progress and no stop
    // has been asked for: only such a frame is shown.
    bool isCurrent(const Frame& frame) const;
    // The receiver is done with a current frame: the worker may receive again.
    void releaseFrame(const Frame& frame);
    // 0: the worker may receive; 1: a frame is with the receiver; 2: the last
    // run ended with no frame outstanding.
    int handOverState() const { return frameState.load(); }

signals:
    // The newest frame of a pass with the receive rate (frames per second),
    // from the worker: connect it queued, and release current frames.
    void frameReady(FramePtr frame, float receiveFPS);

protected:
    void run() override;

private:
    void runOnce();
    // isRunning(), ordered after everything the last run did.
    bool runActive() const;
    void acquire(Frame::Kind kind, const std::vector<FrameSink*>& runSinks);
    bool receiveInto(Frame& frame);
    // Fills frame with a data frame's payload read by the camera; false when
    // it is no frame of frame's kind (another data mode) or broken.
    static bool decodeInto(const wire::ByteView& payload, Frame& frame);
    void stamp(Frame& frame);
    void handOver(FramePtr frame, float receiveFPS);

    // Shared with the worker: frameState as above, stopFlag ends the loop.
    std::atomic<int> frameState{0};
    int mode = 0; // data mode of the next run: 1/6 images, 2/4 profiles, 9 products
    std::atomic<bool> stopFlag{false};
    CCamera camera;
    uint64_t runNumber = 0; // of the run started last, stamped on its frames
    uint64_t nextSequence = 0; // of the next frame of that run, its stop included
    int discardedAtStop = 0;
    std::vector<FrameSink*> sinks;
    ConnectFailure lastConnectFailure;
    std::atomic<bool> runEnded{false}; // set last by every run
};
