#pragma once

// Shared by the simulator suites: a simulated sensor on a free loopback port,
// the client's CCamera connected to it, and receive buffers of the client's sizes.

#include "ccamera.h"
#include "framelayout.h"
#include "parametercodec.h"
#include "simulatedsensor.h"
#include "statuscodes.h"
#include "testfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QString>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace simtest {

#ifdef ORVANE_SENSOR_SIM
// The simulator program. Its path is relative to the test program's folder,
// so the test compiles alike in every clone.
inline QString sensorSimulatorProgram()
{
    return besideProgram(QStringLiteral(ORVANE_SENSOR_SIM));
}
#endif

constexpr uint32_t kLoopback = (127u << 24) | 1u;

inline SimulatorOptions loopbackOptions()
{
    SimulatorOptions options;
    options.port = 0;
    return options;
}

inline bool connectTo(CCamera& camera, const SimulatedSensor& sensor)
{
    camera.address = kLoopback;
    camera.port = sensor.port();
    return camera.Connect();
}

// The receive buffers of an acquisition run.
struct Buffers {
    std::vector<unsigned char> pixels = std::vector<unsigned char>(kImageBufferBytes);
    std::vector<int> intX = std::vector<int>(kMaxProfilePoints);
    std::vector<short> intZ = std::vector<short>(kMaxProfilePoints);
    std::vector<float> floatX = std::vector<float>(kMaxProfilePoints);
    std::vector<float> floatZ = std::vector<float>(kMaxProfilePoints);
    std::vector<unsigned char> bytes = std::vector<unsigned char>(kPointByteBufferBytes);
    int width = 0, height = 0, dataMode = 0, points = 0;
    bool isInteger = false;

    bool receive(CCamera& camera, int mode)
    {
        switch (mode) {
        case 1:
        case 6:
            return camera.ReceiveOneImage(pixels.data(), width, height);
        case 9:
            return camera.ReceiveOneLineProduct(floatX.data(), floatZ.data(), points, bytes.data(), dataMode);
        default:
            return camera.ReceiveOneLineOfPoints(intX.data(), intZ.data(), floatX.data(), floatZ.data(),
                                                 bytes.data(), dataMode, isInteger, points);
        }
    }
    QString productText() const { return QString::fromLatin1(reinterpret_cast<const char*>(bytes.data())); }
};

// Whether the receiver's last status says only that no message was waiting.
// The product receiver reports every failed read, that one included, as -1221.
inline bool nothingWaiting(const CCamera& camera, int mode)
{
    const int status = camera.lastReceiveStatus();
    return status == LinkStatus::NoMessageWaiting || (mode == 9 && status == LinkStatus::ProfileModeUnknown);
}

// Calls the receiver until a frame is stored (true) or it fails for another
// reason than "nothing waiting" (false), or the time is up (false).
inline bool receiveWithin(CCamera& camera, Buffers& buffers, int mode, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!timer.hasExpired(timeoutMs)) {
        if (buffers.receive(camera, mode))
            return true;
        if (!nothingWaiting(camera, mode))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// The sensor settings as the client sends them with command 43.
inline QString sensorText(SensorParameterSet set)
{
    QString text;
    SensorParameterExchange(set, 2, text, false);
    return text;
}

inline QString productText(ProductParameterSet set)
{
    QString text;
    ProductParameterExchange(set, 2, text, false);
    return text;
}

// Reads the sensor's parameters the way the client does (command 44).
inline bool readSensor(CCamera& camera, SensorParameterSet& set)
{
    QString reply;
    if (camera.SendStringCommand(CAM_CMD_GET_SENSOR_DATA, QString(), reply) != LinkStatus::Ok)
        return false;
    StripComments(reply);
    SensorParameterExchange(set, 3, reply, false);
    return true;
}

// The first number after key, searched from pos (which moves behind the key),
// read as atof reads it; false when the key is missing.
inline bool numberAfter(const QByteArray& text, const char* key, int& pos, double& value)
{
    const int at = text.indexOf(key, pos);
    if (at < 0)
        return false;
    pos = at + int(std::strlen(key));
    value = std::atof(text.constData() + pos);
    return true;
}

// One line record of the product result text.
struct ResultLine {
    double phi = 0, cx = 0, cy = 0, b = 0;
    int error = -1;
};

// The product result text read the way the product display reads it: two
// records of Phi=, Cx=, Cy=, B=, Error=, then DiffAngle=.
inline bool parseResult(const QString& text, ResultLine lines[2], double& diffAngle)
{
    const QByteArray bytes = text.toLatin1();
    int pos = 0;
    for (int j = 0; j < 2; ++j) {
        double error = 0;
        if (!numberAfter(bytes, "Phi=", pos, lines[j].phi) || !numberAfter(bytes, "Cx=", pos, lines[j].cx)
            || !numberAfter(bytes, "Cy=", pos, lines[j].cy) || !numberAfter(bytes, "B=", pos, lines[j].b)
            || !numberAfter(bytes, "Error=", pos, error))
            return false;
        lines[j].error = std::atoi(bytes.constData() + pos);
    }
    return numberAfter(bytes, "DiffAngle=", pos, diffAngle);
}

} // namespace simtest
