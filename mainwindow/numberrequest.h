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
