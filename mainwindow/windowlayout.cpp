/*
 * Keeps the main window's geometry and dock and tool bar state, and the "Measure" dock's last tool
 * set text and file path, in one INI file through QSettings, under the groups "Window" and
 * "Measure". Each function opens the file anew, so the calls need no order; the values are written
 * when the function's QSettings goes out of scope.
 */
#include "windowlayout.h"

#include <QMainWindow>
#include <QSettings>

namespace {

const char* const kGroup = "Window";
const char* const kGeometryKey = "Geometry";
const char* const kStateKey = "DocksAndToolBars";
// Raised when docks or tool bars are added or renamed: a state kept by an
// older layout is then not applied at all.
constexpr int kStateVersion = 2;
const char* const kMeasureGroup = "Measure";
const char* const kToolSetKey = "ToolSet";
const char* const kToolFileKey = "ToolFile";

} // namespace

QString windowLayoutFile(const QString& dataDir)
{
    return dataDir + QStringLiteral("/OrvaneWindow.ini");
}

bool restoreWindowLayout(QMainWindow* window, const QString& file)
{
    QSettings settings(file, QSettings::IniFormat);
    settings.beginGroup(QLatin1String(kGroup));
    const QByteArray geometry = settings.value(QLatin1String(kGeometryKey)).toByteArray();
    const QByteArray state = settings.value(QLatin1String(kStateKey)).toByteArray();
    // An empty or refused geometry stops here, so dock state is never applied to a window whose
    // size and place were not restored.
    if (geometry.isEmpty() || !window->restoreGeometry(geometry))
        return false;
    // A state saved under another kStateVersion is refused here, yet the result is still true: the
    // geometry alone counts as a restored layout.
    window->restoreState(state, kStateVersion);
    return true;
}

void saveWindowLayout(const QMainWindow* window, const QString& file)
{
    QSettings settings(file, QSettings::IniFormat);
    settings.beginGroup(QLatin1String(kGroup));
    settings.setValue(QLatin1String(kGeometryKey), window->saveGeometry());
    settings.setValue(QLatin1String(kStateKey), window->saveState(kStateVersion));
}

LastToolSet lastToolSet(const QString& file)
{
    QSettings settings(file, QSettings::IniFormat);
    settings.beginGroup(QLatin1String(kMeasureGroup));
    // Absent keys give an empty text and an empty path.
    return {settings.value(QLatin1String(kToolSetKey)).toByteArray(),
            settings.value(QLatin1String(kToolFileKey)).toString()};
}

void saveLastToolSet(const QString& file, const LastToolSet& tools)
{
    QSettings settings(file, QSettings::IniFormat);
    settings.beginGroup(QLatin1String(kMeasureGroup));
    settings.setValue(QLatin1String(kToolSetKey), tools.text);
    settings.setValue(QLatin1String(kToolFileKey), tools.path);
}
