#pragma once

#include <QString>

class QMainWindow;

// The window's own layout between starts: its size and place, and where its
// docks and tool bars stand. It lives in a file of its own in the data folder,
// apart from the sensor registry, so that a layout never touches the registry
// a line shares.
QString windowLayoutFile(const QString& dataDir);

// false when the file keeps no layout, or one this version cannot take; the
// window is then left as it is.
bool restoreWindowLayout(QMainWindow* window, const QString& file);
void saveWindowLayout(const QMainWindow* window, const QString& file);
