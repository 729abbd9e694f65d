#pragma once

// How late a 10 ms timer of the GUI thread fires while a bench runs: what an
// operator feels as a window that lags behind.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <vector>

inline double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[std::min(values.size() - 1, size_t(double(values.size()) * p))];
}

class TimerLateness {
public:
    TimerLateness()
    {
        m_tick.setTimerType(Qt::PreciseTimer);
        m_tick.setInterval(kIntervalMs);
        QObject::connect(&m_tick, &QTimer::timeout, [this] {
            const double now = double(m_clock.nsecsElapsed()) / 1e6;
            if (m_last > 0)
                m_lateness.push_back(std::max(0.0, now - m_last - kIntervalMs));
            m_last = now;
        });
    }

    void start()
    {
        m_clock.start();
        m_tick.start();
    }
    void stop() { m_tick.stop(); }

    double percentile(double p) const { return ::percentile(m_lateness, p); }
    double max() const { return m_lateness.empty() ? 0.0 : *std::max_element(m_lateness.begin(), m_lateness.end()); }

private:
    static constexpr int kIntervalMs = 10;
    QTimer m_tick;
    QElapsedTimer m_clock;
    double m_last = 0;
    std::vector<double> m_lateness;
};
