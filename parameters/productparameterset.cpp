/*
 * Maps the product parameter text's keys onto the fields of a ProductParameterSet and gives the
 * set its defaults. buildKeys expands groupFields once per group into ProductParameterKey entries,
 * each a member pointer with group and point indices. productParameterKeys hands out that table,
 * and intField or floatField resolves an entry against a given set to the one field it names.
 */
#include "productparameterset.h"

// Both groups get the same defaults; AdjustSensorRoi is the only value outside them.
void ProductParameterSet::setDefaults()
{
    AdjustSensorRoi = 2;
    for (int g = 0; g < 2; ++g) {
        ProductType[g] = 1;
        PolygonNr[g] = 0;
        for (int p = 0; p < 2; ++p) {
            PolygonPointX[g][p] = 0.0f;
            PolygonPointZ[g][p] = 0.0f;
        }
        LineAlgoMode[g] = 1;
        HistoLineFilter[g] = 3;
        TargetAngle[g] = 0.0f;
        AngleTolPos[g] = 5.0f;
        AngleTolNeg[g] = 5.0f;
        PhiMin[g] = 0.0f;
        PhiMax[g] = 180.0f;
        MinNrLaserPoints[g] = 8;
    }
}

// Delegates to the const overload and casts the constness away again, which is well defined
// because set itself is not const.
int* ProductParameterKey::intField(ProductParameterSet& set) const
{
    return const_cast<int*>(intField(static_cast<const ProductParameterSet&>(set)));
}

float* ProductParameterKey::floatField(ProductParameterSet& set) const
{
    return const_cast<float*>(floatField(static_cast<const ProductParameterSet&>(set)));
}

// Each key built by buildKeys sets one member pointer: the global key resolves through intScalar,
// and J01_ProductType resolves through intPerGroup to &set.ProductType[1].
const int* ProductParameterKey::intField(const ProductParameterSet& set) const
{
    if (intScalar)
        return &(set.*intScalar);
    if (intPerGroup)
        return &(set.*intPerGroup)[group];
    return nullptr;
}

const float* ProductParameterKey::floatField(const ProductParameterSet& set) const
{
    if (floatPerGroup)
        return &(set.*floatPerGroup)[group];
    if (floatPerPoint)
        return &(set.*floatPerPoint)[group][point];
    return nullptr;
}

namespace {

using P = ProductParameterSet;

// The per-group keys of one group, in text order.
struct GroupField {
    const char* format;                    // takes the group prefix, then the point index
    int (P::*intPerGroup)[2];
    float (P::*floatPerGroup)[2];
    float (P::*floatPerPoint)[2][2];
    // Second index of the polygon arrays; it is 0 on the other rows, whose format ignores it as a
    // surplus argument.
    int point;
};

const GroupField groupFields[] = {
    {"%s_ProductType", &P::ProductType, nullptr, nullptr, 0},
    {"%s_TargetAngle", nullptr, &P::TargetAngle, nullptr, 0},
    {"%s_AngleTolPos", nullptr, &P::AngleTolPos, nullptr, 0},
    {"%s_AngleTolNeg", nullptr, &P::AngleTolNeg, nullptr, 0},
    {"%s_LineAlgoMode", &P::LineAlgoMode, nullptr, nullptr, 0},
    {"%s_HistoLineFilter", &P::HistoLineFilter, nullptr, nullptr, 0},
    {"%s_PhiMin", nullptr, &P::PhiMin, nullptr, 0},
    {"%s_PhiMax", nullptr, &P::PhiMax, nullptr, 0},
    {"%s_MinNrLaserPoints", &P::MinNrLaserPoints, nullptr, nullptr, 0},
    {"%s_PolygonNr", &P::PolygonNr, nullptr, nullptr, 0},
    {"%s_PolygonPoint_X%02d_MM", nullptr, nullptr, &P::PolygonPointX, 0},
    {"%s_PolygonPoint_Z%02d_MM", nullptr, nullptr, &P::PolygonPointZ, 0},
    {"%s_PolygonPoint_X%02d_MM", nullptr, nullptr, &P::PolygonPointX, 1},
    {"%s_PolygonPoint_Z%02d_MM", nullptr, nullptr, &P::PolygonPointZ, 1},
};
constexpr int kGroupFieldCount = int(sizeof(groupFields) / sizeof(groupFields[0]));
// 1 global key + 2 groups × 14 rows = 29, so a row added here needs kProductParameterKeyCount
// raised by 2.
static_assert(1 + 2 * kGroupFieldCount == kProductParameterKeyCount, "key table out of step");

std::array<ProductParameterKey, kProductParameterKeyCount> buildKeys()
{
    std::array<ProductParameterKey, kProductParameterKeyCount> keys;
    keys[0].key = QStringLiteral("AdjustSensorRoi");
    keys[0].intScalar = &P::AdjustSensorRoi;
    int n = 1;
    for (int g = 0; g < 2; ++g) {
        // For g = 1 the prefix is J01, so the Z row of point 1 yields J01_PolygonPoint_Z01_MM.
        const QByteArray prefix = QString::asprintf("J%02d", g).toLatin1();
        for (const GroupField& f : groupFields) {
            ProductParameterKey& k = keys[n++];
            k.key = QString::asprintf(f.format, prefix.constData(), f.point);
            k.isFloat = !f.intPerGroup;
            k.intPerGroup = f.intPerGroup;
            k.floatPerGroup = f.floatPerGroup;
            k.floatPerPoint = f.floatPerPoint;
            k.group = g;
            k.point = f.point;
        }
    }
    return keys;
}

} // namespace

const std::array<ProductParameterKey, kProductParameterKeyCount>& productParameterKeys()
{
    // Built on the first call, under C++'s one-time initialisation of function-local statics, then
    // reused.
    static const std::array<ProductParameterKey, kProductParameterKeyCount> keys = buildKeys();
    return keys;
}
