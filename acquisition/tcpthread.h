#pragma once

#include "ccamera.h"
#include "frame.h"
#include "framesink.h"

#include <QMetaType>
#include <QThread>

#include <atomic>
#include <memory>

// What the frame signals carry, for queued delivery.
Q_DECLARE_METATYPE(unsigned char*)
Q_DECLARE_METATYPE(int*)
Q_DECLARE_METATYPE(short*)
Q_DECLARE_METATYPE(float*)

// The acquisition worker. It owns the one sensor connection; while a run is
// active it pulls the sensor's frames, measures the receive rate and hands the
// newest frame of each 50 ms pass to the window, one frame at a time:
//
//   worker: receives, sets frameState 1, emits     window slot: draws unless stopFlag
//           reads nothing while frameState is 1                 is set, then sets 0
//
// With a recording sink set, a run of profiles or product results hands
// every frame it receives to the sink, in order, and goes on receiving while
// the window holds its frame; instead of the pause it waits on the link, so
// frames are taken as they arrive. The window still gets the newest frame of
// a pass, at most one per pass, and only once it has released the last one.
// A sink that falls behind makes the worker wait: the sensor's frames then
// wait in the connection, and none is dropped.
//
// A run ends on its own only when the sensor has closed the connection
// (camera.connectionLost()); the frame received last is still handed over.
//
// Everything but run() is called on the GUI thread, and commands go over the
// camera only while no run is active: the operations below that touch the
// camera, the mode or the sink refuse while a run is active, except
// tcpDisconnect, which stops the run and waits for it first.
//
// Frames are values (frame.h), filled once and then only read. The signals
// point into the frame last handed over, which the thread keeps until the
// window has released it: until the next hand-over, or, when a run ends with
// the frame outstanding, until the next start(). start() first delivers any
// frame signal still queued from the stopped run, while stopFlag is still
// set, so the slots drop it unread. Receivers of the signals must not outlive
// this object.
class TcpThread : public QThread {
    Q_OBJECT
public:
    explicit TcpThread(QObject* parent = nullptr);
    ~TcpThread() override;

    // 0: the worker may receive; 1: a frame is with the window; 2: the last run
    // ended with no frame outstanding.
    std::atomic<int> frameState{0};
    int mode = 0; // data mode of the next run: 1/6 images, 2/4 profiles, 9 products
    std::atomic<bool> stopFlag{false};
    CCamera camera;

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
    void stop();

    // Arms a run on the caller's thread, so a stop() right after start() is never
    // lost, then starts the worker. Does nothing while a run is active.
    void start(QThread::Priority priority = InheritPriority);

    // The sink of the next runs (nullptr: none). Refused (false) while a run
    // is active. Not owned; it must outlive every run that uses it. Image runs
    // hand nothing over.
    bool setRecordingSink(FrameSink* sink);
    FrameSink* recordingSink() const { return sink; }

signals:
    void ImageReady(unsigned char* ImgBuf, int Width, int Height, float receiveFPS);
    void ProfileReady(int* intDataX, short* intDataZ, float* floatDataX, float* floatDataZ,
                      bool isInteger, int points, float receiveFPS);
    void ProductReady(float* floatDataX, float* floatDataZ, int points, unsigned char* ProductRes,
                      float receiveFPS);

protected:
    void run() override;

private:
    ConnectFailure lastConnectFailure;
    void runOnce();
    // isRunning() and wait(), ordered after everything the last run did.
    bool runActive() const;
    void waitForRunEnd();
    void acquire(Frame::Kind kind, FrameSink* runSink);
    bool receiveInto(Frame& frame);
    void handOver(FramePtr frame, float receiveFPS);

    FrameSink* sink = nullptr;
    // The frame the signals last pointed into; the worker's during a run, the
    // GUI thread's between runs.
    FramePtr windowFrame;
    std::atomic<bool> runEnded{false}; // set last by every run
};
