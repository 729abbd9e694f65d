#include "productresult.h"

#include "productparameterset.h"

#include <QCoreApplication>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace {

// The process may run in a locale whose decimal separator is a comma; the
// sensor's text and the angle field always use a point.
class CLocaleScope {
public:
    CLocaleScope() : previous(uselocale(cLocale())) {}
    ~CLocaleScope() { uselocale(previous); }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    static locale_t cLocale()
    {
        static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
        return locale;
    }
    locale_t previous;
};

double readDouble(const char* at)
{
    CLocaleScope c;
    return std::strtod(at, nullptr);
}

int readInt(const char* at)
{
    CLocaleScope c;
    const long value = std::strtol(at, nullptr, 10);
    return int(std::clamp<long>(value, INT_MIN, INT_MAX));
}

// Finds key from pos; on success pos is just behind it, where its number
// starts. The number must start before the text's last character.
bool findKey(const QByteArray& text, const char* key, int& pos)
{
    const int at = text.indexOf(key, pos);
    if (at < 0)
        return false;
    const int number = at + int(std::strlen(key));
    if (number >= text.size() - 1)
        return false;
    pos = number;
    return true;
}

const char* const kGreen = "background-color: rgb(90, 255, 90);";
const char* const kRed = "background-color: rgb(255, 90, 90);";

} // namespace

ProductResult parseProductResult(const QByteArray& text)
{
    ProductResult result;
    const char* const data = text.constData();   // zero-terminated
    int pos = 0;
    for (FittedLineRecord& line : result.line) {
        if (!findKey(text, "Phi=", pos))
            return result;
        line.phi = readDouble(data + pos);
        if (!findKey(text, "Cx=", pos))
            return result;
        line.cx = readDouble(data + pos);
        if (!findKey(text, "Cy=", pos))
            return result;
        line.cy = readDouble(data + pos);
        if (!findKey(text, "B=", pos))
            return result;
        line.b = readDouble(data + pos);
        if (!findKey(text, "Error=", pos))
            return result;
        line.error = readInt(data + pos);
    }
    result.complete = true;
    if (findKey(text, "DiffAngle=", pos))
        result.angle = readDouble(data + pos);
    return result;
}

LineSegment fittedLineSegment(const FittedLineRecord& line, bool trainingDone)
{
    const double ax = std::fabs(line.cx);
    const double ay = std::fabs(line.cy);
    if (!trainingDone || line.error != 0 || !(ay > 0.1 || ax > 0.1))
        return {};
    if (ax < ay)
        return {{-10.0, (line.b + 10.0 * line.cx) / line.cy}, {10.0, (line.b - 10.0 * line.cx) / line.cy}};
    return {{(line.b + 10.0 * line.cy) / line.cx, -10.0}, {(line.b - 10.0 * line.cy) / line.cx, 10.0}};
}

RegionCorners productRegion(const ProductParameterSet& set, int group)
{
    return {{set.PolygonPointX[group][0], set.PolygonPointZ[group][0]},
            {set.PolygonPointX[group][1], set.PolygonPointZ[group][1]}};
}

QString formatAngle(double angle)
{
    char buffer[512];   // room for any double in %f
    {
        CLocaleScope c;
        std::snprintf(buffer, sizeof buffer, "%6.2f", angle);
    }
    return QString::fromLatin1(buffer);
}

VerdictLook judgeAngle(const ProductResult& result, double target, double tolPos, double tolNeg)
{
    if (result.line[0].error != 0 || result.line[1].error != 0)
        return {AngleVerdict::FitFailed, QCoreApplication::translate("Display", "Error"), QLatin1String(kRed)};
    const double d = result.angle - target;
    // Asked as "inside the band" so that an angle (or a bound) that is not a
    // number is never taken as good.
    const bool outside = !(d <= tolPos && d >= -tolNeg);
    return {outside ? AngleVerdict::OutsideTolerance : AngleVerdict::WithinTolerance, formatAngle(result.angle),
            QLatin1String(outside ? kRed : kGreen)};
}

VerdictLook judgeAngle(const ProductResult& result, const ProductParameterSet& set)
{
    return judgeAngle(result, set.TargetAngle[0], set.AngleTolPos[0], set.AngleTolNeg[0]);
}
