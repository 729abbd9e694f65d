#pragma once

// Running statistics of every value of a tool set over the profiles measured
// so far: count, valid, passed, failed, minimum, maximum, mean and standard
// deviation. Memory stays the same however many profiles are added.

#include "profilemeasurer.h"

#include <vector>

struct ValueStatistics {
    qint64 count = 0;  // profiles measured
    qint64 valid = 0;  // of them with a valid value
    qint64 passed = 0; // verdicts, for a value with limits
    qint64 failed = 0; // out of limits or not valid
    double minimum = 0, maximum = 0, mean = 0;

    void add(const MeasuredValue& value);
    // Of the valid values, with n - 1 (0 for fewer than two).
    double standardDeviation() const;

private:
    double m_squares = 0; // sum of squared differences from the mean (Welford)
};

class MeasurementStatistics {
public:
    explicit MeasurementStatistics(const ToolSet& tools);

    void add(const ProfileMeasurement& measurement);
    void clear();

    qint64 profiles() const { return m_profiles; }
    // Profiles with at least one failed verdict.
    qint64 failedProfiles() const { return m_failedProfiles; }
    const ValueStatistics& value(int tool, int value) const { return m_values[size_t(m_first[size_t(tool)] + value)]; }

private:
    std::vector<int> m_first; // each tool's first value in m_values
    std::vector<ValueStatistics> m_values;
    qint64 m_profiles = 0;
    qint64 m_failedProfiles = 0;
};
