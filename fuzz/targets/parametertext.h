#pragma once

// Checks shared by the sensor and product parameter text targets.

#include "fuzzcheck.h"

#include "parametercodec.h"

#include <QLoggingCategory>
#include <QString>

#include <cmath>

namespace ParameterTextFuzz {

// The exchanges' report lines are formatted either way; they need not be printed.
inline void silenceReports()
{
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
}

// StripComments as the plain slow rule: the first "#" that has a line break
// after it, up to that line break, removed until there is none.
inline QString strippedSlowly(QString text)
{
    for (;;) {
        const int hash = text.indexOf(QLatin1Char('#'));
        if (hash < 0)
            return text;
        const int lineEnd = text.indexOf(QLatin1Char('\n'), hash);
        if (lineEnd < 0)
            return text;
        text.remove(hash, lineEnd - hash);
    }
}

inline void checkStripComments(const QString& text)
{
    QString stripped = text;
    StripComments(stripped);
    FUZZ_CHECK(stripped == strippedSlowly(text));
    FUZZ_CHECK(stripped.count(QLatin1Char('\n')) == text.count(QLatin1Char('\n')));
}

inline void checkFindParameter(const QString& text, const QString& key)
{
    double value = 1, minimum = 1, maximum = 1;
    const int result = FindParameter(text, key, value, minimum, maximum);
    FUZZ_CHECK(result >= -2 && result <= 2);
    FUZZ_CHECK((result == -2) == !text.contains(key));
    if (result < 0) {
        FUZZ_CHECK(value == 0 && minimum == 0 && maximum == 0);
        return;
    }
    FUZZ_CHECK(!std::isnan(value) && !std::isnan(minimum) && !std::isnan(maximum));
    const int keyEnd = text.indexOf(key) + key.size();
    const QStringRef line = text.midRef(keyEnd, text.indexOf(QLatin1Char('\n'), keyEnd) - keyEnd);
    const bool hasMin = line.contains(QLatin1String("Min"));
    const bool hasMax = line.contains(QLatin1String("Max"));
    FUZZ_CHECK(result == (!hasMax ? 2 : !hasMin ? 1 : 0));
    if (!hasMin)
        FUZZ_CHECK(minimum == 0);
    if (!hasMax)
        FUZZ_CHECK(maximum == 0);
}

// A float written by the exchange and read back moves by less than its last
// printed digit (and the float's own spacing).
inline bool closeAfterRoundTrip(float written, float read)
{
    return std::fabs(double(read) - double(written)) <= 0.1 + 1e-6 * std::fabs(double(written));
}

} // namespace ParameterTextFuzz
