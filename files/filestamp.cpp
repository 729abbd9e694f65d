#include "filestamp.h"

#include <QLocale>

QString fileTimeStamp(const QDateTime& time)
{
    // QDateTime::toString would use the system locale's digits.
    return QLocale::c().toString(time, QStringLiteral("yyyyMMdd-hhmmss"));
}
