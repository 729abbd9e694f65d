#pragma once

#include <QByteArray>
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

// The tool set the "Measure" dock held when it last changed, as tool file
// text, and the tool file it was last loaded from or saved to; kept in the
// same file, as the window's own.
struct LastToolSet {
    QByteArray text;
    QString path;
};
LastToolSet lastToolSet(const QString& file);
void saveLastToolSet(const QString& file, const LastToolSet& tools);
