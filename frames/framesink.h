#pragma once

#include "frame.h"

// Where the acquisition worker hands every frame it receives while a
// recording runs, in the order received. takeFrame runs on the worker and may
// wait: meanwhile the worker reads nothing, and the sensor's frames wait in
// the connection instead of being lost. The frames that arrive after the run
// has ended, before the sensor's answer to the reset, follow on the thread
// that stops the run.
class FrameSink {
public:
    virtual ~FrameSink() = default;
    virtual void takeFrame(FramePtr frame) = 0;
};
