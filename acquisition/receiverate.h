#pragma once

// The receive rate of an acquisition run: frames counted over windows of a
// little more than two seconds. The rate changes only when a frame arrives after
// the current window has passed 2000 ms; until the first window closes it is 0.
class ReceiveRateMeter {
public:
    static constexpr double kWindowMs = 2000.0;

    explicit ReceiveRateMeter(double startMs) : windowStartMs(startMs) {}

    void frameReceived(double nowMs)
    {
        ++framesInWindow;
        const double elapsed = nowMs - windowStartMs;
        if (elapsed > kWindowMs) {
            framesPerSecond = float(framesInWindow * 1000.0 / elapsed);
            framesInWindow = 0;
            windowStartMs = nowMs;
        }
    }
    float rate() const { return framesPerSecond; }

private:
    double windowStartMs;
    long long framesInWindow = 0;
    float framesPerSecond = 0.0f;
};
