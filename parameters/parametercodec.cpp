#include "parametercodec.h"

#include <QLoggingCategory>

#include "cformat.h"
#include "sensorparametertable.h"

#include <QDebug>
#include <QLocale>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>

// Off unless asked for (QT_LOGGING_RULES="orvane.parameters.debug=true"): a
// file's load reports every key, most of them absent from a partial file.
Q_LOGGING_CATEGORY(parameterFileLog, "orvane.parameters", QtInfoMsg)

namespace {

bool isDigit(ushort c)
{
    return ushort(c - '0') < 10;
}

// Characters are looked at in blocks first: a text holds long stretches in
// which no number can start, and a whole block is ruled out at once.
constexpr int kBlock = 32;

// Start of the first block at or after from that holds a '+', '-', '.' or
// digit (with ',' and '/', which sit among them), or the short tail.
int candidateBlock(const ushort* c, int from, int size)
{
    while (from + kBlock <= size) {
        ushort block[kBlock];
        std::memcpy(block, c + from, sizeof block);
        unsigned hits = 0;
        for (ushort u : block)
            hits |= unsigned(ushort(u - '+') <= '9' - '+');
        if (hits)
            break;
        from += kBlock;
    }
    return from;
}

// The first match at or after from of the number pattern ([-+]?\d*\.?\d+):
// optional sign, digits, optional point, digits, no exponent. Matched by hand:
// a regular expression engine checks the whole rest of the text on every
// call, which is far too slow for a large text read key by key.
// False when the rest of the text holds no number.
bool numberFrom(const QString& text, int from, double& number)
{
    const ushort* c = text.utf16();
    const int size = text.size();
    const auto digitAt = [&](int i) { return i < size && isDigit(c[i]); };
    const auto pointNumberAt = [&](int i) { return i < size && c[i] == '.' && digitAt(i + 1); };
    int start = from;
    while (start < size) {
        start = candidateBlock(c, start, size);
        for (const int blockEnd = qMin(start + kBlock, size); start < blockEnd; ++start) {
            int i = start;
            if (c[i] == '+' || c[i] == '-')
                ++i;
            if (!digitAt(i) && !pointNumberAt(i))
                continue;
            while (digitAt(i))
                ++i;
            if (pointNumberAt(i)) {
                ++i;
                while (digitAt(i))
                    ++i;
            }
            // Digits only, so the conversion fails only out of the double
            // range: with +-inf above, but +0 below whatever the sign.
            bool inRange = false;
            number = QLocale::c().toDouble(text.midRef(start, i - start), &inRange);
            if (!inRange && number == 0 && c[start] == '-')
                number = -0.0;
            return true;
        }
    }
    return false;
}

// Nearest integer, halves towards positive infinity; saturates at the int range.
int roundToInt(double v)
{
    double r = std::floor(v);
    if (v - r >= 0.5)
        r += 1.0;
    if (r >= double(INT_MAX))
        return INT_MAX;
    if (r > double(INT_MIN))
        return int(r);
    return INT_MIN;
}

// Saturates at the float range; an infinite field could not be written back.
float toFloat(double v)
{
    if (v > double(FLT_MAX))
        return FLT_MAX;
    if (v < -double(FLT_MAX))
        return -FLT_MAX;
    return float(v);
}

double clamp(double v, double minimum, double maximum)
{
    if (v < minimum)
        return minimum;
    if (v > maximum)
        return maximum;
    return v;
}

// Finds key in text and logs the outcome when asked to.
int findAndReport(const QString& text, const QString& key, bool report, double& value, double& minimum, double& maximum)
{
    const int result = FindParameter(text, key, value, minimum, maximum);
    if (report)
        qCDebug(parameterFileLog, "%s", formatC("Error=%3d: %s = %f [%f .. %f]", result, key.toLatin1().constData(), value, minimum,
                             maximum).constData());
    return result;
}

} // namespace

