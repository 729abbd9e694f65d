#pragma once

#include <QString>

#include <array>

// Settings of the sensor's on-board angle evaluation: one global value and
// two groups (J00, J01), every per-group field indexed by the group. The
// polygon arrays are [group][point].
struct ProductParameterSet {
    int AdjustSensorRoi = 0;
    int ProductType[2] = {};
    int PolygonNr[2] = {};
    float PolygonPointX[2][2] = {};
    float PolygonPointZ[2][2] = {};
    int LineAlgoMode[2] = {};
    int HistoLineFilter[2] = {};
    float TargetAngle[2] = {};
    float AngleTolPos[2] = {};
    float AngleTolNeg[2] = {};
    float PhiMin[2] = {};
    float PhiMax[2] = {};
    int MinNrLaserPoints[2] = {};

    void setDefaults();
};

// One key of the product parameter text and the field behind it. Exactly
// one of intField and floatField gives a field; the other gives nullptr.
struct ProductParameterKey {
    QString key;                           // "AdjustSensorRoi", "J00_ProductType", ...
    bool isFloat = false;

    int* intField(ProductParameterSet& set) const;
    float* floatField(ProductParameterSet& set) const;
    const int* intField(const ProductParameterSet& set) const;
    const float* floatField(const ProductParameterSet& set) const;

    // Where the field lives; at most one of these is set.
    int ProductParameterSet::*intScalar = nullptr;
    int (ProductParameterSet::*intPerGroup)[2] = nullptr;
    float (ProductParameterSet::*floatPerGroup)[2] = nullptr;
    float (ProductParameterSet::*floatPerPoint)[2][2] = nullptr;
    int group = 0;
    int point = 0;
};

constexpr int kProductParameterKeyCount = 29;

// All keys in text order: the global key, then group J00, then group J01.
const std::array<ProductParameterKey, kProductParameterKeyCount>& productParameterKeys();
