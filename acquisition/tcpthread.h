#pragma once

#include "ccamera.h"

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
// A run ends on its own only when the sensor has closed the connection
// (camera.connectionLost()); the frame received last is still handed over.
//
// Everything but run() is called on the GUI thread, and commands go over the
// camera only while no run is active: the operations below that touch the
// camera or the mode refuse while a run is active, except tcpDisconnect, which
// stops the run and waits for it first.
//
// Buffer lifetime: a run's buffers are released when it ends unless a frame is
// still outstanding (frameState 1); then they are kept until the next start().
// start() first delivers any frame signal still queued from the stopped run,
// while stopFlag is still set, so the slots drop it unread. A late queued frame
// therefore never points at freed memory, and never at a buffer the next run is
// writing. Receivers of the signals must not outlive this object.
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

signals:
    void ImageReady(unsigned char* ImgBuf, int Width, int Height, float receiveFPS);
    void ProfileReady(int* intDataX, short* intDataZ, float* floatDataX, float* floatDataZ,
                      bool isInteger, int points, float receiveFPS);
    void ProductReady(float* floatDataX, float* floatDataZ, int points, unsigned char* ProductRes,
                      float receiveFPS);

protected:
    void run() override;

private:
    struct RunBuffers;
    ConnectFailure lastConnectFailure;
    void runOnce();
    // isRunning() and wait(), ordered after everything the last run did.
    bool runActive() const;
    void waitForRunEnd();
    void runImageLoop(RunBuffers& buffers);
    void runProfileLoop(RunBuffers& buffers, bool products);
    template <typename BeginPass, typename ReceiveOne, typename Emit>
    void pollLoop(BeginPass beginPass, ReceiveOne receiveOne, Emit emitFrame);

    std::unique_ptr<RunBuffers> retiredBuffers; // of a run that ended with a frame outstanding
    std::atomic<bool> runEnded{false}; // set last by every run
};
