#pragma once

#include <QString>

// A number an operation asks the operator for, in a small dialog of its own.
// The answer is the number, or none when the operator cancels.
struct NumberRequest {
    QString title;
    QString label;
    double value = 0;
    double minimum = 0;
    double maximum = 0;
    int decimals = 3;
};

// Profiles of a recording an operation asks for, by their numbers in the
// file from 0, both ends included, in one dialog of two numbers; a last of
// -1 is the recording's last profile. The answer is the range, or none when
// the operator cancels. Numbers past the end are taken as typed: the
// operation refuses them with the recording's own count.
struct ProfileRange {
    qint64 first = 0;
    qint64 last = -1;
};

struct ProfileRangeRequest {
    QString title;
    QString label;
    ProfileRange range; // offered: the whole recording unless told
};
