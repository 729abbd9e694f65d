#pragma once

#include "faultplan.h"
#include "productparameterset.h"
#include "receivedcommand.h"
#include "sensorparameterset.h"
#include "simulatoroptions.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class SimulatorServer;

// A simulated sensor in this process, for tests and the orvane-sensor-sim
// program: it listens on a loopback port, answers the client's commands and
// streams frames of a synthetic scene (see sensorscene.h and framegenerator.h).
//
//   SimulatorOptions options;
//   options.port = 0;                 // any free port
//   SimulatedSensor sensor(options);
//   sensor.start();
//   camera.port = sensor.port();
//
// All members may be called from any thread while the sensor runs.
class SimulatedSensor {
public:
    explicit SimulatedSensor(const SimulatorOptions& options = SimulatorOptions());
    ~SimulatedSensor();
    SimulatedSensor(const SimulatedSensor&) = delete;
    SimulatedSensor& operator=(const SimulatedSensor&) = delete;

    // Powers up: the power-on settings, replaced by what the flash holds, then
    // binds and starts serving. False with a reason when the address cannot be had.
    bool start(std::string* error = nullptr);
    // Closes the client and the listening socket. A later start is a power
    // cycle: settings not stored in the flash (file or memory) are lost.
    void stop();
    bool isRunning() const;
    // The port it listens on (the chosen one when started on port 0).
    uint16_t port() const;

    // Commands received, oldest first: the last 1000, fewer when their texts
    // together pass 4 MB.
    std::vector<ReceivedCommand> receivedCommands() const;
    // Until at least count commands have been received in all; false on time-out.
    bool waitForCommands(size_t count, int timeoutMs) const;
    // Data frames written completely to a client, in all runs.
    uint64_t framesSent() const;
    // The same since the current or last run started: its frames are
    // numbered (Cnt) 0 to this count - 1, and with NbrLines set the count
    // ends at NbrLines.
    uint64_t framesSentInRun() const;
    bool waitForFramesSent(uint64_t count, int timeoutMs) const;
    // Whether a run is producing frames (between 43 and 0 or the end of NbrLines).
    bool isStreaming() const;
    // Clients accepted so far.
    int connections() const;

    // count occurrences (FaultPlan::kPersistent: for good; 0: disarm).
    void injectFault(Fault fault, int count = 1);
    // Occurrences still armed.
    int faultsArmed(Fault fault) const;

    SensorParameterSet sensorParameters() const;
    ProductParameterSet productParameters() const;
    // Clamped as a command 43 / 40 would be; a run already streaming keeps
    // what it started with.
    void setSensorParameters(const SensorParameterSet& sensor);
    void setProductParameters(const ProductParameterSet& product);

private:
    std::unique_ptr<SimulatorServer> server_;
    std::atomic<bool> running_{false};
};