void StripComments(QString& text)
{
    // Built in one pass: removing in place would move the rest of the text
    // once per comment.
    QString kept;
    int from = 0;
    for (;;) {
        const int hash = text.indexOf(QLatin1Char('#'), from);
        if (hash < 0)
            break;
        const int lineEnd = text.indexOf(QLatin1Char('\n'), hash);
        if (lineEnd < 0)
            break;
        if (kept.isNull())
            kept.reserve(text.size());
        kept.append(text.midRef(from, hash - from));
        from = lineEnd;
    }
    if (kept.isNull())
        return;
    kept.append(text.midRef(from));
    text = kept;
}

int FindParameter(const QString& text, const QString& key, double& value, double& minimum, double& maximum)
{
    value = minimum = maximum = 0;
    const int at = text.indexOf(key);
    if (at < 0)
        return -2;
    const int s = at + key.size();
    const int e = text.indexOf(QLatin1Char('\n'), s);
    if (e < 0)
        return -1;
    const QStringRef line = text.midRef(s, e - s);
    const int minAt = line.indexOf(QLatin1String("Min"));
    const int maxAt = line.indexOf(QLatin1String("Max"));
    // A key without any number after it is as malformed as a "Min" or "Max"
    // without one: its parameter must stay as it was.
    const bool parsed = numberFrom(text, s, value)
                        && (minAt < 0 || numberFrom(text, s + minAt + 3, minimum))
                        && (maxAt < 0 || numberFrom(text, s + maxAt + 3, maximum));
    if (!parsed) {
        value = minimum = maximum = 0;
        return -1;
    }
    if (maxAt < 0)
        return 2;
    if (minAt < 0)
        return 1;
    return 0;
}

bool HoldsSensorParameter(const QString& text)
{
    double value, minimum, maximum;
    for (const SensorParameterKey& k : sensorParameterKeys()) {
        if (FindParameter(text, QLatin1String(k.key), value, minimum, maximum) >= 0)
            return true;
    }
    return false;
}

bool HoldsProductParameter(const QString& text)
{
    double value, minimum, maximum;
    for (const ProductParameterKey& k : productParameterKeys()) {
        if (FindParameter(text, k.key, value, minimum, maximum) >= 0)
            return true;
    }
    return false;
}

int SensorParameterExchange(SensorParameterSet& set, int kind, QString& text, bool report)
{
    if (kind == 1 || kind == 2) {
        text.clear();
        for (const SensorParameterKey& k : sensorParameterKeys()) {
            if (kind == 1 || k.sentToSensor)
                text += QLatin1String(formatC("%s=%d\n", k.key, set.*k.value));
        }
    } else if (kind == 0 || kind == 3) {
        for (const SensorParameterKey& k : sensorParameterKeys()) {
            double value, minimum, maximum;
            const int result = findAndReport(text, QLatin1String(k.key), report, value, minimum, maximum);
            if (result < 0)
                continue;
            if (result == 0) {
                value = clamp(value, minimum, maximum);
                if (k.rangeFromText) {
                    set.*k.min = roundToInt(minimum);
                    set.*k.max = roundToInt(maximum);
                }
            }
            set.*k.value = roundToInt(value);
        }
    }
    return 0;
}

int ProductParameterExchange(ProductParameterSet& set, int kind, QString& text, bool report)
{
    if (kind == 1 || kind == 2) {
        text.clear();
        for (const ProductParameterKey& k : productParameterKeys()) {
            const QByteArray key = k.key.toLatin1();
            if (const float* f = k.floatField(set))
                text += QLatin1String(formatC("%s=%3.1f\n", key.constData(), double(*f)));
            else
                text += QLatin1String(formatC("%s=%d\n", key.constData(), *k.intField(set)));
        }
    } else if (kind == 0 || kind == 3) {
        for (const ProductParameterKey& k : productParameterKeys()) {
            double value, minimum, maximum;
            const int result = findAndReport(text, k.key, report, value, minimum, maximum);
            if (result < 0)
                continue;
            if (result == 0)
                value = clamp(value, minimum, maximum);
            if (float* f = k.floatField(set))
                *f = toFloat(value);
            else
                *k.intField(set) = roundToInt(value);
        }
    }
    return 0;
}
