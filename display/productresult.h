#pragma once

#include "producttext.h"

#include <QByteArray>
#include <QPointF>
#include <QString>

#include <cstddef>

struct ProductParameterSet;

// One fitted line Cx·x + Cy·z = B as the sensor reports it.
struct FittedLineRecord {
    double phi = 0.0;
    double cx = 0.0;
    double cy = 0.0;
    double b = 0.0;
    int error = -1;     // 0: the sensor's fit succeeded
};

struct ProductResult {
    FittedLineRecord line[2];
    double angle = 0.0;
    bool complete = false;   // both line records read; the training state becomes 3
};

// Parses "Phi=", "Cx=", "Cy=", "B=", "Error=" for line 0, then for line 1,
// then "DiffAngle=", each key searched from just behind the previous one.
// A key counts only when its number starts before the text's last character.
// Numbers are read as atof/atoi read them, in the C locale. The first key not
// found ends the parse; what was read until then is kept.
ProductResult parseProductResult(const QByteArray& text);

// Two points on the fitted line, or both at (0, 0) to hide it.
struct LineSegment {
    QPointF first;
    QPointF second;
    bool visible() const { return first != second; }
};

// A line is placed only when training is done (state 3), the sensor's fit
// succeeded, and |Cx| or |Cy| is above 0.1. It spans x from -10 to 10 when
// |Cx| < |Cy|, else z from -10 to 10.
LineSegment fittedLineSegment(const FittedLineRecord& line, bool trainingDone);

// Top-left and bottom-right corner of the region of a group (0 or 1).
struct RegionCorners {
    QPointF topLeft;
    QPointF bottomRight;
};
RegionCorners productRegion(const ProductParameterSet& set, int group);

enum class AngleVerdict { WithinTolerance, OutsideTolerance, FitFailed };

struct VerdictLook {
    AngleVerdict verdict;
    QString text;
    QString styleSheet;
};

// "%6.2f" of the angle, green when target - tolNeg <= angle <= target + tolPos,
// red otherwise (also when a value is not a number); "Error" in red when
// either line's Error is not 0.
VerdictLook judgeAngle(const ProductResult& result, double target, double tolPos, double tolNeg);
// The same with the nominal value and tolerances of group J00.
VerdictLook judgeAngle(const ProductResult& result, const ProductParameterSet& set);

// "%6.2f" through the C library in the C locale.
QString formatAngle(double angle);
