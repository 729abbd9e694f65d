#include "parametercodec.h"

#include "sensorparametertable.h"

#include <QDebug>
#include <QRegularExpression>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

// The first number at or after from; false when the rest of the text holds none.
bool numberFrom(const QString& text, int from, double& number)
{
    static const QRegularExpression pattern(QStringLiteral("([-+]?\\d*\\.?\\d+)"));
    const QRegularExpressionMatch match = pattern.match(text, from);
    if (!match.hasMatch())
        return false;
    // The match is plain ASCII; strtod would follow the process locale.
    number = QLocale::c().toDouble(match.capturedRef(1));
    return true;
}

} // namespace

void StripComments(QString& text)
{
    int from = 0;
    for (;;) {
        const int hash = text.indexOf(QLatin1Char('#'), from);
        if (hash < 0)
            return;
        const int lineEnd = text.indexOf(QLatin1Char('\n'), hash);
        if (lineEnd < 0)
            return;
        text.remove(hash, lineEnd - hash);
        from = hash;
    }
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
    numberFrom(text, s, value);
    return 2;
}

int SensorParameterExchange(SensorParameterSet& set, int kind, QString& text, bool report)
{
    Q_UNUSED(set) Q_UNUSED(kind) Q_UNUSED(text) Q_UNUSED(report)
    return 0;
}

int ProductParameterExchange(ProductParameterSet& set, int kind, QString& text, bool report)
{
    Q_UNUSED(set) Q_UNUSED(kind) Q_UNUSED(text) Q_UNUSED(report)
    return 0;
}
