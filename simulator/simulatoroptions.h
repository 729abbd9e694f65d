#pragma once

#include "commandline.h"
#include "faultplan.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct SimulatorOptions {
    static constexpr uint16_t kDefaultPort = 1096;
    static constexpr double kMinFps = 0.01, kMaxFps = 1e6;

    uint16_t port = kDefaultPort; // 0: any free port (see SimulatedSensor::port)
    std::string bindAddress = "127.0.0.1";
    double fps = 0;               // frames per second (kept within kMinFps..kMaxFps); 0: AutoTriggerFPS / 10
    bool unthrottled = false;     // frames as fast as the client takes them
    uint64_t framesPerRun = 0;    // a run ends after this many frames; 0: NbrLines decides
    uint64_t seed = 1;
    QString flashPath;            // empty: the flash lives in memory
    std::vector<std::pair<Fault, int>> faults; // count or FaultPlan::kPersistent
    bool verbose = false;         // one line per command on stderr
};

// Command line of orvane-sensor-sim. Help: message holds the help text.
// Error: message says what is wrong.
using ParseOutcome = CommandLineOutcome;
ParseOutcome parseSimulatorArguments(const QStringList& arguments, SimulatorOptions& options,
                                     QString& message);
