/*
 * A facade that forwards every query and setting to one SimulatorServer it owns, which does the
 * listening, serving and streaming. The only state kept here is running_: start sets it from the
 * server's result and stop clears it. The destructor calls stop, so a destroyed sensor does not go
 * on serving. The server's log lines go to stderr with a program prefix.
 */
#include "simulatedsensor.h"

#include "simulatorserver.h"

#include <cstdio>

namespace {

void toStderr(const std::string& line)
{
    // Each line the server reports is printed with the program prefix and a trailing newline.
    std::fprintf(stderr, "orvane-sensor-sim: %s\n", line.c_str());
}

} // namespace

SimulatedSensor::SimulatedSensor(const SimulatorOptions& options)
    : server_(std::make_unique<SimulatorServer>(options, toStderr))
{
}

SimulatedSensor::~SimulatedSensor() { stop(); }

bool SimulatedSensor::start(std::string* error)
{
    std::string reason;
    // The server's reason is copied out only when start fails and the caller passed somewhere to
    // put it.
    running_ = server_->start(reason);
    if (!running_ && error)
        *error = reason;
    return running_;
}

void SimulatedSensor::stop()
{
    // Also reached from the destructor, so it can run after an explicit stop. running_ is cleared
    // either way.
    server_->stop();
    running_ = false;
}

bool SimulatedSensor::isRunning() const { return running_; }
uint16_t SimulatedSensor::port() const { return server_->port(); }

std::vector<ReceivedCommand> SimulatedSensor::receivedCommands() const { return server_->receivedCommands(); }

bool SimulatedSensor::waitForCommands(size_t count, int timeoutMs) const
{
    return server_->waitForCommands(count, timeoutMs);
}

uint64_t SimulatedSensor::framesSent() const { return server_->framesSent(); }
uint64_t SimulatedSensor::framesSentInRun() const { return server_->framesSentInRun(); }

bool SimulatedSensor::waitForFramesSent(uint64_t count, int timeoutMs) const
{
    return server_->waitForFrames(count, timeoutMs);
}

bool SimulatedSensor::isStreaming() const { return server_->streaming(); }
int SimulatedSensor::connections() const { return server_->connections(); }

// The count goes unchanged to FaultPlan::arm, and faultsArmed reads back what is still left.
void SimulatedSensor::injectFault(Fault fault, int count) { server_->faults().arm(fault, count); }
int SimulatedSensor::faultsArmed(Fault fault) const { return server_->faults().remaining(fault); }

SensorParameterSet SimulatedSensor::sensorParameters() const { return server_->sensorParameters(); }
ProductParameterSet SimulatedSensor::productParameters() const { return server_->productParameters(); }

void SimulatedSensor::setSensorParameters(const SensorParameterSet& sensor)
{
    server_->setSensorParameters(sensor);
}

void SimulatedSensor::setProductParameters(const ProductParameterSet& product)
{
    server_->setProductParameters(product);
}
