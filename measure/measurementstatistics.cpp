/*
 * Accumulates per-value statistics one profile at a time. MeasurementStatistics flattens the
 * tools' values into one vector, using m_first as each tool's offset, and passes each measured
 * value to its ValueStatistics. Each ValueStatistics keeps counts and a Welford running mean and
 * sum of squares, so no values are stored. clear() resets the counters but keeps the layout that
 * the constructor built from the tool set.
 */
#include "measurementstatistics.h"

#include <algorithm>
#include <cmath>

void ValueStatistics::add(const MeasuredValue& value)
{
    ++count;
    if (value.verdict == Verdict::Passed)
        ++passed;
    else if (value.verdict == Verdict::Failed)
        ++failed;
    if (!value.valid())
        return;
    const double v = value.value;
    // The first valid value seeds the minimum, maximum and mean; valid is post-incremented, so it
    // is already 1 after this test.
    if (valid++ == 0) {
        minimum = maximum = mean = v;
        m_squares = 0;
        return;
    }
    minimum = std::min(minimum, v);
    maximum = std::max(maximum, v);
    const double delta = v - mean;
    mean += delta / double(valid);
    // Welford step: delta uses the old mean and (v - mean) the new one. E.g. with values 1 then 3:
    // the mean goes from 1 to 2, and m_squares becomes 2 * 1 = 2, giving a standard deviation of
    // sqrt(2 / 1) ≈ 1.414.
    m_squares += delta * (v - mean);
}

double ValueStatistics::standardDeviation() const
{
    // The max with 0 guards against a tiny negative sum left by rounding.
    return valid > 1 ? std::sqrt(std::max(0.0, m_squares) / double(valid - 1)) : 0.0;
}

MeasurementStatistics::MeasurementStatistics(const ToolSet& tools)
{
    int values = 0;
    for (const ToolDefinition& tool : tools.tools()) {
        // Offsets build up as running sums: tools with 2 and 3 values get offsets 0 and 2, and 5
        // slots in all.
        m_first.push_back(values);
        values += kindInfo(tool.kind).valueCount;
    }
    m_values.resize(size_t(values));
}

void MeasurementStatistics::add(const ProfileMeasurement& measurement)
{
    // Only tools known to both the measurement and the layout are counted, so a longer measurement
    // cannot index past m_first.
    const size_t tools = std::min(measurement.tools.size(), m_first.size());
    for (size_t t = 0; t < tools; ++t) {
        const ToolResult& result = measurement.tools[t];
        for (int v = 0; v < result.valueCount; ++v)
            m_values[size_t(m_first[t] + v)].add(result.values[size_t(v)]);
    }
    ++m_profiles;
    // anyFailed() is a bool, so this adds 0 or 1 per profile.
    m_failedProfiles += measurement.anyFailed();
}

void MeasurementStatistics::clear()
{
    std::fill(m_values.begin(), m_values.end(), ValueStatistics());
    m_profiles = 0;
    m_failedProfiles = 0;
}
