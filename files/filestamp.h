#pragma once

#include <QDateTime>
#include <QString>

// "yyyyMMdd-hhmmss" of the given local time, always with ASCII digits: part of
// the names of recordings and snapshots.
QString fileTimeStamp(const QDateTime& time);
