#pragma once

// The results of a tool set as CSV, one row per profile, the same from
// orvane-measure and from the window:
//
//   profile,groove.depth [mm],groove.depth verdict,groove.width [mm],...,groove.status
//   0,120.0417,pass,171.3368,...,
//   1,,fail,,...,no groove found
//
// A column per value (with its unit in brackets; a count has none), a verdict
// column ("pass" or "fail") behind each value that has limits, and per tool
// a status column: empty when every value is valid, else why not. A value
// that is not valid leaves its cell empty. Numbers in fixed notation with
// four decimals (the C locale: a point, no thousands separators); counts as
// whole numbers; fields with a comma, a quote or a line end quoted.

#include "profilemeasurer.h"

#include <QByteArray>

#include <memory>

class MeasurementCsv {
public:
    explicit MeasurementCsv(std::shared_ptr<const ToolSet> tools);

    // The header row, with its line end.
    QByteArray header() const;
    // Appends the row of one profile, with its line end. Allocates nothing
    // once out has held a row of this size; safe from several threads.
    void appendRow(qint64 profile, const ProfileMeasurement& measurement, QByteArray& out) const;

private:
    std::shared_ptr<const ToolSet> m_tools;
};
