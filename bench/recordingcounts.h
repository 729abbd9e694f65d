#pragma once

// What the benchmarks that record count in what they wrote: the profiles of
// a text recording and the rows of its measurement CSV.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdlib>
#include <cstring>

// Profiles of a recording: their number, whether they run 0, 1, 2, ...
// without a gap, and whether each has as many points as the first.
struct Profiles {
    qint64 count = 0;
    bool consecutive = true;
    bool whole = true;
};

inline Profiles countProfiles(const QString& path)
{
    Profiles result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.whole = false;
        return result;
    }
    qint64 current = -1;
    qint64 points = 0;
    qint64 firstPoints = -1;
    const auto close = [&] {
        if (current < 0)
            return;
        if (firstPoints < 0)
            firstPoints = points;
        result.whole = result.whole && points == firstPoints;
    };
    char line[256];
    while (file.readLine(line, sizeof line) > 0) {
        const char* first = std::strchr(line, ';');
        if (!first)
            continue;
        const qint64 number = std::strtoll(first + 1, nullptr, 10);
        if (number != current) {
            close();
            result.consecutive = result.consecutive && number == current + 1;
            current = number;
            points = 0;
            ++result.count;
        }
        ++points;
    }
    close();
    return result;
}

// Rows of a measurement CSV, whether they are numbered 0, 1, 2, ... in
// order, and how many have a failed verdict.
struct Rows {
    qint64 count = -1;
    bool consecutive = false;
    qint64 failed = 0;
};

inline Rows csvRows(const QString& path)
{
    Rows rows;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return rows;
    rows.count = 0;
    rows.consecutive = true;
    QByteArray line = file.readLine(); // the header
    while (!(line = file.readLine()).isEmpty()) {
        rows.consecutive = rows.consecutive && line.left(line.indexOf(',')).toLongLong() == rows.count;
        rows.failed += line.contains(",fail") ? 1 : 0;
        ++rows.count;
    }
    return rows;
}
